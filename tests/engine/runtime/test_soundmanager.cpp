// The sound manager over a recording back end: opening and the 8-bit
// fallback, slots and their codes, the play rules, music cross-fades, fades
// frame by frame, master volumes and closing; and its fades over the
// emulated sound library itself, as the library's trace shows them.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/runtime/classmemory.h"
#include "engine/runtime/soundmanager.h"
#include "engine/runtime/types.h"
#include "tests/common/tempfolder.h"

namespace {

struct FakeObject {
    int id;
};

class RecordingBackend : public SoundBackend {
public:
    std::vector<std::string> calls;
    bool refuse16 = false;
    bool failLoads = false;
    std::deque<int32_t> soundAnswers;  // the channels plays answer, in order
    std::deque<int32_t> musicAnswers;
    int nextId = 1;
    int live = 0;  // objects made and not deleted

    void Take(const std::string& call) { calls.push_back(call); }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Channel volumes set on one channel, in order.
    std::vector<int> Volumes(const std::string& channel) const {
        std::vector<int> out;
        const std::string prefix = "volume " + channel + " ";
        for (const std::string& c : calls) {
            if (c.rfind(prefix, 0) == 0) out.push_back(std::stoi(c.substr(prefix.size())));
        }
        return out;
    }
    template <typename T>
    T* Make(const char* what) {
        ++live;
        Take(std::string("create ") + what);
        return reinterpret_cast<T*>(new FakeObject{nextId++});
    }
    void Drop(void* object, const char* what) {
        --live;
        Take(std::string("delete ") + what + " " + std::to_string(static_cast<FakeObject*>(object)->id));
        delete static_cast<FakeObject*>(object);
    }
    static int Id(const void* object) { return static_cast<const FakeObject*>(object)->id; }
    static std::string Channel(SoundChannelKind kind, int32_t channel) {
        return std::string(kind == SoundChannelKind::Music ? "music " : "sound ") + std::to_string(channel);
    }

    BackendSpeaker* CreateSpeaker() override { return Make<BackendSpeaker>("speaker"); }
    void DeleteSpeaker(BackendSpeaker* s) override { Drop(s, "speaker"); }
    int32_t Open(BackendSpeaker*, uint32_t rate, uint32_t bits, uint8_t stereo, uint32_t music,
                 uint32_t sound) override {
        Take("open " + std::to_string(rate) + " " + std::to_string(bits) + " " + std::to_string(stereo) + " " +
             std::to_string(music) + " " + std::to_string(sound));
        return refuse16 && bits == 16 ? -1 : 0;
    }
    void Close(BackendSpeaker*) override { Take("close"); }
    void Suspend(BackendSpeaker*) override { Take("suspend"); }
    void Resume(BackendSpeaker*) override { Take("resume"); }
    BackendSound* CreateSound() override { return Make<BackendSound>("sound"); }
    void DeleteSound(BackendSound* s) override { Drop(s, "sound"); }
    int32_t LoadSound(BackendSound* s, const void*, uint32_t size) override {
        Take("load sound " + std::to_string(Id(s)) + " " + std::to_string(size));
        return failLoads ? 1 : 0;
    }
    BackendMusic* CreateMusic() override { return Make<BackendMusic>("music"); }
    void DeleteMusic(BackendMusic* m) override { Drop(m, "music"); }
    int32_t LoadMusic(BackendMusic* m, const void*, uint32_t size) override {
        Take("load music " + std::to_string(Id(m)) + " " + std::to_string(size));
        return failLoads ? 1 : 0;
    }
    void SetSoundVolume(BackendSpeaker*, uint32_t v) override { Take("soundvolume " + std::to_string(v)); }
    void SetMusicVolume(BackendSpeaker*, uint32_t v) override { Take("musicvolume " + std::to_string(v)); }
    int32_t PlaySound(BackendSpeaker*, BackendSound* s, uint8_t loop, int16_t speed, int8_t pan) override {
        Take("play sound " + std::to_string(Id(s)) + " loop " + std::to_string(loop) + " speed " +
             std::to_string(speed) + " pan " + std::to_string(pan));
        if (soundAnswers.empty()) return -1;
        const int32_t c = soundAnswers.front();
        soundAnswers.pop_front();
        return c;
    }
    int32_t PlayMusic(BackendSpeaker*, BackendMusic* m, uint8_t loop) override {
        Take("play music " + std::to_string(Id(m)) + " loop " + std::to_string(loop));
        if (musicAnswers.empty()) return -1;
        const int32_t c = musicAnswers.front();
        musicAnswers.pop_front();
        return c;
    }
    void StopChannel(BackendSpeaker*, SoundChannelKind kind, int32_t channel) override {
        Take("stop " + Channel(kind, channel));
    }
    void SetChannelVolume(BackendSpeaker*, SoundChannelKind kind, int32_t channel, uint32_t v) override {
        Take("volume " + Channel(kind, channel) + " " + std::to_string(v));
    }
    void Tick() override { Take("tick"); }
    bool KeepsData() const override { return true; }
};

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }

    void* Data(uint32_t size = 16) { return ClassMemory::Alloc(size); }
    void OpenWithSlots() {
        ASSERT_EQ(manager_.Open(), RESULT_OK);
        for (uint32_t slot : {0u, 1u, 255u}) ASSERT_EQ(manager_.LoadSound(slot, Data(), 16), RESULT_OK);
        for (uint32_t slot : {0u, 1u, 31u}) ASSERT_EQ(manager_.LoadMusic(slot, Data(), 16), RESULT_OK);
        backend_.calls.clear();
    }

    RecordingBackend backend_;
    SoundManager manager_{&backend_};
};

