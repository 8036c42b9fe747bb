// The desktop window's keys and mouse as the device's keys and stylus, under
// SDL's dummy video driver: events pushed into SDL arrive at the program's
// window as the device's messages.
#include <SDL.h>
#include <gtest/gtest.h>
#include <host/desktopkeys.h>
#include <host/harness.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Holds the parts of a MSG that a test can predict. The time and cursor position are left out
// because they would make equal messages compare unequal, and the window is checked in Received
// instead.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Message. Hex makes a failed comparison readable as message numbers and lParam bits.
void PrintTo(const Message& m, std::ostream* out) {
    *out << std::hex << "{0x" << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << "}";
}

class SdlInput : public ::testing::Test {
protected:
    // The environment must be set before the backend is switched, since SDL picks its drivers when
    // it initialises. The window comes last so that it is created on the SDL backend.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        host::ResetDevice();
        std::string error;
        ASSERT_TRUE(host::SetBackend(host::Backend::Sdl, 2, &error)) << error;
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"input";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"input", u"Input test", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(host::ProgramWindow(), window_);
        // The desktop window: the only one SDL has.
        for (Uint32 id = 1; id < 10000 && desktop_ == 0; ++id) {
            // SDL does not use 0 as a window id, so desktop_ at 0 means none has been found yet,
            // and the assertion below rejects it.
            if (SDL_GetWindowFromID(id) != nullptr) desktop_ = id;
        }
        ASSERT_NE(desktop_, 0u);
        Received();  // what creating the windows queued
    }
    // The backend belongs to the whole process, not to the fixture, so it is put back for the
    // tests that run afterwards.
    void TearDown() override {
        host::SetBackend(host::Backend::Headless);
        host::ResetDevice();
    }

    // The key, character and mouse messages the program's window receives.
    std::vector<Message> Received() {
        // Empties the whole queue, so a second call returns just what arrived since the first.
        // Messages outside the two ranges are removed and dropped.
        std::vector<Message> out;
        MSG m{};
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            const bool input = (m.message >= WM_KEYDOWN && m.message <= WM_CHAR) ||
                               (m.message >= WM_MOUSEMOVE && m.message <= WM_LBUTTONDBLCLK);
            if (input) {
                // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that
                // returns a value.
                EXPECT_EQ(m.hwnd, window_);
                out.push_back({m.message, m.wParam, m.lParam});
            }
        }
        return out;
    }

    // The window id ties the event to the desktop window, and the key code is derived from the
    // scancode through SDL's current layout. SDL copies a pushed event, so a local is enough.
    void Key(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = desktop_;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        SDL_PushEvent(&e);
    }
    void Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = desktop_;
        // The event is zeroed and the copy stops one byte short of the array, so the text stays
        // terminated; longer text is cut.
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }
    // Positions are the desktop window's pixels (the screen is shown at 2x).
    void Button(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = desktop_;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        // SDL counts clicks for real input but not for pushed events, so the caller has to say
        // which press of a series this is.
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // The event's button mask stays zero, so a drag has to be recognised from the button events
    // that came before it.
    void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = desktop_;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }

    HWND window_ = nullptr;
    Uint32 desktop_ = 0;
};

// The lParam expected of a press: repeat count 1 in the low word, the virtual key from bit 16, and
// bit 30 when the key was already down. VK_LEFT (0x25) gives 0x00250001, and 0x40250001 on a
// repeat.
LPARAM KeyDown(UINT key, bool repeat = false) {
    return static_cast<LPARAM>(1u | key << 16 | (repeat ? 1u << 30 : 0u));
}
// A release sets bit 30 (was down) and bit 31 (going up), so VK_LEFT gives 0xC0250001.
LPARAM KeyUp(UINT key) { return static_cast<LPARAM>(1u | key << 16 | 1u << 30 | 1u << 31); }

TEST_F(SdlInput, KeysBecomeTheDevicesKeys) {
    struct Case {
        SDL_Scancode scancode;
        UINT key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LEFT, VK_LEFT},     {SDL_SCANCODE_RIGHT, VK_RIGHT},
        {SDL_SCANCODE_UP, VK_UP},         {SDL_SCANCODE_DOWN, VK_DOWN},
        {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_F1, 0x70},
        {SDL_SCANCODE_F4, 0x73},          {SDL_SCANCODE_1, 0xC1},
        {SDL_SCANCODE_6, 0xC6},           {SDL_SCANCODE_KP_ENTER, host::kDesktopActionKey.virtualKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(SDL_KEYDOWN, c.scancode);
        Key(SDL_KEYDOWN, c.scancode, true);
        Key(SDL_KEYUP, c.scancode);
        // The whole list is compared, so an extra message fails too: Return, for one, must not
        // bring a WM_CHAR with it.
        EXPECT_EQ(Received(), (std::vector<Message>{
                                  {WM_KEYDOWN, c.key, KeyDown(c.key)},
                                  {WM_KEYDOWN, c.key, KeyDown(c.key, true)},
                                  {WM_KEYUP, c.key, KeyUp(c.key)},
                              }));
    }
    // Keys the device lacks send nothing.
    Key(SDL_KEYDOWN, SDL_SCANCODE_7);
    Key(SDL_KEYUP, SDL_SCANCODE_7);
    // F5 lies just past F4, the last function key in the table, as 7 lies just past 6.
    Key(SDL_KEYDOWN, SDL_SCANCODE_F5);
    EXPECT_TRUE(Received().empty());
}

