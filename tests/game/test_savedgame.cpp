// The saved game: "GameInProgressCore.dat" and "GameInProgressGameLoop.dat"
// written and read back (a board mid-explosion and mid-turn plays on alike),
// their bytes at the fields' offsets, files of another size or holding values
// the game cannot go on from refused with everything left as it was, a fresh
// game that never touches the files, and the resume through the core's Init.
#include <gtest/gtest.h>

#include <devicecrt.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/gamecore.h"
#include "game/gameloopprogress.h"
#include "game/gyinput.h"
#include "tests/common/tempfolder.h"

namespace {

const char kCoreFile[] = "GameInProgressCore.dat";
const char kLoopFile[] = "GameInProgressGameLoop.dat";
// Where the board's record starts in the core's file.
constexpr size_t kDisc = 52;

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + size_t(i)));
    return value;
}

float LeF32(const std::string& bytes, size_t at) {
    const uint32_t bits = Le32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void SetLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + size_t(i)) = static_cast<char>(value >> (8 * i));
}

// A little-endian word expected at an offset of a record.
struct Word {
    size_t at;
    uint32_t value;
};

void ExpectWords(const std::string& bytes, const std::vector<Word>& words) {
    for (const Word& word : words) EXPECT_EQ(Le32(bytes, word.at), word.value) << "offset " << word.at;
}

// A value written over a good record: a word, or a single byte.
struct Patch {
    size_t at;
    uint32_t value;
    int width;  // 4 or 1
    const char* what;
};

std::string Patched(std::string bytes, const Patch& patch) {
    if (patch.width == 4) {
        SetLe32(bytes, patch.at, patch.value);
    } else {
        bytes.at(patch.at) = static_cast<char>(patch.value);
    }
    return bytes;
}

uint32_t F32Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One frame of play as the game loop runs it, with the gem the test drops
// in place of the generator's.
void Frame(CGameCore& core, uint32_t ms, const GameActions& actions = {}, const NewGemEvent& gem = {}) {
    core.SetFrameTime(ms);
    core.GetDisc()->HandleInput(&actions);
    core.GetPendingEvent() = gem;
    core.Update();
    core.Animate();
}

// Four blue gems and a mega-score gem (137 points) dropped one after another
// into slot 2, a black and a red gem beside them in slots 5 and 6; played
// until the spoke of slot 2 is found and has exploded for 500 ms.
void PlayToExplodingLine(CGameCore& core) {
    const NewGemEvent slotTwo[] = {{1, BLUE_GEM, 2, 0},
                                   {1, BLUE_GEM, 2, 0},
                                   {1, BLUE_GEM, 2, 0},
                                   {1, BLUE_GEM, 2, 0},
                                   {1, MEGA_SCORE_GEM, 2, 137}};
    int frame = 0;
    for (; frame < 400 && !core.GetDisc()->IsBusy(); ++frame) {
        NewGemEvent gem{};
        if (frame % 20 == 0 && frame / 20 < 5) gem = slotTwo[frame / 20];
        if (frame == 10) gem = {1, BLACK_GEM, 5, 60000};
        if (frame == 30) gem = {1, RED_GEM, 6, 0};
        Frame(core, 100, {}, gem);
    }
    ASSERT_TRUE(core.GetDisc()->IsBusy());
    for (int i = 0; i < 4; ++i) Frame(core, 100);
}

class SavedGame : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        srand(7);
    }

    // A world of its own: no engine, sounds or assets.
    static void NewGame(CGameCore& core, uint8_t resume = 0) { core.Init(nullptr, 0, nullptr, nullptr, resume); }
    std::string Saved(const CGameCore& core) const {
        core.Save();
        return folder.Read(kCoreFile);
    }

    // Saves the world, resumes a second one from the file and plays both on
    // for the same frames: they stay alike, byte for byte.
    void ExpectResumesAlike(CGameCore& core, int frames) {
        const std::string saved = Saved(core);
        CGameCore resumed;
        NewGame(resumed, 1);
        ASSERT_EQ(Saved(resumed), saved);
        for (int i = 0; i < frames; ++i) {
            Frame(core, 100);
            Frame(resumed, 100);
        }
        EXPECT_EQ(Saved(resumed), Saved(core));
        EXPECT_EQ(resumed.GetScore(), core.GetScore());
    }
};

