// A unique folder in the system's temporary folder for one test, made with
// mkdtemp and removed with everything in it; helpers to lay out and read back
// host files and to name them by device path. TestOutputPath names a file a
// test keeps for a person to look at, in the build folder.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        std::error_code ignored;
        std::string pattern = (std::filesystem::temp_directory_path(ignored) / "vorn-files-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() { Remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    void Remove() {
        if (path_.empty()) return;
        std::error_code ignored;
        // Read-only files and folders a test made must not stop the removal.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

    bool ok() const { return !path_.empty(); }
    // The host path of the folder (no trailing '/') or of a file below it.
    const std::string& path() const { return path_; }
    std::string Host(const std::string& relative) const { return path_ + "/" + relative; }
    // The device path: the host path with '\' for '/'.
    std::u16string Device(const std::string& relative = "") const {
        std::u16string out = host::Widen(relative.empty() ? path_ : Host(relative));
        for (char16_t& c : out) {
            if (c == u'/') c = u'\\';
        }
        return out;
    }

    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path file = Host(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(Host(relative)); }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
    // Sets a file's last-write (and access) time, in seconds since 1970.
    void SetTime(const std::string& relative, int64_t seconds) const {
        const timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
        utimes(Host(relative).c_str(), times);
    }
    void SetReadOnly(const std::string& relative) const { chmod(Host(relative).c_str(), 0444); }

private:
    std::string path_;
};

#ifdef VORN_TEST_OUTPUT_DIR
// A file in the test programs' output folder (made when missing).
inline std::string TestOutputPath(const std::string& name) {
    std::error_code ignored;
    std::filesystem::create_directories(VORN_TEST_OUTPUT_DIR, ignored);
    return std::string(VORN_TEST_OUTPUT_DIR) + "/" + name;
}
#endif

// A fresh device whose program folder is a temporary folder; every file the
// test opened must be closed again by its end.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        ASSERT_TRUE(folder.ok());
        host::SetProgramFolder(folder.path() + "/");
    }
    void TearDown() override {
        EXPECT_EQ(host::OpenFileCount(), 0u);
        host::ResetFiles();
        folder.Remove();
    }

    TempFolder folder;
};
