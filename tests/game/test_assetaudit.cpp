// The generated asset set against what the game's states ask for: every ID of
// each state's list with the kind the state uses it as (the table below is
// the states' own inventory, kept apart from the generator's code), sound
// slots unique across the lists, every entry loading through the engine into
// the right kind of surface, and the rules the drawing code relies on: the
// key colour after conversion, opaque backgrounds, one rectangle for every
// form of a control, the discs' centre, the quarters' sizes and the fonts'
// marker rows; the sound effects' format, lengths and loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/assetmngr.h"
#include "game/utilities.h"
#include "tests/game/gamefixture.h"

namespace {

namespace fs = std::filesystem;

// The order matters: a Kind is used as an index into the kinds[] table of
// EveryListHoldsWhatItsStatesAskForWithTheirKinds, so a value added or moved here needs the same
// change there.
enum Kind { KEYED, ALPHA, MUSIC, EFFECT };
// Indexes kListFiles, the fixture's lists and the inventory alike. LIST_COUNT sizes them and has
// to stay last.
enum ListId { INTRO, MENU, COMMON, NAME_ENTRY, MESSAGE, GAME_LOOP, LIST_COUNT };

// In ListId order. The array's size is fixed by LIST_COUNT, so a path left out would compile and
// leave a null pointer at the end.
const char* const kListFiles[LIST_COUNT] = {
    "Assets-QVGA-P/GYGmStIntroAssetListBaked-QVGA-P.xml",
    "Assets-QVGA-P/GYGmStMenuAssetListBaked-QVGA-P.xml",
    "Assets-QVGA-P/GYGmStCommonAssetListBaked-QVGA-P.xml",
    "Assets-QVGA-P/GYGmStEnteringHighScoreBaked-QVGA-P.xml",
    "Assets-QVGA-P/GYGmStDisplayScreenAssetListBaked-QVGA-P.xml",
    "Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml",
};

using Inventory = std::map<std::string, Kind>;

// Builds numbered asset IDs, so Format("DISC_%02d", 3) gives "DISC_03". The format has to hold
// exactly one int conversion, and a result longer than 63 characters is cut off.
std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// IDs without their frame suffix: callers append "_00" to "_05". GemAudit keeps these bare names
// as the gems' ids, and one of its tests finds the golden gem and the mega score coin by them.
const char* const kGemKinds[] = {"BLUE_GEM",       "GREEN_GEM",        "RED_GEM",    "PURPLE_GEM",
                                 "GOLDEN_GEM",     "BLACK_GEM",        "JOKER_GEM",  "EXPLOSIVE_GEM",
                                 "MEGA_SCORE_GEM", "TIME_STOPPER_GEM", "BLOCKER_GEM"};

// What each state asks its list for. Colour-keyed: the backgrounds drawn
// with the key or with opacity, the discs, the quarters; every other image
// is drawn as an alpha image.
std::vector<Inventory> StatesInventory() {
    // One inventory per ListId, filled through references into the vector. The vector gets its
    // full size here and must not grow later, or those references would dangle.
    std::vector<Inventory> lists(LIST_COUNT);
    lists[INTRO] = {{"LOGO", KEYED}, {"LOGO_SOUND", EFFECT}};

    Inventory& menu = lists[MENU];
    // Seven items in two forms give 14 IDs, such as "NEW_GAME_LABEL_ITEM_ON". Only the resume item
    // has a third, disabled form, which is added on its own after the loop.
    for (const char* item :
         {"NEW_GAME", "INSTRUCTIONS", "OPTIONS", "HIGH_SCORES", "CREDITS", "RESUME_GAME", "EXIT"}) {
        for (const char* form : {"ON", "OFF"}) menu[std::string(item) + "_LABEL_ITEM_" + form] = ALPHA;
    }
    menu["RESUME_GAME_LABEL_ITEM_DISABLED"] = ALPHA;
    menu["BACKGROUND_CLEAN"] = KEYED;
    menu["BACKGROUND"] = ALPHA;
    menu["GYRELL_LOGO"] = ALPHA;
    menu["MenuMusic"] = MUSIC;
    menu["ArrowMovedSndFx"] = EFFECT;
    menu["OptionSelectedSndFx"] = EFFECT;

    Inventory& common = lists[COMMON];
    // This assignment replaces the whole map, so it has to come before the loops that add the
    // remaining IDs of this list.
    common = {{"BACKGROUND", KEYED},    {"GYRELL_LOGO", ALPHA},      {"OptionsMusic", MUSIC},
              {"OptionsSndFX", EFFECT}, {"HIGH_SCORES_FONT", ALPHA}, {"TROPHY", ALPHA},
              {"PANEL", ALPHA},         {"HighScoresMusic", MUSIC},  {"InstructionsMusic", MUSIC},
              {"CreditsMusic", MUSIC}};
    for (const char* row : {"MUSIC", "SOUNDS"}) {
        // The empty part stands for the row's own label. Each row gets seven IDs: three parts with
        // and without "_ON", such as "MUSIC_HANDLER" and "MUSIC_HANDLER_ON", and the bar, which
        // has a single form.
        for (const char* part : {"", "_HOLDER", "_HANDLER"}) {
            common[std::string(row) + part] = ALPHA;
            common[std::string(row) + part + "_ON"] = ALPHA;
        }
        common[std::string(row) + "_BAR"] = ALPHA;
    }
    for (const char* control : {"SOFT_BUTTONS", "YES", "NO", "OK"}) {
        common[control] = ALPHA;
        common[std::string(control) + "_ON"] = ALPHA;
    }
    // Instruction pages are numbered from 1, the credits pages further down from 0.
    for (int page = 1; page <= 11; ++page) common[Format("INSTRUCTIONS_%d", page)] = ALPHA;
    for (const char* button : {"PREV", "NEXT", "QUIT"}) {
        for (const char* form : {"_ON", "_NORMAL"}) common[std::string(button) + form] = ALPHA;
    }
    for (int page = 0; page <= 3; ++page) common[Format("Credits_%d", page)] = ALPHA;

    lists[NAME_ENTRY] = {{"BACKGROUND", KEYED},   {"YOUR_SCORE", ALPHA},    {"ENTER_YOUR_NAME", ALPHA},
                         {"OK", ALPHA},           {"OK_ON", ALPHA},         {"ARROW_LEFT", ALPHA},
                         {"ARROW_RIGHT", ALPHA},  {"ARROW_UP", ALPHA},      {"ARROW_DOWN", ALPHA},
                         {"CURSOR_ON", ALPHA},    {"CURSOR_OFF", ALPHA},    {"SCORES_FONT", ALPHA},
                         {"NAME_FONT_ON", ALPHA}, {"NAME_FONT_OFF", ALPHA}, {"EnteringHSMusic", MUSIC}};

    lists[MESSAGE] = {{"BACKGROUND", KEYED},         {"GYRELL_LOGO", ALPHA},
                      {"TEXT_END_GAME", ALPHA},      {"TEXT_EXIT_GAME", ALPHA},
                      {"TEXT_PLAYER_LOSES", ALPHA},  {"TEXT_GY_MASTER", ALPHA},
                      {"TEXT_ADVERTISEMENT", ALPHA}, {"YES_ON", ALPHA},
                      {"YES_NORMAL", ALPHA},         {"NO_ON", ALPHA},
                      {"NO_NORMAL", ALPHA}};

    Inventory& loop = lists[GAME_LOOP];
    for (int level = 1; level <= 10; ++level) loop[Format("LEVEL_BACKGROUND_%02d", level)] = KEYED;
    // Five discs in three forms give 15 colour-keyed pictures. GemAudit later takes its background
    // colours from the same 15.
    for (int disc = 0; disc < 5; ++disc) {
        for (const char* form : {"_ON", "_OFF", "_BLOCKED"}) loop[Format("DISC_%02d", disc) + form] = KEYED;
    }
    for (int centre = 1; centre <= 3; ++centre) loop[Format("DISC_CENTRE_%d", centre)] = ALPHA;
    loop["DISC_EDGES"] = ALPHA;
    for (const char* gem : kGemKinds) {
        for (int frame = 0; frame <= 5; ++frame) loop[std::string(gem) + Format("_%02d", frame)] = ALPHA;
    }
    for (int frame = 1; frame <= 8; ++frame) loop[Format("EXPLOSION_%d", frame)] = ALPHA;
    loop["BACKGROUND_CLEAN"] = KEYED;
    for (const char* step : {"3", "2", "1", "GO"}) loop[step] = ALPHA;
    for (const char* quarter : {"TL", "TR", "BR", "BL"}) {
        loop[std::string("GO_BACKGROUND_") + quarter] = KEYED;
        loop[std::string("GAME_OVER_") + quarter] = KEYED;
    }
    loop["GYMASTER_UP"] = KEYED;
    loop["GYMASTER_DOWN"] = KEYED;
    for (int level = 1; level <= 10; ++level) loop[Format("LEVEL_%d", level)] = ALPHA;
    for (const char* id : {"GAME_PAUSED",
                           "BUTTON_MENU",
                           "BUTTON_MENU_ON",
                           "BUTTON_CONTINUE",
                           "BUTTON_CONTINUE_ON",
                           "MEGA_SCORE",
                           "COMBO",
                           "SB_UP",
                           "SB_DOWN",
                           "SB_LEFT",
                           "SB_RIGHT",
                           "PAUSE",
                           "BATTERY",
                           "BATTERY_BAR",
                           "DISC_COMPLETE",
                           "PROGRESS_BAR_HOLDER",
                           "PROGRESS_BAR",
                           "GAME_LOOP_FONT",
                           "DANGER",
                           "DANGER_OFF"}) {
        loop[id] = ALPHA;
    }
    for (const char* id :
         {"3_2_1_COUNTER_SND", "GO_SND", "ALARM_SND", "LEVEL_COMPLETE_SND", "MEGA_SCORE_SND", "COMBO_SND",
          "GAME_OVER_SND", "ROTATE_DISC_SND", "LINE_COMPLETE_SND", "TIC_TAC", "EXPLOSION_SND", "BLOCKED_SND"}) {
        loop[id] = EFFECT;
    }
    // Level music is numbered 00 to 09, while the level backgrounds run from 01 to 10 and the
    // level captions from 1 to 10. An index taken from one set does not fit the other unchanged.
    for (int level = 0; level <= 9; ++level) loop[Format("Level%02d", level)] = MUSIC;
    loop["GyrellMasterMusic"] = MUSIC;
    return lists;
}

// Searches the list's raw XML text, so it recognises only this exact spelling of the attribute,
// with double quotes and no spaces round the equals sign.
bool HasAudio(const std::string& list) {
    return list.find("Kind=\"SoundEffect\"") != std::string::npos ||
           list.find("Kind=\"Music\"") != std::string::npos;
}

// The forms of one control, drawn at one another's rectangle.
const std::vector<std::pair<ListId, std::vector<std::string>>>& SameRectangles() {
    // Built once by the lambda on the first call and kept until the program ends, so the returned
    // reference stays valid. The first ID of each group is the one the others are measured
    // against.
    static const std::vector<std::pair<ListId, std::vector<std::string>>> groups = [] {
        std::vector<std::pair<ListId, std::vector<std::string>>> g;
        for (const char* item : {"NEW_GAME", "INSTRUCTIONS", "OPTIONS", "HIGH_SCORES", "CREDITS", "EXIT"}) {
            g.push_back({MENU, {std::string(item) + "_LABEL_ITEM_ON", std::string(item) + "_LABEL_ITEM_OFF"}});
        }
        g.push_back(
            {MENU, {"RESUME_GAME_LABEL_ITEM_ON", "RESUME_GAME_LABEL_ITEM_OFF", "RESUME_GAME_LABEL_ITEM_DISABLED"}});
        for (const char* control : {"MUSIC", "MUSIC_HOLDER", "MUSIC_HANDLER", "SOUNDS", "SOUNDS_HOLDER",
                                    "SOUNDS_HANDLER", "SOFT_BUTTONS", "OK"}) {
            g.push_back({COMMON, {control, std::string(control) + "_ON"}});
        }
        // In this list YES and NO share a single rectangle, as do NEXT and QUIT below. The message
        // list's YES and NO sit at places of their own and therefore form two groups.
        g.push_back({COMMON, {"YES", "YES_ON", "NO", "NO_ON"}});
        g.push_back({COMMON, {"PREV_ON", "PREV_NORMAL"}});
        g.push_back({COMMON, {"NEXT_ON", "NEXT_NORMAL", "QUIT_ON", "QUIT_NORMAL"}});
        g.push_back({NAME_ENTRY, {"OK", "OK_ON"}});
        g.push_back({MESSAGE, {"YES_ON", "YES_NORMAL"}});
        g.push_back({MESSAGE, {"NO_ON", "NO_NORMAL"}});
        g.push_back({GAME_LOOP, {"BUTTON_MENU", "BUTTON_MENU_ON"}});
        g.push_back({GAME_LOOP, {"BUTTON_CONTINUE", "BUTTON_CONTINUE_ON"}});
        g.push_back({GAME_LOOP, {"DANGER", "DANGER_OFF"}});
        for (int disc = 0; disc < 5; ++disc) {
            const std::string d = Format("DISC_%02d", disc);
            g.push_back({GAME_LOOP, {d + "_ON", d + "_OFF", d + "_BLOCKED"}});
        }
        return g;
    }();
    return groups;
}

// Magenta as 0xRRGGBB, which in decimal is the 16711935 that the lists are checked for. Red and
// blue are equal, so the value reads the same in 0xBBGGRR order.
constexpr uint32_t kKey = 0xFF00FF;

// True when the colour lands on the magenta key once reduced to 5:6:5 or
// to 4:4:4.
bool TurnsIntoKey(uint32_t rgb) {
    // The limits are the channel values that lose their difference when the low bits are dropped.
    // With 5 bits 248 to 255 all become 31, and with 6 bits 0 to 3 become 0; with 4 bits 240 to
    // 255 become 15 and 0 to 15 become 0. So 0xF803F8 meets both conditions, while 0xF00FF0 meets
    // only the second.
    const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    return (r >= 248 && g <= 3 && b >= 248) || (r >= 240 && g <= 15 && b >= 240);
}

// Gives each test a fresh copy of the generated set with its six lists parsed and the log emptied.
// The tests then compare the lists with the inventory, load assets through the engine or read the
// stored bytes directly.
class AssetAudit : public GameFixture {
protected:
    // The order counts: the files must be in the folder before a list is parsed, and the session
    // must exist before the lists are given pointers to it and its sound player. A failed ASSERT
    // here leaves SetUp at once, and the test framework then skips the test body but still calls
    // TearDown.
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        MakeSession();
        for (int i = 0; i < LIST_COUNT; ++i) {
            lists[i].SetOwners(session.get(), &session->GetSoundPlayer());
            ASSERT_EQ(lists[i].LoadAssetListFromFile(kListFiles[i]), 0) << kListFiles[i];
        }
        audio = HasAudio(folder.Read(kListFiles[MENU]) + folder.Read(kListFiles[GAME_LOOP]));
        // Whatever set-up wrote to the log is dropped, so a test that expects an empty log judges
        // only its own loads.
        ClearLog();
    }
    // The lists were given raw pointers to the session and its sound player, so they are emptied
    // before the base class takes its own set-up down.
    void TearDown() override {
        // Every asset, also those a list keeps past its state's end (freed
        // by their owner in the game).
        for (CAssetMngr& list : lists) {
            for (const std::string& id : list.GetIds()) list.DeleteElement(id);
            list.FreeAllAssets();
        }
        GameFixture::TearDown();
    }
    // The bytes of an image stored in a file of its own or a chunk; empty
    // for a pack entry.
    std::string StoredBytes(const AssetLocation& location) const {
        const std::string device = host::Narrow(location.filePath.Get());
        // The location holds a device path, while folder.Read takes one relative to the program
        // folder with forward slashes. The folder's prefix is therefore cut off and each backslash
        // turned round, and a path outside the folder gives an empty string.
        const std::string prefix = host::Narrow(folder.Device("")) + "\\";
        if (device.rfind(prefix, 0) != 0 || location.storageType == STORAGE_VORN_PACKET) return "";
        std::string relative = device.substr(prefix.size());
        for (char& c : relative) c = c == '\\' ? '/' : c;
        const std::string bytes = folder.Read(relative);
        if (location.storageType == STORAGE_CHUNK_FILE) {
            // The range is checked before substr, which would throw for an offset past the end and
            // quietly return fewer bytes for a length past it. The sum is made in size_t so that
            // it does not wrap at 32 bits where size_t is wider.
            if (size_t(location.offset) + location.length > bytes.size()) return "";
            return bytes.substr(location.offset, location.length);
        }
        return bytes;
    }
    // Tries the colour-keyed lookup first and then the alpha one, so callers need not know an
    // image's kind. When neither finds the ID the rectangle is all zeros.
    RECT RectOf(ListId list, const std::string& id) {
        RECT rect{0, 0, 0, 0};
        if (CStaticImageAsset* keyed = lists[list].GetImage(id)) return keyed->GetRect();
        if (CStaticImageAlphaAsset* alpha = lists[list].GetAlphaImage(id)) return alpha->GetRect();
        return rect;
    }
    bool IsAudio(Kind kind) const { return kind == MUSIC || kind == EFFECT; }