TEST_F(SavedGame, ABoardMidExplosionAndMidTurnPlaysOnAsItWouldHave) {
    CGameCore core;
    NewGame(core);
    PlayToExplodingLine(core);
    std::string saved = Saved(core);
    ASSERT_EQ(saved.size(), 2920u);
    EXPECT_EQ(saved[kDisc + 2752], 1);         // the line is exploding
    EXPECT_EQ(Le32(saved, kDisc + 2772), 3u);  // the explosion's step
    EXPECT_EQ(Le32(saved, kDisc + 2760), uint32_t(DU_LINE_MEGA_SCORE));
    // The line's disc-0 gem (record 0) has started its explosion frames.
    EXPECT_EQ(Le32(saved, kDisc + 208 + 20), uint32_t(GEM_EXPLODING));
    EXPECT_EQ(saved[kDisc + 208 + 32], 1);
    EXPECT_GT(Le32(saved, kDisc + 208 + 24), 0u);

    // The explosion, the sinking and the line's 137 points all come after
    // the resume.
    ExpectResumesAlike(core, 40);
    EXPECT_EQ(core.GetScore(), 137);
    EXPECT_EQ(core.GetLines(), 1u);
    ASSERT_FALSE(core.GetDisc()->IsBusy());

    // Disc 0, with the black gem (record 1) in slot 5 and the red one
    // (record 3) in slot 6, turned right and saved after two of the four
    // frames of its step.
    GameActions right{};
    right.rotateRight = 1;
    Frame(core, 100, right);
    Frame(core, 100);
    saved = Saved(core);
    EXPECT_EQ(saved[kDisc + 2792], 1);  // rotating
    EXPECT_EQ(saved[kDisc + 2793], 0);  // the step not done
    EXPECT_EQ(saved[kDisc + 2794], 1);  // to the right
    EXPECT_GT(LeF32(saved, kDisc + 2708), 0.4f);
    EXPECT_EQ(Le32(saved, kDisc + 208 + 52 + 4), 5u);
    ExpectResumesAlike(core, 2);
    saved = Saved(core);
    EXPECT_EQ(saved[kDisc + 2793], 1);
    EXPECT_FLOAT_EQ(LeF32(saved, kDisc + 2708), 3.14159274f / 4);
    EXPECT_EQ(Le32(saved, kDisc + 208 + 52 + 4), 6u);
    EXPECT_EQ(Le32(saved, kDisc + 208 + 3 * 52 + 4), 7u);
}

TEST_F(SavedGame, TheCoreFileHoldsItsFourRecordsAtTheirOffsets) {
    CGameCore core;
    NewGame(core);
    PlayToExplodingLine(core);
    for (int i = 0; i < 40; ++i) Frame(core, 100);
    ASSERT_EQ(core.GetScore(), 137);
    core.KeepFinalResults(1);
    core.SetLevel(7);
    core.GetPendingEvent() = {1, TIME_STOPPER_GEM, 6, 7500};
    const std::string saved = Saved(core);
    ASSERT_EQ(saved.size(), 2920u);

    const std::vector<Word> words = {
        // The core: the pending gem, the level, the final results.
        {0, 1},
        {4, TIME_STOPPER_GEM},
        {8, 6},
        {12, 7500},
        {16, 7},
        {20, 1},
        {24, 137},
        {28, 1},
        // The score, the generator's next gem, the board.
        {32, 137},
        {36, 1},
        {44, core.GetGenerator()->GetNextKind()},
        {48, core.GetGenerator()->GetNextExtra()},
        {kDisc + 8, 0},
        {kDisc + 2704, uint32_t(-1)},
        {kDisc + 2808, 1},
    };
    ExpectWords(saved, words);
    // The generator is back on once the line has sunk; its padding is 0.
    EXPECT_EQ(saved.substr(40, 4), std::string("\x01\0\0\0", 4));
}

