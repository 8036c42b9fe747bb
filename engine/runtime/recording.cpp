// Input recording and playback. Nothing in this program starts either, so
// these stay idle: the recording flag and the playback stream stay clear.
// Placeholder until recording is built.
#include "engine/runtime/application.h"

void ClassApplication::WriteRecord(uint8_t type, int32_t value, int32_t y, uint32_t pointer) {
    (void)type, (void)value, (void)y, (void)pointer;
}

void ClassApplication::PlayRecord(uint32_t elapsed) { (void)elapsed; }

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
