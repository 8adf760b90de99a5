// Enemies and damage: the state of the player's shots and kills, and the formulas of shots,
// attacks and explosions. The work itself is in the objects banner of Game.h (ObjectTriggers,
// PlayActionEffect, ShootObjects, DamageObject, ExplodeObjects); the formulas stand here apart so
// that each can be checked on its own numbers.
#pragma once
#include <cstdint>

#include "game/objects/Objects.h"

constexpr uint32_t KillTimerIdle    = 10000;         // at start and at every level start
constexpr uint32_t KillTimerLimit   = 5000;          // the loop stops advancing it here
constexpr uint32_t ComboWindowMs    = 1500;          // a kill within this of the previous one chains
constexpr uint32_t IndestructibleLife = 9000;        // objects above it ignore damage
constexpr uint16_t AlertTimerMs     = 10000;         // set by a shot that passes or hits
constexpr float    WallSearchRange  = 3000.0f;       // a missed shot looks this far for its wall
constexpr int      WallSearchTests  = 5000;          // segment tests of one wall search, objects included
constexpr int      BossModel        = 15;
constexpr int      BossBarLength    = 60;
constexpr float    BossBarRangeSq   = 4500000.0f;
constexpr uint32_t BlastHitLimit    = 100000;        // objects one explosion and those it sets off may hurt

// The player's shots and kills; Game holds one.
struct CombatState {
    float    shotDirection[3] = {1, 0, 0};           // unit vector of the shot being fired (the view direction)
    uint32_t killTimer = KillTimerIdle;              // ms since the last enemy kill by a shot
    uint8_t  comboCounter = 0;                       // kills in a row, each within 1500 ms of the previous
    bool     inBlast[MaxObjects] = {};               // being damaged by an explosion: no blast enters it again
    uint8_t  blastDepth = 0;                         // explosions on the stack (a hit script's effect nests one)
    uint32_t blastHits = 0;                          // objects hurt since the outermost explosion began
};

// Where a shot from p along v crosses an object's box (base point pos, half-width a, height b):
// the plane across x through pos first, then the one across z; a plane whose component of v is 0
// is skipped, and a crossing behind p does not count.
struct ShotCrossing {
    bool  hit = false;
    float point[3] = {};                             // on the crossed plane
    float offset = 0;                                // |y - box middle| + the horizontal distance from pos
};
ShotCrossing CrossShotBox(const float p[3], const float v[3], const float pos[3], float a, float b);

struct BspPlane;
// The point one unit (v) short of where p + t x delta meets plane; false, q untouched, when the
// segment runs along the plane.
bool    WallPointBefore(const BspPlane& plane, const float p[3], const float delta[3], const float v[3], float q[3]);
int32_t DamageScore(int32_t damage);                 // points for damage to an enemy; 0 for damage <= 0
double  ShotFactor(float distance);                  // k of a shot at that distance; draws 1, 4 or 7 randoms
double  ShotDamage(float offset, float a, float b,   // (1.5 - offset / ((a + b) / 2)) x k x weapon damage / 100,
                   double k, int32_t weaponDamage);  // negative at a wide box's rim; a box of size 0 counts as hit in the middle
double  ShotFinalDamage(double damage, bool headshot,  // + 100 for a headshot, x 2 with the doubling bonus, then
                        bool doubled);                 // never below 0
int32_t DamageDealt(double damage);                  // truncated; 0 for NaN or below 0, at most INT32_MAX
int32_t AttackChanceBase(int32_t distance, int difficulty);  // before the aim error and cover; draws 1 random under 1000
int32_t AttackDamage(uint16_t shotStrength, int32_t distance);  // before the difficulty; draws 1 or 2 randoms
double  ExplosionObjectDamage(double q, int64_t r2, int32_t damage);  // (r2 - q) x damage / r2
int     BossBarFill(uint32_t life, int32_t modelLife);                // white bars, 0-60
const char* ComboMessage(uint8_t counter, int32_t* points);           // the award of the counter's new value