    // Indexed by ListId, like the lists below.
    std::vector<Inventory> inventory = StatesInventory();
    CAssetMngr lists[LIST_COUNT];
    // Whether the menu's or the game loop's list names sounds. When false, the sound tests are
    // skipped and the inventory's sounds are not demanded.
    bool audio = false;
};

// Compares in both directions: each ID the states ask for must be listed with the right kind, and
// each listed ID must be asked for.
TEST_F(AssetAudit, EveryListHoldsWhatItsStatesAskForWithTheirKinds) {
    const uint32_t kinds[] = {ASSET_STATIC_IMAGE, ASSET_STATIC_IMAGE_ALPHA, ASSET_MUSIC, ASSET_SOUND_EFFECT};
    for (int i = 0; i < LIST_COUNT; ++i) {
        std::set<std::string> asked;
        for (const auto& [id, kind] : inventory[size_t(i)]) {
            // The skip comes before the ID is noted as asked for. In a set counted as silent, a
            // sound entry found in some list is therefore reported by the second loop as one no
            // state asks for.
            if (IsAudio(kind) && !audio) continue;
            asked.insert(id);
            const AssetLocation* location = lists[i].GetLocation(id);
            // Reported without ending the test, so one run names all the missing IDs. The continue
            // keeps the null location from being read below.
            if (location == nullptr) {
                ADD_FAILURE() << kListFiles[i] << " lacks " << id;
                continue;
            }
            EXPECT_EQ(location->kind, kinds[kind]) << kListFiles[i] << " " << id;
            if (kind == KEYED) {
                EXPECT_EQ(location->colorKey, 16711935u) << id;
            }
        }
        // Nothing the states never ask for.
        for (const std::string& id : lists[i].GetIds()) {
            EXPECT_EQ(asked.count(id), 1u) << kListFiles[i] << " names " << id << ", which no state asks for";
        }
    }
}

