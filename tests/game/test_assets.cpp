// Assets and their lists on fixture files: the three storage roads and their
// failures, preloading, the colour key, the surface counters, the list's
// rules (first ID wins, only exact "YES" and "NO", integers through single
// precision) and the checked retrievals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/runtime/classfile.h"
#include "game/assetmngr.h"
#include "tests/game/gamefixture.h"
#include "tools/lib/packwriter.h"

namespace {

// The surface counters are static and outlive a test, so tests compare them with the values noted
// in SetUp instead of with zero.
class Assets : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        MakeSession();
        // The manager needs the session and its sound player, so the session is made first.
        assets.SetOwners(session.get(), &session->GetSoundPlayer());
        allocatedBefore = CAsset::allocatedSurfaces;
        createdBefore = CAsset::createdSurfaces;
        folder.Write("img/red40x20.bmp", MakeBmp(40, 20, 0xFF0000));
        folder.Write("beep.wav", MakeWave());
        // Cleared last, so that tests can compare the whole log with the lines they cause
        // themselves.
        ClearLog();
    }
    // Frees the assets while the session and display of the base fixture still stand, then checks
    // that both counters are back where they began. That makes every test here a leak check as
    // well. EXPECT rather than ASSERT lets the base's TearDown run even after a mismatch.
    void TearDown() override {
        assets.FreeAllAssets();
        EXPECT_EQ(CAsset::allocatedSurfaces, allocatedBefore);
        EXPECT_EQ(CAsset::createdSurfaces, createdBefore);
        GameFixture::TearDown();
    }
    // Reads the entries into the manager without emptying it first; a test that wants fresh assets
    // calls FreeAllAssets before. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void Load(const std::vector<std::string>& entries) {
        folder.Write("list.xml", MakeList(entries));
        ASSERT_EQ(assets.LoadAssetListFromFile("list.xml"), 0);
    }
    // With an empty name this gives the folder without a closing backslash, which is why the
    // expected paths add "\\" themselves.
    std::string DevicePath(const std::string& name) const { return host::Narrow(folder.Device(name)); }

    CAssetMngr assets;
    int32_t allocatedBefore = 0;
    int32_t createdBefore = 0;
};

TEST_F(Assets, AnImageLoadsFromItsFileAtFirstUseWithItsKey) {
    Load(
        {R"(ID="RED" Kind="StaticImage" ColorKey="255" x="12.7" y="-3" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp")"});
    const AssetLocation* location = assets.GetLocation("RED");
    ASSERT_NE(location, nullptr);
    // The list's file name is joined to the folder with one backslash, and its own forward slash
    // stays as written.
    EXPECT_EQ(host::Narrow(location->filePath.Get()), DevicePath("") + "\\img/red40x20.bmp");
    // A look at the asset leaves it unloaded; an unknown ID is no asset.
    ASSERT_NE(assets.PeekElement("RED"), nullptr);
    EXPECT_EQ(assets.PeekElement("RED")->loaded, 0);
    EXPECT_EQ(assets.PeekElement("BLUE"), nullptr);
    CStaticImageAsset* red = dynamic_cast<CStaticImageAsset*>(assets.RetrieveElement("RED"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red, assets.PeekElement("RED"));
    EXPECT_EQ(red->loaded, 1);
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore + 1);
    const RECT rect = red->GetRect();
    EXPECT_EQ(rect.left, 12);  // 12.7 cut toward zero
    EXPECT_EQ(rect.top, -3);
    // The rectangle is the position plus the size of the image: 12 + 40 = 52 and -3 + 20 = 17.
    EXPECT_EQ(rect.right, 52);  // one past the image
    EXPECT_EQ(rect.bottom, 17);
    EXPECT_NE(red->surface->GetColorKey(), 0u);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Assets, APreloadedImageIsBlankUntilRetrievedAndCountedOnce) {
    Load(
        {R"(ID="P" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp" MustBePreloaded="YES" Width="64" Height="32")",
         R"(ID="NOW" Kind="StaticImageAlpha" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp" MustBePreloaded="YES" Width="8" Height="8" MustBeLoaded="YES")",
         R"(ID="LATER" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp" MustBeLoaded="YES")",
         R"(ID="LOWER" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp" MustBePreloaded="yes" Width="64" Height="32")"});
    // The four image assets count as allocated once the list is read, whether or not they hold a
    // picture yet.
    EXPECT_EQ(CAsset::allocatedSurfaces, allocatedBefore + 4);
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore + 2);  // P's blank and NOW's load
    CStaticImageAsset* p = assets.GetImage("P");
    ASSERT_NE(p, nullptr);
    // The retrieval has put the file's 40x20 in place of the blank's 64x32.
    EXPECT_EQ(p->GetRect().right, 40);
    EXPECT_EQ(p->GetRect().bottom, 20);
    // P was counted when its blank was made, so loading the picture over it adds nothing.
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore + 2);
    CStaticImageAlphaAsset* now = assets.GetAlphaImage("NOW");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetRect().right, 40);
    // "MustBeLoaded" without preloading, and "yes" in lower case: loaded at first use.
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore + 2);
    EXPECT_EQ(assets.GetImage("LATER")->GetRect().right, 40);
    EXPECT_EQ(assets.GetImage("LOWER")->GetRect().right, 40);
    // LATER and LOWER had no surface before their retrieval and add one each: 2 + 2 = 4.
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore + 4);
}