TEST_F(SoundManagerTest, OpensSixteenBitMonoOrFallsBackToEightBits) {
    ASSERT_EQ(manager_.Open(), RESULT_OK);
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"create speaker", "open 44100 16 0 2 8", "soundvolume 24",
                                                        "musicvolume 24"}));
    EXPECT_EQ(manager_.GetSoundVolume(), 96u);
    manager_.SetSoundVolume(96);
    manager_.SetSoundVolume(96);
    EXPECT_EQ(backend_.Count("soundvolume"), 1);
    manager_.SetSoundVolume(255);
    manager_.SetMusicVolume(0);
    EXPECT_EQ(backend_.calls.back(), "musicvolume 0");
    EXPECT_EQ(backend_.calls[backend_.calls.size() - 2], "soundvolume 64");

    backend_.calls.clear();
    backend_.refuse16 = true;
    ASSERT_EQ(manager_.Open(), RESULT_OK);
    ASSERT_EQ(backend_.Count("stop"), 10);  // closing first stops every channel
    backend_.calls.erase(backend_.calls.begin(), backend_.calls.begin() + 10);
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"close", "delete speaker 1", "create speaker",
                                                        "open 44100 16 0 2 8", "delete speaker 2", "create speaker",
                                                        "open 44100 8 0 2 8", "soundvolume 24", "musicvolume 24"}));
    EXPECT_TRUE(manager_.IsOpen());
    // Both refused: closed with 1, and the volumes are no longer passed on.
    manager_.Close();
    EXPECT_EQ(manager_.OpenWith(44100, 16, 1), RESULT_FAILED);
    EXPECT_FALSE(manager_.IsOpen());
    backend_.calls.clear();
    manager_.SetSoundVolume(10);
    EXPECT_TRUE(backend_.calls.empty());
    manager_.Close();
    EXPECT_EQ(backend_.live, 0);
}

