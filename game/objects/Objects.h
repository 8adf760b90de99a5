// Objects: the 30 model slots with their geometry, textures and scripts, the placed objects of a
// level (the 480-byte ObjectInstance, also the object state file's record), the level's effect
// placements and the sky box. Game holds one ObjectSystem; its methods (LoadModel,
// LoadLevelObjects, UpdateObjects, DrawSkybox, ...) are in the objects banner of Game.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/device/DeviceResources.h"

class Game;

namespace gfx {
class Texture;
class VertexBuffer;
class IndexBuffer;
}

constexpr int MaxModels          = 30;               // model numbers 0-29
constexpr int MaxObjects         = 150;
constexpr int MaxPlacements      = 70;               // effect placements of a level
constexpr int MaxPhases          = 10;
constexpr int MaxMovements       = 10;
constexpr int MaxMovementSteps   = 10;
constexpr int MaxEvents          = 10;
constexpr int MaxActions         = 20;
constexpr int MaxKeys            = 10;
constexpr int ObjectBufferVertices = 65535;          // shared with the sky box
constexpr int ObjectBufferIndices  = 65535;
constexpr int MaxVisibleObjects    = 15;             // drawn per frame
constexpr int ActionLoopLimit      = 150;            // action rounds of one object in one frame
constexpr uint32_t SkyboxFaceBytes = 500000;         // read buffer of a sky box face
constexpr uint32_t ModelTextureBytes = 800000;       // read buffer of a model texture
constexpr uint32_t ObjectTextBytes   = 262144;       // object%d.txt and level%d.txt at most
constexpr uint32_t StateHeaderBytes  = 6;            // bonus time, object count, placement count
constexpr uint32_t MaxStateBytes     = StateHeaderBytes + MaxObjects * 480 + MaxPlacements * 16;
constexpr uint8_t  MaxEffectNumber   = 39;           // the effect table holds 40 definitions

// Event numbers; the names are the script keywords.
enum ObjectEvent : uint8_t {
    EventIdle = 0,          // "nicnapraci"
    EventSeesPlayer,        // "vidihrace"
    EventLostPlayer,        // "prestalvidethrace"
    EventHit,               // "zasazenhracem"
    EventDies,              // "umira"
    EventAlert,             // "ostrazitost"
    EventTalk,              // "rozhovor"
    EventNear,              // "blizkohrace"
    EventFar,               // "dalekohrace"
    EventPickedUp,          // "sebral"; also every unknown name
};

// Special values of the action fields.
constexpr uint8_t KeepPicture = 100;                 // movement: keep the current picture
constexpr uint8_t KeyNone = 100, KeyNext = 101, KeyTurnBack = 102, KeyPlayer = 103;   // "otoc" is 102, "hrac" 103
constexpr int32_t TurnPlayer = 1000, TurnKeyPlayer = 1001, TurnNext = 1002, TurnAntiKeyPlayer = 1004;

// One animation: the phase shown at the end of each step and each step's share of the cycle.
struct Movement {
    uint8_t  stepPhase[MaxMovementSteps] = {};
    uint16_t stepShare[MaxMovementSteps] = {};       // percent of the total
    uint8_t  stepCount = 0;
    uint16_t totalDuration = 0;                      // ms of one cycle
};

// One event's action list; copied whole into an object when the event starts. The layout is the
// first 284 bytes of ObjectInstance and so part of the object state file.
struct EventScript {
    uint8_t  movement[MaxActions];                   // 0-9, or KeepPicture
    uint8_t  keyTarget[MaxActions];                  // 0-3, KeyNone, KeyNext, KeyTurnBack, KeyPlayer
    int32_t  turn[MaxActions];                       // degrees below 1000, or Turn*
    uint16_t duration[MaxActions];                   // ms ("doba")
    uint16_t distanceLimit[MaxActions];              // "maxvzd"; 0 = no limit
    uint8_t  speed[MaxActions];                      // ms per unit ("rychlost"); 0 = by duration
    uint8_t  actionCount;
    uint8_t  effect[MaxActions];                     // effect number + 1; 0 = none
    uint8_t  padding0;
    int16_t  effectParameter[MaxActions];
    uint8_t  padding1[2];
};
static_assert(sizeof(EventScript) == 284);
static_assert(offsetof(EventScript, keyTarget) == 20 && offsetof(EventScript, turn) == 40 &&
              offsetof(EventScript, duration) == 120 && offsetof(EventScript, distanceLimit) == 160 &&
              offsetof(EventScript, speed) == 200 && offsetof(EventScript, actionCount) == 220 &&
              offsetof(EventScript, effect) == 221 && offsetof(EventScript, effectParameter) == 242);

