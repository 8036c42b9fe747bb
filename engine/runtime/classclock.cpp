/*
 * Advances a millisecond time by the ticks since the last update, scaled by speed_. Call Reset
 * first: lastTick_ starts at 0, so the first update would otherwise add the system's whole tick
 * count. Resuming moves lastTick_ up so that a pause adds nothing.
 */
#include "engine/runtime/classclock.h"

#include <windows.h>

ClassClock::ClassClock() = default;

void ClassClock::Reset() { Reset(GetTickCount()); }

void ClassClock::Reset(uint32_t tick) {
    startTick_ = tick;
    lastTick_ = tick;
    current_ = 0;
    // The elapsed time reads 0 until the next update.
    previous_ = 0;
    remainder_ = 0;
    paused_ = 0;
}

void ClassClock::SetSpeed(uint32_t thousandths) { speed_ = thousandths; }

void ClassClock::Update() { Update(GetTickCount()); }

uint32_t ClassClock::Update(uint32_t tick) {
    uint32_t before = current_;
    rawTicks_[1] = rawTicks_[0];
    rawTicks_[0] = tick;
    previous_ = current_;
    if (!paused_) {
        // Ticks wrap after 49.7 days: the unsigned difference still holds.
        uint32_t d = tick - lastTick_;
        // Fractions of a millisecond carry over: at speed 1500, 3 ticks add 4 and keep 500, and
        // the next 3 add 5.
        uint64_t scaled = remainder_ + static_cast<uint64_t>(speed_) * d;
        current_ += static_cast<uint32_t>(scaled / 1000);
        remainder_ = static_cast<uint32_t>(scaled % 1000);
        lastTick_ = tick;
    }
    return before;
}

void ClassClock::Pause() { paused_ = 1; }

void ClassClock::Resume() { Resume(GetTickCount()); }

void ClassClock::Resume(uint32_t tick) {
    if (!paused_) return;
    // The paused span is skipped.
    lastTick_ = tick;
    paused_ = 0;
}
