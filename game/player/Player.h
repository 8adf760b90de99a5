// The player and gameplay: the weapon records and the bonus list read from zbrane.txt, the box
// collision helpers, and the mode requests the player code makes. The per-step work itself is
// Game::UpdatePlayer and its helpers, declared in the player and weapons sections of Game.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/ui/Menu.h"            // ShopItem: the bonus list lives in the menu state

class BspTree;
struct BspPlane;

constexpr int      MaxWeapons      = 5;
constexpr int      ShopItemCount   = ShopItems;      // the bonus list, menu.shop
constexpr int      WeaponNameBytes = 20;             // 19 characters and the NUL
constexpr int      HudMessageBytes = 72;             // 71 characters and the NUL
constexpr float    PlayerRadius    = 15.0f;          // half the box width; the box also reaches 15 above the eye
constexpr double   FallDeathY      = -3584.0;        // below this the player has fallen out of the world
constexpr double   GoalRadiusSq    = 75000.0;        // squared eye-to-goal distance that leaves the stage
constexpr uint32_t MaxWeaponsText  = 1u << 20;       // zbrane.txt larger than this is refused

struct WeaponDef {
    uint32_t kadence    = 200;                       // ms between shots
    int32_t  damage     = 100;
    int32_t  tolerance  = 0;                         // kept, unused
    int32_t  dosah      = 5000;                      // range, world units
    uint8_t  kick       = 0;                         // recoil amplitude, 1/100 rad
    uint8_t  push       = 0;                         // knock-back, 1/10 of forward speed
    bool     plynula    = false;                     // continuous fire with a looping sound
    int16_t  efekthrac  = -1;                        // muzzle effect of a single shot, -1 none
    int16_t  efektstopa = -1;                        // trail and impact effect, negative none
    char     name[WeaponNameBytes] = {};
};

// What one reading of zbrane.txt produced. Rows for bad data are written while parsing.
struct WeaponList {
    WeaponDef weapons[MaxWeapons];
    uint8_t   weaponCount = 0;
    ShopItem  items[ShopItemCount] = {};             // names and prices; bought 0
    uint8_t   itemCount = 0;                         // 12 when the bonus list was whole
};

// Parses the text of zbrane.txt (bytes up to size; stops at "endoffile" or the end) for the
// prices of difficulty 0-2. Never reads past size; long names are cut to 19 characters, a sixth
// weapon and a short bonus list are logged. The rows of a good file are the weapons' and bonuses'.
void ParseWeapons(const char* text, size_t size, int difficulty, WeaponList* out);

// Names shown when a weapon is chosen, and the message when its shop item is missing (key 1 needs none).
extern const char* const WeaponHudNames[MaxWeapons];
extern const char* const WeaponMissingMessages[MaxWeapons];
constexpr int WeaponShopItem(int weapon) { return weapon == 0 ? -1 : weapon + 1; }   // items 2-5

// Segment s..e against the faces of box [mn, mx]: a crossing strictly inside a face and farther
// from s than *best becomes *best (squared distance) and puts the face's outward plane in *plane.
void SegmentBoxHit(const float s[3], const float e[3], const float mn[3], const float mx[3], float* best,
                   BspPlane* plane);

// Recoil offset (radians added to the pitch) for fire timer t and the weapon's kick.
double RecoilOffset(int32_t fireTimer, uint8_t kick);
