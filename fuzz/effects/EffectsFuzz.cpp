// effects.txt against a table of 1 to 30 particle definitions (from the input's length): every
// effect the reader keeps names only definitions that exist and sounds of the table, in lists
// of at most five.
#include <cstdlib>
#include <memory>

#include "game/core/Settings.h"
#include "game/effects/Effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    static auto fx = std::make_unique<EffectSystem>();
    fx->particleDefCount = uint8_t(1 + size % MaxParticleDefs);
    ParseEffectDefs(reinterpret_cast<const char*>(data), size, fx.get());
    if (fx->effectDefCount > MaxEffectDefs) std::abort();
    for (int i = 0; i < fx->effectDefCount; ++i) {
        const EffectDef& e = fx->effectDefs[i];
        if (e.particleCount > MaxEffectList || e.soundCount > MaxEffectList) std::abort();
        for (int k = 0; k < e.particleCount; ++k)
            if (e.particleDefs[k] >= fx->particleDefCount) std::abort();
        for (int k = 0; k < e.soundCount; ++k)
            if (e.sounds[k] > 30) std::abort();
    }
    return 0;
}
