// A score table and its file, written out by hand for the score tests.
#pragma once
#include <cstring>
#include <string>

#include "game/scores/Scores.h"

// Easy: 500 and 700 (sum 1200), Normal: nothing, Hardcore: 800; levels 3, 1, 2; "Hrac".
inline ScoreTable SampleTable()
{
    ScoreTable t;
    ResetScores(&t);
    t.best[0] = 500;
    t.best[1] = 700;
    t.best[20] = 800;
    t.bestLevel[0] = 3;
    t.bestLevel[1] = 1;
    t.bestLevel[2] = 2;
    std::strcpy(t.name, "Hrac");
    return t;
}

// Its file: the check is MD5("k1200x800Hrac0").
inline std::string SampleFile()
{
    std::string b(123, '\0');
    b[0] = '\xF4', b[1] = '\x01';                    // 500
    b[2] = '\xBC', b[3] = '\x02';                    // 700
    b[40] = '\x20', b[41] = '\x03';                  // 800, Hardcore level 1
    b[60] = 3, b[61] = 1, b[62] = 2;
    b.replace(63, 4, "Hrac");
    b.replace(83, 32, "d94fecf3249980cf72bbe78c4c368891");
    return b;
}