TEST_F(AssetAudit, SoundSlotsAreUniqueAcrossTheLists) {
    if (!audio) GTEST_SKIP() << "the set has no sounds yet";
    // Effects and music are numbered separately, so an effect and a piece of music may both have
    // index 3 without a clash.
    std::map<uint32_t, std::string> effects, music;
    for (int i = 0; i < LIST_COUNT; ++i) {
        for (const std::string& id : lists[i].GetIds()) {
            const AssetLocation* location = lists[i].GetLocation(id);
            if (location->kind != ASSET_MUSIC && location->kind != ASSET_SOUND_EFFECT) continue;
            // When the slot is taken, emplace leaves the earlier entry in place, so the failure
            // message can still name the ID that had the slot first.
            std::map<uint32_t, std::string>& slots = location->kind == ASSET_MUSIC ? music : effects;
            EXPECT_TRUE(slots.emplace(location->index, id).second)
                << id << " shares slot " << location->index << " with " << slots[location->index];
            if (location->kind == ASSET_SOUND_EFFECT) {
                EXPECT_LT(location->index, 16u) << id;
            }
            if (location->kind == ASSET_MUSIC) {
                EXPECT_LT(location->index, 17u) << id;
            }
        }
    }
    // The counts follow from the inventory: 1 intro, 2 menu, 1 common and 12 game loop effects
    // make 16, and 1 menu, 4 common, 1 name entry and 11 game loop pieces make 17. Together with
    // the uniqueness and the upper limits above, this means that no slot from 0 up is left free.
    EXPECT_EQ(effects.size(), 16u);
    EXPECT_EQ(music.size(), 17u);
}

