// Menu state: the screens between levels (main menu, difficulty, level select, shop, options and
// name entry) and the presentation screens (level complete, credits, intro, ending) share the
// game's mode byte, its timer and this record. The operations are Game methods (game/shell/Game.h,
// ui section); the pure pieces a test or the main loop needs on their own are declared here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/scores/Scores.h"
#include "game/ui/PanelEngine.h"

constexpr int MenuHighlights   = 20;                 // one value per item position of a screen
constexpr int MainMenuItems    = 5;
constexpr int MenuItemBytes    = 31;                 // 30 characters and the NUL
constexpr int MaxLevelPictures = 10;
constexpr int ShopItems        = 12;
constexpr int MaxFlareSprites  = 10;
constexpr int MaxNameLength    = 15;

constexpr int MaxCreditsLines  = 500;
constexpr int CreditsTokenMax  = 51;                 // characters of one word; longer ones are cut
constexpr int CreditsTextMax   = 83;                 // characters of one line; longer ones are cut

struct CreditsLine {
    char    text[CreditsTextMax + 1];
    uint8_t r, g, b;
};

// What reading credits.txt found besides the lines, for the log.
struct CreditsReport {
    int  cutTokens = 0;                              // words longer than CreditsTokenMax
    int  cutTexts  = 0;                              // lines longer than CreditsTextMax
    bool tooMany   = false;                          // more than MaxCreditsLines entries
};

// Parses credits.txt: entries "*", "*m" or "*mm", R G B, words; "*line" clears the text so far;
// "*end" as the first word (or numbers that cannot be read) stops; the end of the data ends the
// last entry. With music forbidden (255) a "*mm" entry and everything up to the next "*" entry
// are left out. Returns the number of lines written into lines (at most MaxCreditsLines).
int ParseCredits(const char* data, size_t size, uint8_t musicSetting, CreditsLine* lines, CreditsReport* report);

// The shop's bonus list entry (the weapon list reads it; the shop toggles it).
struct ShopItem {
    char     name[20];
    uint16_t price;                                  // for the difficulty the list was read with
    uint8_t  bought;
};

// Bonuses of the level-complete screen; the main loop adds the same ones to the score.
struct LevelBonuses {
    int32_t  level, time, smash, life, noLoading;
    bool     showNoLoading;                          // stage number other than 1
    uint32_t Total() const { return uint32_t(level) + uint32_t(time) + uint32_t(smash) + uint32_t(life) + uint32_t(noLoading); }
};
// clockMs: level clock; bonusSeconds: the level's bonus time; enemiesDown: the level has objects and
// every enemy among them has no health left.
LevelBonuses ComputeLevelBonuses(int level, int stage, uint32_t clockMs, uint16_t bonusSeconds, int health,
                                 bool checkpointRestart, bool enemiesDown);
uint32_t TimeBonus(uint32_t clockMs, uint16_t bonusSeconds);   // "0" when the clock reached the bonus time

struct MenuState {
    PanelEngine* panels = nullptr;                   // owned; made by MenuInit

    // panel ids; 0 for an absent level picture (id 0 is the crosshair), NoPanel for the others
    uint8_t crosshair = NoPanel, font = NoPanel, bigFont = NoPanel, fade = NoPanel;
    uint8_t left = NoPanel, right = NoPanel;         // the logo, then the backgrounds / title / ending halves
    uint8_t levelPicture[MaxLevelPictures] = {};
    uint8_t shopPicture[ShopItems] = {};
    uint8_t endPanel = NoPanel;                      // "theend.jpg", made when the ending starts
    uint8_t hudBar = NoPanel;                        // made by the level start-up, laid out here
    uint8_t flare[MaxFlareSprites] = {};
    int     flareCount = 0;

    int16_t  highlighted = -1;
    uint16_t highlight[MenuHighlights] = {};
    char     items[MainMenuItems][MenuItemBytes] = {};
    int      itemCount = MainMenuItems;

    int32_t pendingWidth = 640, pendingHeight = 480; // options screen
    bool    displayChanged = false;
    char    nameBefore[ScoreNameBytes] = {};         // the name as the name entry found it, for Escape

    CreditsLine* credits = nullptr;                  // MaxCreditsLines entries between Load and FreeCredits
    int          creditsCount = 0;
    float        scroll = 0.0f;                      // credits, pixels

    ShopItem   shop[ShopItems] = {};                 // the bonus list, read with the weapons

    bool       enemiesDown = false;                  // level complete: every enemy of the level is down

    const char* partner[2] = {"www.example.org", "www.example.net"};   // shown under the partner caption
};

// The ten best scores of the difficulty, minus the prices of the bought items when asked; 0 at least.
uint32_t MenuBudget(const ScoreTable& scores, const ShopItem* shop, int difficulty, bool minusBought);
uint8_t  MenuFadeLevel(uint8_t mode, int32_t modeTimer);                // text level L of the menu screens
