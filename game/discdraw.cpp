// The player's hands on the board (disc selection by keys and stylus, the
// start of a one-slot turn) and the board's picture: background, discs,
// centre, edges and gems, the turning disc's gems between their slots.
#include <cmath>

#include "engine/graphics/display.h"
#include "engine/runtime/services.h"
#include "game/assetmngr.h"
#include "game/disc.h"
#include "game/drawhelper.h"
#include "game/gyinput.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

namespace {

// Single precision, like the sines and cosines Render builds from it.
constexpr float kPi = 3.14159274f;
constexpr int32_t kFullScale = 0x10000;
constexpr uint32_t kBlockedSoundGap = 500;

// The directions of the eight slots, counter-clockwise from the x axis with
// y up: slot 0 straight up, then clockwise on the screen.
const float* SlotDirections() {
    // Slot 1 is at 45 degrees, up and to the right, and slot 2 is at 0, straight right. A higher
    // slot number means a smaller angle, which is why Render subtracts the offset for a right
    // turn.
    static const float directions[GEMS_PER_DISC] = {
        kPi / 2, kPi / 4, 0.0f, 7 * kPi / 4, 3 * kPi / 2, 5 * kPi / 4, kPi, 3 * kPi / 4,
    };
    return directions;
}

}  // namespace

// Moves the selection first, even while a disc is turning, then closes a finished turn and perhaps
// starts the next. It only sets flags: UpdateRotation does the turning and reports its end through
// stepDone_.
void CDisc::HandleInput(const GameActions* actions) {
    if (actions == nullptr) return;
    const bool blockedMode = mode_ == DISC_MODE_BLOCKED;
    const int32_t blocked = static_cast<int32_t>(blockedDisc_);
    int32_t target = selectedDisc_;
    if (actions->discUp) {
        target = selectedDisc_ + 1;
        // Steps over the blocked disc: from disc 2 with disc 3 blocked, up gives 4. If the blocked
        // disc is the last one, the target leaves the board and the range test below keeps the old
        // selection.
        if (blockedMode && target == blocked) ++target;
    } else if (actions->discDown) {
        target = selectedDisc_ - 1;
        if (blockedMode && target == blocked) --target;
    }
    if (target >= 0 && target < kBoardDiscs) selectedDisc_ = target;

    // A turn ends here and not in UpdateRotation, so rotating_ stays set after the last step until
    // the next input. FindCompleteLines finds nothing while it is set.
    if (rotating_ && stepDone_) rotating_ = 0;
    if (rotating_ || IsBusy()) return;

    // The turn is set up before the keys are looked at, and the last branch takes it back when no
    // turn starts. There rotatingDisc_ becomes -1, which matches no ring in UpdateGem.
    rotating_ = 1;
    stepDone_ = 0;
    rotatingDisc_ = selectedDisc_;
    const bool onBlocked = blockedMode && selectedDisc_ == blocked;
    if (actions->rotateRight && !onBlocked) {
        PlaySound(rotateSound_);
        turningRight_ = 1;
    } else if (actions->rotateLeft && !onBlocked) {
        PlaySound(rotateSound_);
        turningLeft_ = 1;
    } else {
        rotating_ = 0;
        rotatingDisc_ = -1;
        stepAngle_ = 0.0f;
    }
    // A turn key held on the blocked disc would restart the sound on every call, so it must pass
    // the time test first.
    if (onBlocked && (actions->rotateRight || actions->rotateLeft) && soundPlayer_ != nullptr &&
        soundPlayer_->GetSoundEffectTime(static_cast<int32_t>(blockedSound_)) > kBlockedSoundGap) {
        PlaySound(blockedSound_);
    }
}

// Turns a point into a disc by its distance from the board's centre at (120, 170). The discs are
// 16 px wide from radius 18, so (120, 120) is 50 px away and gives (50 - 18) / 16 = disc 2. Points
// in the centre or from 98 px outwards leave the selection alone.
void CDisc::SelectDiscAt(int32_t x, int32_t y) {
    const double dx = static_cast<double>(x - 120);
    const double dy = static_cast<double>(y - 170);
    const int32_t distance = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
    if (distance < 18 || distance >= 98) return;
    selectedDisc_ = (distance - 18) / 16;
}