TEST_F(AssetAudit, EveryEntryLoadsIntoItsKindOfSurface) {
    for (int i = 0; i < LIST_COUNT; ++i) {
        for (const std::string& id : lists[i].GetIds()) {
            const AssetLocation* location = lists[i].GetLocation(id);
            // This is the call that loads the asset. The listed kind alone proves little, so the
            // casts below check which class the engine really created for it.
            CAsset* asset = lists[i].RetrieveElement(id);
            ASSERT_NE(asset, nullptr) << id;
            if (location->kind == ASSET_STATIC_IMAGE) {
                CStaticImageAsset* image = dynamic_cast<CStaticImageAsset*>(asset);
                ASSERT_NE(image, nullptr) << id;
                ASSERT_NE(image->surface, nullptr) << id;
                EXPECT_GT(image->surface->GetWidth(), 0) << id;
                // Magenta has red and blue bits set, so it does not become 0 when converted to a
                // pixel format with those channels.
                EXPECT_NE(image->surface->GetColorKey(), 0u) << id;
            } else if (location->kind == ASSET_STATIC_IMAGE_ALPHA) {
                CStaticImageAlphaAsset* image = dynamic_cast<CStaticImageAlphaAsset*>(asset);
                ASSERT_NE(image, nullptr) << id;
                ASSERT_NE(image->surface, nullptr) << id;
                EXPECT_GT(image->surface->GetWidth(), 0) << id;
            } else if (location->kind == ASSET_SOUND_EFFECT) {
                EXPECT_NE(dynamic_cast<CSoundEffectAsset*>(asset), nullptr) << id;
            } else {
                EXPECT_NE(dynamic_cast<CMusicAsset*>(asset), nullptr) << id;
            }
        }
        // A failed load of any of them leaves its line in the log.
        EXPECT_EQ(folder.Read("log.txt"), "") << kListFiles[i];
        // The log is compared and emptied once per list, so a failed load is reported against its
        // own list and not again for the following ones.
        ClearLog();
    }
}

// The sets below pair the list with the ID because names repeat: "BACKGROUND_CLEAN" must be free
// of the key in the menu's list, while the game loop's image of the same name may contain it.
TEST_F(AssetAudit, KeyedImagesKeepTheirArtClearOfTheKey) {
    // Drawn blended without their key, or hiding the whole board: no key
    // pixel at all.
    std::set<std::pair<int, std::string>> keyless = {{INTRO, "LOGO"}, {MENU, "BACKGROUND_CLEAN"}};
    for (int level = 1; level <= 10; ++level) keyless.insert({GAME_LOOP, Format("LEVEL_BACKGROUND_%02d", level)});
    for (const char* quarter : {"TL", "TR", "BR", "BL"})
        keyless.insert({GAME_LOOP, std::string("GO_BACKGROUND_") + quarter});
    // Backgrounds of the screens that draw over the last frame: the whole
    // screen, no key pixel.
    const std::set<std::pair<int, std::string>> screens = {
        {COMMON, "BACKGROUND"}, {NAME_ENTRY, "BACKGROUND"}, {MESSAGE, "BACKGROUND"}};
    int checked = 0;
    for (int i = 0; i < LIST_COUNT; ++i) {
        for (const std::string& id : lists[i].GetIds()) {
            const AssetLocation* location = lists[i].GetLocation(id);
            if (location->kind != ASSET_STATIC_IMAGE) continue;
            const std::string bytes = StoredBytes(*location);
            // Entries inside a packet come back as empty and are passed over here, which is why
            // the number of images really examined is checked at the end.
            if (bytes.empty()) continue;
            Bmp bmp;
            ASSERT_TRUE(ReadBmp(bytes, &bmp)) << id << " is not a 24-bit BMP";
            ++checked;
            size_t keys = 0, nearKey = 0;
            for (uint32_t pixel : bmp.pixels) {
                // Each comparison adds 0 or 1. Exact key pixels are counted apart from near ones
                // because the key is allowed in many images, the discs for example, while a
                // near-key pixel such as 0xF800F8 is an error in each image examined.
                keys += pixel == kKey;
                nearKey += pixel != kKey && TurnsIntoKey(pixel);
            }
            EXPECT_EQ(nearKey, 0u) << id << ": art pixels that turn into the key";
            const bool screen = screens.count({i, id}) != 0;
            if (keyless.count({i, id}) || screen) {
                EXPECT_EQ(keys, 0u) << id << ": key pixels";
            }
            if (screen) {
                const RECT rect = RectOf(ListId(i), id);
                EXPECT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 240 && rect.bottom == 320) << id;
            }
        }
    }
    // Keeps the test from passing because nearly everything was skipped. The inventory names 41
    // colour-keyed images, and at least 21 of them have to be readable here.
    EXPECT_GT(checked, 20);
}

