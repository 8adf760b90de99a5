// The settings and score writers killed at random moments while they save over and over: the
// file is always the old content or the new one whole, and the next save leaves no temporary.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "game/core/Settings.h"
#include "game/scores/Scores.h"
#include "platform/system/AtomicFile.h"
#include "tests/core/KillHarness.h"
#include "tests/core/TestDir.h"

namespace {

// One save function under test with the exact file bytes it must produce: contents[i] has to match
// save(i), or a whole file would be taken for a torn one.
struct Writer {
    const char*                 what;
    const char*                 file;                // as it lies in the folder
    std::string                 contents[2];         // what save(0) and save(1) store
    std::function<bool(int)>    save;
};

// The four zero bytes are part of what SaveSettings writes after the record.
std::string SettingsBytes(const Settings& s)
{
    return std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0');
}

// Uses the game's own encoder, so this checks that the file is whole and not that its format is
// right.
std::string ScoresBytes(const ScoreTable& t)
{
    uint8_t bytes[ScoresFileSize];
    EncodeScores(t, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Counts the direct children of the folder, files and folders alike, without descending.
int Entries(const char* folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file() || e.is_directory();
    return n;
}

TEST(SaveKill, KilledSavesLeaveTheOldOrTheNewFileWholeAndTheNextSaveNoTemporary)
{
    Settings settings[2] = {SettingsDefaults(), SettingsDefaults()};
    // The two versions have to differ, otherwise an old file could not be told from a new one.
    settings[1].width = 640;
    settings[1].height = 480;
    settings[1].music = 37;
    ScoreTable scores[2];
    ResetScores(&scores[0]);
    ResetScores(&scores[1]);
    scores[1].best[7] = 4321;
    scores[1].bestLevel[2] = 5;
    Writer writers[] = {
        {"settings", "setup.dat", {SettingsBytes(settings[0]), SettingsBytes(settings[1])},
         [&](int i) { return SaveSettings(settings[i]); }},
        {"scores", "data/scores.dat", {ScoresBytes(scores[0]), ScoresBytes(scores[1])},
         [&](int i) { return SaveScores(scores[i]); }},
    };
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    // A fixed seed repeats the same delays, though where in a save the kill lands still depends on
    // scheduling.
    std::mt19937 random(18);
    constexpr int Kills = 120;
    for (Writer& w : writers) {
        SCOPED_TRACE(w.what);
        TestDir dir;
        std::filesystem::create_directory("data");
        // A child may be killed before it finishes its first save, so a whole file must exist
        // beforehand.
        ASSERT_TRUE(w.save(0));
        const char* folder = std::string(w.file).find('/') == std::string::npos ? "." : "data";
        int leftTemporaries = 0;
        for (int k = 0; k < Kills; ++k) {
            // The child alternates between the two contents, so a kill can fall on a change in
            // either direction. Delays stay below 3000 microseconds.
            ASSERT_TRUE(KillWhileSaving([&](unsigned i) { w.save(int(i & 1)); }, random, 3000));
            const std::string now = ReadWholeFile(w.file);
            ASSERT_TRUE(now == w.contents[0] || now == w.contents[1]) << "kill " << k << ": " << now.size() << " bytes";
            // Has to be counted before the next save, which sweeps the leftovers away. The
            // comparison adds 1 per kill, however many files were left.
            leftTemporaries += sys::StaleTemporaries(w.file) > 0;
            ASSERT_TRUE(w.save(k & 1));
            ASSERT_EQ(ReadWholeFile(w.file), w.contents[k & 1]);
            // The settings file shares its folder with data, which makes 2; the scores file is
            // alone in data, which makes 1.
            ASSERT_EQ(Entries(folder), folder[0] == '.' ? 2 : 1) << "kill " << k;   // the file (and data/) alone
        }
        std::printf("%s: %d of %d kills left a temporary, each swept by the next save\n", w.what, leftTemporaries,
                    Kills);
    }
}

} // namespace
