// The content of the game's asset set, drawn and composed by code: each group
// adds its images, sounds and music to the lists of the screens that use them.
#pragma once

#include "tools/assetgen/assetset.h"

namespace assetgen {

// The intro, the menu, options, instructions, credits, high scores, name
// entry and the message screen: their backgrounds, controls, texts and fonts.
void AddScreenImages(AssetSet& set);
// The game loop: discs, gems, explosions, the HUD, level backgrounds and the
// phase pictures (countdown, slide-out, level, pause panel, bonus, game over,
// master).
void AddGameLoopImages(AssetSet& set);
// Every sound effect and piece of music, in every list that plays it.
void AddAudio(AssetSet& set);

}  // namespace assetgen
