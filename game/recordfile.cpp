/*
 * Adapts whole-file writing and the recovery of temporaries to records named by plain C strings.
 * Reading and the existence test both recover first, so they agree on whether a record is there.
 */
#include "game/recordfile.h"

#include <vector>

#include "engine/runtime/application.h"
#include "engine/runtime/classfile.h"
#include "game/wholefile.h"

namespace {

// The record files' names are ASCII.
ClassString WideName(const char* name) { return ClassString(name != nullptr ? name : ""); }

}  // namespace

void WriteRecordFile(const char* name, const uint8_t* record, uint32_t size, const char* failureLine) {
    if (WriteWholeFile(WideName(name).Get(), record, size) != WHOLE_FILE_DONE && failureLine != nullptr) {
        ClassApplication::Log(failureLine, 1);
    }
}

bool ReadRecordFile(const char* name, uint8_t* record, uint32_t size) {
    const ClassString wide = WideName(name);
    RecoverTemporary(wide.Get(), size);
    ClassFile file;
    if (!file.Open(wide.Get(), FILE_READ | FILE_NOPACK)) return false;
    // One byte more than the record tells a longer file from an exact one.
    std::vector<uint8_t> bytes(size + 1u);
    const uint32_t got = file.ReadBytes(bytes.data(), size + 1u);
    file.Close();
    // For a 32-byte record, 31 bytes and 33 bytes are both refused here, before the caller's
    // buffer is touched.
    if (got != size) return false;
    std::memcpy(record, bytes.data(), size);
    return true;
}

bool RecordFileExists(const char* name, uint32_t size) {
    const ClassString wide = WideName(name);
    RecoverTemporary(wide.Get(), size);
    ClassFile file;
    return file.Exists(wide.Get()) != 0;
}

void DeleteRecordFile(const char* name) {
    const ClassString wide = WideName(name);
    ClassFile file;
    file.Delete(wide.Get());
    // Without this, the next read or existence test could put a whole temporary back and revive
    // the deleted record.
    DiscardTemporaries(wide.Get());
}
