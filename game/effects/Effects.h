// Particle effects: the particle and effect definitions of particles.txt and effects.txt, the
// live emitters and the two particle layers, and the drawing resources. Game holds one
// EffectSystem; its methods (LoadEffects, SpawnEffect, UpdateEffects, DrawEffects, ...) are in
// the effects banner of Game.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/device/DeviceResources.h"

class Game;

namespace gfx {
class Texture;
class VertexBuffer;
class IndexBuffer;
}

constexpr int MaxParticleDefs    = 30;
constexpr int MaxEffectDefs      = 40;
constexpr int MaxEffectList      = 5;                // particles and sounds of one effect
constexpr int EmitterSlots       = 30;               // records in the table
constexpr int MaxUsedEmitters    = 20;               // slots ever used
constexpr int ParticleLayers     = 2;                // 0 blended, 1 additive
constexpr int LayerParticles     = 70;
constexpr int EffectVertices     = 560;              // 140 quads
constexpr int EffectIndices      = 840;
constexpr int EffectStepMs       = 17;
constexpr uint16_t EndlessEmitter = 31000;           // emitterLife at or above it never stops
constexpr uint32_t FinishedAge    = 60000;           // age of a reset emitter
constexpr uint16_t DeadParticleAge = 0xFFFF;         // age of a dead particle: past any particleLife
constexpr uint16_t MaxRate        = 1000;            // particles a second; the period 1000 / rate is at least 1 ms
constexpr uint32_t MaxEffectText  = 1u << 20;        // particles.txt / effects.txt larger than this is refused
constexpr uint32_t MaxAtlasBytes  = 16u << 20;       // particles.tga larger than this is refused
constexpr uint8_t  ContinuousFireEffect = 10;       // started by every step of continuous fire
constexpr uint8_t  SteeredParticleDef = 9;           // the stream the shots steer along the view
constexpr double   MuzzleDrop = 22.5;                // muzzle point below the eye
constexpr int      DamageReducingItem = 9;         // shop item that lowers the damage the player takes
constexpr uint32_t EffectVertexBytes = 24;           // x y z, ARGB, u v
constexpr uint32_t EffectFvf      = 0x002 | 0x040 | 0x100;

struct ParticleDef {
    uint16_t rate = 50;                              // "frekvence": particles a second (25 at low level)
    uint16_t particleLife = 1000;                    // "zivotnost": ms
    uint8_t  startColour[3] = {255, 255, 255};       // "barva1"
    uint8_t  startAlpha = 255;                       // "alpha1"
    uint8_t  startColourNoise = 0;                   // "barvanoise1"
    uint8_t  endColour[3] = {255, 255, 255};         // "barva2"
    uint8_t  endAlpha = 0;                           // "alpha2"
    uint8_t  endColourNoise = 0;                     // "barvanoise2"
    uint8_t  startSize = 20;                         // "velikost1": half edge, world units
    uint8_t  endSize = 20;                           // "velikost2"
    float    direction[3] = {};                      // "vektor"; y up
    uint16_t directionNoise = 50;                    // "smernoise": hundredths of a unit
    uint8_t  gravity = 0;                            // "gravitace"
    uint16_t fadeStart = 0;                          // "rustpruhlednosti": ms, 0 = no fade
    uint16_t emitterLife = EndlessEmitter;           // "delka": ms; 0 is read as 31000
    uint8_t  atlasCell = 0;                          // "textura": 0-15
    uint8_t  layer = 1;                              // "napovrch": 0 or 1
    uint8_t  fromWound = 0;                          // "zrany"
};

struct EffectDef {
    uint8_t  particleDefs[MaxEffectList] = {};       // "particles"
    uint8_t  particleCount = 0;
    uint8_t  sounds[MaxEffectList] = {};             // "sounds": ids of the effect sound table
    uint8_t  soundCount = 0;
    int32_t  damage = 0;                             // "damage", first value; 0 = none
    uint16_t damageRadius = 0;                       // "damage", second value
    uint16_t shotStrength = 0;                       // "vystrel"
    uint16_t scoreBonus = 0;                         // "score"
};

struct Emitter {
    float    position[3] = {};
    uint32_t age = FinishedAge;                      // ms since started
    uint8_t  particleDef = 0;
    float    velocity[3] = {};                       // units per ms
    bool     spent = true;                           // reset or never started: finished whatever its definition says
};

struct Particle {
    uint8_t  owner = 0;                              // emitter slot
    uint16_t age = DeadParticleAge;                  // ms; alive while below its definition's particleLife
    uint8_t  startColour[3] = {};
    uint8_t  endColour[3] = {};
    uint8_t  startAlpha = 0;
    uint8_t  endAlpha = 0;
    float    velocity[3] = {};                       // position = owner + velocity x age x 0.1
};

struct EffectVertex {
    float    x, y, z;
    uint32_t colour;                                 // ARGB
    float    u, v;
};
static_assert(sizeof(EffectVertex) == EffectVertexBytes);

// The effect buffers' place among the device's default-pool holders.
class EffectBufferHolder : public DeviceResources {
public:
    void ReleaseBuffers() override;                  // ReleaseEffectBuffers
    void RestoreBuffers() override;                  // RestoreEffectBuffers
    Game* game = nullptr;
};

// The subsystem's state inside Game.
struct EffectSystem {
    ParticleDef particleDefs[MaxParticleDefs];
    uint8_t     particleDefCount = 0;                // 0: nothing loaded yet
    EffectDef   effectDefs[MaxEffectDefs];
    uint8_t     effectDefCount = 0;

    Emitter     emitters[EmitterSlots];
    uint8_t     usedEmitters = 0;                    // 0-20
    Particle    particles[ParticleLayers][LayerParticles];
    uint8_t     writePosition[ParticleLayers] = {};  // 0-69
    uint16_t    quadsDrawn = 0;                      // by the last DrawEffects (statistics)

    gfx::VertexBuffer* vertexBuffer = nullptr;       // EffectVertices x 24 bytes, dynamic
    gfx::IndexBuffer*  indexBuffer = nullptr;        // EffectIndices, filled once
    gfx::Texture*      atlas = nullptr;              // particles.tga
    EffectBufferHolder holder;                       // in Game::resourceHolders while a buffer exists
};

// The readers of the two definition files over their text in memory (never past size). Rows for
// bad data are written while reading; what cannot be used is mended or dropped and logged.
// effectsLevel 1 halves the rates. The effects reader checks particle numbers against
// particleDefCount, so it runs after the particles reader.
void ParseParticleDefs(const char* text, size_t size, uint8_t effectsLevel, EffectSystem* fx);
void ParseEffectDefs(const char* text, size_t size, EffectSystem* fx);

// Releases both buffers when present and takes the holder out of its slot.
void FreeEffectBuffers(EffectSystem& fx, DeviceResources*& slot);


// Emission period of a definition in ms (1000 div rate; rates are kept within 1-1000).
inline uint32_t EmissionPeriod(const ParticleDef& d) { return 1000u / (d.rate ? d.rate : 1u); }
