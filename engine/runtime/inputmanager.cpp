/*
 * Turns key, pointer, wheel and tilt messages into states that can be polled and a short queue of
 * events for the current frame. A key goes through the key map, where it may drive several buttons
 * and a button may have several keys; pointers use the codes after the buttons in the same state
 * table. FrameStart ages the held states and adds repeat events to the queue. ClearQueue has to
 * run once a frame after the events are read, because a full queue drops new ones. States outlast
 * it and end with a release or ResetStates.
 */
#include "engine/runtime/inputmanager.h"

namespace {

// Lies between a map entry's button byte and its key: button 196 on key 13 is 0x000D00C4, and
// 0x000D01C4 while held.
constexpr uint32_t kHeldBit = 0x100;

// Names of the keys beyond the printable characters, one a line.
constexpr const char kKeyNames[] =
    "Up\nDown\nLeft\nRight\nF1\nF2\nF3\nF4\nF5\nF6\nF7\nF8\nF9\nF10\nF11\nF12\nTab\nSpace\nEnter\nShift\n"
    "Control\nAlt\nEsc\nInsert\nDelete\nHome\nEnd\nPageup\nPagedown\nCapslock\nNumlock\nScroll lock\n"
    "Printscreen\nPause\nBackspace\nSoftkey 1\nSoftkey 2\nSoftkey 3\nSoftkey 4\nMenu\nStart\nSelect\nJog up\n"
    "Jog down\nJog\nVolume up\nVolume down\nPower\nPlay\nRewind\nForward\nStop\n";

constexpr uint32_t kDefaultKeys[31] = {
    0xC1, 0xC2, 0xC3, 13, 38, 40, 37, 39, 0,  0,  0xC1,  // 0-10
    0xC2, 0xC3, 0xC4, 91, 13, 16, 16, 17, 17, 27, 32,    // 11-21
    8,    9,    33,   34, 45, 46, 36, 35, 0,             // 22-30
};

struct DefaultMapping {
    uint8_t button;
    uint8_t count;
    uint8_t keys[6];
};

// A key may stand in several rows: 38 drives 160, 192 and 208, so one press queues three events. A
// button may also have several rows, as 196 does. Buttons and keys must fit a byte here.
constexpr DefaultMapping kDefaultMap[] = {
    {160, 1, {38}},
    {161, 1, {40}},
    {162, 1, {37}},
    {163, 1, {39}},
    {164, 1, {117}},
    {165, 1, {118}},
    {192, 1, {38}},
    {193, 1, {40}},
    {194, 1, {37}},
    {195, 1, {39}},
    {196, 4, {13, 32, 0xC3, 0xC4}},
    {197, 4, {27, 8, 0xC1, 0xC2}},
    {201, 2, {13, 32}},
    {198, 3, {112, 0xC1, 0xC2}},
    {199, 3, {113, 0xC3, 0xC4}},
    {200, 1, {134}},
    {166, 1, {0xC1}},
    {167, 1, {0xC2}},
    {168, 1, {0xC3}},
    {169, 1, {0xC4}},
    {196, 1, {90}},
    {197, 1, {88}},
    {201, 1, {90}},
    {208, 1, {38}},
    {209, 1, {40}},
    {210, 1, {37}},
    {211, 1, {39}},
    {212, 3, {0xC4, 32, 90}},
    {213, 2, {0xC3, 88}},
    {214, 6, {27, 8, 112, 113, 0xC1, 0xC2}},
};

// The tilt controller's release entry, by its decorated name.
constexpr const char16_t kDestroyTiltControl[] = u"?DestroyTiltControl@@YAXPAX@Z";

}  // namespace

InputManager::InputManager() { BuildKeyNames(); }

// The control is released before its library is unloaded, since the release function is code
// inside that library.
InputManager::~InputManager() {
    if (tiltControlMade_ && tiltLibrary_ != nullptr) {
        using DestroyProc = void (*)(void*);
        if (auto destroy = reinterpret_cast<DestroyProc>(GetProcAddressW(tiltLibrary_, kDestroyTiltControl))) {
            destroy(tiltControl_);
        }
    }
    if (tiltLibrary_ != nullptr) FreeLibrary(tiltLibrary_);
}

void InputManager::BuildKeyNames() {
    keyNames_.assign(INPUT_KEY_NAME_SLOTS, std::string());
    for (uint32_t c = 32; c < 128; ++c) keyNames_[c - 32] = std::string(1, static_cast<char>(c));
    uint32_t slot = 96;
    std::string name;
    for (const char* p = kKeyNames; *p != 0 && slot < INPUT_KEY_NAME_SLOTS; ++p) {
        if (*p == '\n' || *p == '\r') {
            // Empty lines take no slot, so the names stay contiguous.
            if (!name.empty()) keyNames_[slot++] = name;
            name.clear();
        } else {
            name += *p;
        }
    }
    if (!name.empty() && slot < INPUT_KEY_NAME_SLOTS) keyNames_[slot] = name;
}