TEST_F(AssetAudit, TheMenuBackgroundIsOpaqueOverTheWholeScreen) {
    CStaticImageAlphaAsset* background = lists[MENU].GetAlphaImage("BACKGROUND");
    ASSERT_NE(background, nullptr);
    const RECT rect = background->GetRect();
    ASSERT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 240 && rect.bottom == 320);
    // Counted over all 240 x 320 = 76800 pixels and compared once, so a bad picture gives one
    // failure with its extent instead of thousands.
    int translucent = 0;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            uint32_t color = 0, alpha = 0;
            background->surface->GetPixel(x, y, &color, &alpha);
            translucent += alpha != 255;
        }
    }
    EXPECT_EQ(translucent, 0);
}

TEST_F(AssetAudit, TheFormsOfOneControlShareOneRectangle) {
    for (const auto& [list, ids] : SameRectangles()) {
        const RECT first = RectOf(list, ids[0]);
        // IDs that are missing give all-zero rectangles, which would agree with each other. Asking
        // for a positive width first catches a group that is missing altogether.
        EXPECT_GT(first.right - first.left, 0) << ids[0];
        for (const std::string& id : ids) {
            const RECT rect = RectOf(list, id);
            EXPECT_TRUE(rect.left == first.left && rect.top == first.top && rect.right == first.right &&
                        rect.bottom == first.bottom)
                << id << " is not at the rectangle of " << ids[0];
        }
    }
}

TEST_F(AssetAudit, TheBoardsPicturesFitItsGeometry) {
    CAssetMngr& loop = lists[GAME_LOOP];
    for (int disc = 0; disc < 5; ++disc) {
        for (const char* form : {"_ON", "_OFF", "_BLOCKED"}) {
            const std::string id = Format("DISC_%02d", disc) + form;
            const RECT rect = RectOf(GAME_LOOP, id);
            // Centred on the board's centre, the key inside the inner radius.
            EXPECT_EQ(rect.left + rect.right, 240) << id;
            // Left plus right, or top plus bottom, is twice the centre, so 240 and 340 put the
            // discs' centre at (120, 170) without a division that could hide an odd pixel.
            EXPECT_EQ(rect.top + rect.bottom, 340) << id;
            EXPECT_GE(rect.right - rect.left, 2 * (34 + 16 * disc)) << id;
            const AssetLocation* location = loop.GetLocation(id);
            Bmp bmp;
            ASSERT_TRUE(ReadBmp(StoredBytes(*location), &bmp)) << id;
            // Ring number disc lies between the radii 18 + 16 * disc and 34 + 16 * disc. The
            // samples are taken 2 pixels inside the inner edge: at radius 16 for disc 0 and 80 for
            // disc 4. The centre and four points at that distance must show the key, so that the
            // smaller discs can be seen through the hole.
            const int cx = bmp.width / 2, cy = bmp.height / 2, inner = 18 + 16 * disc - 2;
            for (auto [dx, dy] : {std::pair{0, 0}, {inner, 0}, {0, inner}, {-inner, 0}, {0, -inner}}) {
                EXPECT_EQ(bmp.At(cx + dx, cy + dy), kKey) << id;
            }
            // Halfway across the ring, at radius 26 for disc 0 and 90 for disc 4. It is sampled to
            // the right of the centre only, enough to notice a picture that is nothing but key.
            const int middle = 26 + 16 * disc;
            EXPECT_NE(bmp.At(cx + middle, cy), kKey) << id << " has no ring";
        }
    }
    for (const char* gem : kGemKinds) {
        for (int frame = 0; frame <= 5; ++frame) {
            const std::string id = std::string(gem) + Format("_%02d", frame);
            const RECT rect = RectOf(GAME_LOOP, id);
            // 16 pixels is also the width of a ring, 34 - 18, so a gem of this size does not reach
            // beyond its ring's width.
            EXPECT_TRUE(rect.right - rect.left <= 16 && rect.bottom - rect.top <= 16) << id;
        }
    }
    for (const char* quarter : {"TL", "TR", "BR", "BL"}) {
        for (const char* prefix : {"GO_BACKGROUND_", "GAME_OVER_"}) {
            const RECT rect = RectOf(GAME_LOOP, std::string(prefix) + quarter);
            // Four quarters of 120 x 160 cover the 240 x 320 screen exactly.
            EXPECT_TRUE(rect.right - rect.left == 120 && rect.bottom - rect.top == 160) << prefix << quarter;
        }
    }
    // Both halves are listed just outside the screen, one ending at its top edge and one starting
    // at its bottom edge. Each is 160 high, so together they are as high as the screen.
    const RECT up = RectOf(GAME_LOOP, "GYMASTER_UP"), down = RectOf(GAME_LOOP, "GYMASTER_DOWN");
    EXPECT_TRUE(up.left == 0 && up.top == -160 && up.right == 240 && up.bottom == 0);
    EXPECT_TRUE(down.left == 0 && down.top == 320 && down.right == 240 && down.bottom == 480);
}

TEST_F(AssetAudit, FontsHaveOneMarkerRunPerCharacter) {
    const struct {
        ListId list;
        const char* id;
        size_t characters;
    } fonts[] = {
        {COMMON, "HIGH_SCORES_FONT", sizeof kNameChars},
        {NAME_ENTRY, "NAME_FONT_ON", sizeof kNameChars},
        {NAME_ENTRY, "NAME_FONT_OFF", sizeof kNameChars},
        {GAME_LOOP, "GAME_LOOP_FONT", sizeof kNameChars},
        {NAME_ENTRY, "SCORES_FONT", std::string(" 1234567890").size()},
    };
    for (const auto& font : fonts) {
        CStaticImageAlphaAsset* image = lists[font.list].GetAlphaImage(font.id);
        ASSERT_NE(image, nullptr) << font.id;
        // A marker counts when it begins, that is at a column with alpha of at least 128 after one
        // below it. Alphas of 0, 255, 255, 0, 200 give two runs. Markers that touch would merge
        // into one, so there must be a gap between neighbours; the score font needs 11 runs, for
        // the space and ten digits.
        size_t runs = 0;
        bool inRun = false;
        for (int x = 0; x < image->surface->GetWidth(); ++x) {
            uint32_t color = 0, alpha = 0;
            image->surface->GetPixel(x, 0, &color, &alpha);
            if (alpha >= 128 && !inRun) ++runs;
            inRun = alpha >= 128;
        }
        EXPECT_EQ(runs, font.characters) << font.id;
    }
}

