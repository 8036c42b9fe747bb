#include "tools/assetgen/content.h"

namespace assetgen {

void AddGameLoopImages(AssetSet&) {}

}  // namespace assetgen
