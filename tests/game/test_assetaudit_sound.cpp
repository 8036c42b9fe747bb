// The generated set's sound as a player hears it: every game event against
// every level's music, both mixed by the device's sound library at the
// game's default volumes and measured as programme loudness; the intro's
// logo sound against the intro's length; and the level pieces each a tune
// of their own, not copies of one another's rows.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/assetmngr.h"
#include "game/classmain.h"
#include "game/gmstintro.h"
#include "game/utilities.h"
#include "tests/game/gamefixture.h"
#include "tools/assetgen/audio_loudness.h"

namespace {

constexpr const char* kGameLoopList = "Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml";
constexpr const char* kIntroList = "Assets-QVGA-P/GYGmStIntroAssetListBaked-QVGA-P.xml";
constexpr int kLevels = 10;
// How much of each level's piece is heard for its level: long enough for
// several phrases, short enough to keep the audit quick.
constexpr uint32_t kMusicMilliseconds = 30000;

std::string LevelId(int level) {
    char id[16];
    std::snprintf(id, sizeof id, "Level%02d", level);
    return id;
}

// The events a player is rewarded with, heard clearly over the music, and
// those heard at nearly every move, which sit level with it.
const char* const kRewarding[] = {"LINE_COMPLETE_SND", "COMBO_SND",          "MEGA_SCORE_SND",
                                  "EXPLOSION_SND",     "LEVEL_COMPLETE_SND", "GAME_OVER_SND"};
const char* const kFrequent[] = {"ROTATE_DISC_SND", "BLOCKED_SND"};

struct Loudness {
    std::map<std::string, double> events;  // integrated, LUFS
    std::vector<double> music;             // each level's median short-term, LUFS
};

class SoundAudit : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        MakeSession();
        list.SetOwners(session.get(), &session->GetSoundPlayer());
        ASSERT_EQ(list.LoadAssetListFromFile(kGameLoopList), 0);
        session->GetSoundPlayer().SetMusicVolume(kDefaultMusicVolume);
        session->GetSoundPlayer().SetSoundEffectsVolume(kDefaultSoundVolume);
        unsigned rate = 0, channels = 0;
        ASSERT_TRUE(host::SoundOutputFormat(&rate, nullptr, &channels));
        ASSERT_EQ(channels, 1u);
        outputRate = static_cast<int>(rate);
        host::CaptureSound(true);
    }
    void TearDown() override {
        for (const std::string& id : list.GetIds()) list.DeleteElement(id);
        list.FreeAllAssets();
        GameFixture::TearDown();
    }

    // What the output carried over the next `milliseconds`, as -1..1: the
    // clock moves a frame's time at a time, the output mixed after each.
    std::vector<float> Listen(uint32_t milliseconds) {
        host::ClearSoundOutput();
        for (uint32_t left = milliseconds; left > 0;) {
            const uint32_t step = std::min(left, 20u);
            host::AdvanceClock(step);
            host::MixSoundNow();
            left -= step;
        }
        const std::vector<int16_t> out = host::SoundOutput();
        std::vector<float> heard(out.size());
        for (size_t i = 0; i < out.size(); ++i) heard[i] = static_cast<float>(out[i]) / 32768.0f;
        return heard;
    }

    // Measured once per run: rendering music takes a while.
    const Loudness& Measure() {
        static Loudness measured;
        if (!measured.music.empty()) return measured;
        CSoundPlayer& player = session->GetSoundPlayer();
        std::vector<std::string> events(std::begin(kRewarding), std::end(kRewarding));
        events.insert(events.end(), std::begin(kFrequent), std::end(kFrequent));
        for (const std::string& id : events) {
            const int32_t slot = list.GetSoundSlot(id);
            EXPECT_GE(slot, 0) << id;
            const Wave wave = StoredWave(list, id);
            // The event's own length at the output's rate.
            const size_t length = wave.samples.size() * static_cast<size_t>(outputRate) / wave.rate;
            player.PlaySoundEffect(slot, 0);
            std::vector<float> heard = Listen(static_cast<uint32_t>(length * 1000 / outputRate + 50));
            player.StopAllSoundEffects();
            heard.resize(std::min(heard.size(), length));
            measured.events[id] = assetgen::IntegratedLoudness(heard, outputRate);
        }
        for (int level = 0; level < kLevels; ++level) {
            const int32_t slot = list.GetMusicSlot(LevelId(level));
            EXPECT_GE(slot, 0) << LevelId(level);
            player.PlayMusic(slot, 1, 0);
            const std::vector<float> heard = Listen(kMusicMilliseconds);
            player.StopAllMusic();
            measured.music.push_back(assetgen::MedianShortTermLoudness(heard, outputRate));
        }
        // The table, for whoever balances the sounds.
        std::string table = "event minus music, dB (levels 1-10)\n";
        for (const auto& [id, loudness] : measured.events) {
            char line[256];
            int at = std::snprintf(line, sizeof line, "%-20s %6.1f LUFS:", id.c_str(), loudness);
            for (double m : measured.music)
                at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %5.1f", loudness - m);
            table += std::string(line) + "\n";
        }
        char line[256];
        int at = std::snprintf(line, sizeof line, "%-20s %11s", "music", "LUFS:");
        for (double m : measured.music)
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %5.1f", m);
        table += line;
        std::printf("%s\n", table.c_str());
        return measured;
    }

    struct Wave {
        uint32_t rate = 0;
        std::vector<int16_t> samples;
    };
    // A sound of the list read from its file (16-bit mono PCM).
    Wave StoredWave(CAssetMngr& assets, const std::string& id) {
        Wave wave;
        const std::string bytes = Stored(assets, id);
        for (size_t at = 12; at + 8 <= bytes.size();) {
            const std::string tag = bytes.substr(at, 4);
            const uint32_t size = Le(bytes, at + 4, 4);
            if (tag == "fmt ") wave.rate = Le(bytes, at + 12, 4);
            if (tag == "data") {
                for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < bytes.size(); i += 2)
                    wave.samples.push_back(static_cast<int16_t>(Le(bytes, i, 2)));
            }
            at += 8 + size + (size & 1);
        }
        EXPECT_GT(wave.rate, 0u) << id;
        return wave;
    }
    // The bytes of an entry stored as a file of its own.
    std::string Stored(CAssetMngr& assets, const std::string& id) {
        const AssetLocation* location = assets.GetLocation(id);
        if (location == nullptr) return "";
        const std::string device = host::Narrow(location->filePath.Get());
        const std::string prefix = host::Narrow(folder.Device("")) + "\\";
        if (device.rfind(prefix, 0) != 0 || location->storageType != STORAGE_REGULAR_FILE) return "";
        std::string relative = device.substr(prefix.size());
        for (char& c : relative) c = c == '\\' ? '/' : c;
        return folder.Read(relative);
    }
    static uint32_t Le(const std::string& b, size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && at + static_cast<size_t>(i) < b.size(); ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
        return v;
    }

    CAssetMngr list;
    int outputRate = 0;
};

