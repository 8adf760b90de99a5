// level%d.txt: the bonus time, the placed objects with their key points and the placed effects;
// LoadLevelObjects, which loads a new level's models and objects or starts a stage's placements.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/core/TextReader.h"
#include "game/shell/Game.h"

namespace {

using Token = char[TextReader::TokenBytes];

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The five numbers are the effect, x, y, z and the stage, in that order. They are all read before
// any check, so a placement dropped for its effect number or for a full table has still used up
// its numbers.
void ReadPlacement(TextReader& in, ObjectSystem* objects, LevelTextHooks* hooks)
{
    int32_t v[5] = {};
    for (int32_t& x : v)
        if (!in.Number(&x)) {
            LogWarning("Efekt v levelu nema pet cisel, vynechavam ho.");
            return;
        }
    if (v[0] < 0 || v[0] > MaxEffectNumber) {
        LogWarning("Efekt %d v levelu neexistuje, vynechavam ho.", int(v[0]));
        return;
    }
    if (objects->placementCount >= MaxPlacements) {
        LogWarning("Vic nez %d efektu v levelu, efekt vynechavam.", MaxPlacements);
        return;
    }
    EffectPlacement& p = objects->placements[objects->placementCount++];
    // The slot may still hold a placement of an earlier level, because a new level resets just the
    // count.
    p = EffectPlacement{};
    p.x = v[1];
    p.y = v[2];
    p.z = v[3];
    p.effect = static_cast<uint8_t>(v[0]);
    p.stage = static_cast<uint8_t>(v[4]);
    // The hook starts the effect at once if it belongs to the current stage. The table entry stays
    // for StartStagePlacements, which serves later stages.
    hooks->PlaceEffect(p);
    LogDetail("...ok");
}

// A key as the file gives it; y is stored 4 lower and must stay in reach too.
bool KeyInReach(int32_t x, int32_t y, int32_t z)
{
    // The sum is done in 64 bits because y - 4 would overflow for a y near the lowest 32-bit
    // value.
    auto in = [](int64_t v) { return v >= -MaxKeyReach && v <= MaxKeyReach; };
    return in(x) && in(int64_t(y) - 4) && in(z);
}

// One "objekt" block after its keyword; t ends as the token that closed the block, or empty when
// the parse must end.
bool ReadObject(TextReader& in, Token& t, int32_t difficulty, ObjectSystem* objects, LevelTextHooks* hooks)
{
    int32_t m = 0, s1 = 1, s2 = 0;
    if (!in.Number(&m)) return false;
    // The stages are optional, and the second is tried only after the first was read.
    if (in.Number(&s1)) in.Number(&s2);
    in.Word(t);
    bool alt = false;
    if (Is(t, "alt")) {
        alt = true;
        in.Word(t);
    }
    // "alt" has to come before "obt". In the other order "alt" would be the word that ends the
    // block, no key would be read and the object would be dropped for having none.
    if (Is(t, "obt")) {
        int32_t wanted[3] = {1, 1, 1};
        for (int32_t& w : wanted) in.Number(&w);
        // The index relies on ParseLevelText having clamped the difficulty to 0-2. With "obt 0 1
        // 1" the object is missing on difficulty 0 and present on 1 and 2.
        if (wanted[difficulty] == 0) {
            t[0] = 0;                                // dropped: its key lines are skipped as words
            return true;
        }
        in.Word(t);
    }

    const int index = objects->objectCount;
    bool keep = true;
    if (m < 0 || m >= MaxModels) {
        LogWarning("Objekt %d: model %d neexistuje, objekt vynechavam.", index, int(m));
        keep = false;
    } else if (index >= MaxObjects) {
        LogWarning("Vic nez %d objektu v levelu, objekt s modelem %d vynechavam.", MaxObjects, int(m));
        keep = false;
    }
    // A dropped object still needs its key lines consumed. The spare gives o something to refer
    // to, so no slot past the table is touched.
    ObjectInstance spare;
    ObjectInstance& o = keep ? objects->objects[index] : spare;
    // Clearing matters for keyCount above all, since the keys below are appended from it and the
    // slot may have been used before.
    std::memset(&o, 0, sizeof o);
    if (keep) {
        o.model = static_cast<uint8_t>(m);
        o.stage1 = static_cast<uint8_t>(s1);
        o.stage2 = static_cast<uint8_t>(s2);
        o.alternative = alt ? 1 : 0;
        LogDetail("Objekt %d: %d:", index, int(m));
        // The model is loaded before the object is finished, because FinishObject takes the life
        // and the idle script from it.
        hooks->UseModel(int(m));
    }
    while (Is(t, "key")) {
        int32_t x = 0, y = 0, z = 0;
        const bool whole = in.Number(&x) && in.Number(&y) && in.Number(&z);
        // A dropped object matches none of these branches, so its keys are read and passed over
        // without further warnings.
        if (keep && !whole) {
            LogWarning("Objekt %d: key nema tri cisla, vynechavam ho.", index);
        } else if (keep && o.keyCount >= MaxKeys) {
            LogWarning("Objekt %d: vic nez %d keyu, key vynechavam.", index, MaxKeys);
        } else if (keep && !KeyInReach(x, y, z)) {
            LogWarning("Objekt %d: key %d, %d, %d je mimo svet (+-%d), key vynechavam.", index, int(x), int(y), int(z),
                       MaxKeyReach);
        } else if (keep) {
            const int k = o.keyCount++;
            o.keyX[k] = x;
            o.keyY[k] = y - 4;                       // stored 4 lower
            o.keyZ[k] = z;
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;key: %d, %d, %d", int(o.keyX[k]), int(o.keyY[k]), int(o.keyZ[k]));
        }
        in.Word(t);
    }
    if (!keep) return true;
    // FinishObject places the object on key 0, so it needs at least one. The count has not moved
    // yet, and the next object reuses this slot.
    if (o.keyCount == 0) {
        LogWarning("Objekt %d nema zadny key, objekt vynechavam.", index);
        return true;
    }
    // The index is still equal to objectCount here. StartEvent and StartAction accept that, as
    // they check against MaxObjects and not against the count.
    hooks->FinishObject(index);
    ++objects->objectCount;
    return true;
}

// What the level text needs from the game: models, the objects' first action, effects in this stage.
class GameLevelHooks : public LevelTextHooks {
public:
    explicit GameLevelHooks(Game& game) : g(game) {}
    void UseModel(int model) override
    {
        // Objects sharing a model load it once. A model that failed has no indices and is tried
        // again for the next object that names it.
        if (!ModelLoaded(g.objects.models[model])) g.LoadModel(model);
    }
    void FinishObject(int i) override;
    void PlaceEffect(const EffectPlacement& p) override
    {
        if (p.stage == g.stage) g.SpawnEffect(float(p.x), float(p.y), float(p.z), p.effect, 0, 0, 0);
    }

private:
    Game& g;
};

// Puts the object on its first key and starts its idle event. StartEvent copies the script and
// StartAction then works out the first move and turn, so the fields they read must be set before
// each call.
void GameLevelHooks::FinishObject(int i)
{
    ObjectInstance& o = g.objects.objects[i];
    o.alertTimer = 0;
    int32_t life = g.objects.models[o.model].life;
    // Lives outside 11-999 are the same on every difficulty: 10 stays 10, while 100 becomes 83 on
    // Easy and 120 on Hard.
    if (life >= 11 && life <= 999) {
        // Single-precision factors, the product exact: 60 on Easy is 49.99999881, so 49.
        if (g.difficulty == 0) life = static_cast<int32_t>(life * double(0.8333333f));
        else if (g.difficulty == 2) life = static_cast<int32_t>(life * double(1.2f));
    }
    o.life = static_cast<uint32_t>(life);
    o.currentKey = 0;
    o.facingKey = 100;
    o.x = static_cast<float>(o.keyX[0]);
    o.y = static_cast<float>(o.keyY[0]);
    o.z = static_cast<float>(o.keyZ[0]);
    // Start and target are equal, so StartEvent sees no unfinished move.
    o.actionStartX = o.actionTargetX = static_cast<int32_t>(o.x);
    o.actionStartY = o.actionTargetY = static_cast<int32_t>(o.y);
    o.actionStartZ = o.actionTargetZ = static_cast<int32_t>(o.z);
    g.StartEvent(i, EventIdle, 0, 0, 0);
    o.phase = 0;
    o.previousKey = 0;
    // With atKey set, StartAction looks for the next key after key 0. Without it, the object would
    // count as standing between keys.
    o.atKey = 1;
    o.heading = 0;
    // An object whose model brought no script (it failed to load) has no action to start: it stays inert.
    if (o.event.actionCount > 0) g.StartAction(i);
    // The heading was 0 when the action started, so the turn is the facing itself. It is cleared
    // because UpdateObjects adds actionTurn again when the action ends.
    o.heading = o.actionTurn;                        // the first turn is the initial facing
    o.actionTurn = 0;
}

} // namespace

