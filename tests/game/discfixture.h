// The board's tests share this: a board over the session's sound player,
// its five effects from a small list, gems placed straight into cells, and
// frames run as the game core runs them (frame time, input, update, turn).
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>

#include <map>
#include <string>
#include <vector>

#include "game/assetmngr.h"
#include "game/disc.h"
#include "game/gyinput.h"
#include "game/soundplayer.h"
#include "tests/game/gamefixture.h"

// The board's insides, for tests.
struct CDiscTestAccess {
    explicit CDiscTestAccess(CDisc& disc) : d(disc) {}

    // A gem in a cell, in the middle of its band unless a radius is given; the
    // grid names it at once, as the next rebuild would.
    int32_t Place(uint32_t kind, int32_t ring, int32_t slot, uint32_t state = GEM_SETTLED, uint32_t extra = 0,
                  float radius = -1.0f) {
        for (int32_t i = 0; i < kGemRecords; ++i) {
            GemRecord& gem = d.gems_[i];
            if (gem.state != GEM_FREE) continue;
            ClearGemRecord(&gem);
            gem.ring = ring;
            gem.slot = slot;
            gem.kind = static_cast<int32_t>(kind);
            gem.state = static_cast<int32_t>(state);
            gem.extra = extra;
            gem.radius = radius >= 0.0f ? radius : 26.0f + 16.0f * float(ring);
            if (d.grid_[ring][slot] == -1) d.grid_[ring][slot] = i;
            d.AddGem(kind);
            return i;
        }
        return -1;
    }
    // The five discs of a spoke, from disc 0 outward.
    void Spoke(int32_t slot, std::vector<uint32_t> kinds, uint32_t extra = 0) {
        for (int32_t ring = 0; ring < kBoardDiscs; ++ring)
            Place(kinds[size_t(ring)], ring, slot, GEM_SETTLED, extra);
    }
    GemRecord& Gem(int32_t index) { return d.gems_[index]; }
    // The record in a cell, or null.
    GemRecord* At(int32_t ring, int32_t slot) {
        const int32_t cell = d.grid_[ring][slot];
        return cell >= 0 ? &d.gems_[cell] : nullptr;
    }
    int32_t Cell(int32_t ring, int32_t slot) const { return d.grid_[ring][slot]; }
    uint32_t LiveGems() const {
        uint32_t n = 0;
        for (const GemRecord& gem : d.gems_) n += gem.state != GEM_FREE;
        return n;
    }
    eDiscUpdateResultT Find(uint32_t* points, int32_t* slot) {
        int32_t wild = -1;
        return d.FindCompleteLines(points, slot, &wild);
    }

    float& DiscAngle(int32_t disc) { return d.discAngles_[disc]; }
    float& StepAngle() { return d.stepAngle_; }
    uint8_t& StepDone() { return d.stepDone_; }
    uint8_t& Rotating() { return d.rotating_; }
    int32_t& Selected() { return d.selectedDisc_; }
    uint32_t& Mode() { return d.mode_; }
    uint32_t& CentrePicture() { return d.centrePicture_; }
    uint8_t& SeveralLines() { return d.severalLines_; }
    uint8_t& Pending() { return d.resultPending_; }
    uint8_t& LineExplosion() { return d.lineExplosion_; }
    uint8_t& Sinking() { return d.sinking_; }
    uint8_t& RingClear() { return d.ringClear_; }
    uint32_t& ExplosionStep() { return d.explosionStep_; }
    uint32_t& RingClearTimer() { return d.ringClearTimer_; }
    uint32_t& ExplosiveRing() { return d.explosiveRing_; }
    uint32_t& ClearedRing() { return d.clearedRing_; }
    uint32_t& CountdownElapsed() { return d.countdownElapsed_; }
    uint32_t& CountdownDuration() { return d.countdownDuration_; }
    uint32_t& FrameTime() { return d.frameTime_; }
    int32_t ReservedTen() const { return d.reservedTen_; }

    CDisc& d;
};

// What one frame of the board gave.
struct BoardFrame {
    eDiscUpdateResultT result = DU_NONE;
    uint32_t points = 0;
    uint8_t enable = 0;
    uint8_t disable = 0;
};

inline GameActions Actions(bool right = false, bool left = false, bool up = false, bool down = false) {
    GameActions a{};
    a.rotateRight = right;
    a.rotateLeft = left;
    a.discUp = up;
    a.discDown = down;
    return a;
}

class BoardTest : public GameFixture {
protected:
    static constexpr const char* kSounds[5] = {"ROTATE_DISC_SND", "LINE_COMPLETE_SND", "TIC_TAC", "EXPLOSION_SND",
                                               "BLOCKED_SND"};

    void SetUp() override {
        GameFixture::SetUp();
        MakeSession();
        player = &session->GetSoundPlayer();
        folder.Write("s.wav", MakeWave());
        std::vector<std::string> entries;
        for (int i = 0; i < 5; ++i) {
            entries.push_back(std::string("ID=\"") + kSounds[i] + "\" Kind=\"SoundEffect\" Index=\"" +
                              std::to_string(4 + i) + "\" StorageType=\"REGULAR_FILE\" Filename=\"s.wav\"");
        }
        const std::string list = MakeList(entries);
        assets.SetOwners(session.get(), player);
        assets.LoadAssetListFromMemory(list.data(), uint32_t(list.size()));
        // Each effect loads on its first retrieval: its sound's name in the trace.
        for (const char* id : kSounds) {
            host::ClearTrace();
            ASSERT_GE(assets.GetSoundSlot(id), 0) << id;
            for (const std::string& line : SoundTrace("create ")) names[id] = line.substr(7);
        }
        disc.Init(&services, player, &assets);
        host::ClearTrace();
    }
    void TearDown() override {
        assets.FreeAllAssets();
        GameFixture::TearDown();
    }

    // One frame as the game core runs it.
    BoardFrame Step(uint32_t ms, uint32_t level = 0, const NewGemEvent* event = nullptr,
                    GameActions actions = GameActions{}) {
        BoardFrame f;
        disc.SetFrameTime(ms);
        disc.HandleInput(&actions);
        f.result = disc.Update(ms, level, event, &f.points, &f.enable, &f.disable);
        disc.UpdateRotation(&f.enable);
        player->Tick(ms);
        sound.Update(ms);  // a slot starts at most once a frame
        return f;
    }
    // Frames of ms until a result other than DU_NONE, at most a limit of frames.
    BoardFrame RunUntilResult(uint32_t ms, int limit, int* frames = nullptr) {
        for (int i = 1; i <= limit; ++i) {
            BoardFrame f = Step(ms);
            if (f.result != DU_NONE) {
                if (frames != nullptr) *frames = i;
                return f;
            }
        }
        return BoardFrame{};
    }

    // How often an effect was started since the trace was last cleared.
    int Plays(const char* id) { return int(SoundTrace("playSound " + names[id] + " ").size()); }
    // Whether the channel of the effect's last start has been stopped since.
    bool StoppedSinceLastPlay(const char* id) {
        std::string channel;
        bool stopped = false;
        for (const std::string& line : SoundTrace()) {
            if (line.rfind("playSound " + names[id] + " -> ", 0) == 0) {
                channel = "sound " + line.substr(line.find("-> ") + 3) + " stop";
                stopped = false;
            } else if (!channel.empty() && line == channel) {
                stopped = true;
            }
        }
        return stopped;
    }

    CSoundPlayer* player = nullptr;
    CAssetMngr assets;
    CDisc disc;
    CDiscTestAccess access{disc};
    std::map<std::string, std::string> names;
};
