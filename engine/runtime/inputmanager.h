// Button states, the key map, pointer states and the input queue.
// Placeholder until the input manager exists: every operation does nothing.
#pragma once

#include <cstdint>

// The device's virtual keys, by index: 4-7 are up, down, left and right.
struct DeviceKeyTable {
    uint32_t keys[31] = {};
};

class InputManager {
public:
    void GetDefaultKeys(DeviceKeyTable* table) { (void)table; }
    void SetDefaultMap() {}
    void OnKeyDown(uint32_t key) { (void)key; }
    void OnKeyUp(uint32_t key) { (void)key; }
    void OnPointerDown(int32_t x, int32_t y, uint32_t pointer) { (void)x, (void)y, (void)pointer; }
    void OnPointerUp(int32_t x, int32_t y, uint32_t pointer) { (void)x, (void)y, (void)pointer; }
    void OnDoubleClick(int32_t x, int32_t y, uint32_t pointer) { (void)x, (void)y, (void)pointer; }
    void OnPointerMove(int32_t x, int32_t y, uint32_t pointer) { (void)x, (void)y, (void)pointer; }
    void AddTypedChar(uint16_t character, uint32_t key) { (void)character, (void)key; }
    void OnWheel(int32_t step) { (void)step; }
    void OnTilt(int32_t x, int32_t y, int32_t z) { (void)x, (void)y, (void)z; }
    void FrameStart(uint32_t elapsed) { (void)elapsed; }
    void ClearQueue() {}
    void ResetStates() {}
};
