// The engine's input: a key map from the device's virtual keys to button
// codes, a held state per button and pointer with its held time and key
// repeat, eight pointers with their positions, this frame's queue of input
// events, typed characters, a wheel count and the last tilt reading.
//
// Button codes 0-223 are buttons that keys can be mapped to; 224 + p stands
// for pointer p (p = 0-7) in the event queue and the state table. Pointer 1
// is the stylus; pointer 0 is the shared any-pointer slot, and its position
// is the last position of any pointer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/config.h"

enum : uint32_t {
    INPUT_BUTTON_COUNT = 224,  // mappable buttons 0-223
    INPUT_POINTER_CODE = 224,  // code of pointer 0; pointer p is 224 + p
    INPUT_POINTER_COUNT = 8,
    INPUT_STATE_COUNT = 240,
    INPUT_MAP_SIZE = 128,
    INPUT_QUEUE_SIZE = 32,
    INPUT_TYPED_SIZE = 32,
    INPUT_KEY_NAME_SLOTS = 160,
    INPUT_TYPING_OFF_BUTTON = 200,  // characters of keys mapped to it are not stored
};

// Event types of the queue.
enum : uint8_t {
    INPUT_EVENT_DOWN = 1,
    INPUT_EVENT_DOUBLE = 2,
    INPUT_EVENT_REPEAT = 3,
    INPUT_EVENT_UP = 4,
};

struct InputEvent {
    uint32_t x;  // the last pointer position when the event came
    uint32_t y;
    uint8_t type;  // INPUT_EVENT_*
    uint8_t code;  // the button, or 224 + pointer
};

class InputManager {
public:
    InputManager();
    ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // ---- the key map ----
    // Appends a mapping; refused (0) when the map is full, the button is 224
    // or more, or the key does not fit the map's 16 bits.
    uint32_t MapKey(uint32_t button, uint32_t key);
    // MapKey for each key in order, stopping at the first refusal; 1 when all
    // were mapped, 0 for a refusal or a count of 0. Only keys actually passed
    // are read, whatever the count says.
    template <typename... Keys>
    uint32_t MapKeys(uint32_t button, uint32_t count, Keys... keys) {
        const uint32_t list[] = {0u, static_cast<uint32_t>(keys)...};
        return MapKeyList(button, count, list + 1, sizeof...(keys));
    }
    uint32_t MapKeyList(uint32_t button, uint32_t count, const uint32_t* keys, uint32_t available);
    uint32_t IsMapped(uint32_t button, uint32_t key) const;
    void GetDefaultKeys(DeviceKeyTable* table) const;
    // Appends the engine's default mappings (49 entries).
    void SetDefaultMap();

    // ---- states ----
    uint32_t IsButtonDown(uint32_t button) const;
    // Pointer 0 asks whether any pointer is held.
    uint32_t IsPointerDown(uint32_t pointer) const;

    // ---- events, from the application ----
    void OnKeyDown(uint32_t key);
    void OnKeyUp(uint32_t key);
    void OnPointerDown(int32_t x, int32_t y, uint32_t pointer);
    void OnPointerUp(int32_t x, int32_t y, uint32_t pointer);
    void OnDoubleClick(int32_t x, int32_t y, uint32_t pointer);
    void OnPointerMove(int32_t x, int32_t y, uint32_t pointer);
    void AddTypedChar(uint16_t character, uint32_t key);
    void OnWheel(int32_t step);
    void OnTilt(int32_t x, int32_t y, int32_t z);

    // ---- the frame ----
    // Ages every held state by the elapsed milliseconds and queues the repeats
    // that are due: the first after the repeat delay, then one per interval.
    void FrameStart(uint32_t elapsed);
    // End of a frame: the queue, the typed characters and the last key go.
    void ClearQueue();
    // Releases every button and pointer, clears the queue and the wheel.
    void ResetStates();

    // ---- readings ----
    uint32_t GetEventCount() const { return queueCount_; }
    const InputEvent& GetEvent(uint32_t index) const { return queue_[index < queueCount_ ? index : 0]; }
    // The state word of a code: bits 0-7 held, 8-15 repeats, 16-31 held time.
    uint32_t GetState(uint32_t code) const { return code < INPUT_STATE_COUNT ? states_[code] : 0; }
    uint32_t GetHeldTime(uint32_t code) const { return GetState(code) >> 16; }
    uint32_t GetRepeatCount(uint32_t code) const { return (GetState(code) >> 8) & 0xFF; }
    int32_t GetPointerX(uint32_t pointer) const { return pointer < INPUT_POINTER_COUNT ? pointerX_[pointer] : 0; }
    int32_t GetPointerY(uint32_t pointer) const { return pointer < INPUT_POINTER_COUNT ? pointerY_[pointer] : 0; }
    uint32_t GetTypedCount() const { return typedCount_; }
    uint16_t GetTypedChar(uint32_t index) const { return index < typedCount_ ? typedChars_[index] : 0; }
    uint32_t GetTypedKey(uint32_t index) const { return index < typedCount_ ? typedKeys_[index] : 0; }
    int32_t GetWheel() const { return wheel_; }
    uint32_t GetTiltX() const { return tiltX_; }
    uint32_t GetTiltY() const { return tiltY_; }
    uint32_t GetTiltZ() const { return tiltZ_; }
    uint32_t IsTiltNew() const { return tiltNew_; }
    uint32_t GetLastKey() const { return lastKey_; }
    uint32_t GetMapCount() const { return mapCount_; }
    // A map entry: bits 0-7 the button, 0x100 held, bits 16-31 the key.
    uint32_t GetMapEntry(uint32_t index) const { return index < mapCount_ ? keyMap_[index] : 0; }
    uint32_t GetRepeatDelay() const { return repeatDelay_; }
    uint32_t GetRepeatInterval() const { return repeatInterval_; }
    // A key-name slot: 0-95 the characters 32-127, 96 on the named keys;
    // empty for an unused slot.
    const std::string& GetKeyName(uint32_t slot) const;

private:
    void Queue(uint8_t type, uint32_t code);
    void Press(uint32_t code);
    void SetPosition(int32_t x, int32_t y, uint32_t pointer);
    void BuildKeyNames();

    // An optional tilt controller; nothing in this engine makes one.
    HMODULE tiltLibrary_ = nullptr;
    void* tiltControl_ = nullptr;
    uint8_t tiltControlMade_ = 0;

    InputEvent queue_[INPUT_QUEUE_SIZE] = {};
    uint32_t keyMap_[INPUT_MAP_SIZE] = {};
    uint32_t states_[INPUT_STATE_COUNT] = {};
    uint32_t typedKeys_[INPUT_TYPED_SIZE] = {};
    uint16_t typedChars_[INPUT_TYPED_SIZE] = {};
    std::vector<std::string> keyNames_;
    int32_t pointerX_[INPUT_POINTER_COUNT] = {};
    int32_t pointerY_[INPUT_POINTER_COUNT] = {};
    uint32_t tiltX_ = 0;
    uint32_t tiltY_ = 0;
    uint32_t tiltZ_ = 0;
    int32_t wheel_ = 0;
    uint32_t repeatDelay_ = 300;
    uint32_t repeatInterval_ = 100;
    uint32_t lastKey_ = 0;
    uint8_t mapCount_ = 0;
    uint8_t queueCount_ = 0;
    uint8_t typedCount_ = 0;
    uint8_t tiltNew_ = 0;
};
