// particles.txt at both effect levels: whatever the text, every definition the reader keeps is
// one the simulation can use (a period of at least 1 ms, a real layer and atlas cell, a fade that
// ends after it starts), and the count stays within the table.
#include <cstdlib>
#include <memory>

#include "game/core/Settings.h"
#include "game/effects/Effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    static auto fx = std::make_unique<EffectSystem>();
    for (uint8_t level : {uint8_t(1), uint8_t(2)}) {
        ParseParticleDefs(reinterpret_cast<const char*>(data), size, level, fx.get());
        if (fx->particleDefCount > MaxParticleDefs) std::abort();
        for (int i = 0; i < fx->particleDefCount; ++i) {
            const ParticleDef& d = fx->particleDefs[i];
            if (d.rate < 1 || d.rate > MaxRate || EmissionPeriod(d) < 1) std::abort();
            if (d.layer > 1 || d.atlasCell > 15 || d.emitterLife == 0) std::abort();
            if (d.fadeStart != 0 && d.emitterLife <= d.fadeStart) std::abort();
        }
    }
    return 0;
}