// ---- the gems to every eye ---------------------------------------------------------------------
//
// Each kind at rest drawn on the band of every disc picture, seen with normal
// vision and with the three full colour-vision deficiencies simulated
// (linear RGB through the published severity-1.0 matrices), compared in
// CIELAB (CIE76).

struct Lab {
    // A colour in CIELAB: l is the lightness, 100 for white, and a and b are the two colour axes,
    // both near 0 for a grey. The zero defaults also let it serve as the start of a sum.
    double l = 0, a = 0, b = 0;
};

// Undoes the sRGB encoding of one channel in the range 0 to 1: 0.5 becomes about 0.214. The
// deficiency matrices and the conversion to XYZ hold only for linear values.
double Linear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Indexes kVisionNames and kVisionMatrices, so the three have to keep the same order. VISIONS is
// the count that the loops run to.
enum Vision { NORMAL, PROTAN, DEUTAN, TRITAN, VISIONS };
const char* const kVisionNames[VISIONS] = {"normal", "protan", "deutan", "tritan"};

// Each row gives one output channel from linear red, green and blue. The rows sum to 1 within
// rounding, so greys and white stay as they are, which the ColourVision test checks with white.
const double kVisionMatrices[VISIONS][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
};

// An sRGB colour (0xRRGGBB) as seen with a vision, in CIELAB (D65).
Lab Seen(uint32_t rgb, Vision vision) {
    const double in[3] = {Linear((rgb >> 16 & 0xFF) / 255.0), Linear((rgb >> 8 & 0xFF) / 255.0),
                          Linear((rgb & 0xFF) / 255.0)};
    double c[3];
    for (int i = 0; i < 3; ++i) {
        const double* m = kVisionMatrices[vision][i];
        // Some weights are negative or above 1, so a result can leave the displayable range. Pure
        // green under tritanopia gives a red of about -0.077, which becomes 0.
        c[i] = std::clamp(m[0] * in[0] + m[1] * in[1] + m[2] * in[2], 0.0, 1.0);
    }
    // The divisors are the white point's X and Z, which are also the sums of their rows' weights;
    // Y needs none because its weights already sum to 1. White thus gives 1, 1, 1, and from that l
    // = 100 and a = b = 0.
    const double x = (0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2]) / 0.95047;
    const double y = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
    const double z = (0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2]) / 1.08883;
    // Close to black the cube root is replaced by a straight line that meets it at 216/24389,
    // since the root's slope grows without limit towards 0. At 0 the line gives 16/116, which
    // makes the lightness exactly 0.
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The plain distance between the two points. The std::hypot with three arguments needs C++17.
double DeltaE(const Lab& p, const Lab& q) { return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b); }

// A gem's picture as the game loads it (at the display's depth): colour
// (0xRRGGBB) and alpha per pixel, 16 x 16.
struct GemPicture {
    std::string id;
    std::vector<uint32_t> color, alpha;
    // Half opacity decides what belongs to the gem, so faint edge pixels count neither towards its
    // area nor as part of its outline.
    bool InShape(size_t i) const { return alpha[i] >= 128; }
    // The picture drawn over a flat ground.
    uint32_t Over(size_t i, uint32_t ground) const {
        uint32_t out = 0;
        for (uint32_t s = 0; s < 24; s += 8) {
            // Blends one channel at a time, with 127 added so that the division rounds to the
            // nearest value. A channel of 200 over 100 at alpha 128 gives (25600 + 12700 + 127) /
            // 255 = 150. Alpha 0 returns the ground and 255 the gem's own colour, both unchanged.
            const uint32_t top = color[i] >> s & 0xFF, under = ground >> s & 0xFF;
            out |= ((top * alpha[i] + under * (255 - alpha[i]) + 127) / 255) << s;
        }
        return out;
    }
};

// GemAudit insists on this width and height for each kind, so one pixel index means the same place
// in two pictures when they are compared.
constexpr int kGemSide = 16;

// The median colour, channel by channel, of a picture's pixels other than
// the key.
uint32_t BandOf(const Bmp& disc) {
    // A median is used so that a few highlights or dark edge lines do not shift the result as they
    // would a mean. Because each channel is treated alone, the colour returned need not occur in
    // the picture.
    std::vector<uint32_t> channels[3];
    for (uint32_t pixel : disc.pixels) {
        if (pixel == kKey) continue;
        for (int c = 0; c < 3; ++c) channels[c].push_back(pixel >> (16 - 8 * c) & 0xFF);
    }
    uint32_t band = 0;
    for (int c = 0; c < 3; ++c) {
        std::vector<uint32_t>& v = channels[c];
        // A picture made of nothing but key pixels has no band, and black is returned for it.
        if (v.empty()) return 0;
        // Puts only the middle element in its sorted place, which is all that is read. With an
        // even count this is the upper of the two middle values: 10, 20, 30, 40 give 30.
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        band |= v[v.size() / 2] << (16 - 8 * c);
    }
    return band;
}

// The worst case of one figure: its value and where it was found.
struct Worst {
    // Starts far above the colour differences it is offered, so the first offer replaces it. On a
    // tie the place found first is kept.
    double value = 1e9;
    std::string where;
    void Offer(double v, const std::string& at) {
        if (v < value) value = v, where = at;
    }
};

