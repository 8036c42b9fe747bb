/*
 * Feeds both sound tables into the set, levelling effects before encoding them as waves and
 * rendering music as module bytes.
 */
#include "tools/assetgen/audio_parts.h"
#include "tools/assetgen/content.h"

namespace assetgen {

void AddAudio(AssetSet& set) {
    for (const EffectInfo& e : kEffects)
        set.AddSoundEffect(e.list, e.id, e.slot, EncodeWave(MakeEffect(e), kEffectRate));
    for (const MusicInfo& m : kMusic) set.AddMusic(m.list, m.id, m.slot, MakeModule(m), "xm", m.freeOnShutdown);
}

}  // namespace assetgen