TEST_F(SoundManagerTest, SlotCodesAndOwnership) {
    void* data = Data();
    EXPECT_EQ(manager_.LoadSound(0, data, 16), RESULT_NOTHING);
    EXPECT_EQ(manager_.LoadMusic(0, data, 16), RESULT_NOTHING);
    EXPECT_EQ(manager_.PlaySound(0, 0, 0, 1, 0, 0), -1);
    ASSERT_EQ(manager_.Open(), RESULT_OK);
    EXPECT_EQ(manager_.LoadSound(256, data, 16), RESULT_BADARG);
    EXPECT_EQ(manager_.LoadMusic(32, data, 16), RESULT_BADARG);
    EXPECT_EQ(manager_.FreeSound(256), RESULT_BADARG);
    EXPECT_EQ(manager_.FreeMusic(32), RESULT_BADARG);
    // A failed load leaves the caller its data and the slot unplayable.
    backend_.failLoads = true;
    EXPECT_EQ(manager_.LoadSound(5, data, 16), RESULT_FAILED);
    EXPECT_EQ(manager_.PlaySound(5, 0, 0, 0, 0, 0), -1);
    backend_.failLoads = false;
    EXPECT_EQ(manager_.LoadSound(5, data, 16), RESULT_OK);  // the slot owns it now
    EXPECT_EQ(backend_.Count("delete sound"), 1);           // the unloaded object went first
    backend_.soundAnswers = {2};
    EXPECT_EQ(manager_.PlaySound(5, 0, 0, 0, 0, 0), 2);
    backend_.calls.clear();
    EXPECT_EQ(manager_.FreeSound(5), RESULT_OK);
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"stop sound 2", "delete sound 3"}));
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Sound, 2).slot, -1);
    EXPECT_EQ(manager_.FreeSound(5), RESULT_OK);
    manager_.Close();
    EXPECT_EQ(backend_.live, 0);
}

TEST_F(SoundManagerTest, LoadsSoundFilesThroughTheCountedRead) {
    ASSERT_EQ(manager_.Open(), RESULT_OK);
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.Write("tone.wav", std::string("RIFFdata"));
    folder.Write("empty.wav", std::string());
    host::SetProgramFolder(folder.path() + "/");
    EXPECT_EQ(manager_.LoadSoundFile(3, u"tone.wav"), RESULT_OK);
    EXPECT_EQ(backend_.calls.back(), "load sound 2 8");
    EXPECT_EQ(manager_.LoadSoundFile(3, u"missing.wav"), RESULT_FAILED);
    EXPECT_EQ(manager_.LoadSoundFile(3, u"empty.wav"), RESULT_FAILED);
    EXPECT_EQ(manager_.LoadSoundFile(300, u"tone.wav"), RESULT_BADARG);  // the buffer is freed
    host::FailAllocation(1);
    EXPECT_EQ(manager_.LoadSoundFile(3, u"tone.wav"), RESULT_NOMEMORY);
    host::FailAllocation(0);
    manager_.Close();
    host::ResetFiles();
}