// Adds to the loaded lists the resting picture of each gem kind and the band colour of each disc
// picture. The tests go through their combinations under each vision and assert only the worst
// figure, so a failure names the most critical case.
class GemAudit : public AssetAudit {
protected:
    void SetUp() override {
        AssetAudit::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the code below would go on with lists that were not loaded.
        if (HasFatalFailure()) return;
        for (const char* kind : kGemKinds) {
            CStaticImageAlphaAsset* image = lists[GAME_LOOP].GetAlphaImage(std::string(kind) + "_00");
            ASSERT_NE(image, nullptr) << kind;
            ASSERT_EQ(image->surface->GetWidth(), kGemSide) << kind;
            ASSERT_EQ(image->surface->GetHeight(), kGemSide) << kind;
            GemPicture gem{kind, {}, {}};
            // Stored row by row, so the pixel at (x, y) has the index y * 16 + x in both vectors.
            // The swap below makes a surface value of 0x0050C0 into 0xC05000, the channel order
            // that Seen and the disc bitmaps use.
            for (int y = 0; y < kGemSide; ++y) {
                for (int x = 0; x < kGemSide; ++x) {
                    uint32_t color = 0, alpha = 0;
                    image->surface->GetPixel(x, y, &color, &alpha);
                    // The surface answers in 0xBBGGRR.
                    gem.color.push_back((color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF));
                    gem.alpha.push_back(alpha);
                }
            }
            gems.push_back(gem);
        }
        for (int disc = 0; disc < 5; ++disc) {
            for (const char* form : {"_OFF", "_ON", "_BLOCKED"}) {
                const std::string id = Format("DISC_%02d", disc) + form;
                Bmp bmp;
                ASSERT_TRUE(ReadBmp(StoredBytes(*lists[GAME_LOOP].GetLocation(id)), &bmp)) << id;
                // The band comes from the stored 24-bit file, whereas the gems above come from the
                // loaded surface at the display's depth.
                bands.push_back({id, BandOf(bmp)});
            }
        }
    }
    // Where a figure was found: the vision and the disc.
    static std::string At(Vision vision, const std::string& disc) {
        return std::string(kVisionNames[vision]) + ", " + disc;
    }

    std::vector<GemPicture> gems;
    std::vector<std::pair<std::string, uint32_t>> bands;
};

TEST(ColourVision, SimulatesTheDeficienciesInCielab) {
    // White stays white for every vision; sRGB red lands where CIELAB puts it.
    for (int v = 0; v < VISIONS; ++v) {
        // White tests the matrices' row sums and the white point together: an error in either
        // would tint it or change its lightness.
        const Lab white = Seen(0xFFFFFF, Vision(v));
        EXPECT_NEAR(white.l, 100, 0.1) << kVisionNames[v];
        EXPECT_NEAR(std::hypot(white.a, white.b), 0, 0.6) << kVisionNames[v];
    }
    const Lab red = Seen(0xFF0000, NORMAL);
    EXPECT_NEAR(red.l, 53.24, 0.05);
    EXPECT_NEAR(red.a, 80.09, 0.05);
    EXPECT_NEAR(red.b, 67.20, 0.05);
    // The confusions each deficiency is known for: red and green under
    // protanopia and deuteranopia, blue and green under tritanopia.
    EXPECT_GT(DeltaE(Seen(0xE5304F, NORMAL), Seen(0x3A8F2A, NORMAL)), 60);
    // The red and green pair is held to an absolute limit. The blue and green pair is measured
    // against normal vision instead: it must lose more than half of the distance seen there.
    EXPECT_LT(DeltaE(Seen(0xC05000, DEUTAN), Seen(0x708000, DEUTAN)), 12);
    EXPECT_LT(DeltaE(Seen(0x00A0A0, TRITAN), Seen(0x40A0FF, TRITAN)),
              DeltaE(Seen(0x00A0A0, NORMAL), Seen(0x40A0FF, NORMAL)) / 2);
}

// For each gem, disc picture and vision, takes the mean difference between the gem's pixels and
// the bare band. The 11 kinds, 15 disc pictures and 4 visions give 660 figures, of which the
// smallest has to reach 25.
TEST_F(GemAudit, EveryKindStandsOutFromEveryDiscsBand) {
    Worst worst;
    for (const GemPicture& gem : gems) {
        for (const auto& [disc, band] : bands) {
            for (int v = 0; v < VISIONS; ++v) {
                const Lab ground = Seen(band, Vision(v));
                double sum = 0;
                int n = 0;
                for (size_t i = 0; i < gem.alpha.size(); ++i) {
                    if (!gem.InShape(i)) continue;
                    // The gem is blended onto the band before the vision is simulated, as the eye
                    // sees only the finished mix on the screen.
                    sum += DeltaE(Seen(gem.Over(i, band), Vision(v)), ground);
                    ++n;
                }
                ASSERT_GT(n, 0) << gem.id;
                worst.Offer(sum / n, gem.id + " on " + At(Vision(v), disc));
            }
        }
    }
    std::printf("worst gem against its band: %.1f (%s)\n", worst.value, worst.where.c_str());
    EXPECT_GE(worst.value, 25.0) << worst.where;
}

TEST_F(GemAudit, EveryPairOfKindsDiffersOnEveryDiscsBand) {
    Worst worst;
    for (size_t p = 0; p < gems.size(); ++p) {
        // Starting at p + 1 compares each pair once and no kind with itself: 55 pairs for 11
        // kinds.
        for (size_t q = p + 1; q < gems.size(); ++q) {
            for (const auto& [disc, band] : bands) {
                for (int v = 0; v < VISIONS; ++v) {
                    double sum = 0;
                    int n = 0;
                    for (size_t i = 0; i < gems[p].alpha.size(); ++i) {
                        // Counts pixels that lie in either shape. Where only one gem covers a
                        // pixel, it is compared with the band showing through the other, so a
                        // different outline adds to the distance as much as a different colour.
                        if (!gems[p].InShape(i) && !gems[q].InShape(i)) continue;
                        sum += DeltaE(Seen(gems[p].Over(i, band), Vision(v)),
                                      Seen(gems[q].Over(i, band), Vision(v)));
                        ++n;
                    }
                    worst.Offer(sum / n, gems[p].id + " and " + gems[q].id + " on " + At(Vision(v), disc));
                }
            }
        }
    }
    std::printf("worst pair of kinds: %.1f (%s)\n", worst.value, worst.where.c_str());
    EXPECT_GE(worst.value, 25.0) << worst.where;
}

