// The definition files: particles.txt and effects.txt from data\data.pak, the particle atlas
// particles.tga from data\objects.pak, and the release of the effect resources.
#include <cstdio>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/core/TextReader.h"
#include "game/shell/Game.h"
#include "platform/gfx/Device.h"
#include "platform/image/Image.h"

namespace {

constexpr int MaxSoundId = 30;                       // 0 fall.wav, 1-30 "ef%d.wav"

// Components are stored one at a time, so "10, 20" sets the first two and leaves the third at the
// default the block was given. The comma is asked for only between components, from the second on.
void ReadColour(TextReader& in, uint8_t (&rgb)[3])   // "%d, %d, %d": as far as it goes
{
    for (int i = 0; i < 3; ++i) {
        int32_t v = 0;
        if (i > 0 && !in.Literal(',')) return;
        if (!in.Number(&v)) return;
        rgb[i] = uint8_t(v);
    }
}

// Works like ReadColour, but parses each component straight into its slot. Reading stops at the
// first missing comma or number, and the remaining components keep their earlier values.
void ReadVector(TextReader& in, float (&xyz)[3])     // "%f, %f, %f"
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !in.Literal(',')) return;
        if (!in.Float(&xyz[i])) return;
    }
}

// The local v keeps a failed read away from the field: if no number follows the key, the default
// set when the block was opened stays.
template <typename T>
void ReadValue(TextReader& in, T* field)             // one "%d", kept in the field's width
{
    int32_t v = 0;
    if (in.Number(&v)) *field = T(v);
}

// Past this every health and every life that can be hurt gives the same result; within it the
// sums of the damage rules stay far inside 32 bits.
constexpr int32_t MaxEffectDamage = 1000000;

// Limits the damage amount on both sides and keeps its sign, so -2000000 becomes -1000000. Values
// exactly at the limit pass without a warning.
void ClampDamage(EffectDef& e, int n)
{
    if (e.damage >= -MaxEffectDamage && e.damage <= MaxEffectDamage) return;
    const int32_t mended = e.damage < 0 ? -MaxEffectDamage : MaxEffectDamage;
    LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Efekt %d: damage %d mimo +-%d, pouzivam %d.", n, int(e.damage), MaxEffectDamage,
               int(mended));
    e.damage = mended;
}

// A value the simulation cannot use becomes one it can, with a row.
void MendParticleDef(ParticleDef& d, int n)
{
    // Rate 0 can also come from halving at effects level 1: "frekvence 1" gives 1 / 2 = 0 and is
    // raised to 1 here. This is why mending waits until the whole block has been read.
    if (d.rate == 0 || d.rate > MaxRate) {
        const uint16_t mended = d.rate == 0 ? 1 : MaxRate;
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt %d: frekvence %d mimo 1-%d, pouzivam %d.", n, d.rate, MaxRate,
                   mended);
        d.rate = mended;
    }
    if (d.layer > 1) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt %d: napovrch %d mimo 0-1, pouzivam 1.", n, d.layer);
        d.layer = 1;
    }
    if (d.atlasCell > 15) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt %d: textura %d mimo 0-15, pouzivam 0.", n, d.atlasCell);
        d.atlasCell = 0;
    }
    // Only a warning: definition 0 stays endless.
    if (n == 0 && d.emitterLife >= EndlessEmitter)
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt 0 je nekonecny (delka %d).", d.emitterLife);
    // The emitter must live strictly longer than fadeStart, so a life of 40 with a fadeStart of 40
    // loses its fade. Zero means no fade and skips the test. The check needs both values, which
    // may come in either order within the block.
    if (d.fadeStart != 0 && d.emitterLife <= d.fadeStart) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt %d: delka %d neni vetsi nez rustpruhlednosti %d, bez "
                   "pruhlednosti.", n, d.emitterLife, d.fadeStart);
        d.fadeStart = 0;
    }
}