// Draws from back to front, so the order of the blocks decides what covers what. A missing image
// ends the drawing at once with -1, leaving what was drawn before it.
int32_t CDisc::Render(CDrawHelper* drawHelper, CAssetMngr* assets, uint32_t level) {
    if (drawHelper == nullptr || assets == nullptr) return -1;
    float offset = 0.0f;
    if (rotating_) {
        offset = WrapAngleIntoSlot(stepAngle_);
        if (turningRight_) offset = -offset;
    }
    float turnedSin[GEMS_PER_DISC];
    float turnedCos[GEMS_PER_DISC];
    // Computed once for all eight slots, since every gem on the turning disc shares the same
    // offset.
    for (int32_t k = 0; k < GEMS_PER_DISC; ++k) {
        const float angle = SlotDirections()[k] + offset;
        turnedSin[k] = std::sin(angle);
        turnedCos[k] = std::cos(angle);
    }

    auto drawImage = [&](const char* name, float angle) {
        CStaticImageAsset* image = assets->GetImage(name);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        return drawHelper->DrawImage(image->surface, &rect, angle, 255, kFullScale);
    };
    auto drawAlpha = [&](const char* name) {
        CStaticImageAlphaAsset* image = assets->GetAlphaImage(name);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        return drawHelper->DrawAlphaImage(image->surface, &rect, 0.0f, kFullScale);
    };

    if (drawImage(LevelBackgroundId(level + 1).Get(), 0.0f) == -1) return -1;

    for (int32_t disc = 0; disc < kBoardDiscs; ++disc) {
        const char* form = disc == selectedDisc_ ? "ON" : "OFF";
        // Blocked wins over selected, so a selected blocked disc still shows as blocked.
        if (mode_ == DISC_MODE_BLOCKED && disc == static_cast<int32_t>(blockedDisc_)) form = "BLOCKED";
        const IdText id = IdText().Add("DISC_").Add(disc, 2).Add("_").Add(form);
        // discAngles_ grows counter-clockwise, hence the subtraction. An angle of 0 becomes a
        // whole turn, 4096 steps, so the disc still takes the helper's rotated path.
        if (drawImage(id.Get(), 2.0f * kPi - discAngles_[disc]) == -1) return -1;
    }

    if (drawAlpha(IdText().Add("DISC_CENTRE_").Add(uint32_t(centrePicture_)).Get()) == -1) return -1;
    if (drawAlpha("DISC_EDGES") == -1) return -1;

    int32_t halfWidth = 120;
    if (services_ != nullptr) {
        if (ClassDisplay* display = services_->Get<ClassDisplay>()) halfWidth = display->GetWidth() / 2;
    }
    const int32_t turning = rotating_ ? rotatingDisc_ : -1;
    for (const GemRecord& gem : gems_) {
        if (gem.state == GEM_FREE) continue;
        const int32_t slot = gem.slot & (GEMS_PER_DISC - 1);
        float x;
        float y;
        // While the disc turns, its gems keep their old slot and are shown between slots by the
        // offset. The other gems use sine for x and cosine for y: slot 0 is straight up and slot 2
        // straight right.
        if (gem.ring == turning && gem.state != GEM_SHRINKING) {
            x = gem.radius * turnedCos[slot];
            y = gem.radius * turnedSin[slot];
        } else {
            x = gem.radius * std::sin(float(slot) * kPi / 4);
            y = gem.radius * std::cos(float(slot) * kPi / 4);
        }
        const int32_t frame = GetGemFrameToBeRendered(gem.animationStep);
        // Steps from 13 on belong to the ring clear, which starts a gem at 13; a gem exploding in
        // a line stops at 11 and keeps its own pictures.
        const IdText id = gem.animationStep < 13 ? GemImageId(static_cast<uint32_t>(gem.kind), frame)
                                                 : IdText().Add("EXPLOSION_").Add(frame);
        CStaticImageAlphaAsset* image = assets->GetAlphaImage(id.Get());
        if (image == nullptr || image->surface == nullptr) return -1;
        const int32_t w = image->surface->GetWidth();
        const int32_t h = image->surface->GetHeight();
        RECT rect;
        rect.left = static_cast<int32_t>(x) - w / 2 + halfWidth;
        // Screen y grows downwards, so y is subtracted. A gem in slot 0 at radius 42 with a
        // picture 16 px high gets top 170 - 8 - 42 = 120.
        rect.top = 170 - h / 2 - static_cast<int32_t>(y);
        rect.right = rect.left + w;
        rect.bottom = rect.top + h;
        if (drawHelper->DrawAlphaImage(image->surface, &rect, 0.0f, kFullScale) == -1) return -1;
    }
    return 0;
}