TEST_F(SoundManagerTest, PlaySoundRules) {
    OpenWithSlots();
    backend_.soundAnswers = {0, 1, 2, 3, 9};
    EXPECT_EQ(manager_.PlaySound(1, 100, -20, 0, 0, 0), 0);
    EXPECT_EQ(backend_.calls.back(), "play sound 3 loop 0 speed 100 pan -20");
    // One start per slot and frame.
    EXPECT_EQ(manager_.PlaySound(1, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(manager_.PlaySound(0, 0, 0, 0, 0, 0), 1);
    manager_.Update(20);
    EXPECT_EQ(manager_.PlaySound(1, 0, 0, 0, 0, 0), 2);
    // Slots out of range or empty.
    EXPECT_EQ(manager_.PlaySound(256, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(manager_.PlaySound(7, 0, 0, 0, 0, 0), -1);
    // Suspended: only looped sounds start.
    manager_.Suspend();
    manager_.Suspend();
    EXPECT_EQ(backend_.Count("suspend"), 1);
    EXPECT_EQ(manager_.PlaySound(255, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(manager_.PlaySound(255, 0, 0, 1, 0, 0), 3);
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Sound, 3).loop, 1);
    manager_.Resume();
    EXPECT_EQ(backend_.Count("resume"), 1);
    // A channel outside the set: stopped, and the play fails.
    manager_.Update(20);
    backend_.calls.clear();
    EXPECT_EQ(manager_.PlaySound(0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(backend_.calls.back(), "stop sound 9");
    // The library has no channel: -1, and the slot may try again.
    EXPECT_EQ(manager_.PlaySound(1, 0, 0, 0, 0, 0), -1);
    backend_.soundAnswers = {4};
    EXPECT_EQ(manager_.PlaySound(1, 0, 0, 0, 0, 0), 4);
    // Closed: nothing plays.
    manager_.Close();
    EXPECT_EQ(manager_.PlaySound(1, 0, 0, 1, 0, 0), -1);
}

TEST_F(SoundManagerTest, FadesAdvanceFrameByFrame) {
    OpenWithSlots();
    backend_.soundAnswers = {0, 1, 2};
    ASSERT_EQ(manager_.PlaySound(0, 0, 0, 1, SOUND_FADE_IN, 1000), 0);
    EXPECT_EQ(backend_.Volumes("sound 0"), std::vector<int>{0});
    for (int frame = 1; frame <= 10; ++frame) manager_.Update(100);
    std::vector<int> expected = {0};
    for (int t = 100; t <= 900; t += 100) expected.push_back(t * 255 / 1000 * 64 / 255);
    expected.push_back(64);  // the completed fade-in is full volume
    EXPECT_EQ(backend_.Volumes("sound 0"), expected);
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Sound, 0).mode, 0u);

    // A zero-length fade-in is heard after one frame.
    ASSERT_EQ(manager_.PlaySound(1, 0, 0, 1, SOUND_FADE_IN, 0), 1);
    manager_.Update(16);
    EXPECT_EQ(backend_.Volumes("sound 1"), (std::vector<int>{0, 64}));

    // Fading out over 300 ms, then stopped and freed.
    manager_.ControlSound(1, SOUND_FADE_OUT, 300);
    manager_.Update(100);
    manager_.Update(100);
    EXPECT_EQ(backend_.Volumes("sound 1"),
              (std::vector<int>{0, 64, 200 * 255 / 300 * 64 / 255, 100 * 255 / 300 * 64 / 255}));
    manager_.Update(100);
    EXPECT_EQ(backend_.calls.back(), "tick");
    EXPECT_EQ(backend_.calls[backend_.calls.size() - 2], "stop sound 1");
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Sound, 1).slot, -1);

    // Mode 0 and mode 3 stop at once; channels that hold nothing are left alone.
    backend_.calls.clear();
    manager_.ControlChannel(0, 3, 0);
    manager_.ControlChannel(5, 0, 0);
    manager_.ControlChannel(-1, 0, 0);
    manager_.ControlChannel(8, 0, 0);
    EXPECT_EQ(backend_.calls, std::vector<std::string>{"stop sound 0"});
    // ControlAllSounds fades in what plays, from silence.
    ASSERT_EQ(manager_.PlaySound(255, 0, 0, 0, 0, 0), 2);
    manager_.ControlAllSounds(SOUND_FADE_IN, 200);
    manager_.Update(50);
    EXPECT_EQ(backend_.Volumes("sound 2"), std::vector<int>{50 * 255 / 200 * 64 / 255});
}

TEST_F(SoundManagerTest, MusicStopsCrossFadesOrKeepsTheOthers) {
    OpenWithSlots();
    // Plain play: every music channel stopped first.
    backend_.musicAnswers = {0};
    EXPECT_EQ(manager_.PlayMusic(0, 1, 0, 0), 0);
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"stop music 0", "stop music 1", "play music 5 loop 1"}));
    // Keep others: nothing stopped.
    backend_.calls.clear();
    backend_.musicAnswers = {1};
    EXPECT_EQ(manager_.PlayMusic(1, 0, SOUND_KEEP_OTHERS, 0), 1);
    EXPECT_EQ(backend_.calls, std::vector<std::string>{"play music 6 loop 0"});
    // ControlAllMusic (2, 500) fades both out and stops them after 500 ms.
    manager_.ControlAllMusic(SOUND_FADE_OUT, 500);
    for (int i = 0; i < 4; ++i) manager_.Update(100);
    EXPECT_EQ(backend_.Count("stop"), 0);
    manager_.Update(100);
    EXPECT_EQ(backend_.Count("stop music 0"), 1);
    EXPECT_EQ(backend_.Count("stop music 1"), 1);

    // Cross-fade from a looped music on channel 0: it fades out over the
    // time, the new one takes channel 1 and rises after an eighth of it.
    backend_.musicAnswers = {0};
    ASSERT_EQ(manager_.PlayMusic(0, 1, 0, 0), 0);
    backend_.calls.clear();
    backend_.musicAnswers = {1};
    ASSERT_EQ(manager_.PlayMusic(31, 1, SOUND_CROSSFADE, 800), 1);
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"stop music 1", "play music 7 loop 1", "volume music 1 0"}));
    const SoundManager::ChannelRecord& fresh = manager_.GetChannel(SoundChannelKind::Music, 1);
    EXPECT_EQ(fresh.fadePosition, -100);
    EXPECT_EQ(fresh.mode, uint32_t{SOUND_CROSSFADE | SOUND_FADE_IN});
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Music, 0).mode, uint32_t{SOUND_FADE_OUT});
    manager_.Update(100);
    EXPECT_TRUE(backend_.Volumes("music 1").size() == 1);  // still silent at position 0
    manager_.Update(100);
    EXPECT_EQ(backend_.Volumes("music 1").back(), 100 * 255 / 800 * 64 / 255);
    EXPECT_EQ(backend_.Volumes("music 0").back(), 600 * 255 / 800 * 64 / 255);

    // Cross-fading again while channel 0 still fades out: it is stopped,
    // channel 1 fades out, and channel 0 makes room.
    backend_.calls.clear();
    backend_.musicAnswers = {0};
    ASSERT_EQ(manager_.PlayMusic(1, 0, SOUND_CROSSFADE, 400), 0);
    EXPECT_EQ(backend_.calls,
              (std::vector<std::string>{"stop music 0", "stop music 0", "play music 6 loop 0", "volume music 0 0"}));
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Music, 1).mode, uint32_t{SOUND_FADE_OUT});
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Music, 1).fadePosition, 400);

    // Wrong state or slot: -1 (the stopping still happens for a bad slot).
    EXPECT_EQ(manager_.PlayMusic(32, 1, 0, 0), -1);
    EXPECT_EQ(manager_.GetChannel(SoundChannelKind::Music, 0).slot, -1);
    manager_.Suspend();
    EXPECT_EQ(manager_.PlayMusic(0, 0, 0, 0), -1);
    backend_.musicAnswers = {5};
    EXPECT_EQ(manager_.PlayMusic(0, 1, 0, 0), -1);  // outside the music set
    EXPECT_EQ(backend_.calls.back(), "stop music 5");
}