TEST_F(Assets, ABlankPreloadedImageKeepsItsSizeUntilLoaded) {
    // The display's registry shows the surfaces without retrieving the asset.
    const auto registered = [this](int32_t width, int32_t height) {
        int n = 0;
        for (uint32_t i = 0; i < display->GetRegistryCapacity(); ++i) {
            // A slot of the registry can be empty, so the walk covers the whole capacity and
            // passes over null.
            const ClassSurfaceBase* s = display->GetRegisteredSurface(i);
            n += s != nullptr && s->GetWidth() == width && s->GetHeight() == height;
        }
        return n;
    };
    Load(
        {R"(ID="P" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp" MustBePreloaded="YES" Width="64" Height="32")",
         R"(ID="Z" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp" MustBePreloaded="YES" Width="0" Height="32")"});
    EXPECT_EQ(registered(64, 32), 1);
    EXPECT_EQ(registered(40, 20), 0);
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore + 1);  // a zero side makes none
    ASSERT_NE(assets.GetImage("P"), nullptr);
    // The blank is gone from the registry and not merely joined by the loaded picture.
    EXPECT_EQ(registered(64, 32), 0);
    EXPECT_EQ(registered(40, 20), 1);
}

// The second entry is of another kind and names another file, so the kind, the width of 10 and the
// count of 1 would each show if it had replaced or joined the first.
TEST_F(Assets, TheFirstOfTwoEqualIdsWins) {
    folder.Write("blue.bmp", MakeBmp(10, 10, 0x0000FF));
    Load({R"(ID="X" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="blue.bmp")",
          R"(ID="X" Kind="SoundEffect" Index="4" StorageType="REGULAR_FILE" Filename="beep.wav")"});
    EXPECT_EQ(assets.GetAssetCount(), 1u);
    CStaticImageAsset* x = assets.GetImage("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetRect().right, 10);
    EXPECT_EQ(assets.GetLocation("X")->kind, uint32_t(ASSET_STATIC_IMAGE));
}

TEST_F(Assets, ChunksAndPackEntriesLoadImages) {
    const std::string bmp = MakeBmp(6, 4, 0x00FF00);
    // The bytes before and after the image are no part of it: the offset of 100 has to skip the
    // filler, and the length has to stop before "tail".
    folder.Write("chunks.bin", std::string(100, 'z') + bmp + "tail");
    vorntools::PackInput input;
    // The entry is stored under "art/" but the list asks for "any/folder/green.bmp". It is found
    // all the same, so the folders need not agree, only the file name.
    input.name = "art/green.bmp";
    input.data.assign(bmp.begin(), bmp.end());
    input.compression = vorntools::PackCompression::Zlib;
    folder.Write("art.pak", vorntools::BuildPack({input}));
    Load(
        {"ID=\"C\" Kind=\"StaticImage\" StorageType=\"CHUNK_FILE\" Filename=\"chunks.bin\" Offset=\"100\" "
         "Length=\"" +
             std::to_string(bmp.size()) + "\"",
         R"(ID="K" Kind="StaticImageAlpha" StorageType="VORN_PACKET" VORNPacketFilename="art.pak" Filename="any/folder/green.bmp")"});
    EXPECT_EQ(assets.GetImage("C")->GetRect().right, 6);
    EXPECT_EQ(assets.GetAlphaImage("K")->GetRect().bottom, 4);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Assets, AChunkOffsetIsReadThroughSinglePrecision) {
    const std::string bmp = MakeBmp(3, 3, 0x123456);
    // At 16,777,216 a good image; a byte later it would not be one.
    folder.Write("big.bin", std::string(16777216, '\0') + bmp);
    Load(
        {"ID=\"C\" Kind=\"StaticImage\" StorageType=\"CHUNK_FILE\" Filename=\"big.bin\" Offset=\"16777217\" "
         "Length=\"" +
         std::to_string(bmp.size()) + "\""});
    // 16777217 has no float of its own and becomes 16777216, which is where the image starts.
    EXPECT_EQ(assets.GetLocation("C")->offset, 16777216u);
    EXPECT_EQ(assets.GetImage("C")->GetRect().right, 3);
}

TEST_F(Assets, EachFailureLogsItsLine) {
    vorntools::PackInput input;
    // The pack opens and holds an entry, so asking it for "absent.bmp" fails on the entry and not
    // on the pack.
    input.name = "other.bmp";
    input.data = {1, 2, 3};
    folder.Write("art.pak", vorntools::BuildPack({input}));
    // Entry R asks for bytes 40 to 60 of these 50, so the file opens but cannot supply the range.
    folder.Write("short.bin", std::string(50, 'q'));
    Load(
        {R"(ID="F" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="missing.bmp")",
         R"(ID="R" Kind="StaticImage" StorageType="CHUNK_FILE" Filename="short.bin" Offset="40" Length="20")",
         R"(ID="N" Kind="StaticImage" StorageType="CHUNK_FILE" Filename="nothere.bin" Offset="0" Length="20")",
         R"(ID="E" Kind="StaticImage" StorageType="VORN_PACKET" VORNPacketFilename="art.pak" Filename="absent.bmp")",
         R"(ID="M" Kind="Music" Index="2" StorageType="VORN_PACKET" VORNPacketFilename="art.pak" Filename="other.bmp")",
         R"(ID="S" Kind="SoundEffect" Index="2" StorageType="CHUNK_FILE" Filename="short.bin" Offset="0" Length="10")"});
    for (const char* id : {"F", "R", "N", "E", "M", "S"}) {
        // RetrieveElement hands back the asset even when its load fails; failure shows in the
        // asset's fields and in the log, not in a null pointer.
        EXPECT_NE(assets.RetrieveElement(id), nullptr) << id;
        EXPECT_NE(assets.RetrieveElement(id), nullptr) << id;  // a second retrieval
    }
    const std::vector<std::string> lines = LogLines();
    // A failed file load is not retried; its surface still counts as created.
    EXPECT_EQ(CountOf(lines, "CAsset::LoadFromFile - Filepath: " + DevicePath("") + "\\missing.bmp. Error: 7"), 1);
    // A range the file does not hold: the chunk's line, once (the load started).
    EXPECT_EQ(CountOf(lines, "CAsset::LoadFromChunkFile - Filepath: " + DevicePath("") + "\\short.bin - Error: 8"),
              1);
    // A missing pack entry: tried once more, logged once.
    EXPECT_EQ(CountOf(lines, "CAsset::LoadFromVORNPacket - Filepath: " + DevicePath("") + "\\absent.bmp - Error: 7"),
              1);
    EXPECT_EQ(CountOf(lines, "CMusicAsset::LoadFromVORNPacketInner() - Not implemented"), 1);
    // The four lines belong to F, R, E and M. S, a sound whose bytes are no wave, adds none
    // either.
    EXPECT_EQ(lines.size(), 4u);  // the missing chunk file is silent
    // Neither started a load; after their retry both are given up.
    for (const char* id : {"N", "E"}) {
        // This is the third retrieval of N and E. The loop above used up the first try and the
        // retry, so it finds them given up.
        EXPECT_EQ(assets.GetImage(id)->loaded, 0) << id;
        EXPECT_EQ(assets.GetImage(id)->failed, 1) << id;
    }
}

// A fault that passes is mended by the retry; one that lasts is given up
// after it until the list is read again.
TEST_F(Assets, ALoadThatCannotStartIsTriedOnceMorePerListLoad) {
    const std::string bmp = MakeBmp(5, 3, 0x0000FF);
    vorntools::PackInput input;
    input.name = "blue.bmp";
    input.data.assign(bmp.begin(), bmp.end());
    input.compression = vorntools::PackCompression::Zlib;
    const std::vector<uint8_t> built = vorntools::BuildPack({input});
    const std::string pack(built.begin(), built.end());
    const std::vector<std::string> list = {
        R"(ID="P" Kind="StaticImage" StorageType="VORN_PACKET" VORNPacketFilename="art.pak" Filename="blue.bmp")",
        "ID=\"C\" Kind=\"StaticImage\" StorageType=\"CHUNK_FILE\" Filename=\"chunk.bin\" Offset=\"0\" Length=\"" +
            std::to_string(bmp.size()) + "\""};
    // The entries have no "x", so the right edge equals the width: 0 while nothing is loaded, 5
    // afterwards. The pointer can be followed because GetImage returns the asset even when its
    // load failed.
    const auto width = [&](const char* id) { return assets.GetImage(id)->GetRect().right; };

    // Missing at the first retrieval, there at the second: loaded.
    Load(list);
    // This uses up the first try; the one left must succeed once the files are there.
    EXPECT_EQ(width("P"), 0);
    EXPECT_EQ(width("C"), 0);
    folder.Write("art.pak", pack);
    folder.Write("chunk.bin", bmp);
    EXPECT_EQ(width("P"), 5);
    EXPECT_EQ(width("C"), 5);
    // Drops the loaded assets, so that the next Load starts with new ones that have both tries
    // ahead of them.
    assets.FreeAllAssets();

    // Missing at both: the files that come later are not read ...
    std::filesystem::remove(folder.Host("art.pak"));
    std::filesystem::remove(folder.Host("chunk.bin"));
    Load(list);
    // Two rounds spend the first try and the retry while the files are missing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(width("P"), 0);
        EXPECT_EQ(width("C"), 0);
    }
    folder.Write("art.pak", pack);
    folder.Write("chunk.bin", bmp);
    // The files exist now, yet further retrievals no longer look for them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(width("P"), 0);
        EXPECT_EQ(width("C"), 0);
    }
    // ... until the list is read again (into the same manager, whose assets stay).
    ASSERT_EQ(assets.LoadAssetListFromFile("list.xml"), 0);
    // Reading the list again gave the existing assets their tries back, though the repeated IDs
    // did not replace them.
    EXPECT_EQ(width("P"), 5);
    EXPECT_EQ(width("C"), 5);
    assets.FreeAllAssets();

    // A damaged entry is given up the same way, and said once.
    std::string damaged = pack;
    {
        // The pack is opened only to learn where the entry's packed bytes lie. It is closed before
        // the damaged copy is written over the same file.
        ClassFile file;
        PackEntryInfo info{};
        ASSERT_TRUE(file.Open("art.pak", FILE_READ));
        ASSERT_TRUE(file.GetEntryInfo(0, &info, 1));
        file.Close();
        // Keeps the writes below inside the string.
        ASSERT_LE(size_t(info.dataOffset) + info.packedSize, damaged.size());
        // Overwrites the last three quarters of the packed bytes; of 40, for example, bytes 10 to
        // 39. What lies outside the entry's data stays as it was, so the entry is still found and
        // the load fails on its contents.
        for (uint32_t i = info.packedSize / 4; i < info.packedSize; ++i) damaged[info.dataOffset + i] = '\xFF';
    }
    folder.Write("art.pak", damaged);
    assets.FreeAllAssets();
    // The missing files above left lines of their own, and the check at the end compares the whole
    // log.
    ClearLog();
    Load(list);
    EXPECT_EQ(width("P"), 0);
    // After the first failure the asset is not yet given up, as one try remains; the second
    // failure sets the field.
    EXPECT_EQ(assets.PeekElement("P")->failed, 0);
    EXPECT_EQ(width("P"), 0);
    EXPECT_EQ(assets.PeekElement("P")->failed, 1);
    // Two failed tries, one line. The damaged entry reports error 8, where a missing one reports
    // 7.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"CAsset::LoadFromVORNPacket - Filepath: " + DevicePath("") +
                                                    "\\blue.bmp - Error: 8"}));
}

