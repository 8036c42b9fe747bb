// The assets of one game state: its asset list (XML read with irrXML from a
// memory block), one location and one asset object per entry, each asset
// loaded the first time it is asked for, all deleted with the state.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/runtime/classstring.h"
#include "game/asset.h"
#include "game/xmlreader.h"

class CGYGameSession;
class CSoundPlayer;

enum eAssetKindT : uint32_t {
    ASSET_STATIC_IMAGE = 0,        // "StaticImage"
    ASSET_STATIC_IMAGE_ALPHA = 1,  // "StaticImageAlpha"
    ASSET_MUSIC = 2,               // "Music"
    ASSET_SOUND_EFFECT = 3,        // "SoundEffect"
};

enum eStorageTypeT : uint32_t {
    STORAGE_REGULAR_FILE = 0,  // "REGULAR_FILE": a file of its own
    STORAGE_VORN_PACKET = 1,   // "VORN_PACKET": an entry of a pack file
    STORAGE_CHUNK_FILE = 2,    // "CHUNK_FILE": Length bytes at Offset of a file
};

struct AssetLocation {
    uint32_t kind = ASSET_STATIC_IMAGE;
    uint32_t storageType = STORAGE_REGULAR_FILE;
    ClassString packPath;  // as the list writes it
    ClassString filePath;  // the program folder and the list's file name
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t index = 0;
    uint32_t colorKey = 0;
};

class CAssetMngr {
public:
    CAssetMngr() = default;
    ~CAssetMngr();
    CAssetMngr(const CAssetMngr&) = delete;
    CAssetMngr& operator=(const CAssetMngr&) = delete;

    void SetOwners(CGYGameSession* session, CSoundPlayer* player);
    // A list relative to the program folder: 0, or -1 when it does not open.
    int32_t LoadAssetListFromFile(const std::string& name);
    // A list stored in a pack: 0 also on failure; an empty pack name reads
    // the entry name as a list file.
    int32_t LoadAssetListFromVORNPacket(const std::string& pack, const std::string& entry);
    // A list's text in memory.
    void LoadAssetListFromMemory(const void* data, uint32_t size);
    int32_t ParseAssetList(irr::io::IrrXMLReader* reader);

    // The asset, loaded on first use, or null. An ID without an asset or a
    // location is logged once per list load, as every complaint of the
    // checked retrievals below is; a failed asset is not loaded again until
    // the list is read again.
    CAsset* RetrieveElement(std::string_view id);
    void DeleteElement(std::string_view id);
    // Deletes every asset but those kept for after the state; every location goes.
    void FreeAllAssets();

    // Checked retrievals, one per kind: null (or slot -1) for an ID that is
    // missing or names another kind, with the log line.
    CStaticImageAsset* GetImage(std::string_view id);
    CStaticImageAlphaAsset* GetAlphaImage(std::string_view id);
    int32_t GetSoundSlot(std::string_view id);
    int32_t GetMusicSlot(std::string_view id);

    size_t GetAssetCount() const { return assets_.size(); }
    // The IDs of the assets, in byte order.
    std::vector<std::string> GetIds() const;
    // The asset as it stands, not loaded on the way; null for an unknown ID
    // (nothing logged).
    CAsset* PeekElement(std::string_view id) const;
    size_t GetLocationCount() const { return locations_.size(); }
    const AssetLocation* GetLocation(std::string_view id) const;

private:
    template <class Kind>
    Kind* RetrieveKind(std::string_view id);

    // Logs a retrieval's complaint about an ID once per list load.
    void LogOnce(std::set<std::string, std::less<>>& logged, const char* text, std::string_view id);

    CGYGameSession* session_ = nullptr;
    CSoundPlayer* player_ = nullptr;
    // The IDs already logged as not loaded or missing since the list was read.
    std::set<std::string, std::less<>> notLoadedLogged_;
    std::set<std::string, std::less<>> missingLogged_;
    std::map<std::string, AssetLocation, std::less<>> locations_;
    // Each asset with its location (a node of locations_, which stays while
    // the asset does), so that a retrieval searches once, by the ID as given,
    // hashed for the many retrievals of every frame. The keys are the
    // assets' own IDs, which live and stay as they are while their entries
    // do.
    struct Entry {
        CAsset* asset = nullptr;
        const AssetLocation* location = nullptr;
    };
    std::unordered_map<std::string_view, Entry> assets_;
};

// An integer attribute of a list: the text read as a number in single
// precision and cut toward zero; missing, not a number or beyond 32 bits: 0.
int32_t ReadListInteger(irr::io::IrrXMLReader* reader, const char* name);