// Walks the text word by word and hands blocks to ReadObject and ReadPlacement. Unknown words are
// skipped, which is also how the rest of a dropped block is passed over.
void ParseLevelText(const char* text, size_t size, int32_t difficulty, ObjectSystem* objects, uint16_t* bonusTime,
                    LevelTextHooks* hooks)
{
    if (difficulty < 0 || difficulty > 2) difficulty = difficulty < 0 ? 0 : 2;
    TextReader in(text, size);
    Token t;
    bool pending = false;                            // t closed an object block and may be "efekt"
    while (pending || in.Word(t)) {
        pending = false;
        if (Is(t, "endoffile")) return;
        if (Is(t, "time")) {
            int32_t v = 0;
            if (in.Number(&v)) *bonusTime = static_cast<uint16_t>(v);
        } else if (Is(t, "objekt")) {
            if (!ReadObject(in, t, difficulty, objects, hooks)) return;
            // ReadObject has already taken the word that closed its block. If that is "efekt", it
            // must be handled before another word is read, or the placement would be lost.
            pending = Is(t, "efekt");
            if (pending) continue;
        } else if (Is(t, "efekt")) {
            ReadPlacement(in, objects, hooks);
        }
    }
}

void Game::StartStagePlacements()
{
    for (int i = 0; i < objects.placementCount; ++i) {
        const EffectPlacement& p = objects.placements[i];
        if (p.stage == stage) SpawnEffect(float(p.x), float(p.y), float(p.z), p.effect, 0, 0, 0);
    }
}

