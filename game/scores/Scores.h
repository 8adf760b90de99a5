// High scores: per difficulty the best score of each level, the highest level unlocked and the
// player's name, kept in "data\scores.dat" with an MD5 check over the sums and the name, and
// sent to the score page through the user's browser.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sys { class System; }

constexpr int Difficulties    = 3;                   // 0 Easy, 1 Normal, 2 Hardcore
constexpr int ScoreLevels     = 10;                  // best scores kept per difficulty
constexpr int ScoreNameBytes  = 20;                  // name field, NUL-terminated
constexpr int MaxBestLevel    = ScoreLevels + 1;     // every level done

struct ScoreTable {
    uint16_t best[Difficulties * ScoreLevels];       // index difficulty x 10 + level - 1
    uint8_t  bestLevel[Difficulties];                // highest level that may be chosen, 1 at the start
    char     name[ScoreNameBytes];                   // the bytes after the NUL are kept as they are
};

// data\scores.dat, 123 bytes little-endian: 30 u16 scores, 3 best levels, 20 name bytes, and
// 40 bytes of check: 32 lower-case hex digits, a NUL, zero bytes.
constexpr const char* ScoresFileName  = "data\\scores.dat";
constexpr size_t      ScoresFileSize  = 123;
constexpr size_t      ScoreCheckBytes = 40;
constexpr size_t      CheckHexBytes   = 33;          // 32 digits and the NUL

// ---- MD5 (RFC 1321) --------------------------------------------------------------------------
void Md5(const void* data, size_t size, uint8_t digest[16]);
void MakeCheck(const char* text, char hex[CheckHexBytes]);   // MD5 of the text as 32 lower-case digits

// ---- the table -------------------------------------------------------------------------------
void     ResetScores(ScoreTable* t);                 // scores 0, best levels 1, name empty
uint32_t ScoreSum(const ScoreTable& t, int difficulty);      // the ten best scores of a difficulty
void     TableCheck(const ScoreTable& t, char hex[CheckHexBytes]);  // the file's check of this table
bool     LevelAllowed(const ScoreTable& t, int difficulty, int level);  // 1 <= level <= best level

enum class ScoresRead { Ok, BadLevel, Missing, BadCheck };
// Takes a file's bytes: Ok fills *t; BadLevel fills it too, with best levels outside
// 1..MaxBestLevel (the check does not cover them) clamped; BadCheck (short file or a check that
// does not match the contents) and Missing leave *t reset. Writes no rows.
ScoresRead ReadScoresBytes(const void* data, size_t size, ScoreTable* t);
void       EncodeScores(const ScoreTable& t, uint8_t out[ScoresFileSize]);  // the file bytes, check included

void LoadScores(ScoreTable* t);                      // data\scores.dat; a wrong check is a warning row and a
                                                     // reset table, a missing file a silent reset, a bad
                                                     // best level a warning row and the clamped value
bool SaveScores(const ScoreTable& t);                // atomically; false (and a warning row) when the file
                                                     // cannot be written, the game goes on

// After the level-complete screen: the best score rises to score (kept in 16 bits) unless a
// cheat was used; finishing the highest unlocked level unlocks the next; then SaveScores.
void UpdateScoresAfterLevel(ScoreTable* t, int difficulty, int level, int32_t score, bool cheatUsed);

// ---- submission ------------------------------------------------------------------------------
// Where the score page lives and the fixed parts of its check text (one, two and three
// characters by the page's protocol). The built-in set comes from the build settings.
struct SubmitConfig {
    const char* host;                                // "scores.example.org" or "host:8080"; "" = none
    const char* prefix;                              // before the name
    const char* middle;                              // between the name and the score
    const char* suffix;                              // after the score
};
SubmitConfig BuiltInSubmitConfig();                  // TORV_SCORE_HOST and TORV_SCORE_CHECK_* of the build

uint32_t SubmittedScore(const ScoreTable& t);        // the largest of the three sums
// Writes text to out with every byte but A-Z a-z 0-9 - . _ ~ written as %XX. False when it
// does not fit in outSize (the NUL included); out is then empty.
bool     PercentEncode(const char* text, char* out, size_t outSize);
// The score page address: http://<host>/sendscore.php?jmeno=<name>&score=<score>&check=<check>,
// every value percent-encoded. False (out empty) when the host is empty or holds anything but
// letters, digits and - . : [ ], when the name is empty, or when it does not fit.
bool     BuildSubmitUrl(const ScoreTable& t, const SubmitConfig& config, char* out, size_t outSize);
// Opens that address in the user's browser as one argument; nothing when it cannot be built.
// The result is not used and nothing is logged.
void     SubmitScores(const ScoreTable& t, sys::System* system);                  // built-in config
void     SubmitScores(const ScoreTable& t, sys::System* system, const SubmitConfig& config);