TEST_F(SoundManagerTest, CloseStopsFreesAndDeletes) {
    OpenWithSlots();
    backend_.soundAnswers = {0};
    backend_.musicAnswers = {1};
    manager_.PlaySound(0, 0, 0, 0, 0, 0);
    manager_.PlayMusic(0, 1, SOUND_KEEP_OTHERS, 0);
    backend_.calls.clear();
    manager_.Close();
    ASSERT_GE(backend_.calls.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(backend_.calls.begin(), backend_.calls.begin() + 11),
              (std::vector<std::string>{"stop sound 0", "stop sound 1", "stop sound 2", "stop sound 3",
                                        "stop sound 4", "stop sound 5", "stop sound 6", "stop sound 7",
                                        "stop music 0", "stop music 1", "close"}));
    EXPECT_EQ(backend_.calls.back(), "delete speaker 1");
    EXPECT_EQ(backend_.live, 0);
    EXPECT_FALSE(manager_.IsOpen());
    manager_.Update(10);
    EXPECT_EQ(backend_.Count("tick"), 0);
    manager_.Close();  // nothing more
    EXPECT_EQ(backend_.calls.back(), "delete speaker 1");
}

// ---- over the emulated library ---------------------------------------------------------------

class SoundManagerOnTheLibrary : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }

    // A second of 16-bit mono square wave as RIFF WAVE data, in a buffer
    // the slot takes over.
    struct Wave {
        void* data;
        uint32_t size;
    };
    static Wave MakeWave() {
        constexpr uint32_t kFrames = 44100;
        constexpr uint32_t kSize = 44 + kFrames * 2;
        uint8_t* p = static_cast<uint8_t*>(ClassMemory::Alloc(kSize));
        auto put = [p](uint32_t at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) p[at + uint32_t(i)] = static_cast<uint8_t>(value >> (8 * i));
        };
        std::memcpy(p, "RIFF", 4);
        put(4, kSize - 8, 4);
        std::memcpy(p + 8, "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2);  // PCM
        put(22, 1, 2);  // mono
        put(24, 44100, 4);
        put(28, 44100 * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        std::memcpy(p + 36, "data", 4);
        put(40, kFrames * 2, 4);
        for (uint32_t i = 0; i < kFrames; ++i) put(44 + 2 * i, i % 100 < 50 ? 8000u : uint32_t(-8000), 2);
        return {p, kSize};
    }
    // The volumes the library was given for one channel ("sound 0", "music 1"), in order.
    static std::vector<int> Volumes(const std::string& channel) {
        std::vector<int> out;
        const std::string prefix = channel + " volume ";
        for (const host::TraceEntry& e : host::Trace("sound")) {
            if (e.text.rfind(prefix, 0) == 0) out.push_back(std::stoi(e.text.substr(prefix.size())));
        }
        return out;
    }
    static int Count(const std::string& text) {
        int n = 0;
        for (const host::TraceEntry& e : host::Trace("sound")) n += e.text == text;
        return n;
    }
    // The library's volume for a fade position: position x 255 / length, then 0-64.
    static int LibraryVolume(int position, int length) { return position * 255 / length * 64 / 255; }

    SoundManager manager_;
};

