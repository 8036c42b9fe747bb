/*
 * Lets the user set two volumes and the soft-buttons mode, with a sound preview that follows the
 * focus. HandleInput first runs HitTestRows, which may move the focus, set a volume from the
 * pointer and replace the actions from ReadInput. It then applies select, focus moves or volume
 * steps. Volumes go to the sound player through ApplyVolume, while the soft-buttons mode is
 * changed directly in the session. Render draws from the same focus, volumes and mode.
 */
#include "game/gmstoptions.h"

#include "engine/runtime/classclock.h"
#include "game/drawhelper.h"
#include "game/gamesession.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

namespace {

// The image whose rectangle a tap on the row hits.
const char* const kTapTargets[kOptionsRows] = {"MUSIC_HOLDER", "SOUNDS_HOLDER", "SOFT_BUTTONS", "YES", "OK"};

float Clamped(float volume) { return volume < 0.0f ? 0.0f : volume > 100.0f ? 100.0f : volume; }

}  // namespace

CGYGmStOptions::CGYGmStOptions(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                               std::string variant, int32_t effectsVolume, int32_t musicVolume)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
    LoadAssetList("Assets-QVGA-P/GYGmStCommonAssetListBaked");
    ResetMenuInput();
    // The parameters come effects first, but the array is indexed by row, with music at 0.
    volumes_[OPTIONS_ROW_MUSIC] = float(musicVolume);
    volumes_[OPTIONS_ROW_SOUNDS] = float(effectsVolume);
    musicSlot_ = assets_.GetMusicSlot("OptionsMusic");
    effectSlot_ = assets_.GetSoundSlot("OptionsSndFX");
    // The focus starts on the music row, so its preview starts with the screen.
    soundPlayer_.PlayMusic(musicSlot_, 1, 0);
}

CGYGmStOptions::~CGYGmStOptions() {
    soundPlayer_.UnloadMusic(musicSlot_);
    soundPlayer_.UnloadSoundEffect(effectSlot_);
}

// Each preview stops the other one first, so the volume being set is heard alone.
void CGYGmStOptions::PreviewMusic() {
    soundPlayer_.StopSoundEffect(effectSlot_);
    soundPlayer_.PlayMusic(musicSlot_, 1, 0);
}

void CGYGmStOptions::PreviewEffect() {
    soundPlayer_.StopMusic(musicSlot_);
    soundPlayer_.PlaySoundEffect(effectSlot_, 1);
}

void CGYGmStOptions::StopPreviews() {
    soundPlayer_.StopMusic(musicSlot_);
    soundPlayer_.StopSoundEffect(effectSlot_);
}

// Call this only with the focus on a volume row, since volumes_ has two entries. The player gets a
// whole number while the fraction stays in volumes_: a 3 ms frame changes the volume by 0.6, which
// would be lost if the stored value were truncated.
void CGYGmStOptions::ApplyVolume() {
    const int32_t value = int32_t(volumes_[focus_]);
    if (focus_ == OPTIONS_ROW_MUSIC) {
        soundPlayer_.SetMusicVolume(value);
    } else {
        soundPlayer_.SetSoundEffectsVolume(value);
    }
}

void CGYGmStOptions::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

void CGYGmStOptions::HitTestRows() {
    dragging_ = 0;
    // Kept from before the hit, so that dragging within a row does not restart its preview on
    // every frame.
    const int32_t previous = focus_;
    CGYInput& input = session_->GetInput();
    const int32_t x = input.TakePointerX();
    const int32_t y = input.TakePointerY();
    if (x == -1 || y == -1) return;
    for (int32_t row = 0; row < kOptionsRows; ++row) {
        CStaticImageAlphaAsset* target = assets_.GetAlphaImage(kTapTargets[row]);
        if (target == nullptr) continue;
        const RECT rect = target->GetRect();
        if (!IsPointInRect(&rect, x, y)) continue;
        focus_ = row;
        actions_ = MenuActions{};
        // A point without the stylus held only moves the focus; it selects nothing and changes no
        // volume.
        if (!input.pointerHeld) continue;
        actions_.select = 1;
        if (row <= OPTIONS_ROW_SOUNDS) {
            // A holder of no width has no scale: the volume stays.
            if (rect.right > rect.left) {
                // For a holder from 40 to 140, a point at x = 65 gives 25 / 100 * 100 = 25.
                volumes_[row] = Clamped(float(x - rect.left) / float(rect.right - rect.left) * 100.0f);
            }
            // Tells HandleInput to send the volume on even though no arrow key is active.
            dragging_ = 1;
        }
        if (focus_ == OPTIONS_ROW_MUSIC && previous != OPTIONS_ROW_MUSIC) PreviewMusic();
        if (focus_ == OPTIONS_ROW_SOUNDS && previous != OPTIONS_ROW_SOUNDS) PreviewEffect();
    }
}

