/*
 * Turns models and saved object states into bytes and back. WriteModel and WriteObjectState test
 * their limits first and set out only at the end, so a refused input leaves it as it was. The
 * readers fill their target as they go, so after a false return it may hold partial data. The
 * state functions run the two record functions once per object, and that pair must agree on every
 * field and gap.
 */
#include "tools/formats/Model.h"

#include <cmath>

namespace fmt {

// Lets a failed check report and leave in one statement; a null error is allowed and drops the
// text.
static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The radius comes from x and z alone, and the angle grows toward negative z: (0, 2, -3) gives
// height 2, r = 3 and a = atan2(3, 0) = pi/2.
ModelVertex ToModelVertex(float x, float y, float z, float u, float v) {
    // At heading 0 the game places (r cos a, h, -r sin a).
    float r = std::sqrt(x * x + z * z);
    // On the axis the angle has no meaning, so 0 is stored; signed zeros could otherwise make
    // atan2 return pi or -pi.
    float a = r > 0 ? std::atan2(-z, x) : 0.0f;
    return {y, u, v, r, a};
}

bool WriteModel(const ModelFile& m, Bytes* out, std::string* error) {
    if (m.phases.empty() || m.phases.size() > ModelMaxPhases) return Fail(error, "a model has 1 to 10 phases");
    size_t n = m.phases[0].size();
    // Both counts are stored in 16 bits, and the indices must form whole triangles.
    if (n > 65535 || m.indices.size() > 65535 || m.indices.size() % 3) return Fail(error, "bad vertex or index count");
    for (const auto& p : m.phases)
        if (p.size() != n) return Fail(error, "phases differ in vertex count");
    // A model without vertices passes only with an empty index list.
    for (uint16_t ix : m.indices)
        if (ix >= n) return Fail(error, "index past the vertices");
    ByteWriter w;
    w.U16(uint16_t(n));
    w.U16(uint16_t(m.indices.size()));
    for (uint16_t ix : m.indices) w.U16(ix);
    // No phase count is stored; the reader works it out from the bytes left.
    for (const auto& p : m.phases)
        for (const ModelVertex& v : p) {
            w.F32(v.height); w.F32(v.u); w.F32(v.v); w.F32(v.radius); w.F32(v.angle);
        }
    *out = w.Take();
    return true;
}

// A file without one whole phase still returns true and leaves phases empty, so look at the size
// before using phases[0].
bool ReadModel(const Bytes& data, ModelFile* m, std::string* error) {
    ByteReader r(data);
    uint16_t n = r.U16(), count = r.U16();
    m->indices.resize(count);
    for (uint16_t& ix : m->indices) ix = r.U16();
    // Tested before the range check, so a short list is reported as such.
    if (!r.Ok()) return Fail(error, "index list cut short");
    for (uint16_t ix : m->indices)
        if (ix >= n) return Fail(error, "index past the vertices");
    m->phases.clear();
    while (r.Remaining() && m->phases.size() < ModelMaxPhases) {
        // With n = 100 a phase takes 2000 bytes: 4500 bytes left give two phases, and the last 500
        // end the loop here.
        if (r.Remaining() < size_t(n) * ModelVertexBytes) break;     // a short last phase is dropped
        std::vector<ModelVertex> p(n);
        for (ModelVertex& v : p) {
            v.height = r.F32(); v.u = r.F32(); v.v = r.F32(); v.radius = r.F32(); v.angle = r.F32();
        }
        m->phases.push_back(std::move(p));
        // A phase without vertices uses up no bytes, so one is kept and the loop ends instead of
        // adding empty ones up to the limit.
        if (n == 0) break;
    }
    return true;
}

// Goes field by field, so the layout does not depend on how the compiler pads the struct. The
// Zeros calls bring wider fields to multiples of their size: model and action end at 286, and two
// bytes take keyX to 288.
void WriteObjectRecord(const ObjectRecord& o, ByteWriter* w) {

    const EventScriptRecord& e = o.event;
    w->Raw(e.movement, 20);
    w->Raw(e.keyTarget, 20);
    for (int32_t t : e.turn) w->I32(t);
    for (uint16_t d : e.duration) w->U16(d);
    for (uint16_t d : e.distance) w->U16(d);
    w->Raw(e.speed, 20);
    w->U8(e.actionCount);
    w->Raw(e.effect, 20);
    w->Zeros(1);
    for (int16_t p : e.effectParam) w->I16(p);
    w->Zeros(2);                                     // 284
    w->U8(o.model); w->U8(o.action); w->Zeros(2);
    for (int32_t v : o.keyX) w->I32(v);
    for (int32_t v : o.keyY) w->I32(v);
    for (int32_t v : o.keyZ) w->I32(v);
    w->U8(o.keyCount); w->U8(o.currentKey); w->Zeros(2);
    w->I32(o.startX); w->I32(o.targetX); w->I32(o.startY); w->I32(o.targetY); w->I32(o.startZ); w->I32(o.targetZ);
    w->F32(o.x); w->F32(o.y); w->F32(o.z);
    w->U8(o.alt); w->Zeros(1);
    w->U16(o.duration); w->U16(o.elapsed); w->Zeros(2);
    w->F32(o.heading); w->F32(o.turn);
    w->U8(o.atKey); w->U8(o.phase); w->U8(o.previousKey); w->U8(o.eventNumber);
    w->U8(o.stage1); w->U8(o.stage2); w->U8(o.facingKey); w->Zeros(1);
    w->U16(o.alertTimer); w->Zeros(2);
    w->U32(o.life);
    
}

// Mirrors WriteObjectRecord step by step, so a change of order or gap must be made in both.
// Padding is skipped unseen, and the reader's state is tested once at the end.
bool ReadObjectRecord(ByteReader* r, ObjectRecord* o) {
    EventScriptRecord& e = o->event;
    r->Take(e.movement, 20);
    r->Take(e.keyTarget, 20);
    for (int32_t& t : e.turn) t = r->I32();
    for (uint16_t& d : e.duration) d = r->U16();
    for (uint16_t& d : e.distance) d = r->U16();
    r->Take(e.speed, 20);
    e.actionCount = r->U8();
    r->Take(e.effect, 20);
    r->Skip(1);
    for (int16_t& p : e.effectParam) p = r->I16();
    r->Skip(2);
    o->model = r->U8(); o->action = r->U8(); r->Skip(2);
    for (int32_t& v : o->keyX) v = r->I32();
    for (int32_t& v : o->keyY) v = r->I32();
    for (int32_t& v : o->keyZ) v = r->I32();
    o->keyCount = r->U8(); o->currentKey = r->U8(); r->Skip(2);
    o->startX = r->I32(); o->targetX = r->I32(); o->startY = r->I32(); o->targetY = r->I32(); o->startZ = r->I32(); o->targetZ = r->I32();
    o->x = r->F32(); o->y = r->F32(); o->z = r->F32();
    o->alt = r->U8(); r->Skip(1);
    o->duration = r->U16(); o->elapsed = r->U16(); r->Skip(2);
    o->heading = r->F32(); o->turn = r->F32();
    o->atKey = r->U8(); o->phase = r->U8(); o->previousKey = r->U8(); o->eventNumber = r->U8();
    o->stage1 = r->U8(); o->stage2 = r->U8(); o->facingKey = r->U8(); r->Skip(1);
    o->alertTimer = r->U16(); r->Skip(2);
    o->life = r->U32();
    return r->Ok();
}

bool WriteObjectState(const ObjectState& s, Bytes* out, std::string* error) {
    // These limits also keep the casts to 16 bits below exact.
    if (s.objects.size() > StateMaxObjects) return Fail(error, "more than 150 objects");
    if (s.effects.size() > StateMaxEffects) return Fail(error, "more than 70 effect placements");
    ByteWriter w;
    w.U16(s.bonusTime);
    w.U16(uint16_t(s.objects.size()));
    w.U16(uint16_t(s.effects.size()));
    for (const ObjectRecord& o : s.objects) WriteObjectRecord(o, &w);
    for (const EffectPlacement& p : s.effects) {
        w.I32(p.x); w.I32(p.y); w.I32(p.z); w.U8(p.effect); w.U8(p.stage); w.Zeros(2);
    }
    *out = w.Take();
    return true;
}

bool ReadObjectState(const Bytes& data, ObjectState* s, std::string* error) {
    ByteReader r(data);
    s->bonusTime = r.U16();
    uint16_t n = r.U16(), e = r.U16();
    if (!r.Ok()) return Fail(error, "header cut short");
    if (n > StateMaxObjects || e > StateMaxEffects) return Fail(error, "more objects or placements than the tables hold");
    // The match is exact, so extra bytes fail like missing ones: 2 objects and 3 placements need 2
    // * 480 + 3 * 16 = 1008 bytes after the header. This is why the loop below can ignore what
    // ReadObjectRecord returns.
    if (r.Remaining() != n * ObjectRecordBytes + e * PlacementBytes) return Fail(error, "size does not match the counts");
    s->objects.resize(n);
    for (ObjectRecord& o : s->objects) ReadObjectRecord(&r, &o);
    s->effects.resize(e);
    for (EffectPlacement& p : s->effects) {
        p.x = r.I32(); p.y = r.I32(); p.z = r.I32(); p.effect = r.U8(); p.stage = r.U8(); r.Skip(2);
    }
    return r.Ok();
}

} // namespace fmt
