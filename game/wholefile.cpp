/*
 * Replaces a file through a temporary: CreateTemporary picks and opens one, a callback fills it,
 * and CommitTemporary swaps it in once it is flushed and closed. Both WriteWholeFile forms share
 * that path, the byte form by supplying its own callback. A failed write discards the temporary,
 * while a failed move keeps it, because by then the old file is gone. Recover settles what such an
 * interruption left, so it has to run before the file is used again.
 */
#include "game/wholefile.h"

#include "game/utilities.h"

namespace {

// The last component of a path, 8-bit, for the log.
void FileName(const ClassString& path, char* out, uint32_t size) {
    const WCHAR* text = path.Get();
    const WCHAR* name = text;
    for (const WCHAR* c = text; *c != 0; ++c) {
        if (*c == '\\' || *c == '/') name = c + 1;
    }
    uint32_t n = 0;
    for (; name[n] != 0 && n + 1 < size; ++n) out[n] = static_cast<char>(name[n] < 0x80 ? name[n] : '?');
    out[n] = 0;
}

}  // namespace

ClassString TemporaryPath(const WCHAR* path, int32_t index) {
    static const char* const kSuffixes[kTemporaryNames] = {".new", ".new1", ".new2"};
    ClassString temporary(path);
    temporary.Append(kSuffixes[index < 0 || index >= kTemporaryNames ? 0 : index]);
    return temporary;
}

ClassString CreateTemporary(const WCHAR* path, ClassFile& file) {
    for (int32_t i = 0; i < kTemporaryNames; ++i) {
        const ClassString temporary = TemporaryPath(path, i);
        // The first success returns with file still open; the caller writes into it and must close
        // it before committing.
        if (!file.Create(temporary.Get())) continue;
        if (i > 0) {
            char blocked[64];
            char taken[64];
            FileName(TemporaryPath(path), blocked, sizeof(blocked));
            FileName(temporary, taken, sizeof(taken));
            LogLine(192, "CreateTemporary() - Cannot replace %s, writing through %s.", blocked, taken);
        }
        return temporary;
    }
    return ClassString();
}

WholeFileResult WriteWholeFile(const WCHAR* path, ContentsWriter writer, const void* context) {
    ClassFile file;
    const ClassString temporary = CreateTemporary(path, file);
    if (temporary.GetLength() == 0) return WHOLE_FILE_NOT_CREATED;
    // A failed writer skips the flush, and a failed flush counts as a failed write, so contents
    // that were not flushed never replace the old file.
    const bool written = writer(file, context) && file.Flush();
    file.Close();
    if (!written) {
        DiscardTemporary(temporary);
        return WHOLE_FILE_NOT_WRITTEN;
    }
    return CommitTemporary(path, temporary) ? WHOLE_FILE_DONE : WHOLE_FILE_NOT_WRITTEN;
}

namespace {

struct Bytes {
    const uint8_t* data;
    uint32_t size;
};

bool WriteBytes(ClassFile& file, const void* context) {
    const Bytes* bytes = static_cast<const Bytes*>(context);
    return file.Write(bytes->data, bytes->size) != 0;
}

}  // namespace

WholeFileResult WriteWholeFile(const WCHAR* path, const uint8_t* bytes, uint32_t size) {
    const Bytes contents{bytes, size};
    return WriteWholeFile(path, WriteBytes, &contents);
}

uint8_t CommitTemporary(const WCHAR* path, const ClassString& temporary) {
    ClassFile file;
    if (file.Exists(path) && !file.Delete(path)) {
        DiscardTemporary(temporary);
        return 0;
    }
    return file.Move(temporary.Get(), path);
}

void DiscardTemporary(const ClassString& temporary) {
    ClassFile file;
    file.Delete(temporary.Get());
}

void DiscardTemporaries(const WCHAR* path) {
    for (int32_t i = 0; i < kTemporaryNames; ++i) DiscardTemporary(TemporaryPath(path, i));
}

namespace {

void Recover(const WCHAR* path, CompleteCheck complete, uint32_t size) {
    ClassFile file;
    // Turns true once a temporary has been moved, so that later ones are deleted. With no file, a
    // cut .new and complete .new1 and .new2, the first is deleted, .new1 moved and .new2 deleted.
    bool present = file.Exists(path) != 0;
    for (int32_t i = 0; i < kTemporaryNames; ++i) {
        const ClassString temporary = TemporaryPath(path, i);
        if (!file.Exists(temporary.Get())) continue;
        if (!present) {
            const bool whole = complete != nullptr
                                   ? file.Open(temporary.Get(), FILE_READ | FILE_NOPACK) && complete(file)
                                   : file.GetSize(temporary.Get()) == size;
            // The check may have opened the temporary; it is closed before being moved or deleted
            // by name.
            file.Close();
            // A move that fails leaves the temporary for the next start.
            if (whole) {
                present = file.Move(temporary.Get(), path) != 0;
                // Skips the delete below. After a failed move present is still false, so a later
                // complete temporary can yet take the name.
                continue;
            }
        }
        file.Delete(temporary.Get());
    }
}

}  // namespace

void RecoverTemporary(const WCHAR* path, CompleteCheck complete) { Recover(path, complete, 0); }

void RecoverTemporary(const WCHAR* path, uint32_t size) { Recover(path, nullptr, size); }
