/*
 * Runs the whole game from an input script on the emulated device and gathers what it left behind
 * for tests to check. A Script builds the text of commands and adds up their waits;
 * ScriptedGame::Run clears the device, gives the text to RunGame and returns a ScriptedRun with
 * the captured frames, the sounds, the files and the log. The image functions then compare frames
 * with each other or with the asset set's pictures. Run relies on SetUp, which copies the set,
 * reads its lists and gives the sound files the distinct sizes by which Run names them.
 */
#include "tests/game/scriptedgame.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace fs = std::filesystem;

// Run walks this list to the closing nullptr and fails the test for a log line that contains one
// of the parts, unless the line also contains one of expectedLogParts.
const char* const kForbiddenLogParts[] = {
    "Asset not loaded", "Missing asset", "cannotbe loaded", "Error:", "Surfaces allocated",
    "Surfaces created", nullptr};

namespace {

// The script's own end is followed by this long a wait and a close, so that a
// game that does not leave still ends the run.
constexpr uint32_t kBackstop = 20000;

}  // namespace

// ---- images ----------------------------------------------------------------------------------

uint32_t Image::Pixel(int x, int y) const {
    // A point outside reads as 0, the same value as a black pixel, so a caller that must tell the
    // two apart has to ask Inside as well.
    if (!Inside(x, y)) return 0;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint8_t Image::Alpha(int x, int y) const {
    if (!Inside(x, y)) return 0;
    return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3];
}

Image ReadPng(const std::string& path) {
    Image out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // A file that cannot be opened or decoded gives an empty Image and no test failure; reporting
    // it is left to the caller, as AssetImage does.
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return out;
    // The format has to be set between the two libpng calls: it makes the second one convert
    // whatever the file holds to four bytes a pixel, the layout Pixel and Alpha index.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return out;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba = std::move(pixels);
    return out;
}

// The tolerance is inclusive and holds for each colour channel by itself: 0x102030 and 0x142030
// are near with a tolerance of 4, not with 3. Bits above the lowest 24 are ignored.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

int DifferingPixels(const Image& a, const Image& b, const RECT& area, int tolerance) {
    int n = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y) {
        for (int x = int(area.left); x < int(area.right); ++x) {
            // A pixel that lies in only one of the images counts as differing even where the other
            // is black; one outside both counts as equal. The area's right and bottom edges are
            // excluded.
            if (a.Inside(x, y) != b.Inside(x, y) || !Near(a.Pixel(x, y), b.Pixel(x, y), tolerance)) ++n;
        }
    }
    return n;
}

// Parts of the area beyond the frame read as black, so they count as unlike unless the wanted
// colour is itself near black.
int PixelsUnlike(const Image& frame, const RECT& area, uint32_t rgb, int tolerance) {
    int n = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y) {
        for (int x = int(area.left); x < int(area.right); ++x) n += !Near(frame.Pixel(x, y), rgb, tolerance);
    }
    return n;
}

// The share is taken over the image's fully opaque pixels with its top left corner at x, y. Opaque
// pixels that fall outside the frame count as not shown: of 100, with 25 past the edge and the
// rest matching, the share is 0.75.
double ShownShare(const Image& frame, const Image& image, int x, int y, int tolerance) {
    int opaque = 0;
    int shown = 0;
    for (int iy = 0; iy < image.height; ++iy) {
        for (int ix = 0; ix < image.width; ++ix) {
            if (image.Alpha(ix, iy) != 255) continue;
            ++opaque;
            shown += frame.Inside(x + ix, y + iy) &&
                     Near(frame.Pixel(x + ix, y + iy), image.Pixel(ix, iy), tolerance);
        }
    }
    // An image without an opaque pixel would divide zero by zero; it counts as not shown.
    return opaque == 0 ? 0.0 : double(shown) / double(opaque);
}

// ---- the generated asset set ----------------------------------------------------------------

