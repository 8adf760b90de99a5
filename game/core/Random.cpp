// The generator: state * 214013 + 2531011, bits 16-30 of the new state.
#include "game/core/Random.h"

namespace {
uint32_t gRandomState = 1;
}

void SeedRandom(uint32_t seed) { gRandomState = seed; }

uint32_t RandomState() { return gRandomState; }

int Random()
{
    gRandomState = gRandomState * 214013u + 2531011u;
    return int((gRandomState >> 16) & 0x7FFF);
}

int RandomBelow(int n)
{
    if (n <= 0) return 0;
    // The 64-bit product cannot overflow. Only a draw of 32767 yields n itself: n = 6 gives 6,
    // which the next line caps at 5.
    const int index = int(int64_t(Random()) * n / RandomMax);
    return index < n ? index : n - 1;
}
