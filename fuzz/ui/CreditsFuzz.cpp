// credits.txt on arbitrary bytes, with music allowed and forbidden: every line stays within its
// buffer and the table within its 500 lines.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstring>

#include "game/ui/Menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CreditsLine lines[MaxCreditsLines];
    for (uint8_t music : {uint8_t(100), uint8_t(255)}) {
        CreditsReport report;
        int n = ParseCredits(reinterpret_cast<const char*>(data), size, music, lines, &report);
        if (n < 0 || n > MaxCreditsLines) __builtin_trap();
        for (int i = 0; i < n; ++i)
            if (std::memchr(lines[i].text, 0, sizeof lines[i].text) == nullptr) __builtin_trap();
    }
    return 0;
}
