#include "tools/assetgen/content.h"

namespace assetgen {

void AddScreenImages(AssetSet&) {}

}  // namespace assetgen