// One case for both kinds of event: rendering the music is what takes the
// time, and each case runs in a process of its own.
TEST_F(SoundAudit, EveryEventAgainstEveryLevelsMusic) {
    const Loudness& l = Measure();
    ASSERT_EQ(l.music.size(), static_cast<size_t>(kLevels));
    for (int level = 0; level < kLevels; ++level) {
        const double music = l.music[static_cast<size_t>(level)];
        // The rewarding events heard clearly over it...
        for (const char* id : kRewarding)
            EXPECT_GE(l.events.at(id) - music, 3.0) << id << " over level " << level + 1;
        // ...and the frequent ones level with it, clear but never tiring.
        for (const char* id : kFrequent) {
            EXPECT_GE(l.events.at(id) - music, -3.0) << id << " under level " << level + 1;
            EXPECT_LE(l.events.at(id) - music, 3.0) << id << " over level " << level + 1;
        }
    }
}

// The extended module's patterns, each row the bytes of its channels'
// cells, in the order they are stored.
std::vector<std::string> PatternRows(const std::string& xm) {
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && at + static_cast<size_t>(i) < xm.size(); ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(xm[at + static_cast<size_t>(i)])) << (8 * i);
        return v;
    };
    std::vector<std::string> rows;
    if (xm.size() < 80 || xm.compare(0, 17, "Extended Module: ") != 0) return rows;
    const uint32_t channels = le(68, 2), patterns = le(70, 2);
    size_t at = 60 + le(60, 4);
    for (uint32_t p = 0; p < patterns && at + 9 <= xm.size(); ++p) {
        const uint32_t header = le(at, 4), count = le(at + 5, 2), packed = le(at + 7, 2);
        size_t cell = at + header;
        const size_t end = std::min(xm.size(), cell + packed);
        for (uint32_t r = 0; r < count; ++r) {
            std::string row;
            for (uint32_t c = 0; c < channels; ++c) {
                // Note, instrument, volume, effect, parameter; a first byte
                // with the top bit set says which of them follow.
                uint8_t fields[5] = {0, 0, 0, 0, 0};
                uint8_t mask = 0x1F;
                if (cell < end && (static_cast<uint8_t>(xm[cell]) & 0x80)) mask = static_cast<uint8_t>(xm[cell++]);
                for (int f = 0; f < 5; ++f)
                    if ((mask >> f & 1) && cell < end) fields[f] = static_cast<uint8_t>(xm[cell++]);
                row.append(reinterpret_cast<const char*>(fields), 5);
            }
            rows.push_back(row);
        }
        at += header + packed;
    }
    return rows;
}

