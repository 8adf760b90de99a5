// The regression set: a recorded demo of every level of the demo campaign on Normal, and level 1
// on Easy and on Hardcore, stored in tests/fixtures/demos. record_demos makes them (the script
// scripts/record-demos); the regression test plays them back.
#pragma once
#include <ostream>
#include <string>

#include "game/core/Settings.h"
#include "tests/harness/DemoCampaign.h"

namespace regression {

struct Entry {
    const char* name;                                // demos/NAME.dem
    int         difficulty;
    int         level;
};

inline void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

// Normal is played through in one run, so each level's shop has the points of the ones before.
constexpr Entry Set[] = {
    {"normal-level1", 1, 1}, {"normal-level2", 1, 2}, {"normal-level3", 1, 3}, {"normal-level4", 1, 4},
    {"normal-level5", 1, 5}, {"normal-level6", 1, 6}, {"normal-level7", 1, 7},
    {"easy-level1", 0, 1},   {"hardcore-level1", 2, 1},
};

inline std::string FixtureFolder() { return std::string(TORV_SOURCE_DIR) + "/tests/fixtures/demos"; }

// The settings both the recording and the playback start with.
inline Settings SetSettings()
{
    Settings s = SettingsDefaults();
    s.logging = 1;
    s.sound = 80;
    s.music = 255;
    s.windowed = 1;
    return s;
}

} // namespace regression
