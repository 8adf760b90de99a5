// object%d.mdl, and the object state file (level%d%d.dat, data/save.dat) with its 480-byte records.
#pragma once
#include <string>
#include <vector>
#include "tools/formats/Bytes.h"

namespace fmt {

constexpr size_t ModelMaxPhases   = 10;
constexpr size_t ModelVertexBytes = 20;
constexpr size_t ObjectRecordBytes = 480;
constexpr size_t PlacementBytes   = 16;
constexpr size_t StateMaxObjects  = 150;
constexpr size_t StateMaxEffects  = 70;

struct ModelVertex {
    float height, u, v;                              // u, v only read from phase 0
    float radius, angle;                             // angle 0 is the object's facing, radians
};

struct ModelFile {
    std::vector<uint16_t>                 indices;   // triangle list shared by every phase
    std::vector<std::vector<ModelVertex>> phases;    // 1..10 phases of equal vertex count
};

// Cartesian point at heading 0 (x forward, y up, z) to the stored cylindrical form.
ModelVertex ToModelVertex(float x, float y, float z, float u, float v);
bool WriteModel(const ModelFile& model, Bytes* out, std::string* error);
// The game's phase rule: phases read while bytes remain and fewer than ten were read.
bool ReadModel(const Bytes& data, ModelFile* model, std::string* error);

struct EventScriptRecord {                           // 284 bytes inside an object record
    uint8_t  movement[20];
    uint8_t  keyTarget[20];
    int32_t  turn[20];
    uint16_t duration[20];
    uint16_t distance[20];
    uint8_t  speed[20];
    uint8_t  actionCount;
    uint8_t  effect[20];
    int16_t  effectParam[20];
};

struct ObjectRecord {
    EventScriptRecord event;
    uint8_t  model, action;
    int32_t  keyX[10], keyY[10], keyZ[10];           // keyY is the file value - 4
    uint8_t  keyCount, currentKey;
    int32_t  startX, targetX, startY, targetY, startZ, targetZ;
    float    x, y, z;
    uint8_t  alt;
    uint16_t duration, elapsed;
    float    heading, turn;
    uint8_t  atKey, phase, previousKey, eventNumber, stage1, stage2, facingKey;
    uint16_t alertTimer;
    uint32_t life;
};

struct EffectPlacement {
    int32_t x, y, z;
    uint8_t effect, stage;
};

struct ObjectState {
    uint16_t                     bonusTime = 120;
    std::vector<ObjectRecord>    objects;
    std::vector<EffectPlacement> effects;
};

void WriteObjectRecord(const ObjectRecord& o, ByteWriter* w);  // exactly 480 bytes, zero padding
bool ReadObjectRecord(ByteReader* r, ObjectRecord* o);
bool WriteObjectState(const ObjectState& s, Bytes* out, std::string* error);  // 150 / 70 limits
bool ReadObjectState(const Bytes& data, ObjectState* s, std::string* error);

} // namespace fmt
