// The game loop's images, drawn in four groups: the board (level
// backgrounds, discs, hub, edges), the gems and their blasts, the HUD
// (panel, bars, lights, soft buttons, the number font) and the pictures of
// the phases (countdown, slide-out, level, pause panel, bonus, game over,
// master).
#pragma once

#include "tools/assetgen/assetset.h"

namespace assetgen {

// The board's centre on the screen and its rings: ring n covers the radii
// kRingInner + 16n up to kRingInner + 16(n + 1); ring 5 is the entry ring.
constexpr float kBoardX = 120.0f;
constexpr float kBoardY = 170.0f;
constexpr float kRingInner = 18.0f;
constexpr float kRingWidth = 16.0f;
constexpr int kDiscs = 5;

// The eleven gem kinds by the names their pictures carry.
constexpr const char* kGemNames[] = {"BLUE_GEM",       "GREEN_GEM",        "RED_GEM",    "PURPLE_GEM",
                                     "GOLDEN_GEM",     "BLACK_GEM",        "JOKER_GEM",  "EXPLOSIVE_GEM",
                                     "MEGA_SCORE_GEM", "TIME_STOPPER_GEM", "BLOCKER_GEM"};
constexpr int kGemKinds = 11;
constexpr int kGemFrames = 6;

// A ring (a disc when inner is 0) whose edge coverage is worked out from
// the distance to the centre, one paint per covered pixel: for the large
// rings, where sampling every pixel sixteen times would cost too much.
void FillAnnulus(Image& image, float cx, float cy, float inner, float outer, const Image::Paint& paint);

// The score bar's band along the top of the screen: the HUD's panel is
// opaque there, and the level backgrounds start below it, so that the level
// change's cross-fade of two backgrounds leaves the score bar in view.
constexpr int kHudBandHeight = 48;

// The background of level 1..10 as the whole screen would show it, 240 x
// 320, opaque (the set keeps the part below the score bar's band).
Image LevelBackground(int level);
// Disc 0..4 in its form: 0 off, 1 on (selected), 2 blocked.
Image DiscImage(int disc, int form);
// One gem kind at one frame, 16 x 16.
Image GemImage(int kind, int frame);

void AddBoardImages(AssetSet& set);
void AddGemImages(AssetSet& set);
void AddHudImages(AssetSet& set);
void AddPhaseImages(AssetSet& set);

}  // namespace assetgen