// Up to five numbers; the first token that is not one goes on as the next token. Numbers past
// the fifth are read and dropped with a row.
void ReadList(TextReader& in, uint8_t (&list)[MaxEffectList], uint8_t* count, const char* key, int n)
{
    *count = 0;
    // The count is tested before Number is called, so a sixth number is still unread when the loop
    // ends and is left for the counting loop below.
    int32_t v = 0;
    while (*count < MaxEffectList && in.Number(&v)) list[(*count)++] = uint8_t(v);
    // With fewer than five entries the loop ended because Number failed, so there is nothing extra
    // to count and the caller's next Word goes on from there.
    if (*count < MaxEffectList) return;
    // Surplus numbers must be consumed here, or the block loop would meet them as keys. With seven
    // numbers, five are kept and extra ends at 2.
    int extra = 0;
    while (in.Number(&v)) ++extra;
    if (extra)
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Efekt %d: %s ma vic nez %d polozek, %d vynechavam.", n, key, MaxEffectList,
                   extra);
}

// Drops entries not below limit, keeping the order of the rest.
void DropPastTable(uint8_t (&list)[MaxEffectList], uint8_t* count, int limit, const char* what, int n)
{
    // Compacts the list in place. kept never runs ahead of i, so a write cannot overwrite an entry
    // still to be checked. With limit 31, the list 2, 40, 7 becomes 2, 7 with a count of 2.
    uint8_t kept = 0;
    for (uint8_t i = 0; i < *count; ++i) {
        if (list[i] < limit) {
            list[kept++] = list[i];
            continue;
        }
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Efekt %d: %s %d neexistuje, vynechavam.", n, what, list[i]);
    }
    // Clears the slots freed by the compaction; it must run before the count is lowered, since the
    // old count marks where they end.
    for (uint8_t i = kept; i < *count; ++i) list[i] = 0;
    *count = kept;
}

void MissingEndOfFile(const char* name)
{
    LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;%s nekonci slovem endoffile, ctu do konce souboru.", name);
}

// The entry's text into text; false with a row when it is missing, empty or too large.
bool ReadEntryText(FILE* pak, const char* name, std::vector<char>* text)
{
    // PakFind's result of 0 covers both a missing and an empty entry. The upper limit is checked
    // before the vector is resized, so an oversized entry is never allocated.
    const uint32_t size = PakFind(pak, name);
    if (size == 0 || size > MaxEffectText) {
        LogError(size ? "Soubor %s je prilis velky." : "Nenalezen soubor %s.", name);
        return false;
    }
    // The text gets exactly the entry's size with no terminator added, so the parsers must be
    // given the size along with the pointer.
    text->resize(size);
    uint32_t got = 0;
    // A short read counts as a failure too. The vector may then hold partial data, so callers use
    // it only when the result is true.
    if (!PakReadEntry(pak, name, text->data(), size, &got) || got != size) {
        LogError("Soubor %s nejde precist.", name);
        return false;
    }
    return true;
}

} // namespace