// The rows moved by `semitones`: every note of an instrument the piece plays
// at more than one pitch, so that the drums, each at its one pitch, stay.
std::vector<std::string> Transposed(const std::vector<std::string>& rows, int semitones) {
    std::map<uint8_t, std::set<uint8_t>> pitches;
    for (const std::string& row : rows) {
        for (size_t c = 0; c + 5 <= row.size(); c += 5) {
            const uint8_t note = static_cast<uint8_t>(row[c]), instrument = static_cast<uint8_t>(row[c + 1]);
            if (note >= 1 && note <= 96) pitches[instrument].insert(note);
        }
    }
    std::vector<std::string> moved = rows;
    for (std::string& row : moved) {
        for (size_t c = 0; c + 5 <= row.size(); c += 5) {
            const int note = static_cast<uint8_t>(row[c]) + semitones;
            const uint8_t instrument = static_cast<uint8_t>(row[c + 1]);
            if (static_cast<uint8_t>(row[c]) >= 1 && static_cast<uint8_t>(row[c]) <= 96 && note >= 1 && note <= 96 &&
                pitches[instrument].size() > 1)
                row[c] = static_cast<char>(note);
        }
    }
    return moved;
}

// Each level its own tune: of the rows of two level pieces, no more than
// half of the shorter one's are found in the other, as they stand or with
// the other moved into any key (a copy in another key is still a copy).
TEST_F(SoundAudit, EveryLevelPlaysATuneOfItsOwn) {
    std::vector<std::vector<std::string>> levels;
    for (int level = 0; level < kLevels; ++level) {
        levels.push_back(PatternRows(Stored(list, LevelId(level))));
        ASSERT_FALSE(levels.back().empty()) << LevelId(level);
    }
    // Every piece in every key, from an octave down to an octave up.
    std::vector<std::vector<std::multiset<std::string>>> keys(kLevels);
    for (int level = 0; level < kLevels; ++level) {
        for (int semitones = -12; semitones <= 12; ++semitones) {
            const std::vector<std::string> moved = Transposed(levels[static_cast<size_t>(level)], semitones);
            keys[static_cast<size_t>(level)].emplace_back(moved.begin(), moved.end());
        }
    }
    for (int a = 0; a < kLevels; ++a) {
        const std::multiset<std::string>& x = keys[static_cast<size_t>(a)][12];
        for (int b = a + 1; b < kLevels; ++b) {
            double most = 0.0;
            int key = 0;
            for (int semitones = -12; semitones <= 12; ++semitones) {
                const std::multiset<std::string>& y =
                    keys[static_cast<size_t>(b)][static_cast<size_t>(semitones + 12)];
                std::vector<std::string> shared;
                std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(shared));
                const double part = static_cast<double>(shared.size()) /
                                    static_cast<double>(std::min(x.size(), y.size()));
                if (part > most) {
                    most = part;
                    key = semitones;
                }
            }
            std::printf("levels %d and %d share %4.1f %% of their rows (level %d moved by %d semitones)\n", a + 1,
                        b + 1, most * 100.0, b + 1, key);
            EXPECT_LE(most, 0.5) << "levels " << a + 1 << " and " << b + 1;
        }
    }
}

// The logo's sound lasts as long as the intro (fade in, hold, fade out) and
// is still heard in its last second and a half, so that the logo never
// stands in silence; and it has died away before the menu's music starts.
TEST_F(SoundAudit, TheLogoSoundFillsTheIntro) {
    CAssetMngr intro;
    intro.SetOwners(session.get(), &session->GetSoundPlayer());
    ASSERT_EQ(intro.LoadAssetListFromFile(kIntroList), 0);
    const Wave wave = StoredWave(intro, "LOGO_SOUND");
    const double fade = 254.0 / kIntroFadeRate;  // ms
    const double introSeconds = (2.0 * fade + kIntroHoldTime) / 1000.0;
    ASSERT_FALSE(wave.samples.empty());
    const double seconds = static_cast<double>(wave.samples.size()) / wave.rate;
    // Where the sound is last within 30 dB of its loudest 100 ms.
    const size_t window = wave.rate / 10;
    std::vector<double> energy;
    for (size_t at = 0; at + window <= wave.samples.size(); at += window) {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(wave.samples[i]) * wave.samples[i];
        energy.push_back(sum);
    }
    ASSERT_FALSE(energy.empty());
    const double loudest = *std::max_element(energy.begin(), energy.end());
    size_t last = 0;
    for (size_t i = 0; i < energy.size(); ++i)
        if (energy[i] >= loudest * 1e-3) last = i;
    const double heardUntil = static_cast<double>((last + 1) * window) / wave.rate;
    std::printf("logo sound: %.2f s long, heard until %.2f s; the intro lasts %.2f s\n", seconds, heardUntil,
                introSeconds);
    EXPECT_LE(seconds, introSeconds);
    EXPECT_GE(heardUntil, introSeconds - 1.5);
    for (const std::string& id : intro.GetIds()) intro.DeleteElement(id);
    intro.FreeAllAssets();
}

}  // namespace
