// The demo reader on arbitrary files: a file it takes must read back record by record to its end
// exactly as the load walked it.
#include <cstdint>

#include "game/demo/DemoFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DemoReader reader;
    std::string error;
    if (!reader.Load(data, size, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    uint32_t passes = 0;
    for (;;) {
        const DemoRecord next = reader.Next();
        DemoInput in;
        DemoSnapshot s;
        bool withPoll = false;
        if (next == DemoRecord::Pass || next == DemoRecord::FrameOnly) {
            const int32_t ms = reader.TakeFrame(&withPoll);
            if (ms < 0 || ms > MaxDemoFrameMs) __builtin_trap();
            if (withPoll && !reader.TakePoll(&in)) __builtin_trap();
            ++passes;
        } else if (next == DemoRecord::Poll || next == DemoRecord::FailedPoll) {
            if (!reader.TakePoll(&in)) __builtin_trap();
        } else if (next == DemoRecord::Checkpoint) {
            if (!reader.TakeCheckpoint(&s) || s.objectCount > DemoObjects) __builtin_trap();
        } else if (next == DemoRecord::End) {
            reader.TakeEnd();
            break;
        } else {
            __builtin_trap();                        // the load walked past damage
        }
    }
    if (passes != reader.Passes()) __builtin_trap();
    return 0;
}