void ParseParticleDefs(const char* text, size_t size, uint8_t effectsLevel, EffectSystem* fx)
{
    TextReader in(text, size);
    // Starting from zero means a text without blocks leaves an empty table, whatever an earlier
    // load put there.
    fx->particleDefCount = 0;
    char w[TextReader::TokenBytes];
    bool ended = false;
    int blocks = 0;
    while (!ended && in.Word(w)) {
        if (TextReader::Is(w, "endoffile")) {
            ended = true;
            break;
        }
        if (!TextReader::Is(w, "particle")) continue;
        // The block's position in the file is its number, the one that the particles lists in
        // effects.txt refer to. Inserting or removing a block therefore shifts the references to
        // all later ones.
        const int n = blocks++;
        ParticleDef spare;                           // a block past the table is read into it
        ParticleDef& d = n < MaxParticleDefs ? fx->particleDefs[n] : spare;
        // Table slots are reused by later loads, so each starts from the defaults; keys absent
        // from the block must not inherit old values.
        d = ParticleDef();
        // This is the level 1 rate for a block without "frekvence" and is not halved. A rate read
        // from the file is: "frekvence 60" gives 30.
        if (effectsLevel == 1) d.rate = 25;
        bool closed = false;
        // Unknown words are skipped, and "endoffile" has no special meaning inside a block: only
        // "end" or the end of the text leaves this loop.
        while (in.Word(w)) {
            if (TextReader::Is(w, "end")) {
                closed = true;
                break;
            }
            if (TextReader::Is(w, "frekvence")) {
                int32_t v = 0;
                if (in.Number(&v)) {
                    d.rate = uint16_t(v);
                    if (effectsLevel == 1) d.rate = uint16_t(d.rate / 2);
                }
            } else if (TextReader::Is(w, "zivotnost")) ReadValue(in, &d.particleLife);
            else if (TextReader::Is(w, "barva1")) ReadColour(in, d.startColour);
            else if (TextReader::Is(w, "alpha1")) ReadValue(in, &d.startAlpha);
            else if (TextReader::Is(w, "barvanoise1")) ReadValue(in, &d.startColourNoise);
            else if (TextReader::Is(w, "barva2")) ReadColour(in, d.endColour);
            else if (TextReader::Is(w, "alpha2")) ReadValue(in, &d.endAlpha);
            else if (TextReader::Is(w, "barvanoise2")) ReadValue(in, &d.endColourNoise);
            else if (TextReader::Is(w, "velikost1")) ReadValue(in, &d.startSize);
            else if (TextReader::Is(w, "velikost2")) ReadValue(in, &d.endSize);
            else if (TextReader::Is(w, "vektor")) ReadVector(in, d.direction);
            else if (TextReader::Is(w, "smernoise")) ReadValue(in, &d.directionNoise);
            else if (TextReader::Is(w, "gravitace")) ReadValue(in, &d.gravity);
            else if (TextReader::Is(w, "rustpruhlednosti")) ReadValue(in, &d.fadeStart);
            else if (TextReader::Is(w, "delka")) {
                int32_t v = 0;
                // A length of 0 in the file stands for an emitter without end. The substitution is
                // made only when a number was read; otherwise the default life stays.
                if (in.Number(&v)) d.emitterLife = uint16_t(v) == 0 ? EndlessEmitter : uint16_t(v);
            } else if (TextReader::Is(w, "textura")) ReadValue(in, &d.atlasCell);
            else if (TextReader::Is(w, "napovrch")) ReadValue(in, &d.layer);
            else if (TextReader::Is(w, "zrany")) ReadValue(in, &d.fromWound);
        }
        if (n >= MaxParticleDefs) {
            LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt %d se nevejde do tabulky (nejvic %d), vynechavam.", n,
                       MaxParticleDefs);
        } else {
            MendParticleDef(d, n);
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Particle efekt %d nahran.", n);
            fx->particleDefCount = uint8_t(n + 1);
        }
        // The unclosed block has already been mended and counted above, so what was read of it is
        // kept.
        if (!closed) break;                          // the entry ended inside the block
    }
    if (!ended) MissingEndOfFile("particles.txt");
}

// Must run after ParseParticleDefs, because particleDefCount is the limit for particle references.
// The block handling is the same: numbering by position, a spare for blocks past the table, and an
// unclosed last block kept.
void ParseEffectDefs(const char* text, size_t size, EffectSystem* fx)
{
    TextReader in(text, size);
    fx->effectDefCount = 0;
    char w[TextReader::TokenBytes];
    bool ended = false;
    int blocks = 0;
    while (in.Word(w)) {
        if (TextReader::Is(w, "endoffile")) {
            ended = true;
            break;
        }
        if (!TextReader::Is(w, "effect")) continue;
        const int n = blocks++;
        EffectDef spare;
        EffectDef& e = n < MaxEffectDefs ? fx->effectDefs[n] : spare;
        e = EffectDef();
        bool closed = false;
        while (in.Word(w)) {
            if (TextReader::Is(w, "end")) {
                closed = true;
                break;
            }
            if (TextReader::Is(w, "particles")) ReadList(in, e.particleDefs, &e.particleCount, "particles", n);
            else if (TextReader::Is(w, "sounds")) ReadList(in, e.sounds, &e.soundCount, "sounds", n);
            else if (TextReader::Is(w, "damage")) {
                // The key takes two numbers in a row, amount then radius. If the second is
                // missing, the radius keeps its default.
                ReadValue(in, &e.damage);
                ReadValue(in, &e.damageRadius);
                ClampDamage(e, n);
            } else if (TextReader::Is(w, "score")) ReadValue(in, &e.scoreBonus);
            else if (TextReader::Is(w, "vystrel")) ReadValue(in, &e.shotStrength);
        }
        if (n >= MaxEffectDefs) {
            LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Efekt %d se nevejde do tabulky (nejvic %d), vynechavam.", n, MaxEffectDefs);
        } else {
            // If particles.txt gave no definitions, the limit is 0 and every particle reference is
            // dropped, while the effect keeps its sounds, damage and score.
            DropPastTable(e.particleDefs, &e.particleCount, fx->particleDefCount, "particle", n);
            // DropPastTable's limit is exclusive, hence the + 1: ids 0 to 30 stay and 31 is
            // dropped.
            DropPastTable(e.sounds, &e.soundCount, MaxSoundId + 1, "zvuk", n);
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Efekt %d nahran - %d zvuku, %d particlu", n, e.soundCount,
                      e.particleCount);
            fx->effectDefCount = uint8_t(n + 1);
        }
        if (!closed) break;
    }
    if (!ended) MissingEndOfFile("effects.txt");
}