TEST_F(Assets, MalformedEntriesAreSkippedWithOneLineEach) {
    Load({R"(Kind="StaticImage" StorageType="REGULAR_FILE" Filename="a.bmp")",
          R"(ID="NOKIND" StorageType="REGULAR_FILE" Filename="a.bmp")",
          R"(ID="BADKIND" Kind="Movie" StorageType="REGULAR_FILE" Filename="a.bmp")",
          R"(ID="NOSTORE" Kind="StaticImage" Filename="a.bmp")",
          R"(ID="BADSTORE" Kind="StaticImage" StorageType="TAPE" Filename="a.bmp")",
          R"(ID="NOFILE" Kind="StaticImage" StorageType="REGULAR_FILE")",
          R"(ID="NOPACK" Kind="StaticImage" StorageType="VORN_PACKET" Filename="a.bmp")",
          R"(ID="GOOD" Kind="SoundEffect" Index="9" StorageType="REGULAR_FILE" Filename="beep.wav")"});
    // A separate end tag and other elements are passed over.
    folder.Write("list2.xml",
                 "<L><Asset ID=\"T\" Kind=\"SoundEffect\" Index=\"3\" StorageType=\"REGULAR_FILE\" "
                 "Filename=\"beep.wav\"></Asset><Other ID=\"O\"/><!-- c --></L>");
    // The second list adds to the assets of the first, which is why both GOOD and T can be asked
    // for below.
    ASSERT_EQ(assets.LoadAssetListFromFile("list2.xml"), 0);
    const std::vector<std::string> lines = LogLines();
    // Seven of the eight entries are malformed, and their lines follow the order of the list, so
    // the indices below name the first and the last of them.
    ASSERT_EQ(lines.size(), 7u);
    // An entry without an ID is reported with an empty name, hence the colon followed at once by
    // the full stop.
    EXPECT_EQ(lines[0], "CAssetMngr::ParseAssetList() - Malformed asset entry: .");
    EXPECT_EQ(lines[6], "CAssetMngr::ParseAssetList() - Malformed asset entry: NOPACK.");
    // GOOD and T. The Other element makes neither an asset nor a line.
    EXPECT_EQ(assets.GetAssetCount(), 2u);
    EXPECT_EQ(assets.GetSoundSlot("GOOD"), 9);
    EXPECT_EQ(assets.GetSoundSlot("T"), 3);
}

