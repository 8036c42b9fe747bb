/*
 * Gathers images, sounds and music in memory and writes them out as one program folder. The public
 * Add methods encode or take an asset's bytes at once and file them as a loose file, a pack entry
 * or a chunk, beside an Entry that describes them for its list. Write joins the chunks first,
 * because the XML lists it writes last print their offsets. WriteContactSheet needs no earlier
 * Write: it draws from the image copies the set keeps.
 */
#include "tools/assetgen/assetset.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "tools/assetgen/text.h"
#include "tools/lib/packwriter.h"

namespace assetgen {

namespace {

// Clamps, then rounds to nearest with halves going up: 0.5 gives 127.5 and so 128. A NaN comes out
// as 0, because std::max keeps its first argument when the comparison is false.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The low half goes first and Put16 puts the low byte first, so the result is little-endian on any
// host: 54 becomes 36 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// For text inside double-quoted attributes, which is why an apostrophe may pass as it is. The
// input is read once, character by character, so the ampersands added here are not escaped again.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Only rewrite what changed, so a rebuild leaves untouched files alone.
    {
        // The inner block ends the reader's life before the same path is opened for writing.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == bytes) return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, since writing to such a stream leaves it
    // in the failed state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// The path is relative; Write joins it to its root folder. With no default label, a compiler can
// warn when a new List value gets no case. The empty string after the switch is reached only by a
// value outside the enum.
std::string ListFileName(List list) {
    switch (list) {
        case List::Intro:
            return "Assets-QVGA-P/GYGmStIntroAssetListBaked-QVGA-P.xml";
        case List::Menu:
            return "Assets-QVGA-P/GYGmStMenuAssetListBaked-QVGA-P.xml";
        case List::Common:
            return "Assets-QVGA-P/GYGmStCommonAssetListBaked-QVGA-P.xml";
        case List::EnteringHighScore:
            return "Assets-QVGA-P/GYGmStEnteringHighScoreBaked-QVGA-P.xml";
        case List::DisplayScreen:
            return "Assets-QVGA-P/GYGmStDisplayScreenAssetListBaked-QVGA-P.xml";
        case List::GameLoop:
            return "Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml";
    }
    return {};
}

// Used in the duplicate-ID message and in the contact sheet's headings, not in any file name. The
// results are string literals, so the pointers stay valid.
const char* ListTitle(List list) {
    switch (list) {
        case List::Intro:
            return "intro";
        case List::Menu:
            return "menu";
        case List::Common:
            return "common";
        case List::EnteringHighScore:
            return "name entry";
        case List::DisplayScreen:
            return "message screen";
        case List::GameLoop:
            return "game loop";
    }
    return "";
}

void KeyedPixel(const Color& c, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = Byte(c.r);
    g = Byte(c.g);
    b = Byte(c.b);
    // RGB444 keeps the top four bits of each channel and RGB565 the top five
    // of red and blue and six of green: a pixel with red and blue at 240 or
    // more and green below 16 would become the key in either. Lift its green.
    if (r >= 240 && b >= 240 && g < 16) g = 16;
}

// Builds the whole file in memory: a 14-byte file header, a 40-byte info header, then the pixel
// rows. The 54 in the size, offset and reserve figures is the sum of the two headers and must
// change with them.
std::vector<uint8_t> EncodeKeyedBmp(const Image& image) {
    const uint32_t w = static_cast<uint32_t>(image.Width());
    const uint32_t h = static_cast<uint32_t>(image.Height());
    // BMP rows fill a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) & ~3 gives
    // 16, so one padding byte follows each row.
    const uint32_t stride = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.reserve(54 + stride * h);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + stride * h);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, w);
    Put32(out, h);  // bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, stride * h);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (uint32_t row = 0; row < h; ++row) {
        // A positive height in the header means that the bottom row comes first, so the rows are
        // read in reverse. Without this the picture would be upside down.
        const int y = static_cast<int>(h - 1 - row);
        for (uint32_t x = 0; x < w; ++x) {
            const Color& c = image.At(static_cast<int>(x), y);
            uint8_t r = 0xFF, g = 0x00, b = 0xFF;  // the key
            // Coverage is decided here and then dropped: a pixel at alpha 0.5 is stored in its
            // full colour, not blended, and one just below stays the key.
            if (c.a >= 0.5f) KeyedPixel(c, r, g, b);
            out.push_back(b);
            out.push_back(g);
            out.push_back(r);
        }
        for (uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> rgba(static_cast<size_t>(image.Width()) * image.Height() * 4);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const Color& c = image.At(x, y);
            // The row product is widened to size_t before multiplying, so it is not limited to the
            // range of int.
            uint8_t* p = &rgba[(static_cast<size_t>(y) * image.Width() + x) * 4];
            p[0] = Byte(c.r);
            p[1] = Byte(c.g);
            p[2] = Byte(c.b);
            p[3] = Byte(c.a);
            // The test uses the rounded byte, so an alpha of 0.001, which is 0.255 of a step,
            // counts as clear too. Equal-looking images then give equal bytes under their clear
            // pixels.
            if (p[3] == 0) p[0] = p[1] = p[2] = 0;  // no stray colour under clear pixels
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width());
    png.height = static_cast<png_uint_32>(image.Height());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed, and the second call writes into a
    // buffer of that size. The row stride of 0 means rows packed without gaps, as rgba is laid
    // out.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        throw std::runtime_error("PNG encoding failed");
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        throw std::runtime_error("PNG encoding failed");
    }
    // The second call sets size to the bytes it really wrote, so anything beyond them is cut off.
    out.resize(size);
    return out;
}

