/*
 * Loads images, music and sound effects from a whole file, from a byte range of a chunk file or
 * from a named entry of a pack. The CAsset methods open and read the source, log failures and
 * answer 0 or -1, while the Inner override of each kind turns the data into a surface or a player
 * slot. Both image kinds share templates that create, load and delete their surfaces and keep two
 * counters common to all images. Destructors give resources back only when freeOnShutdown is set.
 */
#include "game/asset.h"

#include <new>

#include "engine/graphics/display.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/types.h"
#include "game/gamesession.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

// allocatedSurfaces counts surface objects and createdSurfaces counts surfaces given a blank or
// loaded picture. Both are raised on the attempt, even if the allocation or load then fails,
// because DeleteImage lowers them by the image's flags and not by the outcome.
int32_t CAsset::allocatedSurfaces = 0;
int32_t CAsset::createdSurfaces = 0;

namespace {

// Null when the session or its services are missing. MakeImage then skips the blank surface, and
// LoadImage answers RESULT_BADARG.
ClassDisplay* DisplayOf(CGYGameSession* session) {
    if (session == nullptr || session->GetServices() == nullptr) return nullptr;
    return session->GetServices()->Get<ClassDisplay>();
}

// The result is printed as a signed number, so the uint32_t(-1) of a failed music or sound load
// reads as -1.
void LogLoadError(const char16_t* what, const ClassString& path, const char16_t* separator, uint32_t result) {
    LogWide(256, std::u16string(what) + u" - Filepath: " + path.Get() + separator + u"Error: " +
                     WideNumber(static_cast<int32_t>(result)));
}

}  // namespace

// ---- the three load roads ----------------------------------------------------------------

// A lasting fault (a missing or damaged file, pack or entry) would otherwise
// be met again at every retrieval, that is every frame: it gets one retry.
void CAsset::CountFailure(uint32_t result) {
    // Running out of memory can pass, so it never counts towards giving up. Of the other faults,
    // the first leaves failed at 0 and the second sets it; the count stops at 2.
    if (result == RESULT_NOMEMORY) return;
    if (failures_ < 2) ++failures_;
    if (failures_ >= 2) failed = 1;
}

// Also clears the logged mark, so the next pack failure is written to the log again.
void CAsset::ForgetFailures() {
    failures_ = 0;
    failed = 0;
    packFailureLogged_ = 0;
}

int32_t CAsset::LoadFromFile(CGYGameSession* session, const ClassString& path) {
    const uint32_t result = LoadFromFileInner(session, path);
    if (result == 0) return 0;
    LogLoadError(u"CAsset::LoadFromFile", path, u". ", result);
    return -1;
}

int32_t CAsset::LoadFromChunkFile(CGYGameSession* session, const ClassString& path, uint32_t offset,
                                  uint32_t length) {
    ClassFile file;
    if (!file.Open(path.Get(), FILE_READ | FILE_RESERVED)) {
        CountFailure(RESULT_FILEOPEN);
        return -1;
    }
    // A range the file does not wholly hold is a failed read, found before
    // anything is allocated for it.
    const uint32_t size = file.GetSize(nullptr);
    // Stands for a bad range and for a short read alike; only a complete read replaces it with the
    // result of the decode.
    uint32_t result = RESULT_FILEEMPTY;
    bool read = false;
    // The test on offset comes first so that size - offset cannot wrap, and offset + length is
    // avoided because it could. With size 100 and offset 90, a length of 20 fails against the 10
    // bytes left.
    if (length != 0 && offset <= size && length <= size - offset) {
        void* block = ClassMemory::Alloc(length);
        // Returns without touching the failure count or running the inner load, so a memory
        // shortage leaves no mark on the asset.
        if (block == nullptr) {
            file.Close();
            ClassApplication::Log("CAsset::LoadFromChunkFile - Out of memory.", 1);
            return -1;
        }
        file.Seek(offset);
        read = file.ReadBytes(block, length) == length;
        // The block is freed right after this call, so an override must not keep a pointer into
        // it.
        if (read) result = LoadFromChunkFileInner(session, block, length);
        ClassMemory::Free(block);
    }
    file.Close();
    if (!read) {
        // A failed read is a load that started and failed, as a failed
        // decode is: the kind's load runs on no data, and it is not retried.
        LoadFromChunkFileInner(session, nullptr, 0);
    }
    // After a failed read, result is still RESULT_FILEEMPTY, since what the inner load answered on
    // no data is dropped.
    if (result == 0) return 0;
    LogLoadError(u"CAsset::LoadFromChunkFile", path, u" - ", result);
    return -1;
}

