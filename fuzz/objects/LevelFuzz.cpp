// level%d.txt on arbitrary bytes for every difficulty: the parse asks only for real models and
// free object records, and leaves every object with one to ten key points and every placement
// with a real effect.
#include <cstddef>
#include <cstdint>

#include "game/core/Settings.h"
#include "game/objects/Objects.h"

namespace {
class CheckingHooks : public LevelTextHooks {
public:
    explicit CheckingHooks(const ObjectSystem& s) : objects(s) {}
    void UseModel(int model) override
    {
        if (model < 0 || model >= MaxModels) __builtin_trap();
    }
    void FinishObject(int object) override
    {
        if (object != objects.objectCount || object >= MaxObjects) __builtin_trap();
        const uint8_t keys = objects.objects[object].keyCount;
        if (keys < 1 || keys > MaxKeys) __builtin_trap();
    }
    void PlaceEffect(const EffectPlacement& p) override
    {
        if (p.effect > MaxEffectNumber || objects.placementCount > MaxPlacements) __builtin_trap();
    }
    const ObjectSystem& objects;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    static ObjectSystem objects;                     // large: one for every run
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        objects.objectCount = objects.placementCount = 0;
        uint16_t bonus = 120;
        CheckingHooks hooks(objects);
        ParseLevelText(reinterpret_cast<const char*>(data), size, difficulty, &objects, &bonus, &hooks);
        if (objects.objectCount > MaxObjects || objects.placementCount > MaxPlacements) __builtin_trap();
        for (int i = 0; i < objects.objectCount; ++i)
            if (objects.objects[i].model >= MaxModels) __builtin_trap();
    }
    return 0;
}
