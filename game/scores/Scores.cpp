/*
 * Keeps the score table in memory and moves it to and from a fixed-size file. Loading decodes the
 * bytes into a separate table, recomputes the check from it and hands it over only when the two
 * agree; otherwise the caller gets a reset table. Saving encodes the table with a fresh check and
 * writes the file atomically. Both directions share TableCheck, so a change to its text makes
 * existing files fail to load.
 */
#include "game/scores/Scores.h"

#include <cstdio>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Reader.h"
#include "platform/system/System.h"

namespace {

// The two fixed characters of the table's check text: part of the file format.
constexpr char kCheckFirst = 'k';
constexpr char kCheckSecond = 'x';

// Building the value from bytes, low one first, keeps the file format independent of the machine's
// byte order and alignment.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

void ResetScores(ScoreTable* t)
{
    std::memset(t, 0, sizeof *t);
    for (uint8_t& level : t->bestLevel) level = 1;
}

uint32_t ScoreSum(const ScoreTable& t, int difficulty)
{
    if (difficulty < 0 || difficulty >= Difficulties) return 0;
    uint32_t sum = 0;
    for (int i = 0; i < ScoreLevels; ++i) sum += t.best[difficulty * ScoreLevels + i];
    return sum;
}

// The sums go in the order 0, 2, 1, with the name before the last. Sums of 100, 200 and 300 with
// the name "Eva" give "k100x300Eva200". Ten 16-bit scores add up to at most 655350, so the text
// needs no more than 39 characters. The name is copied so that it can be terminated without
// changing t.
void TableCheck(const ScoreTable& t, char hex[CheckHexBytes])
{
    char name[ScoreNameBytes];
    std::memcpy(name, t.name, sizeof name);
    name[ScoreNameBytes - 1] = '\0';
    char text[80];
    std::snprintf(text, sizeof text, "%c%u%c%u%s%u", kCheckFirst, static_cast<unsigned>(ScoreSum(t, 0)),
                  kCheckSecond, static_cast<unsigned>(ScoreSum(t, 2)), name, static_cast<unsigned>(ScoreSum(t, 1)));
    MakeCheck(text, hex);
}

bool LevelAllowed(const ScoreTable& t, int difficulty, int level)
{
    return difficulty >= 0 && difficulty < Difficulties && level >= 1 && level <= t.bestLevel[difficulty];
}

ScoresRead ReadScoresBytes(const void* data, size_t size, ScoreTable* t)
{
    // Resetting first means each early return leaves a usable table.
    ResetScores(t);
    if (!data) return ScoresRead::Missing;
    Reader r(data, size);
    uint8_t scores[Difficulties * ScoreLevels * 2];
    ScoreTable read{};
    // One extra zero byte ends the string for strcmp even when all 40 check bytes are filled.
    char stored[ScoreCheckBytes + 1] = {};
    if (!r.Take(scores, sizeof scores) || !r.Take(read.bestLevel, sizeof read.bestLevel) ||
        !r.Take(read.name, sizeof read.name) || !r.Take(stored, ScoreCheckBytes))
        return ScoresRead::BadCheck;                 // too short to carry its check
    for (int i = 0; i < Difficulties * ScoreLevels; ++i) read.best[i] = Get16(scores + i * 2);
    read.name[ScoreNameBytes - 1] = '\0';            // a name must end inside its field

    char expected[CheckHexBytes];
    TableCheck(read, expected);
    if (std::strcmp(stored, expected) != 0) return ScoresRead::BadCheck;

    // The check does not cover the best levels; keep them where the level select can use them.
    ScoresRead result = ScoresRead::Ok;
    // A level of 0 becomes 1 and 40 becomes 11; the scores and name are still accepted.
    for (uint8_t& level : read.bestLevel) {
        if (level >= 1 && level <= MaxBestLevel) continue;
        level = level < 1 ? 1 : MaxBestLevel;
        result = ScoresRead::BadLevel;
    }
    *t = read;
    return result;
}

void EncodeScores(const ScoreTable& t, uint8_t out[ScoresFileSize])
{
    uint8_t* p = out;
    for (int i = 0; i < Difficulties * ScoreLevels; ++i) {
        *p++ = static_cast<uint8_t>(t.best[i]);
        *p++ = static_cast<uint8_t>(t.best[i] >> 8);
    }
    std::memcpy(p, t.bestLevel, sizeof t.bestLevel);
    p += sizeof t.bestLevel;
    std::memcpy(p, t.name, sizeof t.name);
    p += sizeof t.name;
    char hex[CheckHexBytes];
    TableCheck(t, hex);
    // Clearing the whole field first supplies the NUL and the zero bytes after the 32 digits, so
    // equal tables give equal files.
    std::memset(p, 0, ScoreCheckBytes);
    std::memcpy(p, hex, CheckHexBytes - 1);
}

void LoadScores(ScoreTable* t)
{
    FILE* f = OpenDataFile(ScoresFileName);
    if (!f) {
        ResetScores(t);
        return;
    }
    uint8_t bytes[ScoresFileSize];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    // A short read needs no test of its own: ReadScoresBytes gets the true count and answers
    // BadCheck.
    switch (ReadScoresBytes(bytes, got, t)) {
    case ScoresRead::BadCheck: LogWarning("Nesouhlasi kontrola score!"); break;
    case ScoresRead::BadLevel: LogWarning("Neplatna nejvyssi uroven v data\\scores.dat, opravena na %d/%d/%d.",
                                          t->bestLevel[0], t->bestLevel[1], t->bestLevel[2]); break;
    default: break;
    }
}

bool SaveScores(const ScoreTable& t)
{
    uint8_t bytes[ScoresFileSize];
    EncodeScores(t, bytes);
    if (sys::WriteFileAtomic(ScoresFileName, bytes, sizeof bytes)) return true;
    LogWarning("Soubor data\\scores.dat nelze zapsat, score se neulozi.");
    return false;
}

void UpdateScoresAfterLevel(ScoreTable* t, int difficulty, int level, int32_t score, bool cheatUsed)
{
    if (difficulty < 0 || difficulty >= Difficulties || level < 1 || level > ScoreLevels) return;
    uint16_t& best = t->best[difficulty * ScoreLevels + level - 1];
    if (!cheatUsed && score > best) best = static_cast<uint16_t>(score);   // the file keeps 16 bits
    uint8_t& unlocked = t->bestLevel[difficulty];
    // Replaying an earlier level unlocks nothing. Finishing level 10 raises the value to 11, where
    // it stays. A cheat blocks the new best score but not the unlocking.
    if (level == unlocked && unlocked < MaxBestLevel) ++unlocked;
    SaveScores(*t);
}