TEST_F(SavedGame, TheBoardRecordHoldsEachFieldAtItsOffset) {
    // A black gem one 100 ms frame into the board, a blocked disc 0 (which
    // moves the selection to disc 1), disc 1 turning left for 37 ms.
    CDisc disc;
    disc.Init(nullptr, nullptr, nullptr);
    const NewGemEvent gem{1, BLACK_GEM, 3, 15000};
    uint32_t points = 0;
    uint8_t enable = 0, disable = 0;
    disc.Update(100, 0, &gem, &points, &enable, &disable);
    disc.StartExplosion(4);
    disc.StartBlocker(20000, 0);
    disc.SetHoldLineDetection(1);
    GameActions left{};
    left.rotateLeft = 1;
    disc.HandleInput(&left);
    disc.SetFrameTime(37);
    disc.UpdateRotation(&enable);

    std::vector<uint8_t> record(kDiscRecordSize, 0xEE);
    disc.Save(record.data());
    const std::string bytes(record.begin(), record.end());
    const float turned = 37.0f * 3.0f * 3.14159274f * 0.00025f;
    const std::vector<Word> words = {
        {0, DISC_MODE_BLOCKED},
        {8, 1},              // selected disc
        {12, 0},             // reserved
        {16, uint32_t(-1)},  // grid [0][0]
        {16 + 4 * 43, 0},    // grid [5][3]: record 0
        {16 + 4 * 47, uint32_t(-1)},
        {208 + 0, 5},  // the gem: ring
        {208 + 4, 3},  // slot
        {208 + 12, F32Bits(107.0f)},
        {208 + 16, BLACK_GEM},
        {208 + 20, GEM_MOVING},
        {208 + 24, 0},      // animation step
        {208 + 28, 100},    // age
        {208 + 48, 15000},  // extra value
        {208 + 52 + 20, GEM_FREE},
        {2704, 1},                // turning disc
        {2708, F32Bits(turned)},  // step angle
        {2712, F32Bits(turned)},  // accumulated
        {2716, F32Bits(turned)},  // this frame's angle
        {2720, 37},               // frame time
        {2724, F32Bits(0.0f)},
        {2728, F32Bits(turned)},  // disc 1's drawing angle
        {2744, 1},                // gem count
        {2760, DU_NONE},
        {2800, 4},  // ring of the last explosive gem
        {2804, 0},  // blocked disc
        {2808, 1},  // centre picture
        {2812 + 4 * BLACK_GEM, 1},
        {2812, 0},
        {2856, 1},  // special count
        {2860, 0},
        {2864, 20000},  // countdown duration
    };
    ExpectWords(bytes, words);
    const struct {
        size_t at;
        uint8_t value;
    } flags[] = {
        {4, 0},        {5, 0},        {6, 1},        {7, 0},         // several, combo, held, padding
        {208 + 8, 1},  {208 + 9, 0},  {208 + 10, 0}, {208 + 11, 0},  // unsupported (nothing below) and padding
        {208 + 32, 0}, {208 + 35, 0}, {208 + 40, 0}, {208 + 43, 0},  // the started flags and padding
        {2752, 0},     {2753, 0},     {2754, 0},     {2755, 0},      // phases, padding
        {2764, 0},     {2765, 0},     {2766, 0},     {2767, 0},      // result pending, padding
        {2792, 1},     {2793, 0},     {2794, 0},     {2795, 1},      // rotating, done, right, left
        {2796, 0},     {2797, 0},     {2798, 0},     {2799, 0},      // reserved
    };
    for (const auto& flag : flags) EXPECT_EQ(record[flag.at], flag.value) << "offset " << flag.at;
}

// A progress record with a different value in every field.
GameLoopProgress SomeProgress() {
    GameLoopProgress p{};
    p.countdownStep = 4;
    p.countdownFirstFrame = 1;
    p.countdownTimer = 3;
    p.diagonalAngle = 0.9272952f;
    p.halfDiagonal = 200.0f;
    p.slideOutFirstFrame = 0;
    p.slideOutProgress = 1.0125f;
    p.levelIntroTimer = 1499;
    p.fadeRising = 0;
    p.fadeHalfCycles = 1;
    p.fadeValue = 127.5f;
    p.pauseSelection = -1;
    p.dangerTimer = 240;
    p.dangerOn = 1;
    p.alarmLooping = 1;
    p.bonusKind = 1;
    p.bonusTimer = 150;
    p.bonusVisible = 1;
    p.bonusToggles = 7;
    p.subState = GAME_LOOP_BONUS;
    p.pausedSubState = GAME_LOOP_PLAYING;
    p.afterBonusSubState = GAME_LOOP_LEVEL_CHANGE;
    p.gameOverX = 48.0f;
    p.gameOverY = 64.0f;
    p.masterOffset = 32.5f;
    p.playingSoundsReleased = 1;
    return p;
}

