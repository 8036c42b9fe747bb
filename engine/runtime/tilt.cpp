// Tilt readings: their dispatch to the game and the optional emulation of
// direction keys or the stylus from them.
#include "engine/runtime/application.h"

namespace {

// Device key table entries of the four directions.
constexpr uint32_t kKeyUp = 4;
constexpr uint32_t kKeyDown = 5;
constexpr uint32_t kKeyLeft = 6;
constexpr uint32_t kKeyRight = 7;

}  // namespace

// Readings are dropped unless the game is running, and the answer is 1 either way. RotateTilt
// adjusts x and y in place before anything uses them; z is passed on unrotated. The handlers get
// the values divided by 32 through the shifts, while EmulateTilt gets them at full resolution: a
// rotated x of 100 reaches OnTilt as 3 but EmulateTilt as 100.
LRESULT ClassApplication::HandleTilt(uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    if (runState_ != RUNSTATE_RUNNING) return 1;
    int32_t x = static_cast<int32_t>(static_cast<intptr_t>(p1));
    int32_t y = static_cast<int32_t>(static_cast<intptr_t>(p2));
    const int32_t z = static_cast<int32_t>(static_cast<intptr_t>(p3));
    display_.RotateTilt(&x, &y);
    OnTilt(x >> 5, y >> 5, z >> 5);
    input_.OnTilt(x >> 5, y >> 5, z >> 5);
    if (frameworkConfig_.flags & FRAMEWORK_TILT_KEYS) EmulateTilt(x, y);
    return 1;
}

void ClassApplication::SetTiltKeys(int32_t centreX, int32_t centreY, uint8_t pointerMode, int32_t range,
                                   uint8_t keyMode, int32_t threshold) {
    // The centre comes in the units OnTilt reports, so it is scaled by 32 to match the values
    // EmulateTilt compares. Range and threshold are stored as given, in the finer units.
    tilt_.centreX = centreX * 32;
    tilt_.centreY = centreY * 32;
    tilt_.pointerMode = pointerMode;
    tilt_.keyMode = keyMode;
    tilt_.range = range;
    // An axis with a held key keeps its old threshold, because the release needs a crossing of it.
    // With a key held at 150 over a threshold of 100, switching to 200 would let the tilt return
    // to the centre without a release.
    if (tilt_.heldX == 0) tilt_.thresholdX = threshold;
    if (tilt_.heldY == 0) tilt_.thresholdY = threshold;
}

void ClassApplication::PressKey(uint32_t key) {
    OnKeyDown(key, &deviceKeys_);
    input_.OnKeyDown(key);
}

void ClassApplication::ReleaseKey(uint32_t key) {
    OnKeyUp(key, &deviceKeys_);
    input_.OnKeyUp(key);
}

// One axis of the key emulation: leaving the band beyond a threshold
// releases its key, newly passing a threshold presses the matching one.
void ClassApplication::EmulateTiltAxis(int32_t value, int32_t previous, int8_t* held, uint32_t lowKey,
                                       uint32_t highKey, int32_t threshold) {
    // Releases are tested before presses, so one jump across the band swaps the keys: with
    // threshold 100, going from -150 to 150 releases lowKey and then presses highKey. A value
    // exactly on the threshold counts as inside the band.
    if (previous < -threshold && value >= -threshold && *held < 0) {
        ReleaseKey(lowKey);
        *held = 0;
    }
    if (previous > threshold && value <= threshold && *held > 0) {
        ReleaseKey(highKey);
        *held = 0;
    }
    if (value < -threshold && previous >= -threshold && *held == 0) {
        PressKey(lowKey);
        *held = -1;
    }
    if (value > threshold && previous <= threshold && *held == 0) {
        PressKey(highKey);
        *held = 1;
    }
}

void ClassApplication::EmulateTilt(int32_t x, int32_t y) {
    const int32_t vx = x - tilt_.centreX;
    const int32_t vy = y - tilt_.centreY;
    const uint32_t* keys = deviceKeys_.keys;
    if (tilt_.keyMode) {
        // The first reading is compared with 0, so one already beyond the threshold presses its
        // key at once.
        const int32_t px = tilt_.hasPrevious ? tilt_.previousX : 0;
        const int32_t py = tilt_.hasPrevious ? tilt_.previousY : 0;
        EmulateTiltAxis(vx, px, &tilt_.heldX, keys[kKeyLeft], keys[kKeyRight], tilt_.thresholdX);
        EmulateTiltAxis(vy, py, &tilt_.heldY, keys[kKeyUp], keys[kKeyDown], tilt_.thresholdY);
    } else {
        // Leaving key mode lifts whatever is still held; with the held marks cleared, later calls
        // release nothing more.
        if (tilt_.heldX != 0) ReleaseKey(tilt_.heldX < 0 ? keys[kKeyLeft] : keys[kKeyRight]);
        if (tilt_.heldY != 0) ReleaseKey(tilt_.heldY < 0 ? keys[kKeyUp] : keys[kKeyDown]);
        tilt_.heldX = 0;
        tilt_.heldY = 0;
    }
    // Stored in both modes, so switching key mode on while tilted presses nothing until the tilt
    // re-enters the band and leaves it again.
    tilt_.previousX = vx;
    tilt_.previousY = vy;
    tilt_.hasPrevious = 1;

    if (tilt_.pointerMode) {
        const int64_t width = display_.GetWidth();
        const int64_t height = display_.GetHeight();
        // The tilt maps onto a square of the longer side, centred on the display, so both axes
        // move the pointer equally. On 320x240 with range 100, a vy of 0 gives 160 - 40 = 120, the
        // middle, and a vy of -100 gives -40, above the top edge.
        int64_t size = width > height ? width : height;
        if (size == 0) size = 1;
        // A range of 0 or less would divide by zero; it maps like a range of 1.
        const int64_t range = tilt_.range > 0 ? tilt_.range : 1;
        auto map = [&](int64_t v) {
            if (v < -range) v = -range;
            if (v > range) v = range;
            return (v + range) * size / (2 * range);
        };
        const int32_t px = static_cast<int32_t>(map(vx) - (size - width) / 2);
        const int32_t py = static_cast<int32_t>(map(vy) - (size - height) / 2);
        // The first reading in pointer mode puts the pointer down and later ones move it. It stays
        // down until pointer mode is switched off, which lifts it at 0, 0.
        if (!tilt_.pointerDown) {
            input_.OnPointerDown(px, py, 0);
            OnPenDown(px, py);
            tilt_.pointerDown = 1;
        } else {
            input_.OnPointerMove(px, py, 0);
            OnPenMove(px, py);
        }
    } else if (tilt_.pointerDown) {
        OnPenUp(0, 0);
        input_.OnPointerUp(0, 0, 0);
        tilt_.pointerDown = 0;
    }
}