// An ID must be unique within its list but may appear in several lists. The reference points into
// entries_ and can dangle after the next Add, so callers fill the entry in before adding another.
Entry& AssetSet::Add(List list, const std::string& id, const std::string& kind) {
    for (const Entry& e : entries_) {
        if (e.list == list && e.id == id) {
            throw std::runtime_error("the ID " + id + " twice in the " + ListTitle(list) + " list");
        }
    }
    Entry& entry = entries_.emplace_back();
    entry.list = list;
    entry.id = id;
    entry.kind = kind;
    return entry;
}

// The same name with the same bytes is accepted and kept once. That lets one ID in two lists, such
// as Menu and Common, share a single file, while differing bytes would make one list show the
// wrong asset and therefore throw.
void AssetSet::AddFile(const std::string& name, std::vector<uint8_t> bytes) {
    auto it = files_.find(name);
    if (it != files_.end()) {
        if (it->second != bytes) throw std::runtime_error("two different contents for " + name);
        return;
    }
    files_[name] = std::move(bytes);
}

// Sets entry.file and files the bytes according to entry.storage, which the caller must have set
// before. The leaf name has no list in it, so one ID used in several lists refers to one set of
// bytes. AddFile is private to AssetSet and so comes in as a callback.
static void AddImageBytes(Entry& entry, const std::string& extension, std::vector<uint8_t> bytes,
                          std::map<std::string, std::vector<uint8_t>>& packed,
                          std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                          const std::function<void(const std::string&, std::vector<uint8_t>)>& addFile) {
    const std::string leaf = entry.id + "." + extension;
    switch (entry.storage) {
        case Storage::File:
            entry.file = std::string(kAssetFolder) + "/Images/" + leaf;
            addFile(entry.file, std::move(bytes));
            break;
        case Storage::Pack: {
            entry.file = leaf;
            auto it = packed.find(leaf);
            if (it != packed.end() && it->second != bytes)
                throw std::runtime_error("two different contents for " + leaf);
            // Reached only if the leaf is new or its bytes are equal, so an existing entry never
            // changes its content.
            packed[leaf] = std::move(bytes);
            break;
        }
        case Storage::Chunk: {
            entry.file = kChunkFile;
            // The chunks sit in a vector and are searched one by one, because their order of
            // adding decides their offsets in the sheet. A map would sort them by name.
            auto it = std::find_if(chunks.begin(), chunks.end(), [&](const auto& c) { return c.first == leaf; });
            if (it == chunks.end()) {
                chunks.emplace_back(leaf, std::move(bytes));
            } else if (it->second != bytes) {
                throw std::runtime_error("two different contents for " + leaf);
            }
            break;
        }
    }
}

void AssetSet::AddKeyed(List list, const std::string& id, int x, int y, const Image& image, Storage storage) {
    Entry& entry = Add(list, id, "StaticImage");
    entry.x = x;
    entry.y = y;
    entry.storage = storage;
    // The set keeps its own copy, so the caller's image may go away. Each copy is allocated
    // separately, which keeps the pointer in the entry valid when images_ grows.
    images_.push_back(std::make_unique<Image>(image));
    entry.image = images_.back().get();
    AddImageBytes(entry, "bmp", EncodeKeyedBmp(image), packed_, chunks_,
                  [this](const std::string& n, std::vector<uint8_t> b) { AddFile(n, std::move(b)); });
}

