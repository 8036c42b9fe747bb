/*
 * Turns an XML asset list into a table of asset objects and hands them out by ID, loading them on
 * demand. The list comes from a file, a pack entry or memory; its text is cut at the first zero
 * byte and checked for complete markup, then irrXML walks it through the memory callback.
 * ParseAssetList stores a location and an asset object per accepted entry, and RetrieveElement
 * uses the location to start the load. SetOwners has to run before a list is read, because paths
 * and sound assets take the session and player at that moment.
 */
#include "game/assetmngr.h"

#include <irrXML.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/runtime/application.h"
#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "game/gamesession.h"
#include "game/memoryreadcallback.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

// ---- the read callback ---------------------------------------------------------------------

CMemoryReadCallBack::CMemoryReadCallBack(const void* data, uint32_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(size), remaining_(size) {}

// A read is all or nothing: with 10 bytes, a read of 8 succeeds and a following read of 4 returns
// 0 and leaves the last 2 unread.
int CMemoryReadCallBack::read(void* buffer, int count) {
    if (count < 0 || int64_t(count) > int64_t(remaining_)) return 0;
    if (count > 0) std::memcpy(buffer, data_ + position_, size_t(count));
    position_ += uint32_t(count);
    remaining_ -= uint32_t(count);
    return count;
}

// ---- reading lists -------------------------------------------------------------------------

int32_t ReadListInteger(irr::io::IrrXMLReader* reader, const char* name) {
    if (reader->getAttributeValue(name) == nullptr) return 0;
    // A float holds whole numbers exactly up to 16777216, which covers a 24-bit colour key (at
    // most 16777215); above that, 16777217 comes back as 16777216.
    const float value = reader->getAttributeValueAsFloat(name);
    // Casting a float outside the int32_t range is undefined, so the limits are the nearest floats
    // that do not fit: -2147483904 is the float just below -2147483648, which itself passes, and
    // 2147483648 is one past the maximum.
    if (!std::isfinite(value) || value <= -2147483904.0f || value >= 2147483648.0f) return 0;
    return static_cast<int32_t>(value);
}

namespace {

// A missing attribute arrives as null and matches nothing, so it takes the same branch as an
// unknown value.
bool Is(const char* text, const char* expected) { return text != nullptr && std::strcmp(text, expected) == 0; }

}  // namespace

CAssetMngr::~CAssetMngr() { FreeAllAssets(); }

void CAssetMngr::SetOwners(CGYGameSession* session, CSoundPlayer* player) {
    // Sound and music assets copy the player pointer when they are made, so a later call does not
    // reach assets that already exist.
    session_ = session;
    player_ = player;
}

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameChar(char c) {
    return c != 0 && !IsXmlSpace(c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'';
}

bool StartsWith(const char* p, const char* end, const char* prefix) {
    const size_t n = std::strlen(prefix);
    // The length is compared first so that memcmp does not run past the end of the text.
    return size_t(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The reader walks some constructs up to a character it takes for granted
// (a tag's '>', an attribute's '=', the end of a comment) without looking at
// the end of the text, so a list is handed to it only when every construct
// is complete: text; "<?" ... '>'; "<!--" ... "-->" holding no '<' or '>';
// "<![CDATA[" ... "]]>"; "</name>"; and elements of name = "value" (or
// 'value') attributes ending in ">" or "/>".
bool IsCompleteMarkup(const char* p, const char* end) {
    // At the top of each round p stands in plain text or on the '<' of a construct, and each
    // branch leaves it just past that construct. Nesting is not checked: an end tag need not match
    // a start tag.
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (StartsWith(p, end, "<?")) {
            const char* q = p + 2;
            while (q < end && *q != '>' && *q != '<') ++q;
            if (q == end || *q != '>') return false;
            p = q + 1;
        } else if (StartsWith(p, end, "<!--")) {
            const char* q = p + 4;
            while (q < end && *q != '>' && *q != '<') ++q;
            // The end must lie at least two characters past "<!--", so that the opening dashes are
            // not counted as the closing ones: "<!-->" and "<!--->" are refused, "<!---->" passes.
            if (q == end || *q != '>' || q < p + 6 || q[-1] != '-' || q[-2] != '-') return false;
            p = q + 1;
        } else if (StartsWith(p, end, "<![CDATA[")) {
            const char* q = p + 9;
            while (q < end && !StartsWith(q, end, "]]>")) ++q;
            if (q == end) return false;
            p = q + 3;
        } else if (StartsWith(p, end, "<!")) {
            // Comments and CDATA were taken above, so what is left here is a declaration such as
            // DOCTYPE, which refuses the whole list.
            return false;
        } else {
            const bool closing = StartsWith(p, end, "</");
            const char* q = p + (closing ? 2 : 1);
            const char* name = q;
            while (q < end && IsNameChar(*q)) ++q;
            if (q == name) return false;
            for (;;) {
                while (q < end && IsXmlSpace(*q)) ++q;
                if (q == end) return false;
                if (*q == '>') break;
                // After its name an end tag may hold only white space before the '>'.
                if (closing) return false;
                if (*q == '/') {
                    if (q + 1 == end || q[1] != '>') return false;
                    // Steps onto the '>' so that both ways out of the loop leave q on the closing
                    // character, as the step after the loop expects.
                    ++q;
                    break;
                }
                const char* attribute = q;
                while (q < end && IsNameChar(*q)) ++q;
                if (q == attribute) return false;
                while (q < end && IsXmlSpace(*q)) ++q;
                if (q == end || *q != '=') return false;
                ++q;
                while (q < end && IsXmlSpace(*q)) ++q;
                if (q == end || (*q != '"' && *q != '\'')) return false;
                const char quote = *q++;
                while (q < end && *q != quote) ++q;
                if (q == end) return false;
                ++q;
            }
            p = q + 1;
        }
    }
    return true;
}

}  // namespace

void CAssetMngr::LoadAssetListFromMemory(const void* data, uint32_t size) {
    // The reader ends the text at its first zero byte; so does the check.
    const char* text = static_cast<const char*>(data);
    // Null data must come with size 0, as it does when LoadAssetListFromFile gets no block.
    const void* zero = text != nullptr ? std::memchr(text, 0, size) : nullptr;
    if (zero != nullptr) size = uint32_t(static_cast<const char*>(zero) - text);
    // Lists are 8-bit text: a 16- or 32-bit byte-order mark is refused with
    // the incomplete lists.
    const bool wide = size >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                                    (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF));
    if (size == 0) return;
    // The mark is still seen after the cut at the zero byte: FF FE 3C 00 is cut to 3 bytes, and
    // its first two give it away.
    if (wide || !IsCompleteMarkup(text, text + size)) {
        ClassApplication::Log("CAssetMngr::ParseAssetList() - Malformed asset list.", 1);
        return;
    }
    // The callback gets the shortened size, so the reader sees only the text that was checked. It
    // borrows the data, which has to stay in place until the reader is done.
    CMemoryReadCallBack callback(data, size);
    irr::io::IrrXMLReader* reader = irr::io::createIrrXMLReader(&callback);
    if (reader == nullptr) return;
    ParseAssetList(reader);
    delete reader;
}

int32_t CAssetMngr::LoadAssetListFromFile(const std::string& name) {
    ClassString path;
    if (session_ != nullptr) session_->BuildPath(name.c_str(), path);
    ClassFile file;
    if (session_ == nullptr || !file.Open(path.Get(), FILE_READ | FILE_RESERVED)) {
        LogWide(512, u"CAssetMngr::LoadAssetListFromFile() - The asset list located at " +
                         std::u16string(path.Get()) + u" cannotbe loaded.");
        return -1;
    }
    const uint32_t size = file.GetSize(nullptr);
    void* block = ClassMemory::Alloc(size);
    // Only the bytes actually read are parsed.
    const uint32_t got = block != nullptr ? file.ReadBytes(block, size) : 0;
    file.Close();
    // A failed allocation gives size 0 and parses nothing, and a short read that ends inside a tag
    // is refused as malformed. The result is 0 in both cases: it says that the file opened, not
    // that entries were added.
    LoadAssetListFromMemory(block, got);
    ClassMemory::Free(block);
    return 0;
}

int32_t CAssetMngr::LoadAssetListFromVORNPacket(const std::string& pack, const std::string& entry) {
    if (pack.empty()) return LoadAssetListFromFile(entry);
    ClassFile file;
    // The pack path is opened as given, while a list file goes through the session's BuildPath.
    if (!file.Open(pack.c_str(), FILE_READ)) return 0;
    void* block = nullptr;
    uint32_t size = 0;
    const uint32_t result = file.ExtractEntryByName(entry.c_str(), &block, &size);
    file.Close();
    if (result != RESULT_OK) return 0;
    LoadAssetListFromMemory(block, size);
    ClassMemory::Free(block);
    return 0;
}

int32_t CAssetMngr::ParseAssetList(irr::io::IrrXMLReader* reader) {
    // A list read again: what failed or was logged is tried and said again.
    notLoadedLogged_.clear();
    missingLogged_.clear();
    // Only assets that failed get another chance; those already loaded stay as they are.
    for (auto& entry : assets_) entry.second.asset->ForgetFailures();
    while (reader->read()) {
        // Asset elements count at any depth; the root, end tags, text and other elements are
        // passed over.
        if (reader->getNodeType() != irr::io::EXN_ELEMENT || !Is(reader->getNodeName(), "Asset")) continue;
        const char* id = reader->getAttributeValue("ID");
        const char* kindText = reader->getAttributeValue("Kind");
        const char* storageText = reader->getAttributeValue("StorageType");
        const char* fileName = reader->getAttributeValue("Filename");
        AssetLocation location;
        bool known = true;
        if (Is(kindText, "StaticImage")) {
            location.kind = ASSET_STATIC_IMAGE;
            location.colorKey = uint32_t(ReadListInteger(reader, "ColorKey"));
        } else if (Is(kindText, "StaticImageAlpha")) {
            location.kind = ASSET_STATIC_IMAGE_ALPHA;
        } else if (Is(kindText, "Music")) {
            location.kind = ASSET_MUSIC;
            location.index = uint32_t(ReadListInteger(reader, "Index"));
        } else if (Is(kindText, "SoundEffect")) {
            location.kind = ASSET_SOUND_EFFECT;
            location.index = uint32_t(ReadListInteger(reader, "Index"));
        } else {
            known = false;
        }
        const char* packName = nullptr;
        if (Is(storageText, "REGULAR_FILE")) {
            location.storageType = STORAGE_REGULAR_FILE;
        } else if (Is(storageText, "VORN_PACKET")) {
            location.storageType = STORAGE_VORN_PACKET;
            // The attribute pointers belong to the reader and hold only until its next read(), so
            // they are used up within this round.
            packName = reader->getAttributeValue("VORNPacketFilename");
            if (packName == nullptr) known = false;
        } else if (Is(storageText, "CHUNK_FILE")) {
            location.storageType = STORAGE_CHUNK_FILE;
        } else {
            known = false;
        }
        if (id == nullptr || fileName == nullptr || !known) {
            LogLine(256, "CAssetMngr::ParseAssetList() - Malformed asset entry: %s.", id != nullptr ? id : "");
            continue;
        }
        const std::string key = id;
        // The first entry of an ID stays.
        if (locations_.count(key) != 0 || assets_.count(key) != 0) continue;

        int32_t x = 0;
        int32_t y = 0;
        if (location.kind == ASSET_STATIC_IMAGE || location.kind == ASSET_STATIC_IMAGE_ALPHA) {
            x = ReadListInteger(reader, "x");
            y = ReadListInteger(reader, "y");
        }
        if (packName != nullptr) location.packPath = packName;
        location.offset = uint32_t(ReadListInteger(reader, "Offset"));
        location.length = uint32_t(ReadListInteger(reader, "Length"));
        bool preloaded = false;
        bool loadNow = false;
        int32_t width = 0;
        int32_t height = 0;
        // Width, Height and MustBeLoaded count only together with MustBePreloaded="YES"; without
        // it the asset waits for its first retrieval.
        if (Is(reader->getAttributeValue("MustBePreloaded"), "YES")) {
            preloaded = true;
            width = ReadListInteger(reader, "Width");
            height = ReadListInteger(reader, "Height");
            loadNow = Is(reader->getAttributeValue("MustBeLoaded"), "YES");
        }
        ClassString wideName(fileName);
        // The path is built for pack entries too, so LoadFromVORNPacket receives this full path as
        // the entry name.
        if (session_ != nullptr) session_->BuildPathW(wideName.Get(), location.filePath);

        CAsset* asset = nullptr;
        CGYGameSession* preloadSession = preloaded ? session_ : nullptr;
        switch (location.kind) {
            case ASSET_STATIC_IMAGE:
                asset = new (std::nothrow) CStaticImageAsset(location.colorKey, 1, x, y, preloaded ? width : 0,
                                                             preloaded ? height : 0, preloadSession);
                break;
            case ASSET_STATIC_IMAGE_ALPHA:
                asset = new (std::nothrow)
                    CStaticImageAlphaAsset(1, x, y, preloaded ? width : 0, preloaded ? height : 0, preloadSession);
                break;
            case ASSET_MUSIC:
                asset = new (std::nothrow) CMusicAsset(location.index, player_);
                break;
            default:
                asset = new (std::nothrow) CSoundEffectAsset(location.index, player_);
                break;
        }
        // Nothing has been stored yet, so the ID stays free and a later list can still add it.
        if (asset == nullptr) continue;
        // Map nodes do not move when others are inserted, so this address stays good until
        // FreeAllAssets clears the locations.
        const AssetLocation& stored = locations_.emplace(key, location).first->second;
        if (Is(reader->getAttributeValue("MustBeFreedOnShutdown"), "NO")) asset->freeOnShutdown = 0;
        asset->id = key;
        // The key is a view into the asset's own id, so the id must be set first and must not
        // change afterwards; a view of the local key would dangle after this round.
        assets_.emplace(asset->id, Entry{asset, &stored});
        // Has to follow the insertion, since RetrieveElement looks the ID up in assets_. A failed
        // load leaves the entry in place for later retrievals.
        if (loadNow) RetrieveElement(key);
    }
    return 0;
}

// ---- retrieval -----------------------------------------------------------------------------

CAsset* CAssetMngr::RetrieveElement(std::string_view id) {
    const auto entry = assets_.find(id);
    if (entry == assets_.end()) {
        LogOnce(notLoadedLogged_, "CAssetMngr::RetrieveElement() - Asset not loaded: ", id);
        return nullptr;
    }
    if (entry->second.location == nullptr) {
        LogOnce(missingLogged_, "CAssetMngr::RetrieveElement() - Missing asset: ", id);
        return nullptr;
    }
    CAsset* a = entry->second.asset;
    const AssetLocation& where = *entry->second.location;
    // The load result is not passed on: the asset is returned even when its load failed, so a
    // pointer that is not null does not prove that the resource is there.
    if (!a->loaded && !a->failed) {
        switch (where.storageType) {
            case STORAGE_REGULAR_FILE:
                a->LoadFromFile(session_, where.filePath);
                break;
            case STORAGE_VORN_PACKET:
                a->LoadFromVORNPacket(session_, where.packPath, where.filePath);
                break;
            default:
                a->LoadFromChunkFile(session_, where.filePath, where.offset, where.length);
                break;
        }
    }
    return a;
}

void CAssetMngr::LogOnce(std::set<std::string, std::less<>>& logged, const char* text, std::string_view id) {
    if (!logged.emplace(id).second) return;
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    LogLine(256, "%s%.*s.", text, static_cast<int>(id.size()), id.data());
}

void CAssetMngr::DeleteElement(std::string_view id) {
    const auto asset = assets_.find(id);
    if (asset == assets_.end()) {
        LogLine(256, "CAssetMngr::DeleteElement() - Asset not loaded: %.*s.", static_cast<int>(id.size()), id.data());
        return;
    }
    CAsset* const gone = asset->second.asset;
    // The entry goes before the asset because its key points into the asset's id. The asset is
    // deleted whatever freeOnShutdown says.
    assets_.erase(asset);
    delete gone;
}

void CAssetMngr::FreeAllAssets() {
    for (auto& entry : assets_) {
        // From a deletion until the clear below, the keys of deleted assets dangle, so nothing may
        // be looked up in between. For a kept asset the manager drops its only pointer, and
        // whoever still needs it must already hold one.
        if (entry.second.asset->freeOnShutdown) delete entry.second.asset;
    }
    assets_.clear();
    locations_.clear();
    notLoadedLogged_.clear();
    missingLogged_.clear();
}

std::vector<std::string> CAssetMngr::GetIds() const {
    std::vector<std::string> ids;
    for (const auto& entry : assets_) ids.emplace_back(entry.first);
    // The hash table has no useful order of its own; sorting gives the same result for the same
    // set of IDs.
    std::sort(ids.begin(), ids.end());
    return ids;
}

CAsset* CAssetMngr::PeekElement(std::string_view id) const {
    const auto asset = assets_.find(id);
    return asset == assets_.end() ? nullptr : asset->second.asset;
}

const AssetLocation* CAssetMngr::GetLocation(std::string_view id) const {
    // Also finds the location of an asset removed by DeleteElement.
    const auto location = locations_.find(id);
    return location == locations_.end() ? nullptr : &location->second;
}

// The asset is retrieved, and so loaded if need be, before its kind is checked: asking for a
// sound's ID as an image still starts the sound's load, then returns null. An unknown ID has
// already been logged by RetrieveElement, so only a wrong kind is logged here.
template <class Kind>
Kind* CAssetMngr::RetrieveKind(std::string_view id) {
    CAsset* asset = RetrieveElement(id);
    if (asset == nullptr) return nullptr;
    Kind* kind = dynamic_cast<Kind*>(asset);
    if (kind == nullptr) LogOnce(missingLogged_, "CAssetMngr::RetrieveElement() - Missing asset: ", id);
    return kind;
}

CStaticImageAsset* CAssetMngr::GetImage(std::string_view id) { return RetrieveKind<CStaticImageAsset>(id); }

CStaticImageAlphaAsset* CAssetMngr::GetAlphaImage(std::string_view id) {
    return RetrieveKind<CStaticImageAlphaAsset>(id);
}

// Asking for the slot also starts the sound's load on first use; the slot number is returned even
// if that load fails.
int32_t CAssetMngr::GetSoundSlot(std::string_view id) {
    const CSoundEffectAsset* sound = RetrieveKind<CSoundEffectAsset>(id);
    return sound != nullptr ? int32_t(sound->index) : -1;
}

int32_t CAssetMngr::GetMusicSlot(std::string_view id) {
    const CMusicAsset* music = RetrieveKind<CMusicAsset>(id);
    return music != nullptr ? int32_t(music->index) : -1;
}