std::vector<AssetEntry> ReadAssetLists(const std::string& setFolder) {
    std::vector<AssetEntry> out;
    // With an error code the iterator does not throw on a missing folder: the result is just
    // empty, which SetUp then reports.
    std::error_code ignored;
    std::vector<fs::path> lists;
    for (const auto& file : fs::directory_iterator(setFolder, ignored)) {
        if (file.path().extension() == ".xml") lists.push_back(file.path());
    }
    // The order of a directory listing is unspecified. Sorting fixes which entry Asset finds first
    // when lists share an ID, and which of two equally long sound files SetUp pads.
    std::sort(lists.begin(), lists.end());
    const std::regex entry("<Asset\\s([^>]*)/>");
    const std::regex attribute("(\\w+)=\"([^\"]*)\"");
    for (const fs::path& list : lists) {
        std::ifstream in(list, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator e(text.begin(), text.end(), entry), end; e != end; ++e) {
            const std::string attributes = (*e)[1].str();
            std::map<std::string, std::string> a;
            for (std::sregex_iterator v(attributes.begin(), attributes.end(), attribute); v != end; ++v) {
                a[(*v)[1].str()] = (*v)[2].str();
            }
            AssetEntry asset;
            asset.id = a["ID"];
            asset.kind = a["Kind"];
            asset.file = a["Filename"];
            asset.packet = a["VORNPacketFilename"];
            asset.x = std::atoi(a["x"].c_str());
            asset.y = std::atoi(a["y"].c_str());
            // A missing index becomes -1, so that it stays apart from a real index 0; missing
            // coordinates simply read as 0.
            asset.index = a.count("Index") != 0 ? std::atoi(a["Index"].c_str()) : -1;
            asset.list = list.filename().string();
            if (!asset.id.empty()) out.push_back(asset);
        }
    }
    return out;
}

// ---- a finished run --------------------------------------------------------------------------

const Image& ScriptedRun::Frame(const std::string& name) const {
    static const Image none;
    const auto found = frames.find(name);
    if (found == frames.end()) {
        // The failure does not stop the test, so the caller still gets a valid reference, to an
        // empty image that lives as long as the program.
        ADD_FAILURE() << "no frame was captured as " << name;
        return none;
    }
    return found->second;
}

// Unlike Frame, a missing file is no failure here and looks the same as an empty one.
std::string ScriptedRun::File(const std::string& name) const {
    const auto found = files.find(name);
    return found != files.end() ? found->second : std::string();
}

