// The desktop keys that stand for the handheld's application buttons: the
// one table the desktop window's key map and the asset generator's
// instruction pages both read, so that the pages name the keys the window
// answers to. Header only, with no dependency; the engine and the game never
// include it (on the device the buttons are the device's own).
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct DesktopButton {
    int number;              // "Button 1" .. "Button 6"
    uint32_t virtualKey;     // the device's virtual key of the button
    const char* desktopKey;  // the desktop key, by its keyboard name; nullptr for none
};

// The digit keys 1..6 stand for the buttons of their number as well.
constexpr DesktopButton kDesktopButtons[] = {
    {1, 0xC1, "Escape"}, {2, 0xC2, "Space"}, {3, 0xC3, "X"}, {4, 0xC4, "Z"}, {5, 0xC5, nullptr}, {6, 0xC6, nullptr},
};

// "Button 3 (X)": a button's name with its desktop key beside it, or the
// plain name for a button no letter key stands for.
inline std::string ButtonWithDesktopKey(int number) {
    std::string name = "Button " + std::to_string(number);
    for (const DesktopButton& button : kDesktopButtons) {
        if (button.number == number && button.desktopKey != nullptr) return name + " (" + button.desktopKey + ")";
    }
    return name;
}

}  // namespace host