int32_t CAsset::LoadFromVORNPacket(CGYGameSession* session, const ClassString& pack, const ClassString& entry) {
    ClassFile file;
    uint32_t result = RESULT_FILEOPEN;
    void* block = nullptr;
    uint32_t size = 0;
    // On success the extracted block belongs to this method, which frees it after the inner load.
    if (file.Open(pack.Get(), FILE_READ)) result = file.ExtractEntryByName(entry.Get(), &block, &size);
    file.Close();
    if (result != RESULT_OK) {
        CountFailure(result);
        // A pack failure is logged once, until ForgetFailures clears the mark, so repeated
        // retrievals do not fill the log.
        if (!packFailureLogged_) {
            packFailureLogged_ = 1;
            LogLoadError(u"CAsset::LoadFromVORNPacket", entry, u" - ", result);
        }
        return -1;
    }
    result = LoadFromVORNPacketInner(session, block, size);
    ClassMemory::Free(block);
    // A failed inner load gives -1 here without a log line or a counted failure, unlike a failed
    // open or extraction.
    return result != 0 ? -1 : 0;
}

// ---- images ------------------------------------------------------------------------------

// What both image kinds share: the surface object, the blank surface of a
// preloaded image, the loads through the display, deletion and the rectangle.
namespace {

// These overload pairs let the templates below serve both image kinds: the type of the surface
// pointer picks the matching display call.
uint32_t CreateBlank(ClassDisplay* display, ClassSurface* surface, int32_t width, int32_t height) {
    return display->CreateSurface(surface, width, height, 0);
}
uint32_t CreateBlank(ClassDisplay* display, ClassAlphaSurface* surface, int32_t width, int32_t height) {
    return display->CreateAlphaSurface(surface, width, height, 0);
}
uint32_t LoadFile(ClassDisplay* display, ClassSurface* surface, const WCHAR* path) {
    return display->LoadSurfaceFile(surface, path, 0);
}
uint32_t LoadFile(ClassDisplay* display, ClassAlphaSurface* surface, const WCHAR* path) {
    return display->LoadAlphaSurfaceFile(surface, path, 0);
}
uint32_t LoadMemory(ClassDisplay* display, ClassSurface* surface, const void* data, uint32_t size) {
    return display->LoadSurface(surface, data, size, 0);
}
uint32_t LoadMemory(ClassDisplay* display, ClassAlphaSurface* surface, const void* data, uint32_t size) {
    return display->LoadAlphaSurface(surface, data, size, 0);
}

template <class Surface, class Image>
void MakeImage(Image& image, int32_t width, int32_t height, CGYGameSession* session) {
    // A failed allocation leaves surface null instead of throwing, which is why the load, delete,
    // key and rectangle code test for it.
    image.surface = new (std::nothrow) Surface;
    ++CAsset::allocatedSurfaces;
    // Only an image given both dimensions gets a blank surface now; with either at 0, the surface
    // stays unset until a load fills it.
    if (width != 0 && height != 0) {
        image.created = 1;
        ClassDisplay* display = DisplayOf(session);
        if (display != nullptr) CreateBlank(display, image.surface, width, height);
        ++CAsset::createdSurfaces;
    }
}

template <class Image>
void DeleteImage(Image& image) {
    if (!image.freeOnShutdown) return;
    // Created and loaded together still stand for one counted surface, so the counter drops by
    // one. The contents are freed before the object, and a surface the image does not own is
    // emptied but not deleted.
    if (image.created || image.loaded) {
        if (image.surface != nullptr) image.surface->Free();
        --CAsset::createdSurfaces;
    }
    if (image.ownsSurface) {
        delete image.surface;
        image.surface = nullptr;
        --CAsset::allocatedSurfaces;
    }
}

// From the file when path is set, else from the block.
template <class Image>
uint32_t LoadImage(Image& image, CGYGameSession* session, const WCHAR* path, const void* data, uint32_t size) {
    // Set before the outcome is known, so a load that fails still marks the image as loaded.
    image.loaded = 1;
    // The blank surface gives way to the loaded picture, and its count goes with it. For a
    // preloaded image, createdSurfaces rises by 1 in MakeImage, falls and rises by 1 here, and
    // falls by 1 in DeleteImage, ending where it began.
    if (image.created) {
        if (image.surface != nullptr) image.surface->Free();
        --CAsset::createdSurfaces;
    }
    ++CAsset::createdSurfaces;
    ClassDisplay* display = DisplayOf(session);
    if (display == nullptr || image.surface == nullptr) return RESULT_BADARG;
    return path != nullptr ? LoadFile(display, image.surface, path) : LoadMemory(display, image.surface, data, size);
}

template <class Image>
RECT ImageRect(const Image& image) {
    // The right and bottom edges lie one past the last pixel: x 10 and width 32 give right 42.
    // Without a surface the rectangle is empty at x, y.
    const int32_t width = image.surface != nullptr ? image.surface->GetWidth() : 0;
    const int32_t height = image.surface != nullptr ? image.surface->GetHeight() : 0;
    return RECT{image.x, image.y, image.x + width, image.y + height};
}

}  // namespace