const std::string& InputManager::GetKeyName(uint32_t slot) const {
    // Static, so the reference returned for a slot out of range stays valid.
    static const std::string empty;
    return slot < keyNames_.size() ? keyNames_[slot] : empty;
}

// ---- the key map --------------------------------------------------------------------

uint32_t InputManager::MapKey(uint32_t button, uint32_t key) {
    // Duplicates are accepted, and each entry then queues its own event. Key 0 is accepted too,
    // but OnKeyDown and OnKeyUp ignore it.
    if (mapCount_ >= INPUT_MAP_SIZE || button >= INPUT_BUTTON_COUNT || key > 0xFFFF) return 0;
    keyMap_[mapCount_++] = key << 16 | button;
    return 1;
}

// Mappings made before a refusal stay in the map. A count of 5 with 3 keys available maps the 3
// and answers 1.
uint32_t InputManager::MapKeyList(uint32_t button, uint32_t count, const uint32_t* keys, uint32_t available) {
    if (count == 0) return 0;
    const uint32_t n = count < available ? count : available;
    for (uint32_t i = 0; i < n; ++i) {
        if (!MapKey(button, keys[i])) return 0;
    }
    return 1;
}

uint32_t InputManager::IsMapped(uint32_t button, uint32_t key) const {
    for (uint32_t i = 0; i < mapCount_; ++i) {
        if ((keyMap_[i] & 0xFF) == button && (keyMap_[i] >> 16) == key) return 1;
    }
    return 0;
}

void InputManager::GetDefaultKeys(DeviceKeyTable* table) const {
    if (table == nullptr) return;
    for (uint32_t i = 0; i < 31; ++i) table->keys[i] = kDefaultKeys[i];
}

// Appends without looking for earlier entries, so a second call doubles the events of each default
// key.
void InputManager::SetDefaultMap() {
    for (const DefaultMapping& m : kDefaultMap) {
        for (uint32_t i = 0; i < m.count; ++i) MapKey(m.button, m.keys[i]);
    }
}

// ---- states -------------------------------------------------------------------------

uint32_t InputManager::IsButtonDown(uint32_t button) const {
    if (button >= INPUT_BUTTON_COUNT) return 0;
    return (states_[button] & 0xFF) != 0 ? 1 : 0;
}

uint32_t InputManager::IsPointerDown(uint32_t pointer) const {
    if (pointer >= INPUT_POINTER_COUNT) return 0;
    // A press reported for pointer 0 itself makes every valid pointer read as held.
    if (states_[INPUT_POINTER_CODE] & 0xFF) return 1;
    if (pointer == 0) {
        for (uint32_t p = 1; p < INPUT_POINTER_COUNT; ++p) {
            if (states_[INPUT_POINTER_CODE + p] & 0xFF) return 1;
        }
        return 0;
    }
    return (states_[INPUT_POINTER_CODE + pointer] & 0xFF) != 0 ? 1 : 0;
}

// ---- events -------------------------------------------------------------------------

void InputManager::Queue(uint8_t type, uint32_t code) {
    // A dropped event does not affect the state table, which the callers update themselves.
    // Negative coordinates are stored as unsigned and come back when cast to int32_t.
    if (queueCount_ >= INPUT_QUEUE_SIZE) return;
    InputEvent& e = queue_[queueCount_++];
    e.x = static_cast<uint32_t>(pointerX_[0]);
    e.y = static_cast<uint32_t>(pointerY_[0]);
    e.type = type;
    e.code = static_cast<uint8_t>(code);
}

// A state that is not held becomes held, with no time and no repeats.
void InputManager::Press(uint32_t code) {
    // A repeated key-down message for a held key therefore does not restart its held time.
    if (states_[code] == 0) states_[code] = 1;
}

void InputManager::OnKeyDown(uint32_t key) {
    if (key == 0) return;
    lastKey_ = key;
    // The states of all the key's buttons are set before the first event is queued.
    for (uint32_t i = 0; i < mapCount_; ++i) {
        if ((keyMap_[i] >> 16) != key) continue;
        keyMap_[i] |= kHeldBit;
        Press(keyMap_[i] & 0xFF);
    }
    for (uint32_t i = 0; i < mapCount_; ++i) {
        if ((keyMap_[i] >> 16) == key) Queue(INPUT_EVENT_DOWN, keyMap_[i] & 0xFF);
    }
}

