// The player's files are replaced whole or not at all. A file is never
// emptied or written in place: its new contents go to a temporary beside
// it, named as the file with ".new" appended, which is written, flushed and
// closed; then the old file is deleted and the temporary moved into its
// name. A program ended anywhere on that road leaves the old file, or no
// file and a complete temporary (ended between the delete and the move);
// RecoverTemporary, before the file is read at the next start, moves such a
// temporary into place and deletes any other.
//
// Where ".new" cannot be made (something that cannot be removed holds the
// name: a folder, a read-only file, a pipe), the write takes the next of the
// file's other temporaries (".new1", ".new2") on the same road, says so in
// the log, and the next start treats those as it treats ".new".
//
// Paths are wide, full or relative to the program folder.
#pragma once

#include <cstdint>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classstring.h"

// How many temporaries a file has.
constexpr int32_t kTemporaryNames = 3;

// The file's temporary `index` (0 .. kTemporaryNames - 1): its path with
// ".new" appended, then ".new1", ".new2".
ClassString TemporaryPath(const WCHAR* path, int32_t index = 0);

enum WholeFileResult : uint8_t {
    WHOLE_FILE_DONE = 0,
    WHOLE_FILE_NOT_CREATED = 1,  // no temporary could be made; the old file stays
    WHOLE_FILE_NOT_WRITTEN = 2,  // a later step failed; the old file (or a complete temporary) stays
};

// Writes the whole new contents of a file into the open temporary: true when
// every write succeeded.
typedef bool (*ContentsWriter)(ClassFile& temporary, const void* context);

// Writes the file's whole new contents through writer.
WholeFileResult WriteWholeFile(const WCHAR* path, ContentsWriter writer, const void* context);
// Writes bytes as the whole new contents of the file.
WholeFileResult WriteWholeFile(const WCHAR* path, const uint8_t* bytes, uint32_t size);

// Creates (empties) the first of the file's temporaries that can be made and
// leaves it open in file: its path, or an empty path when none could be
// made. Taking another than ".new" is logged.
ClassString CreateTemporary(const WCHAR* path, ClassFile& file);
// Puts a temporary that is written, flushed and closed in the file's place:
// the old file is deleted (when it exists), the temporary moved. A delete
// that fails removes the temporary and leaves the old file; a move that
// fails leaves the complete temporary for the next start. 1 done.
uint8_t CommitTemporary(const WCHAR* path, const ClassString& temporary);
// Removes the temporary of a write that failed before its commit.
void DiscardTemporary(const ClassString& temporary);
// Removes every temporary of the file.
void DiscardTemporaries(const WCHAR* path);

// Tells whether an open temporary holds the file's whole contents.
typedef bool (*CompleteCheck)(ClassFile& temporary);
// Before the file is read: a complete temporary (the first in name order)
// and no file are moved into place; every other temporary is deleted.
void RecoverTemporary(const WCHAR* path, CompleteCheck complete);
// The same for a file of a fixed size: complete means exactly size bytes.
void RecoverTemporary(const WCHAR* path, uint32_t size);
