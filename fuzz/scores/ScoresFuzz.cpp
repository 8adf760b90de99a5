// The score file reader on arbitrary bytes: it never reads past them, and what it accepts is a
// table the game can use and write back unchanged.
#include <cstdlib>
#include <cstring>

#include "game/scores/Scores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScoreTable t;
    const ScoresRead result = ReadScoresBytes(data, size, &t);
    for (uint8_t level : t.bestLevel)
        if (level < 1 || level > MaxBestLevel) std::abort();
    if (std::memchr(t.name, 0, sizeof t.name) == nullptr) std::abort();
    if (result != ScoresRead::Ok && result != ScoresRead::BadLevel) return 0;

    uint8_t again[ScoresFileSize];
    EncodeScores(t, again);
    ScoreTable back;
    if (ReadScoresBytes(again, sizeof again, &back) != ScoresRead::Ok) std::abort();
    if (std::memcmp(&back, &t, sizeof t) != 0) std::abort();
    return 0;
}