TEST_F(SavedGame, TheProgressRecordHoldsEachFieldAtItsOffsetAndReadsBack) {
    SaveGameLoopProgress(SomeProgress());
    const std::string saved = folder.Read(kLoopFile);
    ASSERT_EQ(saved.size(), 100u);
    const std::vector<Word> words = {
        {0, 4},
        {4, 1},
        {8, 3},
        {12, F32Bits(0.9272952f)},
        {16, F32Bits(200.0f)},
        {20, 0},
        {24, F32Bits(1.0125f)},
        {28, 1499},
        {32, 0},
        {36, 1},
        {40, F32Bits(127.5f)},
        {44, uint32_t(-1)},
        {48, 240},
        {52, 0x0101},
        {56, 1},
        {60, 150},
        {64, 1},
        {68, 7},
        {72, GAME_LOOP_BONUS},
        {76, GAME_LOOP_PLAYING},
        {80, GAME_LOOP_LEVEL_CHANGE},
        {84, F32Bits(48.0f)},
        {88, F32Bits(64.0f)},
        {92, F32Bits(32.5f)},
        {96, 1},
    };
    ExpectWords(saved, words);

    // Every field comes back: a record read over a pattern writes the same
    // bytes again.
    GameLoopProgress back;
    std::memset(&back, 0xA5, sizeof back);
    ASSERT_TRUE(LoadGameLoopProgress(&back));
    SaveGameLoopProgress(back);
    EXPECT_EQ(folder.Read(kLoopFile), saved);
}