int32_t CGYGmStOptions::HandleInput(uint32_t, uint32_t elapsed) {
    HitTestRows();
    // A press on a volume bar also sets select, but neither branch below matches its row, so it
    // goes on to the drag handling.
    if (actions_.select) {
        if (focus_ == OPTIONS_ROW_SOFT_BUTTONS || focus_ == OPTIONS_ROW_SOFT_BUTTONS_VALUE) {
            // Every mode but 0 reads as on (the file may hold any number): on
            // goes to 0, off to 1.
            session_->softButtonsMode = session_->softButtonsMode != 0 ? 0 : 1;
        } else if (focus_ == OPTIONS_ROW_OK) {
            stack_->PopState();
            return 1;
        }
    }
    // 0.2 per millisecond: a 20 ms frame moves the volume by 4, and the full range takes 500 ms.
    const float step = float(elapsed) * kOptionsVolumeStep;
    if (actions_.down) {
        switch (++focus_) {
            case OPTIONS_ROW_SOUNDS:
                PreviewEffect();
                break;
            // Moving down off the sounds row has to end the effect here, because it loops.
            case OPTIONS_ROW_SOFT_BUTTONS:
                soundPlayer_.StopSoundEffect(effectSlot_);
                break;
            case OPTIONS_ROW_OK + 1:
                focus_ = OPTIONS_ROW_SOFT_BUTTONS_VALUE;
                break;
            default:
                break;
        }
    } else if (actions_.up) {
        switch (--focus_) {
            // Up from the music row gives -1, which is put back to 0 before it can be used as an
            // index.
            case OPTIONS_ROW_MUSIC - 1:
                focus_ = OPTIONS_ROW_MUSIC;
                break;
            case OPTIONS_ROW_MUSIC:
                PreviewMusic();
                break;
            case OPTIONS_ROW_SOUNDS:
                soundPlayer_.PlaySoundEffect(effectSlot_, 1);
                break;
            case OPTIONS_ROW_SOFT_BUTTONS:
                StopPreviews();
                break;
            // Up from OK gives 3 and is moved on to 2, so the value row is passed over on the way
            // up.
            case OPTIONS_ROW_SOFT_BUTTONS_VALUE:
                focus_ = OPTIONS_ROW_SOFT_BUTTONS;
                break;
            default:
                break;
        }
    } else if (actions_.left || dragging_) {
        // In a drag HitTestRows has already stored the volume and cleared the left action, so only
        // ApplyVolume runs. The row test keeps volumes_ from being indexed by the rows below.
        if (focus_ <= OPTIONS_ROW_SOUNDS) {
            if (actions_.left) volumes_[focus_] = Clamped(volumes_[focus_] - step);
            ApplyVolume();
        }
    } else if (actions_.right) {
        if (focus_ <= OPTIONS_ROW_SOUNDS) {
            volumes_[focus_] = Clamped(volumes_[focus_] + step);
            ApplyVolume();
        }
    }
    return 0;
}

int32_t CGYGmStOptions::DrawAlpha(const std::string& id) {
    CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
    if (image == nullptr) return -1;
    const RECT rect = image->GetRect();
    return drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000);
}

// The prefix builds all four image IDs. A focused "MUSIC" row uses MUSIC_ON, MUSIC_HOLDER_ON,
// MUSIC_BAR and MUSIC_HANDLER_ON; the bar has no focused form.
int32_t CGYGmStOptions::DrawVolumeRow(const char* prefix, bool focused, float volume) {
    const std::string row = prefix;
    const char* form = focused ? "_ON" : "";
    if (DrawAlpha(row + form) == -1 || DrawAlpha(row + "_HOLDER" + form) == -1) return -1;
    CStaticImageAlphaAsset* bar = assets_.GetAlphaImage(row + "_BAR");
    CStaticImageAlphaAsset* handle = assets_.GetAlphaImage(row + "_HANDLER" + form);
    if (bar == nullptr || handle == nullptr) return -1;
    const RECT barRect = bar->GetRect();
    // A bar 120 wide at volume 25 is filled for 30 pixels. The source rectangle cuts the bar image
    // to that width, and the handle moves right by the same amount.
    const int32_t filled = int32_t(float(barRect.right - barRect.left) * volume * 0.01f);
    const RECT source{0, 0, filled, barRect.bottom - barRect.top};
    drawHelper_.DrawAlphaImageAt(bar->surface, barRect.left, barRect.top, &source);
    RECT handleRect = handle->GetRect();
    handleRect.left += filled;
    handleRect.right += filled;
    return drawHelper_.DrawAlphaImage(handle->surface, &handleRect, 0.0f, 0x10000);
}

// The first missing image, or failed draw whose result is tested, ends the frame with -1 and
// leaves the rest undrawn.
int32_t CGYGmStOptions::Render() {
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND");
    if (background == nullptr) return -1;
    const RECT rect = background->GetRect();
    if (drawHelper_.DrawImage(background->surface, &rect, 0.0f, 255, 0x10000) == -1) return -1;
    if (DrawAlpha("GYRELL_LOGO") == -1) return -1;
    if (DrawVolumeRow("MUSIC", focus_ == OPTIONS_ROW_MUSIC, volumes_[OPTIONS_ROW_MUSIC]) == -1) return -1;
    if (DrawVolumeRow("SOUNDS", focus_ == OPTIONS_ROW_SOUNDS, volumes_[OPTIONS_ROW_SOUNDS]) == -1) return -1;
    if (DrawAlpha(focus_ == OPTIONS_ROW_SOFT_BUTTONS ? "SOFT_BUTTONS_ON" : "SOFT_BUTTONS") == -1) return -1;
    // The value lights up for either soft-buttons row, matching HandleInput, where select toggles
    // the mode on both.
    const bool valueFocused = focus_ == OPTIONS_ROW_SOFT_BUTTONS || focus_ == OPTIONS_ROW_SOFT_BUTTONS_VALUE;
    const bool on = session_->softButtonsMode != 0;
    const std::string value = std::string(on ? "YES" : "NO") + (valueFocused ? "_ON" : "");
    if (DrawAlpha(value) == -1) return -1;
    return DrawAlpha(focus_ == OPTIONS_ROW_OK ? "OK_ON" : "OK");
}