// Lists the reader would walk off the end of are refused whole.
TEST_F(Assets, IncompleteMarkupRefusesTheWholeList) {
    const std::string good =
        R"(<Asset ID="A" Kind="SoundEffect" Index="1" StorageType="REGULAR_FILE" Filename="beep.wav"/>)";
    // The sound entry stands before the broken part in the cases below, so a count of 0 shows that
    // entries ahead of the fault are not kept either.
    const std::string cases[] = {
        good + "<!-- open",
        good + "<!-- a < b -->",
        good + "<!-->",
        good + "<!DOCTYPE list>",
        good + "<Asset ID=\"B\" Kind",
        good + "<Asset ID=\"B\" Kind>",
        good + "<Asset ID=\"B>",
        good + "<Asset ID=\"B\"",
        good + "</Asset",
        good + "<?xml version=\"1.0\"",
        good + "<![CDATA[ x ]]",
        "\xFF\xFE" + good,
    };
    for (const std::string& text : cases) {
        ClearLog();
        folder.Write("bad.xml", text);
        // A refused list still returns 0, as its file did open; only the log and the missing
        // assets tell of the refusal.
        ASSERT_EQ(assets.LoadAssetListFromFile("bad.xml"), 0);
        EXPECT_EQ(assets.GetAssetCount(), 0u) << text;
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"CAssetMngr::ParseAssetList() - Malformed asset list."}))
            << text;
    }
    // Complete constructs are read; the text ends at a zero byte.
    folder.Write("good.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><![CDATA[ <x ]]><L a = 'b'>" + good +
                                 "</L >" + std::string(1, '\0') + "<!-- ignored");
    ClearLog();
    ASSERT_EQ(assets.LoadAssetListFromFile("good.xml"), 0);
    // The slot shows that A was read past the byte order mark, the declaration, the comment and
    // the CDATA section with its stray "<". The unclosed comment behind the zero byte would have
    // refused the list had it been read.
    EXPECT_EQ(assets.GetSoundSlot("A"), 1);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Assets, CheckedRetrievalsRefuseMissingIdsAndOtherKinds) {
    Load({R"(ID="SND" Kind="SoundEffect" Index="5" StorageType="REGULAR_FILE" Filename="beep.wav")",
          R"(ID="MUS" Kind="Music" Index="31" StorageType="REGULAR_FILE" Filename="beep.wav")",
          R"(ID="IMG" Kind="StaticImage" Index="7" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp")"});
    // A wrong kind gives null or -1, never the asset under another type. StaticImage and
    // StaticImageAlpha count as different kinds too.
    EXPECT_EQ(assets.GetImage("SND"), nullptr);
    EXPECT_EQ(assets.GetAlphaImage("IMG"), nullptr);
    EXPECT_EQ(assets.GetSoundSlot("IMG"), -1);
    EXPECT_EQ(assets.GetMusicSlot("SND"), -1);
    EXPECT_EQ(assets.GetSoundSlot("NONE"), -1);
    EXPECT_EQ(assets.GetSoundSlot("SND"), 5);
    EXPECT_EQ(assets.GetMusicSlot("MUS"), 31);
    EXPECT_EQ(assets.GetLocation("IMG")->index, 0u);  // "Index" is not read for images
    const std::vector<std::string> lines = LogLines();
    // Each complaint once per ID and list load, however often it is asked.
    EXPECT_EQ(CountOf(lines, "CAssetMngr::RetrieveElement() - Missing asset: SND."), 1);
    // IMG was refused by two different getters, GetAlphaImage and GetSoundSlot, and still has one
    // line: the record is kept by ID, not by getter.
    EXPECT_EQ(CountOf(lines, "CAssetMngr::RetrieveElement() - Missing asset: IMG."), 1);
    // An ID without any asset gets another wording than an asset of the wrong kind.
    EXPECT_EQ(CountOf(lines, "CAssetMngr::RetrieveElement() - Asset not loaded: NONE."), 1);
    EXPECT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        assets.GetImage("SND");
        assets.GetSoundSlot("NONE");
    }
    EXPECT_EQ(LogLines().size(), 3u);
    // Reading the list again forgets which complaints were made, so the next request for each ID
    // logs once more.
    ASSERT_EQ(assets.LoadAssetListFromFile("list.xml"), 0);
    assets.GetImage("SND");
    assets.GetSoundSlot("NONE");
    // The log was not cleared in between: one line from before the second reading and one after
    // it.
    EXPECT_EQ(CountOf(LogLines(), "CAssetMngr::RetrieveElement() - Missing asset: SND."), 2);
    EXPECT_EQ(CountOf(LogLines(), "CAssetMngr::RetrieveElement() - Asset not loaded: NONE."), 2);
}

