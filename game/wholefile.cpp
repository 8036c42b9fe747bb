#include "game/wholefile.h"

ClassString TemporaryPath(const WCHAR* path) {
    ClassString temporary(path);
    temporary.Append(".new");
    return temporary;
}

WholeFileResult WriteWholeFile(const WCHAR* path, const uint8_t* bytes, uint32_t size) {
    const ClassString temporary = TemporaryPath(path);
    ClassFile file;
    if (!file.Create(temporary.Get())) return WHOLE_FILE_NOT_CREATED;
    const bool written = file.Write(bytes, size) && file.Flush();
    file.Close();
    if (!written) {
        DiscardTemporary(path);
        return WHOLE_FILE_NOT_WRITTEN;
    }
    return CommitTemporary(path) ? WHOLE_FILE_DONE : WHOLE_FILE_NOT_WRITTEN;
}

uint8_t CommitTemporary(const WCHAR* path) {
    const ClassString temporary = TemporaryPath(path);
    ClassFile file;
    if (file.Exists(path) && !file.Delete(path)) {
        DiscardTemporary(path);
        return 0;
    }
    return file.Move(temporary.Get(), path);
}

void DiscardTemporary(const WCHAR* path) {
    ClassFile file;
    file.Delete(TemporaryPath(path).Get());
}

namespace {

void Recover(const WCHAR* path, CompleteCheck complete, uint32_t size) {
    const ClassString temporary = TemporaryPath(path);
    ClassFile file;
    if (!file.Exists(temporary.Get())) return;
    if (!file.Exists(path)) {
        const bool whole = complete != nullptr ? file.Open(temporary.Get(), FILE_READ | FILE_NOPACK) && complete(file)
                                               : file.GetSize(temporary.Get()) == size;
        file.Close();
        // A move that fails leaves the temporary for the next start.
        if (whole) {
            file.Move(temporary.Get(), path);
            return;
        }
    }
    file.Delete(temporary.Get());
}

}  // namespace

void RecoverTemporary(const WCHAR* path, CompleteCheck complete) { Recover(path, complete, 0); }

void RecoverTemporary(const WCHAR* path, uint32_t size) { Recover(path, nullptr, size); }
