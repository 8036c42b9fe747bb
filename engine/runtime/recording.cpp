// Input recording and playback. Recording appends one record per frame time
// and per key, pointer and wheel event; playback feeds the records to the
// input manager and the game's callbacks and runs the game's frames with the
// recorded frame times. Nothing in this program starts either: the recording
// flag and the playback stream stay clear from ResetState on.
//
// Numbers are stored big-endian; coordinates as value + 32768, clamped to
// 0-65535.
#include <cstring>

#include "engine/runtime/application.h"

namespace {

// The size of a record of this type, its type byte included; 0 for a type
// that does not exist.
uint32_t RecordSize(uint8_t type) {
    // WriteRecord reserves room by these sizes and PlayRecord steps by them, so they must match
    // the bytes written. A pointer press is one type byte, two coordinates of two bytes and one
    // pointer byte, 6 in all.
    switch (type) {
        case RECORD_SHORT_FRAME:
            return 2;
        case RECORD_FRAME:
            return 3;
        case RECORD_KEY_UP:
        case RECORD_KEY_DOWN:
            return 3;
        case RECORD_POINTER_UP:
        case RECORD_POINTER_DOWN:
        case RECORD_DOUBLE_CLICK:
            return 6;
        case RECORD_POINTER_MOVE:
            return 5;
        case RECORD_WHEEL:
            return 2;
        default:
            return 0;
    }
}

uint16_t StoredCoordinate(int32_t value) {
    // The sum is taken in 64 bits because it could overflow 32 for a large value. 100 is stored as
    // 32868, and -40000 is clamped to 0.
    const int64_t stored = static_cast<int64_t>(value) + 32768;
    return static_cast<uint16_t>(stored < 0 ? 0 : stored > 65535 ? 65535 : stored);
}

void PutU16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

uint32_t GetU16(const uint8_t* in) { return static_cast<uint32_t>(in[0]) << 8 | in[1]; }

// The inverse of StoredCoordinate; a clamped coordinate comes back as -32768 or 32767.
int32_t GetCoordinate(const uint8_t* in) { return static_cast<int32_t>(GetU16(in)) - 32768; }

}  // namespace

// Appends one record and answers the position before it, which is the same value when nothing was
// written. Frame times are passed as RECORD_SHORT_FRAME, and the longer form is chosen here.
uint32_t ClassApplication::WriteRecord(uint8_t type, int32_t value, int32_t y, uint32_t pointer) {
    const uint32_t position = recording_.position;
    if (!recordingOn_ || recording_.data == nullptr) return position;
    uint32_t time = 0;
    if (type == RECORD_SHORT_FRAME) {
        time = static_cast<uint32_t>(value);
        // A time that does not fit one byte takes the two-byte form: 300 becomes RECORD_FRAME with
        // the bytes 1 and 44.
        if (time >= 256) type = RECORD_FRAME;
        if (time > 65535) time = 65535;
    }
    const uint32_t size = RecordSize(type);
    if (size == 0) return position;
    // The first test keeps the subtraction from wrapping. A record that does not fit switches the
    // recording off, so the buffer never ends in half a record.
    if (position > recording_.capacity || recording_.capacity - position < size) {
        recordingOn_ = 0;
        return position;
    }
    uint8_t* out = recording_.data + position;
    out[0] = type;
    switch (type) {
        case RECORD_SHORT_FRAME:
            out[1] = static_cast<uint8_t>(time);
            break;
        case RECORD_FRAME:
            PutU16(out + 1, time);
            break;
        case RECORD_KEY_UP:
        case RECORD_KEY_DOWN:
            PutU16(out + 1, static_cast<uint32_t>(value) & 0xFFFF);
            break;
        case RECORD_WHEEL:
            out[1] = static_cast<uint8_t>(value);
            break;
        default:
            PutU16(out + 1, StoredCoordinate(value));
            PutU16(out + 3, StoredCoordinate(y));
            // A move has no pointer byte, which is why its record is 5 bytes and not 6.
            if (type != RECORD_POINTER_MOVE) out[5] = static_cast<uint8_t>(pointer);
            break;
    }
    recording_.position = position + size;
    return position;
}