// The full load runs once per level. Later calls find levelLoaded set and just start the
// placements of the current stage, until FreeModels clears the flag.
bool Game::LoadLevelObjects()
{
    if (objects.levelLoaded || !gSettings.mesh) {
        StartStagePlacements();
        return true;
    }
    objects.objectCount = 0;
    // Stands unless the level text has a "time" entry.
    bonusTime = 120;
    LogInfo("Vytvarim buffery pro modely...");
    CreateObjectBuffers();
    ReleaseModelTextures(&objects);
    LogInfo("Nahravam modely...");
    // Emptied slots count as not loaded, so UseModel loads them afresh. That is needed because
    // object scripts are parsed with the level number.
    for (ModelDef& m : objects.models) FreeModelGeometry(&m);
    LogInfo("Nahravam udaje o modelech v levelu..");

    FILE* pak = PakOpen("Data\\data.pak");
    char name[32];
    std::snprintf(name, sizeof name, "level%d.txt", int(level));
    // The text is preferred to the state file. Level 3 on difficulty 1 looks for level3.txt first
    // and then for level13.dat.
    const uint32_t size = pak ? PakFind(pak, name) : 0;
    objects.placementCount = 0;
    if (size) {
        LogInfo("Existuje textovy soubor - nahravam z nej");
        std::vector<char> text;
        if (size > ObjectTextBytes) {
            LogError("Soubor %s je vetsi nez %u bajtu, level bude bez objektu.", name, ObjectTextBytes);
        } else {
            text.resize(size);
            if (std::fread(text.data(), 1, size, pak) != size) {
                LogError("Soubor %s se nepodarilo precist.", name);
                text.clear();
            }
        }
        // LoadModel opens this pak for itself during the parse. The null keeps the PakClose
        // further down from closing the same handle twice.
        PakClose(pak);
        pak = nullptr;
        if (!text.empty() && !TextReader::HasWord(text.data(), text.size(), "endoffile"))
            LogWarning("%s nekonci slovem endoffile, ctu do konce souboru.", name);
        GameLevelHooks hooks(*this);
        ParseLevelText(text.data(), text.size(), difficulty, &objects, &bonusTime, &hooks);
    } else {
        std::snprintf(name, sizeof name, "level%d%d.dat", int(difficulty), int(level));
        if (!LoadObjectState(name, true)) LogError("Selhalo nahravani objektu.");
    }
    LogDetail("Loadmodels ok.");
    PakClose(pak);
    objects.levelLoaded = true;
    SaveObjectState("data\\save.dat");
    return true;
}