std::vector<SoundLine> ScriptedRun::Sounds(const std::string& part) const {
    std::vector<SoundLine> out;
    for (const SoundLine& line : sound) {
        if (line.text.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
}

// The bound is inclusive. The 64-bit result keeps -1 apart from all 32-bit clock times.
int64_t ScriptedRun::FirstSound(const std::string& part, uint32_t from) const {
    for (const SoundLine& line : sound) {
        if (line.time >= from && line.text.find(part) != std::string::npos) return line.time;
    }
    return -1;
}

// ---- "HS.dat" ------------------------------------------------------------------------------------

std::string StoredEntry(uint8_t master, const std::string& name, uint32_t lines, int32_t score) {
    // The master byte and the three zero bytes are stored as they are; the name and the two
    // little-endian numbers have their bits inverted. So 'A' (0x41) becomes 0xBE, and 5 becomes FA
    // FF FF FF. The name is not padded: eight characters make an entry of 20 bytes.
    std::string entry(1, char(master));
    for (char c : name) entry += char(~c);
    entry += std::string(3, '\0');
    for (uint32_t value : {lines, uint32_t(score)}) {
        for (int i = 0; i < 4; ++i) entry += char(~(value >> (8 * i)) & 0xFF);
    }
    return entry;
}

std::string StoredTable(const std::vector<std::string>& entries) {
    std::string table;
    for (const std::string& entry : entries) table += entry;
    // Missing places up to ten get an empty name and the score -1, which inverted is four zero
    // bytes.
    for (size_t i = entries.size(); i < 10; ++i) table += StoredEntry(0, std::string(8, '\0'), 0, -1);
    return table;
}

// ---- an input script ----------------------------------------------------------------------------

Script& Script::Wait(uint32_t ms) {
    // time_ counts only the waits; Until measures from it and Run sets its time limit by it.
    if (ms == 0) return *this;
    time_ += ms;
    return Line("wait " + std::to_string(ms));
}

// At 500 ms, Until(800) waits 300. A time already past adds nothing; without the test the unsigned
// difference would wrap to a huge wait.
Script& Script::Until(uint32_t time) { return Wait(time > time_ ? time - time_ : 0); }

Script& Script::Key(int vk, uint32_t pause, uint32_t hold) { return KeyDown(vk).Wait(hold).KeyUp(vk).Wait(pause); }
Script& Script::KeyDown(int vk) { return Line("key down " + std::to_string(vk)); }
Script& Script::KeyUp(int vk) { return Line("key up " + std::to_string(vk)); }

Script& Script::Tap(int x, int y, uint32_t pause) { return Down(x, y).Wait(50).Up(x, y).Wait(pause); }
Script& Script::Down(int x, int y) { return Line("down " + std::to_string(x) + " " + std::to_string(y)); }
Script& Script::Move(int x, int y) { return Line("move " + std::to_string(x) + " " + std::to_string(y)); }
Script& Script::Up(int x, int y) { return Line("up " + std::to_string(x) + " " + std::to_string(y)); }

Script& Script::Drag(int x0, int y0, int x1, int y1, int steps, uint32_t stepMs) {
    Down(x0, y0);
    for (int i = 1; i <= steps; ++i) {
        Wait(stepMs);
        // Multiplying before dividing keeps the steps even and puts the last one exactly on the
        // end point: from 0 to 10 in 4 steps gives 2, 5, 7, 10.
        Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    return Wait(stepMs).Up(x1, y1);
}

// The "@/" is a mark that Run replaces with the captures folder; the name is later the key for
// ScriptedRun::Frame.
Script& Script::Capture(const std::string& name) { return Line("capture @/" + name + ".png").Wait(20); }
Script& Script::Close() { return Line("close"); }

// The intro does not take the tap's pen point: the menu's items take it
// once they are in, so the tap is where new game is.
Script& Script::ToMenu() { return Wait(500).Tap(120, 122, 0).Wait(5500); }

// The keys are sent blindly, so the count of seven has to follow the menu's items and the item it
// starts on.
Script& Script::ExitFromMenu() {
    for (int i = 0; i < 7; ++i) Key(gamekeys::kDown);
    return Key(gamekeys::kAction, 600).Key(gamekeys::kLeft).Key(gamekeys::kAction);
}

Script& Script::Line(const std::string& raw) {
    text_ += raw;
    text_ += '\n';
    return *this;
}

// ---- the fixture ------------------------------------------------------------------------------

void ScriptedGame::SetUp() {
    ProgramFolderTest::SetUp();
    ASSERT_TRUE(captures_.ok());
    ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
    assets_ = ReadAssetLists(SetFolder());
    ASSERT_FALSE(assets_.empty());
    // The sound trace names a loaded sound only by its size: files of the
    // same size get a few bytes more (after the RIFF chunk of a wave, at the
    // end of a module, where readers never look) so that each size names one
    // asset.
    std::set<uint32_t> sizes;
    std::set<std::string> files;
    for (const AssetEntry& asset : assets_) {
        if ((asset.kind != "SoundEffect" && asset.kind != "Music") || !asset.packet.empty()) continue;
        // A second pass over the same file would find the file's own size taken, pad it and leave
        // the first entry under a size the file no longer has.
        if (!files.insert(asset.file).second) continue;  // listed twice
        const std::string path = folder.Host(asset.file);
        std::error_code error;
        uint32_t size = uint32_t(fs::file_size(path, error));
        if (error) continue;
        if (sizes.count(size) != 0) {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            // The next size may be taken too, hence the loop: three files of 1000 bytes end up
            // with 1000, 1001 and 1002. Only the copy in the test's program folder grows.
            while (sizes.count(size) != 0) {
                out.put('\0');
                ++size;
            }
        }
        sizes.insert(size);
        soundBySize_[size] = asset.id;
    }
    date.wYear = 2026;
    date.wMonth = 3;
    date.wDay = 14;
    date.wHour = 9;
}

void ScriptedGame::TearDown() {
    SetGameFactory(nullptr);
    ProgramFolderTest::TearDown();
}

// The resets come first so that they cannot undo the folder and time set after them; beforeRun
// comes last, so a test can override both.
void ScriptedGame::PrepareDevice() {
    host::ResetFiles();
    host::ResetDevice();
    host::SetProgramFolder(folder.path() + "/");
    host::SetLocalTime(date);
    if (beforeRun) beforeRun();
}

const AssetEntry& ScriptedGame::Asset(const std::string& id) const {
    static const AssetEntry none;
    // An id may be "part:ID", where the part is text from the list's file name: "Menu:TITLE" takes
    // the first TITLE from a list with Menu in its name. Without a colon the first match in any
    // list wins.
    const size_t colon = id.find(':');
    const std::string list = colon == std::string::npos ? std::string() : id.substr(0, colon);
    const std::string name = colon == std::string::npos ? id : id.substr(colon + 1);
    for (const AssetEntry& asset : assets_) {
        if (asset.id == name && asset.list.find(list) != std::string::npos) return asset;
    }
    ADD_FAILURE() << "no asset " << id << " in the set";
    return none;
}

Image ScriptedGame::AssetImage(const std::string& id) const {
    const AssetEntry& asset = Asset(id);
    if (asset.file.empty()) return Image();
    if (!asset.packet.empty()) {
        ADD_FAILURE() << id << " lies in a packet";
        return Image();
    }
    const std::string path = folder.Host(asset.file);
    Image image;
    Bmp bmp;
    // A BMP that ReadBmp refuses falls through to ReadPng, which cannot read it either, so it ends
    // in the failure below.
    if (fs::path(path).extension() == ".bmp" && ReadBmp(folder.Read(asset.file), &bmp)) {
        // A colour-keyed image: every pixel counts as opaque.
        image.width = bmp.width;
        image.height = bmp.height;
        for (uint32_t rgb : bmp.pixels) {
            image.rgba.insert(image.rgba.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
        }
    } else {
        image = ReadPng(path);
    }
    if (!image.ok()) ADD_FAILURE() << "cannot read " << asset.file;
    return image;
}

// The place comes from the asset's own list entry. For a BMP the key-coloured pixels count in the
// share too, so a test has to choose its share with them in mind.
bool ScriptedGame::Shows(const Image& frame, const std::string& id, double share, int tolerance) const {
    const Image image = AssetImage(id);
    const AssetEntry& asset = Asset(id);
    return image.ok() && ShownShare(frame, image, asset.x, asset.y, tolerance) >= share;
}

ScriptedRun ScriptedGame::Run(const Script& script, Exit exit, std::function<void(ScriptMain&)> probe) {
    ScriptedRun run;
    PrepareDevice();
    std::error_code ignored;
    // A test may run the game more than once; frames left from the run before would otherwise turn
    // up in this one's result.
    for (const auto& file : fs::directory_iterator(captures_.path(), ignored)) fs::remove(file.path(), ignored);

    const bool closes = script.Text().find("close\n") != std::string::npos;
    EXPECT_EQ(closes, exit == Exit::ByClose) << (closes ? "a run the game leaves by itself has no close"
                                                        : "a run that ends by the script's close needs one");

    // Captures go to their own folder (never the program folder).
    std::string text;
    for (size_t start = 0; start < script.Text().size();) {
        size_t end = script.Text().find('\n', start);
        if (end == std::string::npos) end = script.Text().size();
        std::string line = script.Text().substr(start, end - start);
        // The nine characters of "capture @" are cut and the slash stays, so "capture @/menu.png"
        // becomes the folder's path followed by "/menu.png".
        if (line.rfind("capture @/", 0) == 0) line = "capture " + captures_.path() + line.substr(9);
        text += line + "\n";
        start = end + 1;
    }
    // With waits of 6000 ms in the script the limit is 26000. A run that gets there was ended by
    // the close added below, not by the game or the script's own close.
    const uint32_t backstop = script.Time() + kBackstop;
    text += "wait " + std::to_string(kBackstop) + "\nclose\n";

    // The device keeps only the latest trace entries: each frame takes them
    // over, so a long run loses none.
    std::vector<host::TraceEntry> trace;
    auto drain = [&trace] {
        for (host::TraceEntry& entry : host::Trace()) trace.push_back(std::move(entry));
        host::ClearTrace();
    };
    // The trace is taken before the probe is called, so a probe finds the device's trace already
    // emptied. The callback refers to the local trace, so the factory is removed before Run
    // returns.
    SetGameFactory([probe, drain] {
        return new ScriptMain([probe, drain](ScriptMain& app) {
            drain();
            if (probe) probe(app);
        });
    });
    run.exitCode = RunGame(text);
    run.endTime = host::Now();
    SetGameFactory(nullptr);
    // Takes the entries made after the last frame, such as those of the game's shutdown.
    drain();

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.endTime, backstop) << (exit == Exit::ByGame ? "the game did not leave by itself"
                                                              : "the game did not close at the script's close");
    // The streamed text is evaluated only when the check fails, so the first box is read only if
    // there is one.
    EXPECT_TRUE(host::MessageBoxes().empty()) << "a message box: " << host::Narrow(host::MessageBoxes()[0].text);

    // The sound trace, each sound and music named by the asset of its size.
    std::map<std::string, std::string> names;
    const std::regex load("^load ((sound|music)#\\d+) (\\d+)");
    // The first pass learns the names from the load lines, the second puts them in: after "load
    // sound#3 4410" each "sound#3" becomes the ID of the asset of 4410 bytes. A serial whose size
    // is unknown stays as it is.
    for (const host::TraceEntry& entry : trace) {
        if (entry.kind != "sound") continue;
        std::smatch m;
        if (!std::regex_search(entry.text, m, load)) continue;
        const auto found = soundBySize_.find(uint32_t(std::stoul(m[3].str())));
        if (found != soundBySize_.end()) names[m[1].str()] = found->second;
    }
    const std::regex serial("(sound|music)#\\d+");
    for (const host::TraceEntry& entry : trace) {
        if (entry.kind != "sound") continue;
        std::string named;
        std::string rest = entry.text;
        std::smatch m;
        while (std::regex_search(rest, m, serial)) {
            const auto found = names.find(m[0].str());
            named += m.prefix().str() + (found != names.end() ? found->second : m[0].str());
            // The match points into rest, so its parts are copied out before rest is replaced.
            rest = m.suffix().str();
        }
        run.sound.push_back({entry.time, named + rest});
    }
    run.trace = std::move(trace);

    for (const auto& file : fs::directory_iterator(captures_.path(), ignored)) {
        if (std::getenv("VORN_KEEP_FRAMES") != nullptr) {
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string kept = std::string(test->test_suite_name()) + "." + test->name() + "-" +
                                     file.path().filename().string();
            fs::copy_file(file.path(), TestOutputPath(kept), fs::copy_options::overwrite_existing, ignored);
        }
        if (file.path().extension() == ".png")
            run.frames[file.path().stem().string()] = ReadPng(file.path().string());
    }
    // Only files directly in the program folder are gathered, not those in its subfolders. The log
    // is taken from them, so this has to come first.
    for (const auto& file : fs::directory_iterator(folder.path(), ignored)) {
        if (file.is_regular_file())
            run.files[file.path().filename().string()] = folder.Read(file.path().filename().string());
    }
    run.log = SplitLines(run.File("log.txt"));
    for (const std::string& line : run.log) {
        bool expected = false;
        for (const std::string& part : expectedLogParts) expected = expected || line.find(part) != std::string::npos;
        // One expected part excuses the whole line, even if it also holds a forbidden one.
        if (expected) continue;
        for (const char* const* part = kForbiddenLogParts; *part != nullptr; ++part) {
            if (line.find(*part) != std::string::npos) ADD_FAILURE() << "the log has: " << line;
        }
    }
    return run;
}
