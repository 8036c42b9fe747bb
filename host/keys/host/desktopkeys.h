// The desktop keys that stand for the handheld's keys: the one table the
// desktop window's key map and the asset generator's texts both read, so
// that every text on screen names the keys the window answers to. Header
// only, with no dependency; the engine and the game never include it (on
// the device the keys are the device's own).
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

// A device key the texts call by a name of its own.
struct DesktopNamedKey {
    const char* name;        // the words the texts use for it
    uint32_t virtualKey;     // the device's virtual key
    const char* desktopKey;  // the desktop key, as printed on the keyboard
};

// The action key, the press of the direction pad (VK_RETURN): Enter and the
// keypad's Enter.
constexpr DesktopNamedKey kDesktopActionKey = {"the action key", 0x0D, "Enter"};

// "Button 3 (X)": a button's name with its desktop key beside it, or the
// plain name for a button no letter key stands for.
inline std::string ButtonWithDesktopKey(int number) {
    std::string name = "Button " + std::to_string(number);
    for (const DesktopButton& button : kDesktopButtons) {
        if (button.number == number && button.desktopKey != nullptr) return name + " (" + button.desktopKey + ")";
    }
    return name;
}

// The text with each "Button N" and each mention of the action key followed
// by the desktop key that stands for it: "Button 3 (X)", "the action key
// (Enter)".
inline std::string WithDesktopKeys(const std::string& text) {
    const std::string button = "Button ";
    const std::string action = kDesktopActionKey.name;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nextButton = text.find(button, at);
        const size_t nextAction = text.find(action, at);
        const size_t found = nextButton < nextAction ? nextButton : nextAction;
        if (found == std::string::npos) break;
        out += text.substr(at, found - at);
        if (found == nextAction) {
            out += action + " (" + kDesktopActionKey.desktopKey + ")";
            at = found + action.size();
            continue;
        }
        const size_t digit = found + button.size();
        if (digit < text.size() && text[digit] >= '1' && text[digit] <= '9') {
            out += ButtonWithDesktopKey(text[digit] - '0');
            at = digit + 1;
        } else {
            out += button;
            at = digit;
        }
    }
    return out + text.substr(at);
}

}  // namespace host