// Adds elapsed to the saved time and spends it on the stream. A frame record runs only when the
// saved time covers it, so one call may run several recorded frames or none: with 40 saved and
// three frames of 16, two run and 8 is left for the next call.
void ClassApplication::PlayRecord(uint32_t elapsed) {
    if (playback_ == nullptr) return;
    PlaybackHeader header;
    // The stream is plain bytes with no promised alignment, so the header is copied out, and
    // copied back with the new read position.
    std::memcpy(&header, playback_, sizeof(header));
    const uint8_t* data = playback_ + header.dataOffset;
    uint32_t position = header.readPosition;
    const uint32_t end = header.endPosition;
    // A record that cannot be read (an unknown type, or one cut off by the
    // end) leaves nothing after it readable: the playback ends there rather
    // than hold the game's frames back for good.
    bool unreadable = false;
    playbackTime_ += elapsed;
    // Events need time left as well: those behind a frame that used up the time exactly wait for
    // the next call.
    while (playbackTime_ != 0 && position < end && playback_ != nullptr) {
        const uint8_t* record = data + position;
        const uint32_t size = RecordSize(record[0]);
        // The loop condition holds position below end, so the subtraction cannot wrap.
        if (size == 0 || end - position < size) {
            unreadable = true;
            break;
        }
        switch (record[0]) {
            case RECORD_SHORT_FRAME:
            case RECORD_FRAME: {
                const uint32_t t = record[0] == RECORD_SHORT_FRAME ? record[1] : GetU16(record + 1);
                if (t > playbackTime_) {
                    // The read position stays on this frame and the saved time is kept, so the
                    // frame is tried again once more time has come in.
                    header.readPosition = position;
                    std::memcpy(playback_, &header, sizeof(header));
                    return;
                }
                position += size;
                // The same three steps in the same order as a live frame in Frame, but with the
                // recorded time.
                input_.FrameStart(t);
                OnFrame(&display_, t);
                input_.ClearQueue();
                playbackTime_ -= t;
                break;
            }
            case RECORD_KEY_UP:
            case RECORD_KEY_DOWN: {
                const uint32_t key = GetU16(record + 1);
                position += size;
                if (record[0] == RECORD_KEY_UP) {
                    // Keys reach the input manager before the callback; pointer and wheel events
                    // go to the callback first.
                    input_.OnKeyUp(key);
                    OnKeyUp(key, &deviceKeys_);
                } else {
                    input_.OnKeyDown(key);
                    OnKeyDown(key, &deviceKeys_);
                }
                break;
            }
            case RECORD_POINTER_UP:
            case RECORD_POINTER_DOWN:
            case RECORD_DOUBLE_CLICK: {
                const int32_t x = GetCoordinate(record + 1);
                const int32_t y = GetCoordinate(record + 3);
                const uint32_t pointer = record[5];
                position += size;
                if (record[0] == RECORD_POINTER_UP) {
                    // Only pointer 1 reaches the pen callbacks; the others go to the input manager
                    // alone.
                    if (pointer == 1) OnPenUp(x, y);
                    input_.OnPointerUp(x, y, pointer);
                } else if (record[0] == RECORD_POINTER_DOWN) {
                    if (pointer == 1) OnPenDown(x, y);
                    input_.OnPointerDown(x, y, pointer);
                } else {
                    if (pointer == 1) OnPenDoubleTap(x, y);
                    input_.OnDoubleClick(x, y, pointer);
                }
                break;
            }
            case RECORD_POINTER_MOVE: {
                const int32_t x = GetCoordinate(record + 1);
                const int32_t y = GetCoordinate(record + 3);
                position += size;
                OnPenMove(x, y);
                input_.OnPointerMove(x, y, 0);
                break;
            }
            default: {  // RECORD_WHEEL
                // The stored byte is read as a direction: 0 plays as -1, and any other value as 1.
                const int32_t step = record[1] != 0 ? 1 : -1;
                position += size;
                OnWheel(step);
                input_.OnWheel(step);
                break;
            }
        }
        // A callback may have stopped the playback.
        if (playback_ == nullptr) return;
    }
    if (playback_ == nullptr) return;
    header.readPosition = position;
    std::memcpy(playback_, &header, sizeof(header));
    if (unreadable || position >= end) {
        // With the stream cleared, Frame goes back to live input on its next pass. The stream
        // itself is not freed here.
        playback_ = nullptr;
        playbackTime_ = 0;
        debugOutput_.Output("Vorn recording stopped");
    }
}

// Takes over the buffer: a later call with another buffer, or FreeRecording, releases it through
// ClassMemory::Free. Passing the same buffer again records from its start, and null leaves
// recording off with a capacity of 0.
void ClassApplication::StartRecording(uint8_t* buffer, uint32_t capacity) {
    if (recording_.data != buffer) ClassMemory::Free(recording_.data);
    recording_.data = buffer;
    recording_.capacity = buffer != nullptr ? capacity : 0;
    recording_.position = 0;
    recordingOn_ = buffer != nullptr ? 1 : 0;
}

// The stream must begin with a PlaybackHeader, be writable, since PlayRecord stores the read
// position in it, and stay alive until the playback ends. Time saved from an earlier playback is
// dropped.
void ClassApplication::StartPlayback(uint8_t* stream) {
    playback_ = stream;
    playbackTime_ = 0;
}

// Ends recording and playback together; the recorded bytes and their position stay until
// FreeRecording or the next StartRecording.
void ClassApplication::StopRecording() {
    recordingOn_ = 0;
    playback_ = nullptr;
}

void ClassApplication::FreeRecording() {
    StopRecording();
    ClassMemory::Free(recording_.data);
    recording_.data = nullptr;
    recording_.capacity = 0;
    recording_.position = 0;
}