TEST_F(Assets, DeletingAndFreeingReleaseUnlessKept) {
    Load(
        {R"(ID="KEEP" Kind="SoundEffect" Index="6" StorageType="REGULAR_FILE" Filename="beep.wav" MustBeFreedOnShutdown="NO")",
         R"(ID="LOWER" Kind="SoundEffect" Index="8" StorageType="REGULAR_FILE" Filename="beep.wav" MustBeFreedOnShutdown="no")",
         R"(ID="IMG" Kind="StaticImage" StorageType="REGULAR_FILE" Filename="img/red40x20.bmp")"});
    // The pointer is noted now because the manager forgets the asset in FreeAllAssets without
    // deleting it.
    CAsset* kept = assets.RetrieveElement("KEEP");
    ASSERT_NE(kept, nullptr);
    assets.RetrieveElement("LOWER");
    assets.RetrieveElement("IMG");
    // From here the trace holds only what the deletions below cause.
    host::ClearTrace();
    assets.DeleteElement("IMG");
    // Deleting the element releases its surface at once, without waiting for FreeAllAssets.
    EXPECT_EQ(CAsset::createdSurfaces, createdBefore);
    EXPECT_EQ(assets.RetrieveElement("IMG"), nullptr);  // its location stays, its asset is gone
    assets.DeleteElement("IMG");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"CAssetMngr::RetrieveElement() - Asset not loaded: IMG.",
                                                    "CAssetMngr::DeleteElement() - Asset not loaded: IMG."}));
    assets.FreeAllAssets();
    EXPECT_EQ(assets.GetAssetCount(), 0u);
    EXPECT_EQ(assets.GetLocationCount(), 0u);
    // "no" freed its slot; "NO" kept its object and slot.
    EXPECT_EQ(SoundTrace("delete sound").size(), 1u);
    // The manager has let go of KEEP, so the test has to delete it. The field is set first because
    // it decides whether the destructor frees the sound slot; left at zero, the slot would stay
    // taken.
    kept->freeOnShutdown = 1;
    delete kept;
    // The slot of LOWER from before, and now that of KEEP.
    EXPECT_EQ(SoundTrace("delete sound").size(), 2u);
}

