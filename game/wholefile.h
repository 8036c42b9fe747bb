// The player's files are replaced whole or not at all. A file is never
// emptied or written in place: its new contents go to a temporary beside
// it, named as the file with ".new" appended, which is written, flushed and
// closed; then the old file is deleted and the temporary moved into its
// name. A program ended anywhere on that road leaves the old file, or no
// file and a complete temporary (ended between the delete and the move);
// RecoverTemporary, before the file is read at the next start, moves such a
// temporary into place and deletes any other.
//
// Paths are wide, full or relative to the program folder.
#pragma once

#include <cstdint>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classstring.h"

// The file's temporary: its path with ".new" appended.
ClassString TemporaryPath(const WCHAR* path);

enum WholeFileResult : uint8_t {
    WHOLE_FILE_DONE = 0,
    WHOLE_FILE_NOT_CREATED = 1,  // the temporary could not be made; the old file stays
    WHOLE_FILE_NOT_WRITTEN = 2,  // a later step failed; the old file (or a complete temporary) stays
};

// Writes bytes as the whole new contents of the file.
WholeFileResult WriteWholeFile(const WCHAR* path, const uint8_t* bytes, uint32_t size);

// Puts a temporary that is written, flushed and closed in the file's place:
// the old file is deleted (when it exists), the temporary moved. A delete
// that fails removes the temporary and leaves the old file; a move that
// fails leaves the complete temporary for the next start. 1 done.
uint8_t CommitTemporary(const WCHAR* path);
// Removes the temporary of a write that failed before its commit.
void DiscardTemporary(const WCHAR* path);

// Tells whether an open temporary holds the file's whole contents.
typedef bool (*CompleteCheck)(ClassFile& temporary);
// Before the file is read: a complete temporary and no file are moved into
// place; any other temporary is deleted.
void RecoverTemporary(const WCHAR* path, CompleteCheck complete);
// The same for a file of a fixed size: complete means exactly size bytes.
void RecoverTemporary(const WCHAR* path, uint32_t size);