TEST_F(SavedGame, ACoreFileOfAnotherSizeOrAnImpossibleValueIsRefusedAndTheWorldKept) {
    CGameCore source;
    NewGame(source);
    PlayToExplodingLine(source);
    const std::string good = Saved(source);

    // The world that is asked to load: another game, one frame in.
    CGameCore core;
    NewGame(core);
    Frame(core, 100, {}, {1, GREEN_GEM, 1, 0});
    const std::string before = Saved(core);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Patch cases[] = {
        {0, 2, 4, "event present"},
        {4, 11, 4, "event kind"},
        {8, 8, 4, "event slot"},
        {16, 10, 4, "level"},
        {20, 2, 4, "final master flag"},
        {40, 2, 1, "generator enabled"},
        {44, 11, 4, "next kind"},
        {kDisc + 0, 4, 4, "mode"},
        {kDisc + 4, 2, 1, "several lines"},
        {kDisc + 8, 5, 4, "selected disc 5"},
        {kDisc + 8, uint32_t(-1), 4, "selected disc -1"},
        {kDisc + 16, 48, 4, "grid cell 48"},
        {kDisc + 16 + 4 * 47, uint32_t(-2), 4, "grid cell -2"},
        {kDisc + 208 + 0, 6, 4, "gem ring 6"},
        {kDisc + 208 + 0, uint32_t(-1), 4, "gem ring -1"},
        {kDisc + 208 + 4, 8, 4, "gem slot"},
        {kDisc + 208 + 8, 2, 1, "gem unsupported flag"},
        {kDisc + 208 + 12, F32Bits(nan), 4, "gem radius NaN"},
        {kDisc + 208 + 12, F32Bits(inf), 4, "gem radius infinite"},
        {kDisc + 208 + 12, F32Bits(-1.0f), 4, "gem radius negative"},
        {kDisc + 208 + 12, F32Bits(1.0e9f), 4, "gem radius far off"},
        {kDisc + 208 + 16, 11, 4, "gem kind 11"},
        {kDisc + 208 + 16, uint32_t(-1), 4, "gem kind -1"},
        {kDisc + 208 + 20, 6, 4, "gem state"},
        {kDisc + 208 + 24, 22, 4, "animation step 22"},
        {kDisc + 208 + 24, uint32_t(-1), 4, "animation step -1"},
        {kDisc + 208 + 47 * 52 + 20, 6, 4, "last gem's state"},
        {kDisc + 2704, 5, 4, "turning disc 5"},
        {kDisc + 2704, uint32_t(-2), 4, "turning disc -2"},
        {kDisc + 2708, F32Bits(inf), 4, "step angle infinite"},
        {kDisc + 2708, F32Bits(100.0f), 4, "step angle 100"},
        {kDisc + 2712, F32Bits(nan), 4, "accumulated angle NaN"},
        {kDisc + 2724 + 8, F32Bits(-0.5f), 4, "disc angle negative"},
        {kDisc + 2744, 49, 4, "gem count"},
        {kDisc + 2748, 8, 4, "line slot"},
        {kDisc + 2760, DU_BOARD_FULL, 4, "line result"},
        {kDisc + 2772, 6, 4, "explosion step"},
        {kDisc + 2776, 6, 4, "sunk gems"},
        {kDisc + 2784, 5, 4, "ring-clear step"},
        {kDisc + 2788, 5, 4, "cleared ring"},
        {kDisc + 2792, 2, 1, "rotating flag"},
        {kDisc + 2800, 6, 4, "explosive ring"},
        {kDisc + 2804, 5, 4, "blocked disc"},
        {kDisc + 2808, 0, 4, "centre picture 0"},
        {kDisc + 2808, 4, 4, "centre picture 4"},
        {kDisc + 2812 + 4 * 10, 49, 4, "per-kind count"},
        {kDisc + 2856, 49, 4, "special count"},
    };
    for (const Patch& c : cases) {
        folder.Write(kCoreFile, Patched(good, c));
        EXPECT_EQ(core.Load(), 0) << c.what;
        EXPECT_EQ(Saved(core), before) << c.what;
    }
    for (size_t size : {size_t(0), size_t(2919), size_t(2921), size_t(5840)}) {
        std::string bad = good;
        bad.resize(size, '\0');
        folder.Write(kCoreFile, bad);
        EXPECT_EQ(core.Load(), 0) << size;
        EXPECT_EQ(Saved(core), before) << size;
    }
    // Nothing to open: skipped in silence.
    core.DeleteSave();
    EXPECT_EQ(core.Load(), 0);
    EXPECT_EQ(Saved(core), before);

    // The unpatched file loads; padding and reserved bytes are not read.
    std::string padded = good;
    padded[kDisc + 7] = padded[kDisc + 12] = padded[kDisc + 2755] = padded[41] = '\x5A';
    folder.Write(kCoreFile, padded);
    EXPECT_EQ(core.Load(), 1);
    EXPECT_EQ(Saved(core), good);
}

