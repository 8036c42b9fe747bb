#include "tools/assetgen/content.h"

namespace assetgen {

void AddAudio(AssetSet&) {}

}  // namespace assetgen
