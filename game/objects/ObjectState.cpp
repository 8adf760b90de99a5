// The object state file: a level's bonus time, its objects as raw 480-byte records and its effect
// placements. level%d%d.dat in data\data.pak stands in for a missing level%d.txt; data\save.dat
// is the checkpoint of the current stage.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Reader.h"
#include "game/shell/Game.h"
#include "platform/system/System.h"

namespace {

// Puts the value together from single bytes, low byte first, so neither the machine's byte order
// nor the alignment of p matters: 0x2C, 0x01 gives 300.
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The fields that index the tables, and the heading the aim and the sight test wrap. A current
// key past the key count is the game's own doing (a script's key target) and only warns when used.
bool RecordUsable(const ObjectInstance& o)
{
    return o.model < MaxModels && o.keyCount <= MaxKeys && o.action <= MaxActions &&
           o.event.actionCount <= MaxActions && o.phase < MaxPhases && o.eventNumber < MaxEvents &&
           std::isfinite(o.heading);
}

// Every point within the reach the level text allows, a finite heading, and every turn one the
// action start takes: what the movement arithmetic can hold.
bool RecordInReach(const ObjectInstance& o)
{
    auto point = [](int64_t v) { return v >= -MaxKeyReach && v <= MaxKeyReach; };
    auto place = [](float v) { return v >= -float(MaxKeyReach) && v <= float(MaxKeyReach); };   // NaN fails
    for (int k = 0; k < MaxKeys; ++k)
        if (!point(o.keyX[k]) || !point(o.keyY[k]) || !point(o.keyZ[k])) return false;
    const int32_t actionPoints[] = {o.actionStartX, o.actionTargetX, o.actionStartY,
                                    o.actionTargetY, o.actionStartZ, o.actionTargetZ};
    for (int32_t v : actionPoints)
        if (!point(v)) return false;
    if (!place(o.x) || !place(o.y) || !place(o.z)) return false;   // the heading: RecordUsable
    if (!(o.actionTurn >= -MaxTurn && o.actionTurn <= MaxTurn)) return false;
    for (int32_t t : o.event.turn)
        if (!TurnFits(t)) return false;
    return true;
}

} // namespace

// The caller provides room for MaxStateBytes: 6 + 150 * 480 + 70 * 16 = 73126. Two objects and one
// placement take 6 + 960 + 16 = 982 bytes.
size_t WriteObjectState(const ObjectSystem& objects, uint16_t bonusTime, uint8_t* out)
{
    // The limited counts go into the header as well as the copies, so the file length always
    // agrees with what CheckObjectState works out from them.
    const uint16_t n = objects.objectCount <= MaxObjects ? objects.objectCount : MaxObjects;
    const uint16_t e = objects.placementCount <= MaxPlacements ? objects.placementCount : MaxPlacements;
    PutU16(out, bonusTime);
    PutU16(out + 2, n);
    PutU16(out + 4, e);
    uint8_t* p = out + StateHeaderBytes;
    std::memcpy(p, objects.objects, n * sizeof(ObjectInstance));
    p += n * sizeof(ObjectInstance);
    std::memcpy(p, objects.placements, e * sizeof(EffectPlacement));
    p += e * sizeof(EffectPlacement);
    return size_t(p - out);
}

