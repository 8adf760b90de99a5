// The game's one random generator: the classic C run time's linear congruential generator with
// its range 0-32767, seedable, so a test or a replay gets the same numbers every run.
#pragma once
#include <cstdint>

constexpr int RandomMax = 32767;

void    SeedRandom(uint32_t seed);                   // the next draws follow from seed (start-up seeds 1)
uint32_t RandomState();                             // what SeedRandom takes to repeat the next draws
int     Random();                                    // 0..RandomMax
int     RandomBelow(int n);                          // trunc(Random() * n / 32767), capped at n - 1; 0 for n <= 0
