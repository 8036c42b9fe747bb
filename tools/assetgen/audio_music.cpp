#include "tools/assetgen/audio_parts.h"

namespace assetgen {
const MusicInfo kMusic[kMusicCount] = {
    {"MenuMusic", List::Menu, 0, true},
};
std::vector<uint8_t> MakeModule(const std::string&) { return {}; }
}  // namespace assetgen