bool CheckObjectState(const uint8_t* data, size_t size, const char* name)
{
    if (size < StateHeaderBytes) {
        LogError("Soubor %s je zkraceny (%u bajtu) - nenahravam ho.", name, unsigned(size));
        return false;
    }
    const uint16_t n = U16At(data + 2), e = U16At(data + 4);
    const size_t want = StateHeaderBytes + size_t(n) * sizeof(ObjectInstance) + size_t(e) * sizeof(EffectPlacement);
    if (n > MaxObjects || e > MaxPlacements || size != want) {
        LogError("Soubor %s je poskozeny (%u bajtu, %u objektu, %u efektu) - nenahravam ho.", name, unsigned(size),
                 unsigned(n), unsigned(e));
        return false;
    }
    Reader in(data + StateHeaderBytes, size - StateHeaderBytes);
    for (int i = 0; i < n; ++i) {
        ObjectInstance o;
        in.Read(&o);
        if (!RecordUsable(o)) {
            LogError("Soubor %s: objekt %d je poskozeny - nenahravam ho.", name, i);
            return false;
        }
        if (!RecordInReach(o)) {
            LogError("Soubor %s: objekt %d ma souradnice nebo otoceni mimo rozsah - nenahravam ho.", name, i);
            return false;
        }
    }
    for (int i = 0; i < e; ++i) {
        EffectPlacement p;
        in.Read(&p);
        if (p.effect > MaxEffectNumber) {
            LogError("Soubor %s: efekt %d je poskozeny - nenahravam ho.", name, i);
            return false;
        }
    }
    return true;
}

// Copies by the header's counts without testing them, so CheckObjectState has to pass first. Array
// slots past the new counts keep their old contents.
void ReadObjectState(const uint8_t* data, ObjectSystem* objects, uint16_t* bonusTime)
{
    *bonusTime = U16At(data);
    objects->objectCount = U16At(data + 2);
    objects->placementCount = U16At(data + 4);
    const uint8_t* p = data + StateHeaderBytes;
    std::memcpy(objects->objects, p, objects->objectCount * sizeof(ObjectInstance));
    p += objects->objectCount * sizeof(ObjectInstance);
    std::memcpy(objects->placements, p, objects->placementCount * sizeof(EffectPlacement));
}

bool Game::SaveObjectState(const char* name)
{
    std::vector<uint8_t> bytes(MaxStateBytes);
    const size_t size = WriteObjectState(objects, bonusTime, bytes.data());
    const bool saved = sys::WriteFileAtomic(name, bytes.data(), size);
    if (!saved) LogError("Nepodarilo se zapsat soubor %s.", name);
    // A failed checkpoint write clears the flag too, and RestoreCheckpoint then leaves the file
    // alone. Other names don't touch it.
    if (std::strcmp(name, "data\\save.dat") == 0) objects.checkpointSaved = saved;
    return saved;
}

bool Game::LoadObjectState(const char* name, bool fromArchive)
{
    LogInfo("Nahravam ze souboru %s", name);
    objects.stateRefused = false;
    FILE* file = nullptr;
    uint32_t size = 0;
    if (fromArchive) {
        file = PakOpen("data\\data.pak");
        size = file ? PakFind(file, name) : 0;
        if (!size) {
            PakClose(file);
            return false;
        }
    } else {
        file = OpenDataFile(name);
    }
    ResetEffects();
    if (!file) return false;

    // One byte more than the largest file, so that an oversized one is seen as such.
    std::vector<uint8_t> bytes(MaxStateBytes + 1);
    const size_t want = fromArchive ? (size < bytes.size() ? size : bytes.size()) : bytes.size();
    const size_t got = std::fread(bytes.data(), 1, want, file);
    std::fclose(file);
    if (!CheckObjectState(bytes.data(), got, name)) {
        objects.stateRefused = true;
        return false;
    }
    ReadObjectState(bytes.data(), &objects, &bonusTime);
    for (int i = 0; i < objects.objectCount; ++i) {
        const int m = objects.objects[i].model;
        if (!ModelLoaded(objects.models[m])) LoadModel(m);
    }
    StartStagePlacements();
    LogInfo("Hotovo");
    return true;
}

void Game::RestoreCheckpoint()
{
    if (!objects.checkpointSaved) return;            // the objects keep their state
    // A missing file also returns here, with the objects as they are; only a refused one goes on
    // to the reload.
    if (LoadObjectState("data\\save.dat", false) || !objects.stateRefused) return;
    // With the flag still set, LoadLevelObjects would only start placements instead of loading the
    // objects.
    objects.levelLoaded = false;                     // damaged: the level's objects from its own files again
    LoadLevelObjects();
}
