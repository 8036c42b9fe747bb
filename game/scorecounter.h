// The running game's score and its count of completed lines (over all
// levels), with the hooks the game core calls around every frame.
#pragma once

#include <cstdint>

class CGameCore;
struct EngineServices;

// The score and the lines as the saved game stores them.
constexpr uint32_t kScoreRecordSize = 8;

class CScoreCounter {
public:
    void Init(EngineServices* services) {
        services_ = services;
        score_ = 0;
        lines_ = 0;
    }
    void AddPoints(uint32_t points) { score_ += points; }
    void AddLine() { ++lines_; }

    // Shown and compared as a signed number.
    int32_t GetScore() const { return static_cast<int32_t>(score_); }
    uint32_t GetLines() const { return lines_; }

    // The saved game's record: score and lines. Any values load.
    void Save(uint8_t* record) const;
    bool Load(const uint8_t* record);

    // Hooks of the release, the frame time, the input, the update and the
    // animation; they do nothing.
    void OnRelease() {}
    void OnSetFrameTime(uint32_t ms) { (void)ms; }
    void OnHandleInput() {}
    void OnUpdate() {}
    void OnAnimate() {}

private:
    friend class CGameCore;  // the saved game reads and writes every field

    EngineServices* services_ = nullptr;
    uint32_t score_ = 0;
    uint32_t lines_ = 0;
};