TEST_F(SoundManagerOnTheLibrary, FadesReachTheLibrarysChannelVolumes) {
    ASSERT_EQ(manager_.Open(), RESULT_OK);
    const Wave sound = MakeWave(), first = MakeWave(), second = MakeWave();
    ASSERT_EQ(manager_.LoadSound(3, sound.data, sound.size), RESULT_OK);
    ASSERT_EQ(manager_.LoadMusic(0, first.data, first.size), RESULT_OK);
    ASSERT_EQ(manager_.LoadMusic(1, second.data, second.size), RESULT_OK);
    host::ClearTrace();

    // A sound fading in over 1000 ms in frames of 100 ms: silent at once,
    // then 25 .. 229 of 255, then full.
    ASSERT_EQ(manager_.PlaySound(3, 0, 0, 1, SOUND_FADE_IN, 1000), 0);
    EXPECT_EQ(Volumes("sound 0"), std::vector<int>{0});
    for (int frame = 1; frame <= 10; ++frame) manager_.Update(100);
    std::vector<int> rising = {0};
    for (int t = 100; t <= 900; t += 100) rising.push_back(LibraryVolume(t, 1000));
    rising.push_back(64);
    EXPECT_EQ(Volumes("sound 0"), rising);
    // Faded out over 300 ms: two steps down, then the channel stops.
    manager_.ControlSound(3, SOUND_FADE_OUT, 300);
    for (int frame = 1; frame <= 3; ++frame) manager_.Update(100);
    rising.push_back(LibraryVolume(200, 300));
    rising.push_back(LibraryVolume(100, 300));
    EXPECT_EQ(Volumes("sound 0"), rising);
    EXPECT_EQ(Count("sound 0 stop"), 1);

    // A cross-fade over 800 ms: the new music silent on channel 1 for an
    // eighth of the time while channel 0 falls, then rising.
    ASSERT_EQ(manager_.PlayMusic(0, 1, 0, 0), 0);
    ASSERT_EQ(manager_.PlayMusic(1, 1, SOUND_CROSSFADE, 800), 1);
    EXPECT_EQ(Volumes("music 1"), std::vector<int>{0});
    manager_.Update(100);
    manager_.Update(100);
    EXPECT_EQ(Volumes("music 1"), (std::vector<int>{0, LibraryVolume(100, 800)}));
    EXPECT_EQ(Volumes("music 0"), (std::vector<int>{LibraryVolume(700, 800), LibraryVolume(600, 800)}));
    // Both faded out over 500 ms and stopped at its end.
    host::ClearTrace();
    manager_.ControlAllMusic(SOUND_FADE_OUT, 500);
    for (int frame = 1; frame <= 4; ++frame) manager_.Update(100);
    EXPECT_EQ(Volumes("music 1").back(), LibraryVolume(100, 500));
    EXPECT_EQ(Count("music 0 stop") + Count("music 1 stop"), 0);
    manager_.Update(100);
    EXPECT_EQ(Count("music 0 stop"), 1);
    EXPECT_EQ(Count("music 1 stop"), 1);
    manager_.Close();
}

}  // namespace