// One placed object, stored raw in the object state file: every offset is a file format.
struct ObjectInstance {
    EventScript event;                               // 0: the running event's actions
    uint8_t  model;                                  // 284
    uint8_t  action;                                 // 285: current action index
    uint8_t  padding0[2];
    int32_t  keyX[MaxKeys];                          // 288
    int32_t  keyY[MaxKeys];                          // 328: the file value - 4
    int32_t  keyZ[MaxKeys];                          // 368
    uint8_t  keyCount;                               // 408
    uint8_t  currentKey;                             // 409
    uint8_t  padding1[2];
    int32_t  actionStartX, actionTargetX;            // 412, 416
    int32_t  actionStartY, actionTargetY;            // 420, 424
    int32_t  actionStartZ, actionTargetZ;            // 428, 432
    float    x, y, z;                                // 436: the base point
    uint8_t  alternative;                            // 448: alternative texture
    uint8_t  padding2;
    uint16_t actionDuration;                         // 450: ms
    uint16_t actionElapsed;                          // 452: ms
    uint8_t  padding3[2];
    float    heading;                                // 456: radians
    float    actionTurn;                             // 460: radians of the current action
    uint8_t  atKey;                                  // 464
    uint8_t  phase;                                  // 465: phase shown
    uint8_t  previousKey;                            // 466
    uint8_t  eventNumber;                            // 467
    uint8_t  stage1;                                 // 468: first stage it exists in
    uint8_t  stage2;                                 // 469: second stage, 0 = none
    uint8_t  facingKey;                              // 470: 100 = none
    uint8_t  padding4;
    uint16_t alertTimer;                             // 472: ms
    uint8_t  padding5[2];
    uint32_t life;                                   // 476
};
static_assert(sizeof(ObjectInstance) == 480);
static_assert(offsetof(ObjectInstance, model) == 284 && offsetof(ObjectInstance, keyX) == 288 &&
              offsetof(ObjectInstance, keyY) == 328 && offsetof(ObjectInstance, keyZ) == 368 &&
              offsetof(ObjectInstance, keyCount) == 408 && offsetof(ObjectInstance, actionStartX) == 412 &&
              offsetof(ObjectInstance, actionTargetZ) == 432 && offsetof(ObjectInstance, x) == 436 &&
              offsetof(ObjectInstance, alternative) == 448 && offsetof(ObjectInstance, actionDuration) == 450 &&
              offsetof(ObjectInstance, heading) == 456 && offsetof(ObjectInstance, atKey) == 464 &&
              offsetof(ObjectInstance, stage1) == 468 && offsetof(ObjectInstance, facingKey) == 470 &&
              offsetof(ObjectInstance, alertTimer) == 472 && offsetof(ObjectInstance, life) == 476);

// An effect placed by level%d.txt; 16 bytes, also the object state file's record.
struct EffectPlacement {
    int32_t x, y, z;
    uint8_t effect;
    uint8_t stage;
    uint8_t padding[2];
};
static_assert(sizeof(EffectPlacement) == 16);

// A model vertex in cylindrical form around the vertical axis; 20 bytes, also the .mdl layout.
struct ModelVertex {
    float height;                                    // above the base point
    float u, v;                                      // read from phase 0 only
    float radius;                                    // from the vertical axis
    float angle;                                     // radians; 0 along the facing
};
static_assert(sizeof(ModelVertex) == 20);

// One model slot: geometry (system memory only), script, properties and per-phase extents.
struct ModelDef {
    Movement    movements[MaxMovements];
    EventScript events[MaxEvents] = {};              // no actions until a script is read
    std::vector<uint16_t>    indices;                // shared by all phases; loaded when not empty
    std::vector<ModelVertex> phases[MaxPhases];      // one vertex array per phase
    uint16_t phaseCount = 0;
    uint16_t vertexCount = 0;                        // per phase
    uint16_t indexCount = 0;
    uint16_t movementCount = 0;
    float    horizontalExtent[MaxPhases] = {};       // half-width along x (and z unless norotate)
    float    height[MaxPhases] = {};                 // largest absolute vertex height
    float    depthExtent[MaxPhases] = {};            // half-width along z (norotate)
    uint8_t  zmizet = 0;                             // disappear mode 0-3
    uint8_t  nepritel = 0;                           // an enemy
    uint8_t  humanoid = 0;                           // headshots possible
    uint8_t  lit = 1;                                // tinted by its leaf's colour
    uint8_t  norotate = 0;                           // x and z extents apart
    int32_t  life = 100;
};

// The slot has geometry for its counts: an index list and a first phase that hold them.
inline bool ModelDrawable(const ModelDef& m)
{
    return m.vertexCount > 0 && m.indexCount > 0 && m.indices.size() >= m.indexCount &&
           m.phases[0].size() >= m.vertexCount;
}

// The box an object blocks on `stage`: disappear mode 0 always, 1 and 2 while alive, 3 never, and
// only objects of that stage. False when it blocks nothing there.
bool SolidBox(const ObjectInstance& o, const ModelDef& m, int stage, float mn[3], float mx[3]);

// Heading from (ax, az) towards (bx, bz): atan2(dz, dx) in (-pi, pi]; 0 for the same point.
float HeadingTo(float ax, float az, float bx, float bz);

// What the loaders let in: key points, positions and action points within this of the origin (far
// outside any stage, far inside 32 bits), and turns within what one action can turn.
constexpr int32_t MaxKeyReach = 1000000;
constexpr float   MaxTurn     = 10000.0f;           // radians; an action start refuses more
float TurnRadians(int32_t degrees);                  // an action's turn value below 1000 in radians
bool  TurnFits(int32_t turn);                        // a turn value no action start refuses as too big

