// The device's file services over the host's file system.
//
// GCC 12 at -O3 reports an overlapping memcpy inside std::string's copying,
// as inlined into this file's tests, that cannot happen (a false positive of
// -Wrestrict); the warning is reported at the library header, so it is
// turned off before the headers come in.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>
#include <host/harness.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/tempfolder.h"

namespace {

// Runs the device's file calls against real files in a temporary host folder. Paths go in through
// folder.Device, and results are checked from the other side with folder.Read and folder.Exists,
// so a call must both answer correctly and leave the right bytes behind. Open, ReadAll and Put
// shorten the common steps, while host calls limit the storage, arm faults, cut the power or make
// a folder read-only. The file layer is reset around each test, and last errors are read straight
// after the call they belong to, before another call can change them.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        host::ResetFiles();
        ASSERT_TRUE(folder.ok());
    }
    void TearDown() override {
        host::ResetFiles();
        folder.Remove();
    }

    // Answers INVALID_HANDLE_VALUE on failure, and the caller closes what it gets. By default only
    // reading is shared, so a second handle that wants to write the same file is refused while
    // this one is open.
    HANDLE Open(const std::string& relative, DWORD access, DWORD creation, DWORD share = FILE_SHARE_READ) {
        return CreateFileW(folder.Device(relative).c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    // Reads from the current position in blocks of 64 bytes and appends only the bytes moved, as
    // the last block may be short. It stops at the first read that fails or moves nothing, so a
    // failing read shows up as shorter content, not as an error.
    std::string ReadAll(HANDLE file) {
        std::string out;
        char block[64];
        DWORD read = 0;
        while (ReadFile(file, block, sizeof(block), &read, nullptr) && read != 0) out.append(block, read);
        return out;
    }

    // The dash marks an absent file and keeps it apart from one that exists but holds no bytes.
    std::string Content(const std::string& relative) { return folder.Exists(relative) ? folder.Read(relative) : "-"; }
    // Writes bytes through a new handle, flushed or not, and closes it.
    void Put(const std::string& relative, const std::string& bytes, DWORD creation, bool flush) {
        HANDLE file = Open(relative, GENERIC_WRITE, creation);
        // This leaves only Put, not the calling test, which goes on with the failure recorded.
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << relative;
        DWORD done = 0;
        // An existing file opens at position 0, so without this move the bytes would overwrite its
        // start. The other dispositions used with Put begin with an empty file.
        if (creation == OPEN_EXISTING) SetFilePointer(file, 0, nullptr, FILE_END);
        EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr));
        if (flush) {
            EXPECT_TRUE(FlushFileBuffers(file));
        }
        // Closing does not stand in for a flush: bytes written without one are lost when the power
        // is cut.
        CloseHandle(file);
    }

    TempFolder folder;
};

// Runs body in a child process and answers its exit status, or -1 when it
// has not ended within the time (it is then killed): a call that blocks
// fails the test instead of hanging it.
int RunWithTimeout(const std::function<int()>& body, std::chrono::milliseconds limit) {
    // The child shares no memory with the test after the fork, so a failed expectation in it would
    // go unnoticed; body has to report through its return value, of which the exit status keeps
    // the low 8 bits.
    const pid_t child = fork();
    // Ends the child at once, without running the exit handlers or writing out the buffered output
    // it inherited from the test program.
    if (child == 0) _exit(body());
    if (child < 0) return -2;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG the answer is 0 while the child is still running, which leaves room to check
    // the time limit between polls of 5 ms.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // -3 stands for a child ended by a signal and -2, above, for a failed fork. Neither can be
    // mistaken for an exit status, which is 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST_F(Files, CreationDispositions) {
    struct Case {
        const char* name;
        DWORD creation;
        bool existing;
        bool opens;
        DWORD error;
        const char* content;  // the file afterwards (null: absent)
    };
    // Two dispositions succeed on an existing file and still set ERROR_ALREADY_EXISTS, so success
    // is told by the handle and not by the last error. They differ in the content: create always
    // empties the file, open always keeps it.
    const Case cases[] = {
        {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"create new, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"create always, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open always, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open always, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"unknown disposition", 9, true, false, ERROR_INVALID_PARAMETER, "old"},
    };
    for (const Case& c : cases) {
        // The name comes from the case's position in the table, f0, f1 and so on, so no case meets
        // a file left by another.
        const std::string name = std::string("f") + std::to_string(&c - cases);
        if (c.existing) folder.Write(name, "old");
        // A value that no case expects, so a successful open has to set ERROR_SUCCESS itself to
        // pass.
        SetLastError(12345);
        HANDLE file = Open(name, GENERIC_READ | GENERIC_WRITE, c.creation);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.name;
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file)) << c.name;
        }
        EXPECT_EQ(folder.Exists(name), c.content != nullptr) << c.name;
        if (c.content != nullptr) {
            EXPECT_EQ(folder.Read(name), c.content) << c.name;
        }
    }
    EXPECT_EQ(host::OpenFileCount(), 0u);
}

