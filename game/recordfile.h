// The game's small binary records: little-endian words and single-precision
// floats put into and taken from a record's bytes one field at a time, and a
// record file written or read whole through the engine's file object.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void PutU32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline void PutI32(uint8_t* p, int32_t value) { PutU32(p, static_cast<uint32_t>(value)); }

inline float GetF32(const uint8_t* p) {
    const uint32_t bits = GetU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void PutF32(uint8_t* p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(p, bits);
}

// A flag the record must hold as 0 or 1.
inline bool IsFlag(uint32_t value) { return value <= 1; }
// A finite number within [low, high].
inline bool IsWithin(float value, float low, float high) { return value >= low && value <= high; }

// Replaces the named file (in the program folder) whole with the record
// (see wholefile.h); logs failureLine when that fails, the old file then
// staying as it was.
void WriteRecordFile(const char* name, const uint8_t* record, uint32_t size, const char* failureLine);
// Reads the named file into record when it holds exactly size bytes; false,
// with record untouched, when it cannot be opened or holds another count.
// A whole record a cut left beside a missing file is put in place first.
bool ReadRecordFile(const char* name, uint8_t* record, uint32_t size);
// The same putting in place, and whether the file then exists.
bool RecordFileExists(const char* name, uint32_t size);
// Deletes the named file and any temporary beside it.
void DeleteRecordFile(const char* name);
