// One image, sound effect or piece of music of a game state, named by an ID
// in the state's asset list and loaded from a file of its own, a byte range
// of a file (a chunk) or an entry of a pack file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classstring.h"

class CGYGameSession;
class CSoundPlayer;

class CAsset {
public:
    CAsset() = default;
    virtual ~CAsset() = default;
    CAsset(const CAsset&) = delete;
    CAsset& operator=(const CAsset&) = delete;

    // 0, or -1 (the failure is logged).
    virtual int32_t LoadFromFile(CGYGameSession* session, const ClassString& path);
    // A chunk file that does not open starts no load and answers -1 (no
    // log); it is tried again once, as a pack entry is.
    virtual int32_t LoadFromChunkFile(CGYGameSession* session, const ClassString& path, uint32_t offset,
                                      uint32_t length);
    // A pack or entry that does not open or cannot be extracted starts no
    // load and answers -1, logged once; the next retrieval tries again (a
    // passing fault), the one after that no more: the asset is then marked
    // failed. Lack of memory is tried again at every retrieval.
    virtual int32_t LoadFromVORNPacket(CGYGameSession* session, const ClassString& pack, const ClassString& entry);
    // The kind's own load: 0 done, else an error code.
    virtual uint32_t LoadFromFileInner(CGYGameSession* session, const ClassString& path) = 0;
    virtual uint32_t LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) = 0;
    virtual uint32_t LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) = 0;

    std::string id;
    uint8_t created = 0;         // a blank surface was made at construction
    uint8_t loaded = 0;          // a load has started; never cleared
    uint8_t freeOnShutdown = 1;  // 0: the resource outlives the asset
    uint8_t failed = 0;          // no load could start, twice: not tried again until ForgetFailures

    // The list that made the asset is read again: a failed asset may be tried again.
    void ForgetFailures();

    // Shared by every image asset: surface objects allocated, and surfaces
    // holding pixels; read at the end of the run.
    static int32_t allocatedSurfaces;
    static int32_t createdSurfaces;

private:
    // A load that could not start; lack of memory does not count toward failed.
    void CountFailure(uint32_t result);

    uint8_t failures_ = 0;
    uint8_t packFailureLogged_ = 0;
};

class CStaticImageAsset : public CAsset {
public:
    // width and height both nonzero: a blank surface of that size now.
    CStaticImageAsset(uint32_t colorKey, uint8_t ownsSurface, int32_t x, int32_t y, int32_t width, int32_t height,
                      CGYGameSession* session);
    ~CStaticImageAsset() override;

    // The base load, then the colour key (when not 0) after every load.
    int32_t LoadFromFile(CGYGameSession* session, const ClassString& path) override;
    int32_t LoadFromChunkFile(CGYGameSession* session, const ClassString& path, uint32_t offset,
                              uint32_t length) override;
    int32_t LoadFromVORNPacket(CGYGameSession* session, const ClassString& pack, const ClassString& entry) override;
    uint32_t LoadFromFileInner(CGYGameSession* session, const ClassString& path) override;
    uint32_t LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) override;
    uint32_t LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) override;

    // {x, y, x + width, y + height}: right and bottom one past the image.
    RECT GetRect() const;

    ClassSurface* surface = nullptr;
    uint32_t colorKey = 0;  // 0x00BBGGRR; 0: none
    uint8_t ownsSurface = 1;
    int32_t x = 0;
    int32_t y = 0;

private:
    void ApplyKey(int32_t result);
};

class CStaticImageAlphaAsset : public CAsset {
public:
    CStaticImageAlphaAsset(uint8_t ownsSurface, int32_t x, int32_t y, int32_t width, int32_t height,
                           CGYGameSession* session);
    ~CStaticImageAlphaAsset() override;

    uint32_t LoadFromFileInner(CGYGameSession* session, const ClassString& path) override;
    uint32_t LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) override;
    uint32_t LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) override;

    RECT GetRect() const;

    ClassAlphaSurface* surface = nullptr;
    uint8_t ownsSurface = 1;
    int32_t x = 0;
    int32_t y = 0;
};

// Music and sound effects come from files of their own; from a chunk or a
// pack entry they load nothing and report success.
class CMusicAsset : public CAsset {
public:
    CMusicAsset(uint32_t index, CSoundPlayer* player) : index(index), player(player) {}
    ~CMusicAsset() override;

    uint32_t LoadFromFileInner(CGYGameSession* session, const ClassString& path) override;
    uint32_t LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) override;
    uint32_t LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) override;

    uint32_t index;  // music slot 0..31
    CSoundPlayer* player;
};

class CSoundEffectAsset : public CAsset {
public:
    CSoundEffectAsset(uint32_t index, CSoundPlayer* player) : index(index), player(player) {}
    ~CSoundEffectAsset() override;

    uint32_t LoadFromFileInner(CGYGameSession* session, const ClassString& path) override;
    uint32_t LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) override;
    uint32_t LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) override;

    uint32_t index;  // sound slot 0..255
    CSoundPlayer* player;
};