TEST_F(SdlInput, EscapeSpaceXAndZAreApplicationKeys) {
    // By the key's place on the keyboard; what SDL types for it is not a
    // character, and Escape does not close anything.
    struct Case {
        SDL_Scancode scancode;
        const char* typed;
        UINT key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, nullptr, 0xC1},
        {SDL_SCANCODE_SPACE, " ", 0xC2},
        {SDL_SCANCODE_X, "x", 0xC3},
        {SDL_SCANCODE_Z, "z", 0xC4},
    };
    // The names the instruction pages give them.
    EXPECT_EQ(host::ButtonWithDesktopKey(1), "Button 1 (Escape)");
    EXPECT_EQ(host::ButtonWithDesktopKey(2), "Button 2 (Space)");
    EXPECT_EQ(host::ButtonWithDesktopKey(3), "Button 3 (X)");
    EXPECT_EQ(host::ButtonWithDesktopKey(4), "Button 4 (Z)");
    // A button without a desktop key keeps its plain name.
    EXPECT_EQ(host::ButtonWithDesktopKey(5), "Button 5");
    // The texts name each device key with its desktop key beside it.
    const std::pair<const char*, const char*> texts[] = {
        {"Tap the screen or press the action key to go on.",
         "Tap the screen or press the action key (Enter) to go on."},
        {"Button 3: turn right\nButton 4: turn left", "Button 3 (X): turn right\nButton 4 (Z): turn left"},
        {"Button 1 pauses; the action key or Button 6",
         "Button 1 (Escape) pauses; the action key (Enter) or Button 6"},
        {"Button x, Button ", "Button x, Button "},
        {"no key here", "no key here"},
    };
    // A "Button " followed by a letter or by the end of the text is left alone, and so is Button
    // 6, which has no desktop key to show.
    for (const auto& [text, shown] : texts) EXPECT_EQ(host::WithDesktopKeys(text), shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(SDL_KEYDOWN, c.scancode);
        if (c.typed != nullptr) Text(c.typed);
        Key(SDL_KEYUP, c.scancode);
        MSG m{};
        // This has to look before Received, which would remove a WM_CLOSE and drop it unseen.
        EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
        EXPECT_EQ(Received(), (std::vector<Message>{
                                  {WM_KEYDOWN, c.key, KeyDown(c.key)},
                                  {WM_KEYUP, c.key, KeyUp(c.key)},
                              }));
    }
}

TEST_F(SdlInput, TypedCharactersBecomeCharacterMessages) {
    // The digit typed by an application key is the key's, not a character;
    // a letter (no device key) is typed.
    Key(SDL_KEYDOWN, SDL_SCANCODE_2);
    // The press of 2 has already been sent as 0xC2, so its text must be swallowed even though the
    // key has not been released.
    Text("2");
    Key(SDL_KEYDOWN, SDL_SCANCODE_A);
    Text("a");
    Text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // e acute, euro sign, a character beyond 16 bits
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    Text(
        "\xFF"
        "b");  // a malformed byte
    // Each UTF-16 unit is its own message with repeat count 1. The four-byte character is U+1F600:
    // less 0x10000 it leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. The
    // bad byte becomes 0xFFFD and decoding resumes at the next byte, so b survives.
    EXPECT_EQ(Received(), (std::vector<Message>{
                              {WM_KEYDOWN, 0xC2, KeyDown(0xC2)},
                              {WM_CHAR, u'a', 1},
                              {WM_CHAR, 0xE9, 1},
                              {WM_CHAR, 0x20AC, 1},
                              {WM_CHAR, 0xD83D, 1},
                              {WM_CHAR, 0xDE00, 1},
                              {WM_CHAR, 0xFFFD, 1},
                              {WM_CHAR, u'b', 1},
                          }));
}

TEST_F(SdlInput, LeftButtonIsTheStylusInScreenPixelsClamped) {
    Motion(100, 100);                                  // not touching: nothing
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 4, 4);  // a press that began elsewhere
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 60);
    Motion(101, 63);
    Motion(1000, -20);  // beyond the window: clamped to the screen
    // The release lies below the window but must still arrive, or the program would believe the
    // stylus is still down.
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 700);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 50);  // other buttons: nothing
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 50, 50);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 478, 638, 2);  // a double click's second press
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 478, 638, 2);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 2, 3);  // a third press is a press
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 2, 3);
    Motion(8, 8);
    // Window pixels are halved, rounding down, then clamped to 240 by 320: (101, 63) gives (50,
    // 31), (1000, -20) gives (239, 0) and (20, 700) gives (10, 319). wParam is 1 while the stylus
    // touches and 0 on release. The last motion follows a release and so adds nothing.
    EXPECT_EQ(Received(), (std::vector<Message>{
                              {WM_LBUTTONDOWN, 1, MAKELPARAM(50, 30)},
                              {WM_MOUSEMOVE, 1, MAKELPARAM(50, 31)},
                              {WM_MOUSEMOVE, 1, MAKELPARAM(239, 0)},
                              {WM_LBUTTONUP, 0, MAKELPARAM(10, 319)},
                              {WM_LBUTTONDBLCLK, 1, MAKELPARAM(239, 319)},
                              {WM_LBUTTONUP, 0, MAKELPARAM(239, 319)},
                              {WM_LBUTTONDOWN, 1, MAKELPARAM(1, 1)},
                              {WM_LBUTTONUP, 0, MAKELPARAM(1, 1)},
                          }));
}

TEST_F(SdlInput, NothingIsPostedWithoutTheProgramsWindow) {
    DestroyWindow(window_);
    // Clears what destroying the window queued, so the final peek sees just the effects of the two
    // events below.
    Received();
    ASSERT_EQ(host::ProgramWindow(), nullptr);
    Key(SDL_KEYDOWN, SDL_SCANCODE_UP);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    MSG m{};
    // The range runs from the first key message to the last mouse one. With no window filter, the
    // peek would also find a message posted to the thread without a window.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_LBUTTONDBLCLK, PM_REMOVE));
}

}  // namespace