CStaticImageAsset::CStaticImageAsset(uint32_t colorKey, uint8_t ownsSurface, int32_t x, int32_t y, int32_t width,
                                     int32_t height, CGYGameSession* session)
    : colorKey(colorKey), ownsSurface(ownsSurface), x(x), y(y) {
    MakeImage<ClassSurface>(*this, width, height, session);
}

CStaticImageAsset::~CStaticImageAsset() { DeleteImage(*this); }

// Run after each of the three loads, since the key belongs to the surface just filled. A colorKey
// of 0 means no key, so 0 itself cannot be used as one.
void CStaticImageAsset::ApplyKey(int32_t result) {
    if (result != -1 && colorKey != 0 && surface != nullptr) surface->SetColorKey(colorKey);
}

int32_t CStaticImageAsset::LoadFromFile(CGYGameSession* session, const ClassString& path) {
    const int32_t result = CAsset::LoadFromFile(session, path);
    ApplyKey(result);
    return result;
}

int32_t CStaticImageAsset::LoadFromChunkFile(CGYGameSession* session, const ClassString& path, uint32_t offset,
                                             uint32_t length) {
    const int32_t result = CAsset::LoadFromChunkFile(session, path, offset, length);
    ApplyKey(result);
    return result;
}

int32_t CStaticImageAsset::LoadFromVORNPacket(CGYGameSession* session, const ClassString& pack,
                                              const ClassString& entry) {
    const int32_t result = CAsset::LoadFromVORNPacket(session, pack, entry);
    ApplyKey(result);
    return result;
}

uint32_t CStaticImageAsset::LoadFromFileInner(CGYGameSession* session, const ClassString& path) {
    // A path that is not null makes LoadImage read the file; the other two overrides pass null and
    // hand over the block.
    return LoadImage(*this, session, path.Get(), nullptr, 0);
}

uint32_t CStaticImageAsset::LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) {
    return LoadImage(*this, session, nullptr, data, size);
}

uint32_t CStaticImageAsset::LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) {
    return LoadImage(*this, session, nullptr, data, size);
}

