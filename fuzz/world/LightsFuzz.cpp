// lights.dat: the corona table over a fixed tree, then a few frames of fading. Whatever the
// bytes, the table holds the corona records in type order, at most 99, each in a leaf or solid.
#include <cstdlib>

#include "fuzz/world/StageFuzz.h"
#include "game/core/Settings.h"
#include "game/world/Lights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings.logging = 0;
    static BspTree* tree = [] {
        auto* t = new BspTree(nullptr);
        fuzzing::FixedTree(t);
        return t;
    }();
    static LightTable table;
    size_t partial = 0;
    const uint16_t n = ReadLights(data, size, tree, &table, &partial);
    const size_t corona = CoronaRecords(data, size);
    if (n != table.count || n != (corona < MaxCoronaLights ? corona : MaxCoronaLights)) std::abort();
    if (partial != size % LightRecordBytes) std::abort();
    for (uint16_t i = 0; i < n; ++i) {
        const LightDef& l = table.lights[i];
        if (l.flareType < 1 || l.flareType > MaxFlareTypes || l.brightness != 0) std::abort();
        if (i > 0 && l.flareType < table.lights[i - 1].flareType) std::abort();
        if (l.leaf < -1 || l.leaf >= int32_t(tree->LeafCount())) std::abort();
    }
    const int32_t frames[] = {0, 1, 17, 250};
    for (int32_t ft : frames)
        for (uint16_t i = 0; i < n; ++i) {
            FadeLight(&table.lights[i], ft, (i + ft) & 1);
            if (table.lights[i].brightness > FullBrightness) std::abort();
        }
    return 0;
}
