// The archive directory reader on arbitrary bytes: lookups and bounded reads must stay inside the file.
#include <cstdint>
#include <cstdio>

#include "game/core/Pak.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    static const char* const names[] = {"a", "jump.wav", "PARTICLES.TXT", "", "abcdefghijklmnopqrstuvwxy.txt"};
    char buffer[256];
    for (const char* name : names) {
        uint32_t found = PakFind(f, name);
        if (found) {
            long at = std::ftell(f);
            if (at < 0 || static_cast<uint64_t>(at) + found > size) __builtin_trap();   // outside the file
        }
        uint32_t got = 0;
        PakReadEntry(f, name, buffer, sizeof buffer, &got);
    }
    std::fclose(f);
    return 0;
}