TEST_F(SavedGame, AProgressFileOfAnotherSizeOrAnImpossibleValueIsRefusedAndTheRecordKept) {
    SaveGameLoopProgress(SomeProgress());
    const std::string good = folder.Read(kLoopFile);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Patch cases[] = {
        {0, 5, 4, "countdown step"},
        {4, 2, 4, "countdown first-frame flag"},
        {4, 0x100, 4, "a flag word that would be cut to 0"},
        {12, F32Bits(nan), 4, "diagonal angle"},
        {16, F32Bits(inf), 4, "half-diagonal"},
        {20, 2, 4, "slide-out first-frame flag"},
        {24, F32Bits(-0.1f), 4, "slide-out progress negative"},
        {24, F32Bits(3.0f), 4, "slide-out progress 3"},
        {32, 2, 4, "fade direction"},
        {36, 3, 4, "fade half-cycles"},
        {40, F32Bits(256.0f), 4, "fade value"},
        {44, 2, 4, "pause selection 2"},
        {44, uint32_t(-2), 4, "pause selection -2"},
        {52, 2, 1, "danger light"},
        {53, 2, 1, "alarm looping"},
        {56, 2, 4, "bonus kind"},
        {64, 2, 4, "bonus banner flag"},
        {68, 11, 4, "bonus toggles"},
        {72, 0, 4, "sub-state 0"},
        {72, 3, 4, "sub-state of two bits"},
        {72, 512, 4, "sub-state past the last"},
        {76, 3, 4, "the pause's sub-state"},
        {80, GAME_LOOP_BONUS, 4, "the bonus handing to itself"},
        {80, 0, 4, "a bonus with nothing after it"},
        {84, F32Bits(nan), 4, "game-over x"},
        {88, F32Bits(400.0f), 4, "game-over y"},
        {92, F32Bits(1.0e9f), 4, "master offset"},
        {96, 2, 4, "playing sounds released"},
    };
    GameLoopProgress kept;
    std::memset(&kept, 0xA5, sizeof kept);
    for (const Patch& c : cases) {
        folder.Write(kLoopFile, Patched(good, c));
        GameLoopProgress progress = kept;
        EXPECT_FALSE(LoadGameLoopProgress(&progress)) << c.what;
        EXPECT_EQ(std::memcmp(&progress, &kept, sizeof kept), 0) << c.what;
    }
    // Paused, with nothing to go back to.
    std::string paused = good;
    SetLe32(paused, 72, GAME_LOOP_PAUSED);
    SetLe32(paused, 76, 0);
    folder.Write(kLoopFile, paused);
    GameLoopProgress progress = kept;
    EXPECT_FALSE(LoadGameLoopProgress(&progress));

    for (size_t size : {size_t(0), size_t(99), size_t(101)}) {
        std::string bad = good;
        bad.resize(size, '\0');
        folder.Write(kLoopFile, bad);
        EXPECT_FALSE(LoadGameLoopProgress(&progress)) << size;
        EXPECT_EQ(std::memcmp(&progress, &kept, sizeof kept), 0) << size;
    }
    DeleteGameLoopProgress();
    EXPECT_FALSE(folder.Exists(kLoopFile));
    EXPECT_FALSE(LoadGameLoopProgress(&progress));
    EXPECT_EQ(std::memcmp(&progress, &kept, sizeof kept), 0);
}

TEST_F(SavedGame, AFreshGameLeavesBothFilesAlone) {
    // A new game played for a while, through the core's own frame.
    auto play = [this] {
        CGameCore core;
        NewGame(core);
        GameActions drop{};
        drop.dropGem = 1;
        for (int i = 0; i < 200; ++i) {
            core.SetFrameTime(50);
            core.HandleInput(&drop);
            core.Update();
            core.Animate();
        }
        EXPECT_EQ(core.GetLevel(), 0u);
    };
    play();
    EXPECT_FALSE(folder.Exists(kCoreFile));
    EXPECT_FALSE(folder.Exists(kLoopFile));

    folder.Write(kCoreFile, std::string("not a saved game"));
    folder.Write(kLoopFile, std::string(100, '\x07'));
    play();
    EXPECT_EQ(folder.Read(kCoreFile), "not a saved game");
    EXPECT_EQ(folder.Read(kLoopFile), std::string(100, '\x07'));
}

TEST_F(SavedGame, InitWithTheResumeFlagReadsTheSavedGameOverTheNewOne) {
    CGameCore source;
    NewGame(source);
    PlayToExplodingLine(source);
    source.SetLevel(3);
    const std::string saved = Saved(source);
    CGameCore core;
    EXPECT_TRUE(core.SaveExists());

    // Without the flag the file is not read.
    NewGame(core, 0);
    EXPECT_EQ(core.GetLevel(), 0u);
    EXPECT_EQ(core.GetDisc()->GetGemsInPlay(), 0u);

    NewGame(core, 1);
    EXPECT_EQ(core.GetLevel(), 3u);
    EXPECT_TRUE(core.GetDisc()->IsBusy());
    EXPECT_EQ(core.GetDisc()->GetGemsInPlay(), source.GetDisc()->GetGemsInPlay());
    EXPECT_EQ(Saved(core), saved);

    // A file that is refused, or none at all: the new game stands.
    std::string bad = saved;
    SetLe32(bad, 16, 10);
    folder.Write(kCoreFile, bad);
    NewGame(core, 1);
    EXPECT_EQ(core.GetLevel(), 0u);
    EXPECT_EQ(core.GetDisc()->GetGemsInPlay(), 0u);
    core.DeleteSave();
    EXPECT_FALSE(core.SaveExists());
    NewGame(core, 1);
    EXPECT_EQ(core.GetLevel(), 0u);
    EXPECT_FALSE(folder.Exists(kCoreFile));
}

}  // namespace