TEST_F(GemAudit, TheGoldenGemAndTheMegaScoreCoinDifferByColourAlone) {
    const GemPicture* golden = nullptr;
    const GemPicture* mega = nullptr;
    for (const GemPicture& gem : gems) {
        if (gem.id == "GOLDEN_GEM") golden = &gem;
        if (gem.id == "MEGA_SCORE_GEM") mega = &gem;
    }
    ASSERT_TRUE(golden != nullptr && mega != nullptr);
    // The mean colour over the shape, in CIELAB.
    auto mean = [](const GemPicture& gem, uint32_t band, Vision vision) {
        Lab sum;
        int n = 0;
        for (size_t i = 0; i < gem.alpha.size(); ++i) {
            if (!gem.InShape(i)) continue;
            const Lab c = Seen(gem.Over(i, band), vision);
            sum.l += c.l, sum.a += c.a, sum.b += c.b;
            ++n;
        }
        return Lab{sum.l / n, sum.a / n, sum.b / n};
    };
    Worst worst;
    for (const auto& [disc, band] : bands) {
        for (int v = 0; v < VISIONS; ++v) {
            worst.Offer(DeltaE(mean(*golden, band, Vision(v)), mean(*mega, band, Vision(v))), At(Vision(v), disc));
        }
    }
    std::printf("golden gem against mega score coin by mean colour: %.1f (%s)\n", worst.value, worst.where.c_str());
    EXPECT_GE(worst.value, 20.0) << worst.where;
}

TEST_F(GemAudit, TheKindsCoverSimilarAreas) {
    size_t least = SIZE_MAX, most = 0;
    std::string smallest, largest;
    for (const GemPicture& gem : gems) {
        const size_t area = size_t(std::count_if(gem.alpha.begin(), gem.alpha.end(),
                                                 [](uint32_t a) { return a >= 128; }));
        if (area < least) least = area, smallest = gem.id;
        if (area > most) most = area, largest = gem.id;
    }
    // With a limit of 1.35, a smallest gem of 100 pixels allows a largest one of 135.
    const double ratio = double(most) / double(least);
    std::printf("area ratio: %.2f (%s %zu, %s %zu pixels)\n", ratio, smallest.c_str(), least, largest.c_str(), most);
    EXPECT_LE(ratio, 1.35) << smallest << " " << least << ", " << largest << " " << most;
}

// A RIFF WAVE's format and samples (16-bit or 8-bit PCM, first channel).
struct Wave {
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int32_t> samples;  // scaled to 16 bits
    // One sample is kept per frame whatever the number of channels, so the length is simply
    // samples over rate: 11025 samples at 22050 per second last 0.5 seconds. A rate of 0 gives 0
    // instead of a division by zero.
    double Seconds() const { return rate == 0 ? 0.0 : double(samples.size()) / rate; }
};

// Walks the chunks until the sample data has been read and returns true only then. On false, the
// output may already hold the format fields, so callers should not use it.
bool ReadWave(const std::string& bytes, Wave* out) {
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        // Little-endian, so it starts at the highest byte: 0x10 0x27 gives 0x2710, or 10000. The
        // cast keeps bytes from 0x80 up from being extended as negative numbers where char is
        // signed.
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + size_t(i)]);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string name = bytes.substr(at, 4);
        const size_t size = le(at + 4, 4);
        // A chunk that claims more bytes than the file has ends the reading, so the field and
        // sample reads below stay inside the string.
        if (at + 8 + size > bytes.size()) return false;
        // The format must come before the samples, because their width and channel count are
        // needed to read them. A data chunk that comes first is passed over like an unknown one.
        if (name == "fmt " && size >= 16) {
            out->format = le(at + 8, 2);
            out->channels = le(at + 10, 2);
            out->rate = le(at + 12, 4);
            out->bits = le(at + 22, 2);
            haveFormat = true;
        } else if (name == "data" && haveFormat && out->channels > 0 && (out->bits == 8 || out->bits == 16)) {
            // The bytes of one sample for all channels together, 4 for 16-bit stereo. Stepping by
            // it and reading only at its start picks the first channel, and an incomplete frame at
            // the end is left out.
            const size_t frame = out->channels * out->bits / 8;
            for (size_t i = 0; i + frame <= size; i += frame) {
                const size_t p = at + 8 + i;
                out->samples.push_back(out->bits == 16 ? int32_t(int16_t(le(p, 2)))
                                                       : (int32_t(uint8_t(bytes[p])) - 128) * 256);
            }
            return true;
        }
        // RIFF chunks begin at even offsets, and the pad byte is not part of the stated size: a
        // chunk of 7 bytes moves on by 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1);
    }
    return false;
}

TEST_F(AssetAudit, SoundEffectsAreWavePcmOfTheirLengthsAndLoopsJoin) {
    if (!audio) GTEST_SKIP() << "the set has no sounds yet";
    // These IDs get the extra check that their end joins their beginning.
    const std::set<std::string> loops = {"OptionsSndFX", "TIC_TAC", "ALARM_SND"};
    int effects = 0;
    for (int i = 0; i < LIST_COUNT; ++i) {
        for (const std::string& id : lists[i].GetIds()) {
            const AssetLocation* location = lists[i].GetLocation(id);
            if (location->kind != ASSET_SOUND_EFFECT) continue;
            ++effects;
            Wave wave;
            ASSERT_TRUE(ReadWave(StoredBytes(*location), &wave)) << id << " is not a RIFF WAVE";
            EXPECT_EQ(wave.format, 1u) << id << " is not PCM";
            ASSERT_FALSE(wave.samples.empty()) << id;
            if (id == "GAME_OVER_SND") {
                EXPECT_NEAR(wave.Seconds(), 5.0, 0.4) << id;
            }
            if (loops.count(id)) {
                // Played again from the start, the last sample runs on into
                // the first with no larger step than the sound takes anywhere
                // inside itself.
                int32_t steepest = 0;
                // Finds the largest step between neighbouring samples. The limit below allows a
                // quarter more plus 64, so a steepest step of 400 permits 564 at the join, and the
                // fixed part leaves some room for very quiet sounds.
                for (size_t k = 1; k < wave.samples.size(); ++k) {
                    steepest = std::max(steepest, std::abs(wave.samples[k] - wave.samples[k - 1]));
                }
                EXPECT_LE(std::abs(wave.samples.back() - wave.samples.front()), steepest + steepest / 4 + 64)
                    << id << " clicks at its loop";
            }
        }
    }
    // Confirms that the loop really met all 16 effects the inventory asks for, since a list
    // without them would otherwise pass with nothing checked.
    EXPECT_EQ(effects, 16);
}

}  // namespace
