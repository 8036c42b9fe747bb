// The options: the music and sound-effects volumes as bars set by the keys
// or the stylus, the soft-buttons setting and OK. Volumes reach the sound
// output at once; the settings file is written only when the program exits.
// While a volume bar has the focus its preview plays: the options music for
// the music volume, a looping effect for the effects volume.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

enum eOptionsRowT : int32_t {
    OPTIONS_ROW_MUSIC = 0,
    OPTIONS_ROW_SOUNDS = 1,
    OPTIONS_ROW_SOFT_BUTTONS = 2,
    OPTIONS_ROW_SOFT_BUTTONS_VALUE = 3,
    OPTIONS_ROW_OK = 4,
};
constexpr int32_t kOptionsRows = 5;

// Volume change per millisecond of a frame with left or right.
constexpr float kOptionsVolumeStep = 200.0f * 0.001f;

class CGYGmStOptions : public CGYGmStBase {
public:
    // Both volumes 0 to 100, as the sound player holds them.
    CGYGmStOptions(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant,
                   int32_t effectsVolume, int32_t musicVolume);
    ~CGYGmStOptions() override;

    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when OK popped the screen.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    void HitTestRows();

    int32_t GetFocus() const { return focus_; }
    float GetMusicVolume() const { return volumes_[OPTIONS_ROW_MUSIC]; }
    float GetEffectsVolume() const { return volumes_[OPTIONS_ROW_SOUNDS]; }
    uint8_t GetDragging() const { return dragging_; }

private:
    void PreviewMusic();
    void PreviewEffect();
    void StopPreviews();
    void ApplyVolume();
    int32_t DrawAlpha(const std::string& id);
    int32_t DrawVolumeRow(const char* prefix, bool focused, float volume);

    int32_t focus_ = OPTIONS_ROW_MUSIC;
    float volumes_[2] = {0.0f, 0.0f};  // by row: music, effects
    uint8_t dragging_ = 0;
    int32_t musicSlot_ = -1;
    int32_t effectSlot_ = -1;
    MenuActions actions_{};  // this frame's, as read (a hit adds select)
};
