// The asset set the generator makes: the same bytes on every run, and the
// game's intro running on it headless (the logo shown once faded in, its
// sound started when the set has one).
#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/gmstintro.h"
#include "tests/game/gamefixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file below a folder, by its path relative to it.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = ReadAll(e.path());
    }
    return files;
}

int RunGenerator(const std::string& folder) {
    const std::string command = std::string("'") + VORN_ASSETGEN_PATH + "' '" + folder + "'";
    return std::system(command.c_str());
}

TEST(GeneratedSet, TwoRunsGiveTheSameBytes) {
    TempFolder first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_EQ(RunGenerator(first.path()), 0);
    ASSERT_EQ(RunGenerator(second.path()), 0);
    const std::map<std::string, std::string> a = FilesBelow(first.path());
    const std::map<std::string, std::string> b = FilesBelow(second.path());
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        auto other = b.find(name);
        ASSERT_NE(other, b.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
    // Only the set: none of the program's own files.
    for (const char* own : {"Settings.dat", "HS.dat", "log.txt"}) EXPECT_EQ(a.count(own), 0u) << own;
}

// An attribute of a list's entry, read from the list's text.
std::string Attribute(const std::string& list, const std::string& id, const std::string& name) {
    const size_t entry = list.find("ID=\"" + id + "\"");
    if (entry == std::string::npos) return "";
    const size_t end = list.find("/>", entry);
    const size_t at = list.find(" " + name + "=\"", entry);
    if (at == std::string::npos || at > end) return "";
    const size_t value = at + name.size() + 3;
    return list.substr(value, list.find('"', value) - value);
}

// Keeps the presented frame of the intro at two times after its first update.
class CaptureApp : public ClassMain {
public:
    explicit CaptureApp(std::map<uint32_t, std::vector<uint8_t>>* frames) : frames_(frames) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        int width = 0;
        const uint32_t now = host::Now();
        if (start_ != 0 && dynamic_cast<CGYGmStIntro*>(GetStateStack()->GetActiveState()) != nullptr) {
            for (uint32_t at : {20u, 3000u}) {
                if (now >= start_ + at && frames_->count(at) == 0) (*frames_)[at] = host::PresentedFrame(&width);
            }
        }
        if (start_ == 0 && frameCount_++ == 1) start_ = now;
        return ClassMain::OnFrame(display, elapsed);
    }

private:
    std::map<uint32_t, std::vector<uint8_t>>* frames_;
    uint32_t start_ = 0;
    int frameCount_ = 0;
};

class GeneratedIntro : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        SetGameFactory([this] { return new CaptureApp(&frames); });
    }
    void TearDown() override {
        SetGameFactory(nullptr);
        ProgramFolderTest::TearDown();
    }
    std::map<uint32_t, std::vector<uint8_t>> frames;
};

TEST_F(GeneratedIntro, ShowsTheLogoOnceFadedInAndStartsItsSound) {
    const std::string list = folder.Read("Assets-QVGA-P/GYGmStIntroAssetListBaked-QVGA-P.xml");
    const bool hasSound = list.find("\"LOGO_SOUND\"") != std::string::npos;
    EXPECT_EQ(RunGame("wait 3500\nclose"), 0);
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<uint8_t>& early = frames[20];
    const std::vector<uint8_t>& shown = frames[3000];
    ASSERT_EQ(shown.size(), size_t(240 * 320 * 3));
    ASSERT_EQ(early.size(), shown.size());

    // The logo's picture, full screen from the top-left corner.
    Bmp logo;
    ASSERT_TRUE(ReadBmp(folder.Read(Attribute(list, "LOGO", "Filename")), &logo));
    ASSERT_TRUE(logo.width == 240 && logo.height == 320);
    int matched = 0, probes = 0, bright = 0;
    uint32_t darkest = 0xFF;
    for (int y = 8; y < 320; y += 16) {
        for (int x = 8; x < 240; x += 16) {
            ++probes;
            const uint32_t want = logo.At(x, y);
            const uint32_t got = FrameRgbAt(shown, 240, x, y);
            // Within two steps of a 5-bit channel: the 5:6:5 screen and the
            // blend at 254 both cut toward zero.
            bool close = true;
            for (int shift : {16, 8, 0}) {
                close = close && std::abs(int(want >> shift & 0xFF) - int(got >> shift & 0xFF)) <= 16;
            }
            matched += close;
            const uint32_t first = FrameRgbAt(early, 240, x, y);
            darkest = std::min(darkest, 0xFF - std::max({first >> 16 & 0xFF, first >> 8 & 0xFF, first & 0xFF}));
            bright += std::max({got >> 16 & 0xFF, got >> 8 & 0xFF, got & 0xFF}) >= 96;
        }
    }
    EXPECT_EQ(matched, probes);      // the logo as drawn, held in full
    EXPECT_GT(bright, probes / 20);  // and not a black screen
    EXPECT_GE(darkest, 0xFF - 24u);  // black at the start of the fade-in

    if (!hasSound) {
        GTEST_SKIP() << "the set has no LOGO_SOUND yet";
    }
    EXPECT_FALSE(SoundTrace("playSound").empty());
}

}  // namespace
