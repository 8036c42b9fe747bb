// Helpers of the game's tests: small fixture files (BMP images, WAVE sounds,
// asset lists), the program folder's log, a session over an opened display
// on the emulated device, and the game run through WinMain.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/loaders/formatloader.h"
#include "engine/runtime/application.h"
#include "game/classmain.h"
#include "game/gamesession.h"
#include "tests/common/tempfolder.h"
#include "tests/support/displayfixture.h"

// ---- fixture files ---------------------------------------------------------------------------

inline void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 24-bit BMP of one colour (0xRRGGBB).
inline std::string MakeBmp(int width, int height, uint32_t rgb) {
    const int row = (width * 3 + 3) & ~3;
    std::string out = "BM";
    PutLe(out, uint32_t(54 + row * height), 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(width), 4);
    PutLe(out, uint32_t(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, uint32_t(row * height), 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<char>(rgb & 0xFF));
            out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        }
        out.append(size_t(row - width * 3), '\0');
    }
    return out;
}

// A short 8-bit mono WAVE of a square wave.
inline std::string MakeWave(uint32_t samples = 2205) {
    std::string out = "RIFF";
    PutLe(out, 36 + samples, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, 22050, 4);
    PutLe(out, 22050, 4);
    PutLe(out, 1, 2);
    PutLe(out, 8, 2);
    out += "data";
    PutLe(out, samples, 4);
    for (uint32_t i = 0; i < samples; ++i) out.push_back(static_cast<char>((i / 25) % 2 ? 200 : 56));
    return out;
}

// The pixels (0xRRGGBB) of a 24-bit BMP, as stored.
struct Bmp {
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

inline bool ReadBmp(const std::string& bytes, Bmp* out) {
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + size_t(i)]);
        return v;
    };
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0 || le(28, 2) != 24 || le(30, 4) != 0) return false;
    const uint32_t offset = le(10, 4);
    const int width = int(le(18, 4));
    const int height = int(le(22, 4));
    if (width <= 0 || height <= 0) return false;
    const size_t row = size_t(width * 3 + 3) & ~size_t(3);
    if (bytes.size() < offset + row * size_t(height)) return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = offset + size_t(height - 1 - y) * row + size_t(x) * 3;
            out->pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(uint8_t(bytes[at + 2])) << 16 |
                                                                 uint32_t(uint8_t(bytes[at + 1])) << 8 |
                                                                 uint8_t(bytes[at]);
        }
    }
    return true;
}

// An asset list of the given entries (each the attributes of one <Asset/>).
inline std::string MakeList(const std::vector<std::string>& entries) {
    std::string out = "<?xml version=\"1.0\"?>\n<AssetList>\n";
    for (const std::string& entry : entries) out += "  <Asset " + entry + " />\n";
    return out + "</AssetList>\n";
}

// The lines of a text with CR LF line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

inline int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
}

// The sound trace's entries that contain a text.
inline std::vector<std::string> SoundTrace(const std::string& part = "") {
    std::vector<std::string> out;
    for (const host::TraceEntry& entry : host::Trace("sound")) {
        if (entry.text.find(part) != std::string::npos) out.push_back(entry.text);
    }
    return out;
}

// Copies the generated asset set into a program folder; false when the
// build has not made it.
inline bool CopyGeneratedSet(const TempFolder& folder) {
    const std::filesystem::path set = std::filesystem::path(VORN_PROGRAM_FOLDER) / "Assets-QVGA-P";
    if (!std::filesystem::is_directory(set)) return false;
    std::filesystem::copy(set, folder.Host("Assets-QVGA-P"), std::filesystem::copy_options::recursive);
    return true;
}

// The first device key mapped to an action; 0 when none is.
inline uint32_t KeyOf(InputManager* input, uint32_t action) {
    for (uint32_t key = 1; key < 256; ++key) {
        if (input->IsMapped(action, key)) return key;
    }
    return 0;
}

// ---- a session over an opened display ------------------------------------------------------------

// The engine's parts the game reaches through its services block, without
// an application: an opened display (16-bit screen, 5:6:5 drawing), the
// sound output, input, clock, files and memory; the program folder is a
// temporary folder.
class GameFixture : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(folder.ok());
        host::SetProgramFolder(folder.path() + "/");
        config.bits = 16;
        config.drawingFormat = PIXFMT_565;
        services.words[SERVICE_SOUND] = &sound;
        services.words[SERVICE_INPUT] = &input;
        services.words[SERVICE_CLOCK] = &clock;
        services.words[SERVICE_FILE] = &file;
        services.words[SERVICE_INIFILE] = &ini;
        services.words[SERVICE_STARTINFO] = &startInfo;
        const std::u16string programFolder = folder.Device() + u"\\";
        for (size_t i = 0; i < programFolder.size() && i < 511; ++i) startInfo.programFolder[i] = programFolder[i];
        Start();
        ASSERT_EQ(InstallFormatLoaders(display.get()), 1);
        ASSERT_EQ(Open(), 0u);
    }
    void TearDown() override {
        session.reset();
        sound.Close();
        DisplayFixture::TearDown();
    }

    void MakeSession() { session = std::make_unique<CGYGameSession>(&services, "EN"); }
    std::vector<std::string> LogLines() const { return SplitLines(folder.Read("log.txt")); }
    void ClearLog() const { folder.Write("log.txt", ""); }

    TempFolder folder;
    SoundManager sound;
    InputManager input;
    ClassClock clock;
    ClassFile file;
    IniFile ini;
    StartInfo startInfo{};
    std::unique_ptr<CGYGameSession> session;
};

// ---- the game through WinMain ----------------------------------------------------------------------

// The factory the next runs use (null: the game's own ClassMain).
void SetGameFactory(std::function<ClassApplication*()> factory);

// Runs the game on the emulated device with an input script (its "close"
// ends the run); the program folder must be set.
int RunGame(const std::string& script);