void Game::LoadEffects()
{
    // Old buffers and the old atlas have to go first, since the steps below create new ones and
    // overwrite the atlas pointer.
    ReleaseEffects();
    effects.writePosition[0] = effects.writePosition[1] = 0;
    ResetEffects();

    LogInfo("Nahravam particle efekty...");
    FILE* pak = PakOpen("data\\data.pak");
    std::vector<char> text;
    // The counts are cleared here as well as in the parsers, because a failed ReadEntryText skips
    // the parser and would leave the previous table in use.
    effects.particleDefCount = 0;
    if (ReadEntryText(pak, "particles.txt", &text))
        ParseParticleDefs(text.data(), text.size(), gSettings.effects, &effects);
    LogInfo("Nahravam efekty...");
    effects.effectDefCount = 0;
    if (ReadEntryText(pak, "effects.txt", &text)) ParseEffectDefs(text.data(), text.size(), &effects);
    PakClose(pak);
    effects.usedEmitters = 0;

    // At level 0 the definitions are still loaded, and only the drawing resources, the buffers and
    // the atlas, are left out.
    if (gSettings.effects == 0) return;
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Vytvarim buffery pro efekty...");
    CreateEffectBuffers();
    LoadParticleAtlas();
}

void Game::LoadParticleAtlas()
{
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Nahravam texturu...");
    FILE* pak = PakOpen("data\\objects.pak");
    const uint32_t size = PakFind(pak, "particles.tga");
    if (size == 0) {
        LogError("Nenalezeny particly.");
        PakClose(pak);
        return;
    }
    std::vector<char> image;
    uint32_t got = 0;
    // An entry over the limit is not read; got stays 0, which leads to the failure branch below.
    if (size <= MaxAtlasBytes) {
        image.resize(size);
        if (!PakReadEntry(pak, "particles.tga", image.data(), size, &got)) got = 0;
    }
    PakClose(pak);
    // The managed pool keeps the atlas apart from the default-pool buffers that a device reset
    // destroys.
    gfx::Texture* atlas = nullptr;
    if (got == 0 || !device ||
        gfx::Failed(image::CreateTextureFromMemory(device, image.data(), got, image::Default, image::Default,
                                                   image::Default, 0, gfx::Format::Unknown, gfx::Pool::Managed,
                                                   image::Default, image::Default, 0, nullptr, &atlas)) ||
        !atlas) {
        LogError("Texture nicht loaded.");
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;particles.tga (%u bajtu) v data\\objects.pak nejde pouzit, particly budou bez textury.",
                   unsigned(size));
        // Makes sure that a failed creation stores null in effects.atlas, which ReleaseEffects
        // tests before calling Release.
        atlas = nullptr;
    }
    effects.atlas = atlas;
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Vsechny efekty uspesne nahrany.");
}

void Game::ReleaseEffects()
{
    LogInfo("Uvolnuju efekty...");
    // The holder slot goes along with the buffers, because Game::RestoreDevice works through the
    // slots and must not find a holder whose buffers are gone.
    FreeEffectBuffers(effects, resourceHolders[static_cast<int>(ResourceSlot::Effects)]);
    if (effects.atlas) effects.atlas->Release();
    // With the pointer cleared, a repeated call skips Release, so LoadEffects can start with this
    // method even when nothing is loaded.
    effects.atlas = nullptr;
    LogInfo("Uvolneni efektu OK.");
}