RECT CStaticImageAsset::GetRect() const { return ImageRect(*this); }

CStaticImageAlphaAsset::CStaticImageAlphaAsset(uint8_t ownsSurface, int32_t x, int32_t y, int32_t width,
                                               int32_t height, CGYGameSession* session)
    : ownsSurface(ownsSurface), x(x), y(y) {
    MakeImage<ClassAlphaSurface>(*this, width, height, session);
}

CStaticImageAlphaAsset::~CStaticImageAlphaAsset() { DeleteImage(*this); }

uint32_t CStaticImageAlphaAsset::LoadFromFileInner(CGYGameSession* session, const ClassString& path) {
    return LoadImage(*this, session, path.Get(), nullptr, 0);
}

uint32_t CStaticImageAlphaAsset::LoadFromChunkFileInner(CGYGameSession* session, const void* data, uint32_t size) {
    return LoadImage(*this, session, nullptr, data, size);
}

uint32_t CStaticImageAlphaAsset::LoadFromVORNPacketInner(CGYGameSession* session, const void* data, uint32_t size) {
    return LoadImage(*this, session, nullptr, data, size);
}

RECT CStaticImageAlphaAsset::GetRect() const { return ImageRect(*this); }

// ---- music and sound effects -------------------------------------------------------------

CMusicAsset::~CMusicAsset() {
    // The sound data sits in the player under index, so the asset unloads that slot and deletes
    // nothing itself. The player must therefore outlive the asset when freeOnShutdown is set.
    if (freeOnShutdown && player != nullptr) player->UnloadMusic(int32_t(index));
}

uint32_t CMusicAsset::LoadFromFileInner(CGYGameSession*, const ClassString& path) {
    loaded = 1;
    // Checked after loaded is set, so an asset without a player is marked loaded too; LoadFromFile
    // logs the code and answers -1.
    if (player == nullptr) return RESULT_BADARG;
    // Any nonzero answer of the player is folded into -1, so its own code does not reach the log.
    return player->LoadMusic(int32_t(index), path) == 0 ? 0 : uint32_t(-1);
}

// Nothing to load from a chunk or a pack entry; marked loaded so that later
// retrievals do not read the data again.
uint32_t CMusicAsset::LoadFromChunkFileInner(CGYGameSession*, const void*, uint32_t) {
    loaded = 1;
    return 0;
}

uint32_t CMusicAsset::LoadFromVORNPacketInner(CGYGameSession*, const void*, uint32_t) {
    loaded = 1;
    ClassApplication::Log("CMusicAsset::LoadFromVORNPacketInner() - Not implemented", 1);
    // Answering 0 makes LoadFromVORNPacket report success, and no failure is counted.
    return 0;
}

CSoundEffectAsset::~CSoundEffectAsset() {
    if (freeOnShutdown && player != nullptr) player->UnloadSoundEffect(int32_t(index));
}

// Works as the music load does, but through the player's separate sound-effect slots, so the same
// index can be used by one asset of each kind.
uint32_t CSoundEffectAsset::LoadFromFileInner(CGYGameSession*, const ClassString& path) {
    loaded = 1;
    if (player == nullptr) return RESULT_BADARG;
    return player->LoadSoundEffect(int32_t(index), path) == 0 ? 0 : uint32_t(-1);
}

uint32_t CSoundEffectAsset::LoadFromChunkFileInner(CGYGameSession*, const void*, uint32_t) {
    // As for music, the block is ignored and only the mark is set. This also runs after a failed
    // chunk read, where LoadFromChunkFile still answers -1.
    loaded = 1;
    return 0;
}

uint32_t CSoundEffectAsset::LoadFromVORNPacketInner(CGYGameSession*, const void*, uint32_t) {
    loaded = 1;
    ClassApplication::Log("CSoundEffectAsset::LoadFromVORNPacketInner() - Not implemented", 1);
    return 0;
}