// Works as AddKeyed does but keeps partial alpha. The kind and the extension belong together:
// Write finds a chunk again by deriving .bmp or .png from the kind.
void AssetSet::AddAlpha(List list, const std::string& id, int x, int y, const Image& image, Storage storage) {
    Entry& entry = Add(list, id, "StaticImageAlpha");
    entry.x = x;
    entry.y = y;
    entry.storage = storage;
    images_.push_back(std::make_unique<Image>(image));
    entry.image = images_.back().get();
    AddImageBytes(entry, "png", EncodePng(image), packed_, chunks_,
                  [this](const std::string& n, std::vector<uint8_t> b) { AddFile(n, std::move(b)); });
}

// The storage stays at its default, File, so sounds do not go into the pack or the chunk sheet.
// The index is passed on to the list unchecked; two entries may name the same slot.
void AssetSet::AddSoundEffect(List list, const std::string& id, int index, std::vector<uint8_t> wave,
                              bool freeOnShutdown) {
    Entry& entry = Add(list, id, "SoundEffect");
    entry.index = index;
    entry.freeOnShutdown = freeOnShutdown;
    entry.file = std::string(kAssetFolder) + "/Sounds/" + id + ".wav";
    AddFile(entry.file, std::move(wave));
}

// The extension becomes part of the path, so it is given without a dot: "xm" yields a name ending
// in ".xm".
void AssetSet::AddMusic(List list, const std::string& id, int index, std::vector<uint8_t> data,
                        const std::string& extension, bool freeOnShutdown) {
    Entry& entry = Add(list, id, "Music");
    entry.index = index;
    entry.freeOnShutdown = freeOnShutdown;
    entry.file = std::string(kAssetFolder) + "/Music/" + id + "." + extension;
    AddFile(entry.file, std::move(data));
}

// Fills in the chunk ranges, then writes sheet, pack, loose files and lists in that order. The
// stores are left as they are, so assets can be added and Write called again. Files from an
// earlier run that are no longer part of the set are not removed.
void AssetSet::Write(const std::string& folder) {
    const std::filesystem::path root(folder);

    // The chunk sheet: the chunks one after another, in the order added.
    std::vector<uint8_t> sheet;
    std::map<std::string, std::pair<uint32_t, uint32_t>> ranges;
    for (const auto& [leaf, bytes] : chunks_) {
        // The offset is the sheet's size before the chunk is appended: chunks of 1000 and 500
        // bytes get the ranges {0, 1000} and {1000, 500}.
        ranges[leaf] = {static_cast<uint32_t>(sheet.size()), static_cast<uint32_t>(bytes.size())};
        sheet.insert(sheet.end(), bytes.begin(), bytes.end());
    }
    // The sheet must stay below 16777216 bytes. This is checked before anything is written, so a
    // refusal leaves the folder untouched.
    if (sheet.size() >= (1u << 24)) throw std::runtime_error("the chunk sheet is too large for exact offsets");
    for (Entry& entry : entries_) {
        if (entry.storage != Storage::Chunk) continue;
        // Must build the same name as AddImageBytes did, or at() throws std::out_of_range. Entries
        // of several lists with one ID all receive the same range.
        const std::string leaf = entry.id + (entry.kind == "StaticImage" ? ".bmp" : ".png");
        std::tie(entry.offset, entry.length) = ranges.at(leaf);
    }
    if (!sheet.empty()) WriteBytes(root / kChunkFile, sheet);

    if (!packed_.empty()) {
        std::vector<vorntools::PackInput> inputs;
        // The map yields the entries sorted by name, so the pack does not depend on the order in
        // which images were added. The bytes are copied, because packed_ must survive for a later
        // Write.
        for (const auto& [leaf, bytes] : packed_) {
            vorntools::PackInput input;
            input.name = leaf;
            input.data = bytes;
            input.compression = vorntools::PackCompression::Zlib;
            inputs.push_back(std::move(input));
        }
        WriteBytes(root / kPackFile, vorntools::BuildPack(inputs));
    }

    for (const auto& [name, bytes] : files_) WriteBytes(root / name, bytes);

    // All six files are written, even for a list without entries, which becomes an empty AssetList
    // element. Within a list the entries keep the order in which they were added.
    for (List list : kAllLists) {
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
        xml << "<AssetList>\r\n";
        for (const Entry& e : entries_) {
            if (e.list != list) continue;
            xml << "  <Asset ID=\"" << XmlEscape(e.id) << "\" Kind=\"" << e.kind << "\"";
            // The word is streamed as a decimal number: 0x00FF00FF appears as 16711935.
            if (e.kind == "StaticImage") xml << " ColorKey=\"" << kKeyColorWord << "\"";
            if (e.kind == "StaticImage" || e.kind == "StaticImageAlpha") {
                xml << " x=\"" << e.x << "\" y=\"" << e.y << "\"";
            } else {
                xml << " Index=\"" << e.index << "\"";
            }
            switch (e.storage) {
                case Storage::File:
                    xml << " StorageType=\"REGULAR_FILE\"";
                    break;
                case Storage::Pack:
                    // Two names are needed here: this one is the pack's path in the program
                    // folder, and Filename below gives the entry inside it.
                    xml << " StorageType=\"VORN_PACKET\" VORNPacketFilename=\"" << kPackFile << "\"";
                    break;
                case Storage::Chunk:
                    xml << " StorageType=\"CHUNK_FILE\"";
                    break;
            }
            xml << " Filename=\"" << XmlEscape(e.file) << "\"";
            if (e.storage == Storage::Chunk) xml << " Offset=\"" << e.offset << "\" Length=\"" << e.length << "\"";
            if (!e.freeOnShutdown) xml << " MustBeFreedOnShutdown=\"NO\"";
            xml << " />\r\n";
        }
        xml << "</AssetList>\r\n";
        const std::string text = xml.str();
        WriteBytes(root / ListFileName(list), std::vector<uint8_t>(text.begin(), text.end()));
    }
}

