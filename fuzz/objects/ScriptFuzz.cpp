// object%d.txt on arbitrary bytes for a model of three phases, on a normal level and on level 8:
// every count stays within its table and every movement, phase, key and effect number read is
// one that exists or the "none" value.
#include <cstddef>
#include <cstdint>

#include "game/core/Settings.h"
#include "game/objects/Objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    for (int level : {1, 8}) {
        ModelDef model;
        model.phaseCount = 3;
        ParseObjectScript(&model, 2, reinterpret_cast<const char*>(data), size, level);
        if (model.movementCount > MaxMovements) __builtin_trap();
        for (int m = 0; m < model.movementCount; ++m) {
            const Movement& mv = model.movements[m];
            if (mv.stepCount > MaxMovementSteps) __builtin_trap();
            for (int s = 0; s < mv.stepCount; ++s)
                if (mv.stepPhase[s] >= model.phaseCount) __builtin_trap();
        }
        for (const EventScript& e : model.events) {
            if (e.actionCount > MaxActions) __builtin_trap();
            for (int a = 0; a < e.actionCount; ++a) {
                if (e.movement[a] != KeepPicture && e.movement[a] >= model.movementCount) __builtin_trap();
                if (e.keyTarget[a] >= MaxKeys && (e.keyTarget[a] < KeyNone || e.keyTarget[a] > KeyPlayer)) __builtin_trap();
                if (e.effect[a] > MaxEffectNumber + 1) __builtin_trap();
            }
        }
    }
    return 0;
}