// Which pictures of a movement are shown `elapsed` ms into it: the phase of the step reached (a)
// and of the step before it (b), and how far (t, 0-100) the step has morphed from b into a.
// Shares of 0, a total of 0 and shares that do not reach the elapsed part end at the last step.
struct PhaseBlend {
    uint8_t a = 0, b = 0;
    float   t = 0;
};
PhaseBlend BlendPhases(const Movement& m, uint32_t elapsed);
uint8_t    PhaseShown(const Movement& m, uint32_t elapsed);   // the phase of the step reached

// Holder of the object buffers in the device-reset slot: releases them when they exist and makes
// them again after the reset only when they existed.
class ObjectBufferHolder : public DeviceResources {
public:
    explicit ObjectBufferHolder(Game* owner) : game(owner) {}
    void ReleaseBuffers() override;
    void RestoreBuffers() override;
    Game* game;
    bool  released = false;                          // the last release found buffers
};

// The subsystem's state inside Game. Pointers are null until created and set back to null when
// released.
struct ObjectSystem {
    ModelDef        models[MaxModels];
    gfx::Texture*   mainTexture[MaxModels] = {};     // owned, either may be absent
    gfx::Texture*   altTexture[MaxModels] = {};
    ObjectInstance  objects[MaxObjects] = {};
    uint16_t        objectCount = 0;
    EffectPlacement placements[MaxPlacements] = {};
    uint16_t        placementCount = 0;

    gfx::VertexBuffer* vertexBuffer = nullptr;       // ObjectBufferVertices x 20 bytes, dynamic
    gfx::IndexBuffer*  indexBuffer = nullptr;        // ObjectBufferIndices, dynamic
    uint32_t           vertexCursor = 0;             // append position, vertices
    uint32_t           indexCursor = 0;              // append position, indices

    gfx::Texture*   skyboxFace[6] = {};              // owned
    bool            skyboxPresent = false;           // face 0 was found by the last LoadSkybox

    uint8_t         visible[MaxVisibleObjects] = {}; // this frame's visible list, object indices
    uint8_t         visibleCount = 0;
    uint32_t        visibleVertices = 0;             // totals of the listed objects' models
    uint32_t        visibleIndices = 0;
    float           oldPosition[3] = {};             // the object in the pass, before this frame's move

    bool levelLoaded = false;                        // the full LoadLevelObjects ran; a stage change then only
                                                     // starts placements. ReleaseObjects clears it (FreeModels)
    bool stateRefused = false;                       // the last LoadObjectState found a damaged file
    bool checkpointSaved = false;                    // data\save.dat holds the current stage's start
    std::vector<uint8_t> readBuffer;                 // ModelTextureBytes once a texture was read (load time only)
};

// Model slots and the loaders' pure parts, usable without a Game (tools, tests, fuzzing).
void FreeModelGeometry(ModelDef* model);             // index list and the ten phase arrays
void ReleaseModelTextures(ObjectSystem* objects);    // main and alternative textures of all 30 slots
void FreeModels(ObjectSystem* objects);              // textures and geometry of all 30 slots; levelLoaded = false
bool ModelLoaded(const ModelDef& model);             // the slot holds an index list
// object%d.mdl: V, I, the index list (every index below V) and whole phases while the bytes last,
// at most ten; false, with a row and the slot unloaded, when the list is cut short or bad.
bool ReadModelGeometry(ModelDef* model, int modelNumber, const uint8_t* data, size_t size, const char* name);
void MeasureModel(ModelDef* model);                  // raises the per-phase extents, a "MAX" row per phase
void ReleaseSkyboxFaces(ObjectSystem* objects);      // the six face textures

// object%d.txt into the slot's properties, movements and events. Phase and movement numbers are
// checked against the slot's phase count and the movements read; level 8 gets one 200 ms movement.
void ParseObjectScript(ModelDef* model, int modelNumber, const char* text, size_t size, int32_t level);

// level%d.txt, with what the parse needs from the game at each object and placement.
class LevelTextHooks {
public:
    virtual ~LevelTextHooks() = default;
    virtual void UseModel(int model) = 0;            // after "Objekt %d: %d:": LoadModel when not loaded
    virtual void FinishObject(int object) = 0;       // keys read: life, StartEvent, StartAction (then counted)
    virtual void PlaceEffect(const EffectPlacement& placement) = 0;   // stored already; start it in its stage
};
void ParseLevelText(const char* text, size_t size, int32_t difficulty, ObjectSystem* objects, uint16_t* bonusTime,
                    LevelTextHooks* hooks);

// The object state file: header, the 480-byte records, the 16-byte placements.
size_t WriteObjectState(const ObjectSystem& objects, uint16_t bonusTime, uint8_t* out);   // bytes written (<= MaxStateBytes)
bool   CheckObjectState(const uint8_t* data, size_t size, const char* name);  // counts, size and records; a row when not
void   ReadObjectState(const uint8_t* data, ObjectSystem* objects, uint16_t* bonusTime);  // a checked file