TEST_F(Assets, ListsThatDoNotOpen) {
    // A list file that cannot be opened returns -1, unlike a refused list, which returns 0.
    EXPECT_EQ(assets.LoadAssetListFromFile("Assets-QVGA-P/none.xml"), -1);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"CAssetMngr::LoadAssetListFromFile() - The asset list located at " +
                                        DevicePath("") + "\\Assets-QVGA-P/none.xml cannotbe loaded."}));
    // From a pack: the list entry, a missing pack, and no pack name at all.
    const std::string list =
        MakeList({R"(ID="A" Kind="SoundEffect" Index="1" StorageType="REGULAR_FILE" Filename="beep.wav")"});
    vorntools::PackInput input;
    // Stored under "lists/" but asked for below as plain "menu.xml", which is enough to find it.
    input.name = "lists/menu.xml";
    input.data.assign(list.begin(), list.end());
    folder.Write("lists.pak", vorntools::BuildPack({input}));
    // With a pack named, a missing pack or entry returns 0 just as success does, so a caller can
    // tell them apart only by the assets that arrive.
    EXPECT_EQ(assets.LoadAssetListFromVORNPacket("nopack.pak", "menu.xml"), 0);
    EXPECT_EQ(assets.GetAssetCount(), 0u);
    EXPECT_EQ(assets.LoadAssetListFromVORNPacket("lists.pak", "absent.xml"), 0);
    EXPECT_EQ(assets.LoadAssetListFromVORNPacket("lists.pak", "menu.xml"), 0);
    EXPECT_EQ(assets.GetSoundSlot("A"), 1);
    folder.Write(
        "plain.xml",
        MakeList({R"(ID="B" Kind="SoundEffect" Index="2" StorageType="REGULAR_FILE" Filename="beep.wav")"}));
    // An empty pack name makes the second argument a plain file in the folder, and the result is
    // then that of a file: 0 when it opens, -1 when it does not.
    EXPECT_EQ(assets.LoadAssetListFromVORNPacket("", "plain.xml"), 0);
    EXPECT_EQ(assets.GetSoundSlot("B"), 2);
    EXPECT_EQ(assets.LoadAssetListFromVORNPacket("", "gone.xml"), -1);
}

}  // namespace