// Works in two passes, because the sheet's height is known only after each image has its place:
// the first fills placed and headings, the second draws. Sounds have no image and are left out.
void AssetSet::WriteContactSheet(const std::string& path) const {
    // Cells in rows, each image at its own size over a checkerboard (so key
    // and clear pixels show), its ID and list beneath; a heading per list.
    constexpr int kSheetWidth = 1600;
    constexpr int kGap = 8;
    TextStyle label;
    label.face = Face::Sans;
    label.pixelSize = 10;
    label.color = Hex(0xE0E4F0);
    label.shadow = false;
    TextStyle heading = label;
    heading.face = Face::SansBold;
    heading.pixelSize = 16;

    struct Placed {
        const Entry* entry;
        int x, y;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<std::string, int>> headings;
    int x = kGap, y = kGap, rowHeight = 0;
    for (List list : kAllLists) {
        // If x has moved, the previous list left a row open. It is closed here so that the new
        // heading starts below its tallest cell.
        if (x != kGap) {
            y += rowHeight + kGap;
            x = kGap;
            rowHeight = 0;
        }
        headings.emplace_back(std::string(ListTitle(list)) + " list", y);
        y += 24;
        for (const Entry& e : entries_) {
            if (e.list != list || !e.image) continue;
            // A cell is at least as wide as its label, so the IDs of small images do not run into
            // each other. The 14 added to the height below leaves room for that label.
            const int w = std::max(e.image->Width(), MeasureText(e.id, label));
            const int h = e.image->Height() + 14;
            if (x + w > kSheetWidth - kGap) {
                y += rowHeight + kGap;
                x = kGap;
                rowHeight = 0;
            }
            // Pointers into entries_ are fine here, since this const method adds no entries while
            // they are in use.
            placed.push_back({&e, x, y});
            x += w + kGap;
            rowHeight = std::max(rowHeight, h);
        }
    }
    y += rowHeight + kGap;

    Image sheet(kSheetWidth, y, Hex(0x20222A));
    for (const auto& [text, hy] : headings) DrawText(sheet, kGap, hy + 17, text, heading);
    for (const Placed& p : placed) {
        const Image& img = *p.entry->image;
        for (int cy = 0; cy < img.Height(); ++cy) {
            for (int cx = 0; cx < img.Width(); ++cx) {
                // Squares of four pixels: (0, 0) is dark, (4, 0) light and (4, 4) dark again.
                const bool dark = ((cx / 4) + (cy / 4)) % 2 == 0;
                sheet.At(p.x + cx, p.y + cy) = dark ? Hex(0x505050) : Hex(0x787878);
            }
        }
        if (p.entry->kind == "StaticImage") {
            // Show the image as the game gets it: the key clear, the rest opaque.
            Image keyed(img.Width(), img.Height());
            for (int cy = 0; cy < img.Height(); ++cy) {
                for (int cx = 0; cx < img.Width(); ++cx) {
                    const Color& c = img.At(cx, cy);
                    // The same 0.5 limit as in EncodeKeyedBmp; change both together or the sheet
                    // will show edges the game does not have. The small lift of green by
                    // KeyedPixel is not shown here.
                    if (c.a >= 0.5f) keyed.At(cx, cy) = WithAlpha(c, 1.0f);
                }
            }
            sheet.Draw(keyed, p.x, p.y);
        } else {
            sheet.Draw(img, p.x, p.y);
        }
        DrawText(sheet, p.x, p.y + img.Height() + 10, p.entry->id, label);
    }
    // The path is used as given and is not joined to the program folder. An unchanged sheet is not
    // rewritten.
    WriteBytes(path, EncodePng(sheet));
}

}  // namespace assetgen
