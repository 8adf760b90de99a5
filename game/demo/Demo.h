// Demos: a level recorded as the loop saw it (frame times and input reads) and played back
// through the real loop, with the game state compared every second. Game holds one DemoState.
//
// A recording starts at a level start from the shop, or at once in play by restarting the stage
// from its checkpoint; it ends at "stop", at the level's end or when the game quits, and is
// written to demos\NAME.dem through the atomic writer. Playback starts the same way and stops at
// the first second whose state differs, at its end, or on Escape.
#pragma once
#include <cstdint>
#include <string>

#include "game/config/TorvConfig.h"
#include "game/core/Settings.h"
#include "game/demo/DemoFile.h"
#include "game/input/Input.h"
#include "game/scores/Scores.h"

class Game;

enum class DemoMode : uint8_t {
    Off,
    RecordArmed,                                     // recording begins at the next level start
    Recording,
    PlayArmed,                                       // playback begins at the next level start or frame
    Playing,
};

constexpr int DemoNameBytes = 41;                    // 40 characters and the NUL

bool     DemoNameValid(const char* name);            // 1-40 of A-Z a-z 0-9 - _: no path can come of it
uint64_t CampaignContentHash();                      // the four archives and every stage file, by name and bytes

struct DemoState final : InputTap {
    explicit DemoState(Game* owner) : game(owner) {}
    bool Tapped(uint8_t keys[256], input::MouseState* mouse, bool readOk) override;

    Game*      game;
    DemoMode   mode = DemoMode::Off;
    char       name[DemoNameBytes] = {};             // for the rows
    std::string path;                                // the file being recorded or played
    DemoWriter writer;
    DemoReader reader;
    bool       startAtFrame = false;                 // armed: start at the next frame (in play), not the level start
    uint32_t   startRandom = 0;                      // the generator as the start began
    bool       fast = false;                         // playback: no waiting for the recorded frame times
    uint64_t   ms = 0;                               // of play since the start
    uint32_t   nextSecond = 0;                       // the next checksum due
    bool       escapeWasDown = false;                // the real keyboard, during playback
    bool       stopWanted = false;                   // Escape on the real keyboard

    // Results of the last playback, for the console, the timedemo and tests.
    bool        finished = false;                    // a playback ended since the last start
    bool        inSync = false;                      // it reached its end with every checksum equal
    uint32_t    checked = 0;                         // checksums found equal on the way
    std::string report;                              // its last row

    // The player's own state, put back after a playback.
    Settings   savedSettings = {};
    ScoreTable savedScores = {};
    int32_t    savedLevel = 1, savedDifficulty = 1;
    uint16_t   savedShop = 0;
    bool       savedCheat = false;
    TorvConfig savedConfig;                          // a resolution typed in the demo writes torv.cfg
    int32_t    savedPixels[2] = {};                  // the widescreen back buffer, 0 when unset
    int32_t    savedRecordSize[2] = {};              // the size setup.dat is to keep
};
