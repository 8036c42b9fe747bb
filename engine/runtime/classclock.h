// The engine's game clock: milliseconds that follow the system tick count at
// a chosen speed (thousandths; 1000 = real time), with pause and resume.
#pragma once

#include <cstdint>

class ClassClock {
public:
    ClassClock();

    void Reset();
    void Reset(uint32_t tick);
    void SetSpeed(uint32_t thousandths);
    uint32_t GetSpeed() const { return speed_; }
    void Update();
    // Updates from the given tick and answers the time before the update.
    uint32_t Update(uint32_t tick);
    uint32_t GetTime() const { return current_; }
    uint32_t GetElapsed() const { return current_ - previous_; }
    void Pause();
    void Resume();
    void Resume(uint32_t tick);
    bool IsPaused() const { return paused_ != 0; }

private:
    uint8_t paused_ = 0;
    uint32_t startTick_ = 0;
    uint32_t lastTick_ = 0;
    uint32_t remainder_ = 0;
    uint32_t speed_ = 1000;
    uint32_t previous_ = 0;
    uint32_t current_ = 0;
    uint32_t rawTicks_[2] = {0, 0};
};
