/*
 * Fills one asset set with the game loop's pictures by handing it to four group functions in turn.
 */
#include "tools/assetgen/content.h"
#include "tools/assetgen/gameloop_parts.h"

namespace assetgen {

void AddGameLoopImages(AssetSet& set) {
    AddBoardImages(set);
    AddGemImages(set);
    AddHudImages(set);
    AddPhaseImages(set);
}

}  // namespace assetgen
