#include "game/recordfile.h"

#include <vector>

#include "engine/runtime/classfile.h"

void WriteRecordFile(const char* name, const uint8_t* record, uint32_t size) {
    ClassFile file;
    if (!file.Create(name)) return;
    file.Write(record, size);
    file.Close();
}

bool ReadRecordFile(const char* name, uint8_t* record, uint32_t size) {
    ClassFile file;
    if (!file.Open(name, FILE_READ | FILE_NOPACK)) return false;
    // One byte more than the record tells a longer file from an exact one.
    std::vector<uint8_t> bytes(size + 1u);
    const uint32_t got = file.ReadBytes(bytes.data(), size + 1u);
    file.Close();
    if (got != size) return false;
    std::memcpy(record, bytes.data(), size);
    return true;
}