void InputManager::OnKeyUp(uint32_t key) {
    if (key == 0) return;
    for (uint32_t i = 0; i < mapCount_; ++i) {
        if ((keyMap_[i] >> 16) != key) continue;
        keyMap_[i] &= ~kHeldBit;
        const uint32_t button = keyMap_[i] & 0xFF;
        // The button stays down while another of its keys is held: with 13 and 32 both down on
        // 196, releasing 13 leaves the state set. The up event is queued all the same, so
        // IsButtonDown decides whether the button is really free.
        bool otherHeld = false;
        for (uint32_t j = 0; j < mapCount_ && !otherHeld; ++j) {
            otherHeld = (keyMap_[j] & 0xFF) == button && (keyMap_[j] & kHeldBit) != 0;
        }
        if (!otherHeld) states_[button] = 0;
    }
    for (uint32_t i = 0; i < mapCount_; ++i) {
        if ((keyMap_[i] >> 16) == key) Queue(INPUT_EVENT_UP, keyMap_[i] & 0xFF);
    }
}

// Slot 0 is written even for a pointer number out of range. The pointer handlers call this before
// Queue, which stamps events with slot 0's position.
void InputManager::SetPosition(int32_t x, int32_t y, uint32_t pointer) {
    pointerX_[0] = x;
    pointerY_[0] = y;
    if (pointer < INPUT_POINTER_COUNT) {
        pointerX_[pointer] = x;
        pointerY_[pointer] = y;
    }
}

void InputManager::OnPointerDown(int32_t x, int32_t y, uint32_t pointer) {
    SetPosition(x, y, pointer);
    if (pointer >= INPUT_POINTER_COUNT) return;
    Press(INPUT_POINTER_CODE + pointer);
    Queue(INPUT_EVENT_DOWN, INPUT_POINTER_CODE + pointer);
}

void InputManager::OnPointerUp(int32_t x, int32_t y, uint32_t pointer) {
    SetPosition(x, y, pointer);
    if (pointer >= INPUT_POINTER_COUNT) return;
    states_[INPUT_POINTER_CODE + pointer] = 0;
    Queue(INPUT_EVENT_UP, INPUT_POINTER_CODE + pointer);
}

// Queues a double event in place of a down event, but the pointer counts as held until
// OnPointerUp.
void InputManager::OnDoubleClick(int32_t x, int32_t y, uint32_t pointer) {
    SetPosition(x, y, pointer);
    if (pointer >= INPUT_POINTER_COUNT) return;
    Press(INPUT_POINTER_CODE + pointer);
    Queue(INPUT_EVENT_DOUBLE, INPUT_POINTER_CODE + pointer);
}

void InputManager::OnPointerMove(int32_t x, int32_t y, uint32_t pointer) { SetPosition(x, y, pointer); }

void InputManager::AddTypedChar(uint16_t character, uint32_t key) {
    if (typedCount_ >= INPUT_TYPED_SIZE || IsMapped(INPUT_TYPING_OFF_BUTTON, key)) return;
    typedChars_[typedCount_] = character;
    typedKeys_[typedCount_] = key;
    ++typedCount_;
}

// Only the sign of the step counts: 120 adds 1, just as 1 does. The count builds up over frames
// until ResetStates.
void InputManager::OnWheel(int32_t step) {
    if (step < 0) --wheel_;
    else if (step > 0) ++wheel_;
}

void InputManager::OnTilt(int32_t x, int32_t y, int32_t z) {
    tiltX_ = static_cast<uint32_t>(x);
    tiltY_ = static_cast<uint32_t>(y);
    tiltZ_ = static_cast<uint32_t>(z);
    tiltNew_ = 1;
}

// ---- the frame ----------------------------------------------------------------------

void InputManager::FrameStart(uint32_t elapsed) {
    for (uint32_t code = 0; code < INPUT_STATE_COUNT; ++code) {
        uint32_t state = states_[code];
        if ((state & 0xFF) == 0) continue;
        // Summed in 64 bits and capped at 0xFFFF, so a long frame can neither overflow nor lose
        // the bits above the 16-bit time field.
        const uint64_t sum = static_cast<uint64_t>(state >> 16) + elapsed;
        uint32_t held = sum > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(sum);
        uint32_t repeats = (state >> 8) & 0xFF;
        // With the default 300 and 100 and frames of 50 ms, the first repeat comes on the sixth
        // call and then one on every second call. The time restarts at 0 with each repeat and any
        // excess is dropped, so a call queues at most one repeat per code.
        const bool due = repeats == 0 ? held >= repeatDelay_ : held >= repeatInterval_;
        if (due) {
            held = 0;
            // The count stops at its byte's top, so a key held for minutes keeps its pace.
            if (repeats < 0xFF) ++repeats;
            Queue(INPUT_EVENT_REPEAT, code);
        }
        states_[code] = held << 16 | repeats << 8 | (state & 0xFF);
    }
}

void InputManager::ClearQueue() {
    lastKey_ = 0;
    queueCount_ = 0;
    typedCount_ = 0;
}

void InputManager::ResetStates() {
    for (uint32_t& s : states_) s = 0;
    // The held bits must go together with the states; a bit left behind would make OnKeyUp believe
    // another key still holds the button. No up events are queued for what is released here.
    for (uint32_t i = 0; i < mapCount_; ++i) keyMap_[i] &= ~kHeldBit;
    ClearQueue();
    wheel_ = 0;
}
