// The game's asset set as the generator builds it: every image, sound and
// piece of music with the list that names it, written out as the program
// folder's files, its six asset lists, one pack and one chunk sheet.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/image.h"

namespace assetgen {

// The six asset lists, one per group of screens.
enum class List {
    Intro,
    Menu,
    Common,  // options, instructions, credits, high scores
    EnteringHighScore,
    DisplayScreen,
    GameLoop,
};
constexpr List kAllLists[] = {List::Intro,         List::Menu,    List::Common, List::EnteringHighScore,
                              List::DisplayScreen, List::GameLoop};

// The list's file, relative to the program folder, as the states open it.
std::string ListFileName(List list);
const char* ListTitle(List list);

// Where an image's bytes lie in the program folder.
enum class Storage {
    File,   // a file of its own
    Pack,   // an entry of the set's pack file (zlib)
    Chunk,  // a byte range of the set's chunk sheet
};

// The key colour of every keyed image: magenta, as the colour word
// 0x00BBGGRR that the lists give in decimal.
constexpr uint32_t kKeyColorWord = 0x00FF00FF;

struct Entry {
    List list;
    std::string id;
    std::string kind;  // "StaticImage", "StaticImageAlpha", "Music", "SoundEffect"
    int x = 0, y = 0;
    int index = 0;  // sound slot
    Storage storage = Storage::File;
    std::string file;  // file, or pack entry name
    bool freeOnShutdown = true;
    const Image* image = nullptr;     // for the contact sheet (owned by the set)
    uint32_t offset = 0, length = 0;  // chunk range, known once written
};

class AssetSet {
public:
    // A keyed image, written as a 24-bit BMP with the key colour where the
    // art is less than half covered; every other pixel is opaque, and its
    // colour is kept clear of anything that would turn into the key once
    // converted to RGB565 or RGB444.
    void AddKeyed(List list, const std::string& id, int x, int y, const Image& image,
                  Storage storage = Storage::File);
    // An image with per-pixel alpha, written as a 32-bit PNG.
    void AddAlpha(List list, const std::string& id, int x, int y, const Image& image,
                  Storage storage = Storage::File);
    // A RIFF WAVE sound effect in a sound slot.
    void AddSoundEffect(List list, const std::string& id, int index, std::vector<uint8_t> wave,
                        bool freeOnShutdown = true);
    // A piece of music (a tracker module or a WAVE) in a music slot; extension
    // without the dot ("xm", "mod", "wav").
    void AddMusic(List list, const std::string& id, int index, std::vector<uint8_t> data,
                  const std::string& extension, bool freeOnShutdown = true);

    // A file of the program folder that no list names (the notices).
    void AddTextFile(const std::string& name, const std::string& text) {
        AddFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    const std::vector<Entry>& Entries() const { return entries_; }

    // Writes every file, the pack, the chunk sheet and the six lists below
    // folder (which must exist). Throws std::runtime_error on a fault: an ID
    // twice in one list, or one file name with two contents.
    void Write(const std::string& folder);
    // A PNG sheet of every image with its ID, for looking the art over.
    void WriteContactSheet(const std::string& path) const;

private:
    Entry& Add(List list, const std::string& id, const std::string& kind);
    void AddFile(const std::string& name, std::vector<uint8_t> bytes);

    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<Image>> images_;
    std::map<std::string, std::vector<uint8_t>> files_;                 // by name, relative to the folder
    std::map<std::string, std::vector<uint8_t>> packed_;                // pack entries
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks_;  // in order
};

// Encoders, also used by the tests.
std::vector<uint8_t> EncodeKeyedBmp(const Image& image);
std::vector<uint8_t> EncodePng(const Image& image);
// The colour a keyed image's opaque pixel is stored as (8-bit channels).
void KeyedPixel(const Color& c, uint8_t& r, uint8_t& g, uint8_t& b);

// The folder of the set's files, relative to the program folder.
constexpr const char* kAssetFolder = "Assets-QVGA-P";
constexpr const char* kPackFile = "Assets-QVGA-P/GameLoop.vpk";
constexpr const char* kChunkFile = "Assets-QVGA-P/Sheet.bin";

}  // namespace assetgen