TEST_F(Files, PathsThatCannotBeOpened) {
    folder.MakeFolder("sub");
    folder.Write("plain", "x");
    struct Case {
        std::u16string path;
        DWORD creation;
        DWORD error;
    };
    // A missing folder and a plain file in a folder's place give the same error. Wildcards are
    // refused whether the call would create a file or open one.
    const Case cases[] = {
        {folder.Device("missing\\f"), CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {folder.Device("plain\\f"), CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},  // a file used as a folder
        {folder.Device("sub"), OPEN_EXISTING, ERROR_ACCESS_DENIED},        // a folder
        {folder.Device("a*.txt"), CREATE_ALWAYS, ERROR_INVALID_NAME},
        {folder.Device("a?.txt"), OPEN_EXISTING, ERROR_INVALID_NAME},
        {u"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HANDLE file = CreateFileW(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, 0, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << host::Narrow(c.path);
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << host::Narrow(c.path);
    }
    // The wildcard was tried with CREATE_ALWAYS, so this shows that the refusal came before
    // anything was made.
    EXPECT_FALSE(folder.Exists("a*.txt"));
}

TEST_F(Files, ReadWriteAndSeek) {
    HANDLE file = Open("data", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    // A read past the end moves what is there and succeeds.
    ASSERT_TRUE(ReadFile(file, buffer, 10, &done, nullptr));
    // From position 6 only 5 of the 11 bytes are left.
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(buffer, done), "world");
    ASSERT_TRUE(ReadFile(file, buffer, 10, &done, nullptr));
    // At the end a read still succeeds and moves 0 bytes; the loop in ReadAll ends on this.
    EXPECT_EQ(done, 0u);

    // Offsets from the end and from the current position are signed: 11 - 5 = 6, and then 6 - 2 =
    // 4.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_CURRENT), 4u);
    // A position before the start is refused and the position stays.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 4u);
    // With the high half, the low word is unsigned: 0xFFFFFFF0 is a position.
    LONG high = 0;
    // Starts from a non-zero error to show that a successful seek clears it. With the high half in
    // use, a caller needs that to tell a large low word from a failure.
    SetLastError(1);
    // Moving this far past the end does not lengthen the file: it is 14 bytes long at the close.
    EXPECT_EQ(SetFilePointer(file, LONG(0xFFFFFFF0u), &high, FILE_BEGIN), 0xFFFFFFF0u);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

    // Writing past the end fills the gap with zeros.
    EXPECT_EQ(SetFilePointer(file, 13, nullptr, FILE_BEGIN), 13u);
    // The text ends at byte 11 and the mark goes to byte 13, so bytes 11 and 12 become zeros and
    // the file is 14 bytes long.
    ASSERT_TRUE(WriteFile(file, "!", 1, &done, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    // The length is given because the text holds zero bytes; without it the string would end at
    // the first of them.
    EXPECT_EQ(folder.Read("data"), std::string("hello world\0\0!", 14));
}

TEST_F(Files, AccessIsCheckedPerHandle) {
    folder.Write("data", "abc");
    HANDLE reader = Open("data", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Starts at 7, so that the zero checked below shows the refused write cleared it.
    DWORD done = 7;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0u);
    // Flushing needs write access too, and a handle opened for reading does not have it.
    EXPECT_FALSE(FlushFileBuffers(reader));
    CloseHandle(reader);

    HANDLE writer = Open("data", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    char byte;
    EXPECT_FALSE(ReadFile(writer, &byte, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(writer);

    // A read-only file opens for reading only.
    folder.SetReadOnly("data");
    EXPECT_EQ(Open("data", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    HANDLE again = Open("data", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// Sharing is checked in both directions: a new handle may ask only for access that the open ones
// share, and must itself share the access they already have.
TEST_F(Files, SharingRules) {
    folder.Write("data", "abc");
    HANDLE first = Open("data", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Readers that share reading get along.
    HANDLE second = Open("data", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // Writing is not shared by them, and the open file cannot be emptied or deleted.
    EXPECT_EQ(Open("data", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // CREATE_ALWAYS would empty the file, so the conflict has to be found before the content is
    // touched; the read below confirms that it was.
    EXPECT_EQ(Open("data", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(folder.Read("data"), "abc");
    // A reader that does not share reading is refused too.
    EXPECT_EQ(Open("data", GENERIC_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(folder.Device("data").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Only the two successful opens count; the refused ones left no handle behind.
    EXPECT_EQ(host::OpenFileCount(), 2u);

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(CloseHandle(second));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(host::OpenFileCount(), 0u);
    EXPECT_TRUE(DeleteFileW(folder.Device("data").c_str()));
    EXPECT_FALSE(folder.Exists("data"));
}

TEST_F(Files, ComponentsAreFoundWithoutRegardToCase) {
    folder.Write("Data/Gems.PNG", "gems");
    // This pair differs only in case, so the host's file system must tell the two names apart for
    // the test to work.
    folder.Write("Data/Both.txt", "upper");
    folder.Write("Data/both.txt", "lower");

    HANDLE file = CreateFileW(folder.Device("DATA\\gems.png").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "gems");
    CloseHandle(file);

    // The exact case wins where it exists.
    for (const char* name : {"Both.txt", "both.txt"}) {
        file = Open(std::string("data/") + name, GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(ReadAll(file), name[0] == 'B' ? "upper" : "lower");
        CloseHandle(file);
    }

    // A new file goes into the folder that exists, under the name as given;
    // an existing one is replaced under its own name.
    file = Open("data\\New.TXT", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The folder keeps its stored spelling, Data, although the path said data; only the new file
    // takes its spelling from the call.
    EXPECT_TRUE(folder.Exists("Data/New.TXT"));
    file = Open("DATA\\GEMS.png", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(folder.Read("Data/Gems.PNG"), "");
    EXPECT_FALSE(folder.Exists("Data/GEMS.png"));

    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(folder.Device("data\\gems.PNG").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The search reports the name as stored, not as it was asked for.
    EXPECT_EQ(std::u16string(data.cFileName), u"Gems.PNG");
    EXPECT_TRUE(FindClose(search));
    EXPECT_TRUE(DeleteFileW(folder.Device("DATA\\NEW.txt").c_str()));
    EXPECT_FALSE(folder.Exists("Data/New.TXT"));
}

TEST_F(Files, FindFirstFileReportsAttributesSizeAndTimes) {
    folder.Write("five", "12345");
    folder.SetTime("five", 1700000000);  // 2023-11-14 22:13:20 UTC
    folder.MakeFolder("sub");

    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(folder.Device("five").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // A search handle is counted with the open files until FindClose.
    EXPECT_EQ(host::OpenFileCount(), 1u);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(host::OpenFileCount(), 0u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The time comes as two 32-bit halves. The high one must be widened before the shift, or its
    // bits would be lost.
    const uint64_t written = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                             data.ftLastWriteTime.dwLowDateTime;
    // File times count steps of 100 ns from 1601, which is 11644473600 seconds before the Unix
    // epoch. The sum is 13344473600 seconds, times ten million steps a second.
    EXPECT_EQ(written, (1700000000ull + 11644473600ull) * 10000000ull);

    SYSTEMTIME utc{};
    ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &utc));
    EXPECT_EQ(utc.wYear, 2023);
    EXPECT_EQ(utc.wMonth, 11);
    EXPECT_EQ(utc.wDay, 14);
    EXPECT_EQ(utc.wDayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(utc.wHour, 22);
    EXPECT_EQ(utc.wMinute, 13);
    EXPECT_EQ(utc.wSecond, 20);

    // Local time is UTC minus the zone's bias: 120 minutes east of UTC here,
    // so the date moves on past midnight.
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = -120;
    host::SetTimeZone(TIME_ZONE_ID_STANDARD, zone);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&data.ftLastWriteTime, &local));
    SYSTEMTIME calendar{};
    ASSERT_TRUE(FileTimeToSystemTime(&local, &calendar));
    // 22:13 on the 14th plus 120 minutes is 00:13 on the 15th.
    EXPECT_EQ(calendar.wDay, 15);
    EXPECT_EQ(calendar.wHour, 0);
    EXPECT_EQ(calendar.wMinute, 13);

    search = FindFirstFileW(folder.Device("sub").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    // The search fills data when it starts, so its fields can still be read after the handle is
    // closed.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    folder.SetReadOnly("five");
    search = FindFirstFileW(folder.Device("five").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);

    // When only the last name is missing the error is file not found; when the folder before it is
    // missing it is path not found.
    EXPECT_EQ(FindFirstFileW(folder.Device("none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(folder.Device("none\\x").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, DeleteRefusesWhatItCannotDelete) {
    folder.MakeFolder("sub");
    folder.Write("locked", "x");
    folder.SetReadOnly("locked");
    struct Case {
        const char* name;
        DWORD error;
    };
    // The two refusals with access denied have different causes: one name is a folder, the other a
    // read-only file. Both must still be there afterwards.
    for (const Case& c : {Case{"missing", ERROR_FILE_NOT_FOUND}, Case{"sub", ERROR_ACCESS_DENIED},
                          Case{"locked", ERROR_ACCESS_DENIED}, Case{"missing\\x", ERROR_PATH_NOT_FOUND}}) {
        EXPECT_FALSE(DeleteFileW(folder.Device(c.name).c_str())) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.name;
    }
    EXPECT_TRUE(folder.Exists("sub"));
    EXPECT_TRUE(folder.Exists("locked"));
}

TEST_F(Files, FullStorageWritesWhatFits) {
    HANDLE file = Open("data", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Leaves room for 5 more bytes. The write of 8 stores the first 5, reports them in done and
    // still fails, so a caller must not take failure to mean that nothing was written.
    host::SetStorageRoom(5);
    DWORD done = 0;
    EXPECT_FALSE(WriteFile(file, "12345678", 8, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(done, 5u);
    EXPECT_FALSE(WriteFile(file, "9", 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    // Lifts the limit. The position stands after the 5 bytes that fitted, so the 9 lands there and
    // the file reads 123459.
    host::SetStorageRoom(-1);
    EXPECT_TRUE(WriteFile(file, "9", 1, &done, nullptr));
    CloseHandle(file);
    EXPECT_EQ(folder.Read("data"), "123459");
}

TEST_F(Files, TheProgramFolderIsTheHostFolderByDevicePath) {
    // The slash at the end must not lead to a doubled separator: the path built below has to equal
    // the one from folder.Device.
    host::SetProgramFolder(folder.path() + "/");
    WCHAR name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, name, MAX_PATH), 0u);
    std::u16string path(name);
    // Cuts the program's own file name off after the last backslash and puts another in its place,
    // which is how a program finds a file beside itself.
    path = path.substr(0, path.find_last_of(u'\\') + 1) + u"note.txt";
    EXPECT_EQ(path, folder.Device("note.txt"));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    WriteFile(file, "hi", 2, &done, nullptr);
    CloseHandle(file);
    EXPECT_EQ(folder.Read("note.txt"), "hi");
}

TEST_F(Files, FileTimeConversionsRefuseOutOfRangeValues) {
    const FILETIME huge{0xFFFFFFFFu, 0xFFFFFFFFu};
    SYSTEMTIME calendar{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &calendar));
    // Zero is a valid time, the first moment of 1601, and not a mark for a missing one.
    const FILETIME start{0, 0};
    ASSERT_TRUE(FileTimeToSystemTime(&start, &calendar));
    EXPECT_EQ(calendar.wYear, 1601);
    EXPECT_EQ(calendar.wMonth, 1);
    EXPECT_EQ(calendar.wDay, 1);
    EXPECT_EQ(calendar.wDayOfWeek, 1);  // a Monday
    // West of UTC, local time before 1601 does not exist.
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = 300;
    host::SetTimeZone(TIME_ZONE_ID_STANDARD, zone);
    FILETIME local{};
    // Local time would be 300 minutes before zero, which an unsigned count cannot hold.
    EXPECT_FALSE(FileTimeToLocalFileTime(&start, &local));
}

}  // namespace

TEST_F(Files, MoveRenamesAndNeverReplaces) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool moves;
        DWORD error;
    };
    // The error tells which end is at fault: a missing source is file not found, a missing target
    // folder is path not found. A target that differs only in case counts as existing.
    const Case cases[] = {
        {"rename", "a.new", "a", true, ERROR_SUCCESS},
        {"into a folder", "a.new", "sub/a", true, ERROR_SUCCESS},
        {"existing target", "a.new", "old", false, ERROR_ALREADY_EXISTS},
        {"existing target in another case", "a.new", "OLD", false, ERROR_ALREADY_EXISTS},
        {"missing source", "none", "a", false, ERROR_FILE_NOT_FOUND},
        {"missing folder", "a.new", "nowhere/a", false, ERROR_PATH_NOT_FOUND},
        {"folder as source", "sub", "sub2", false, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, because a successful move changes the names the next
        // case needs.
        TempFolder place;
        ASSERT_TRUE(place.ok());
        place.Write("a.new", "new");
        place.Write("old", "old");
        place.MakeFolder("sub");
        // Cleared first because the rows that succeed expect ERROR_SUCCESS and a successful move
        // need not set it. Unlike the test of dispositions, this does not show that the call
        // resets the error.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MoveFileW(place.Device(c.from).c_str(), place.Device(c.to).c_str()), c.moves ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(place.Exists("a.new"), !c.moves);
        if (c.moves) {
            EXPECT_EQ(place.Read(c.to), "new");
        }
        // Checked in every case, since no move may overwrite the file that is already there.
        EXPECT_EQ(place.Read("old"), "old");
    }
    folder.Write("a.new", "new");
    // An open file stays where it is.
    HANDLE file = Open("a.new", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileW(folder.Device("a.new").c_str(), folder.Device("b").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(file);
}

TEST_F(Files, ArmedFaultsFailTheNthOperationOfTheirKind) {
    folder.Write("a", "a");
    folder.Write("b", "b");
    folder.Write("c", "c");
    HANDLE file = Open("w", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    // Each kind of operation has its own count, starting here: the second write and delete fail,
    // and the first flush and move. Each fault strikes once, so the same call succeeds when
    // repeated.
    host::FailFileOperation(host::FileOp::Write, 2);
    host::FailFileOperation(host::FileOp::Flush, 1);
    host::FailFileOperation(host::FileOp::Delete, 2);
    host::FailFileOperation(host::FileOp::Move, 1);
    EXPECT_TRUE(WriteFile(file, "1", 1, &done, nullptr));
    EXPECT_FALSE(WriteFile(file, "2", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    EXPECT_EQ(done, 0u);
    // The failed write did not move the position, so the 3 follows the 1 directly and the file
    // reads 13.
    EXPECT_TRUE(WriteFile(file, "3", 1, &done, nullptr));
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    EXPECT_EQ(folder.Read("w"), "13");
    EXPECT_TRUE(DeleteFileW(folder.Device("a").c_str()));
    EXPECT_FALSE(DeleteFileW(folder.Device("b").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    EXPECT_TRUE(folder.Exists("b"));
    EXPECT_FALSE(MoveFileW(folder.Device("c").c_str(), folder.Device("d").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    EXPECT_TRUE(MoveFileW(folder.Device("c").c_str(), folder.Device("d").c_str()));
    EXPECT_EQ(folder.Read("d"), "c");
}

TEST_F(Files, PowerCutKeepsOnlyFlushedBytes) {
    Put("flushed", "old", CREATE_NEW, true);
    Put("flushed", "+more", OPEN_EXISTING, false);        // the append is lost
    Put("never flushed", "gone", CREATE_NEW, false);      // made, its bytes lost
    Put("emptied", "kept", CREATE_NEW, true);
    Put("emptied", "", CREATE_ALWAYS, false);             // the emptying is lost
    Put("moved", "whole", CREATE_NEW, true);
    // This append is never flushed. The cut takes it away under the new name, while the move
    // itself survives.
    Put("moved", "!", OPEN_EXISTING, false);
    ASSERT_TRUE(MoveFileW(folder.Device("moved").c_str(), folder.Device("moved.to").c_str()));
    Put("done", "one", CREATE_NEW, false);
    Put("done", "two", OPEN_EXISTING, true);              // a flush keeps every byte before it

    // Opening, reading and closing an existing file must leave this count alone, or reads would
    // shift the point at which CutPowerAt strikes.
    const uint64_t before = host::FileOperationCount();
    HANDLE reader = Open("done", GENERIC_READ, OPEN_EXISTING);  // reads are no storage operations
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(reader), "onetwo");
    CloseHandle(reader);
    EXPECT_EQ(host::FileOperationCount(), before);

    // Counted from here: creating the file is operation 1 and the write is operation 2, so the
    // file itself is made before the power goes.
    host::CutPowerAt(2);
    HANDLE file = Open("late", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));  // the power goes before it
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    EXPECT_TRUE(host::PowerIsCut());
    // Nothing more reaches the storage, and nothing is read from it.
    EXPECT_FALSE(DeleteFileW(folder.Device("done").c_str()));
    EXPECT_EQ(Open("done", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    // A handle can still be closed after the cut.
    EXPECT_TRUE(CloseHandle(file));

    // Content looks at the host folder directly, since the device side refuses to open anything
    // until the power is back.
    EXPECT_EQ(Content("flushed"), "old");
    EXPECT_EQ(Content("never flushed"), "");
    EXPECT_EQ(Content("emptied"), "kept");
    EXPECT_EQ(Content("moved"), "-");
    EXPECT_EQ(Content("moved.to"), "whole");
    EXPECT_EQ(Content("done"), "onetwo");
    EXPECT_EQ(Content("late"), "");

    host::RestorePower();
    EXPECT_FALSE(host::PowerIsCut());
    Put("flushed", "!", OPEN_EXISTING, false);
    // With the power back, an unflushed write can be read at once; only another cut would take it
    // away.
    EXPECT_EQ(Content("flushed"), "old!");
}

TEST_F(Files, ReadOnlyFolderRefusesEveryChange) {
    folder.Write("file", "old");
    folder.Write("sub/inner", "in");
    // Covers the files directly in this folder. Those in sub can still be changed, as the append
    // further down shows.
    host::SetReadOnlyFolder(folder.path());
    EXPECT_EQ(Open("new", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Open("file", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("file", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(folder.Device("file").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // A move changes both folders, so it is refused when the read-only one is the source and, on
    // the next line, when it is the target.
    EXPECT_FALSE(MoveFileW(folder.Device("file").c_str(), folder.Device("sub/file").c_str()));
    EXPECT_FALSE(MoveFileW(folder.Device("sub/inner").c_str(), folder.Device("inner").c_str()));
    EXPECT_FALSE(folder.Exists("new"));
    EXPECT_EQ(folder.Read("file"), "old");
    // Reading goes on, and the folders below keep their own attribute.
    HANDLE file = Open("file", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "old");
    CloseHandle(file);
    Put("sub/inner", "+", OPEN_EXISTING, true);
    EXPECT_EQ(folder.Read("sub/inner"), "in+");
    host::SetReadOnlyFolder("");
    Put("new", "made", CREATE_NEW, false);
    EXPECT_EQ(folder.Read("new"), "made");
}

TEST_F(Files, OnlyPlainFilesAndFoldersExist) {
    // Opening a pipe for reading normally blocks until a writer comes, so the checks that open it
    // run under a time limit.
    ASSERT_EQ(mkfifo(folder.Host("pipe").c_str(), 0666), 0);
    const std::u16string pipe = folder.Device("pipe");
    // In a child, so that an open that waits for a writer cannot hang the test.
    const int status = RunWithTimeout(
        [&] {
            HANDLE read = CreateFileW(pipe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            // Each step has its own exit code: 1 means the read went wrong, 2 the write, and -1
            // from the helper means that a call blocked.
            if (read != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return 1;
            HANDLE write = CreateFileW(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
            // A reader is told there is no such file, but a writer cannot make one either, because
            // the name is taken on the host.
            if (write != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return 2;
            return 0;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(status, 0);
    WIN32_FIND_DATAW data{};
    EXPECT_EQ(FindFirstFileW(pipe.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(pipe.c_str()));
    struct stat info {};
    // Asks for the pipe's status without opening it, which cannot block, and shows that the
    // refused delete left it in place.
    EXPECT_EQ(stat(folder.Host("pipe").c_str(), &info), 0);
}
