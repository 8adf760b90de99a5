// The object state file on arbitrary bytes: a file the check accepts reads into the tables and
// writes back byte for byte; one it refuses leaves the tables as they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/core/Settings.h"
#include "game/objects/Objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    static ObjectSystem objects;
    objects.objectCount = 3;
    objects.placementCount = 2;
    uint16_t bonus = 7;
    if (!CheckObjectState(data, size, "fuzz")) {
        if (objects.objectCount != 3 || objects.placementCount != 2 || bonus != 7) __builtin_trap();
        return 0;
    }
    ReadObjectState(data, &objects, &bonus);
    if (objects.objectCount > MaxObjects || objects.placementCount > MaxPlacements) __builtin_trap();
    for (int i = 0; i < objects.objectCount; ++i) {
        const ObjectInstance& o = objects.objects[i];
        if (o.model >= MaxModels || o.keyCount > MaxKeys || !std::isfinite(o.heading)) __builtin_trap();
    }
    std::vector<uint8_t> out(MaxStateBytes);
    if (WriteObjectState(objects, bonus, out.data()) != size || std::memcmp(out.data(), data, size) != 0) __builtin_trap();
    return 0;
}
