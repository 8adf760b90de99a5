// The definition files: the loading path and its rows, the defaults and the keywords, the lists,
// the bounds of the tables and the mended values.
#include <memory>

#include "tests/effects/EffectsFixture.h"

using namespace effectstest;

namespace {

// The first block sets the values the loading test reads back; the second gives only delka, so its
// other fields show the defaults, among them the rate of 50.
const std::string TwoParticles = ParticleBlock("frekvence 40\nzivotnost 800\nbarva1 255, 200, 50\nalpha2 0\n"
                                          "vektor 0.0, 0.5, 0.0\ntextura 3\ndelka 900") +
                                 ParticleBlock("delka 400") + "endoffile\n";
// One effect with every kind of entry and one empty block, which must still take a number and
// write its row with 0 sounds and 0 particles.
const std::string TwoEffects = EffectBlock("particles 0 1\nsounds 2\ndamage 50 300\nscore 7\nvystrel 30") + EffectBlock() +
                               "endoffile\n";

// The complete log of a successful load, with the rows of the two parsers put in where their files
// are read. Comparing the whole list also catches a missing, extra or misplaced row.
Rows LoadingRows(const Rows& defs, const Rows& effects)
{
    // A load begins by releasing, the very first one too, so these two rows are expected even when
    // nothing was loaded before.
    Rows r = {"Uvolnuju efekty...", "Uvolneni efektu OK.", "Nahravam particle efekty..."};
    r.insert(r.end(), defs.begin(), defs.end());
    r.push_back("Nahravam efekty...");
    r.insert(r.end(), effects.begin(), effects.end());
    // The plain literals are wrapped in std::string because a braced list in a range-for needs
    // elements of a single type, and N + "..." is already a string.
    for (const std::string& s : {N + "Vytvarim buffery pro efekty...", std::string("Vytvarim Vertex Buffer pro efekty."),
                                 std::string("Vytvarim Index Buffer pro efekty"), N + "Plnim staticky index buffer...",
                                 N + "Nahravam texturu...", N + "Vsechny efekty uspesne nahrany."})
        r.push_back(s);
    return r;
}

} // namespace

// Loads at full effects, then again at low with emitters and particles alive, to show that nothing
// of the first load survives in the tables, the emitters or the write positions.
TEST_F(EffectsGame, TheLoadingPathAndAReloadWriteTheirRowsWholeAndReplaceEverything)
{
    Start(TwoParticles, TwoEffects);
    game->LoadEffects();
    const Rows expected = LoadingRows({N + "Particle efekt 0 nahran.", N + "Particle efekt 1 nahran."},
                                      {N + "Efekt 0 nahran - 1 zvuku, 2 particlu", N + "Efekt 1 nahran - 0 zvuku, 0 particlu"});
    EXPECT_EQ(NewRows(), expected);
    // A reference into the game, not a copy: the checks after the second LoadEffects read the
    // reloaded values through it.
    const EffectSystem& fx = game->effects;
    ASSERT_EQ(fx.particleDefCount, 2);
    ASSERT_EQ(fx.effectDefCount, 2);
    EXPECT_EQ(fx.particleDefs[0].rate, 40);
    EXPECT_EQ(fx.particleDefs[0].particleLife, 800);
    EXPECT_EQ(fx.particleDefs[0].startColour[1], 200);
    EXPECT_EQ(fx.particleDefs[0].startColour[2], 50);
    EXPECT_FLOAT_EQ(fx.particleDefs[0].direction[1], 0.5f);
    EXPECT_EQ(fx.particleDefs[0].atlasCell, 3);
    EXPECT_EQ(fx.particleDefs[1].emitterLife, 400);
    const EffectDef& e = fx.effectDefs[0];
    EXPECT_EQ(e.damage, 50);
    // The keyword damage takes two numbers, the damage and then its radius.
    EXPECT_EQ(e.damageRadius, 300);
    EXPECT_EQ(e.scoreBonus, 7);
    EXPECT_EQ(e.shotStrength, 30);
    EXPECT_NE(fx.vertexBuffer, nullptr);
    EXPECT_NE(fx.indexBuffer, nullptr);
    EXPECT_NE(fx.atlas, nullptr);
    EXPECT_EQ(game->resourceHolders[int(ResourceSlot::Effects)], &fx.holder);

    // Live effects, then the console switches to low: both files again, halved rates, all reset.
    ASSERT_TRUE(game->StartEmitter(1, 2, 3, 1, 0, 0, 0));
    // One update is needed for the emitter to give off particles; without live ones the zero count
    // after the reload would prove nothing.
    game->UpdateEffects(17);
    EXPECT_GT(LiveParticles(1), 0);
    // Set by hand to a value other than 0, so that the reset checked at the end can be told from a
    // position that never moved.
    game->effects.writePosition[1] = 9;
    gSettings.effects = 1;
    game->LoadEffects();
    // The same rows as the first time: the reload takes the full path, and NewRows returns just
    // what was written since its last call.
    EXPECT_EQ(NewRows(), expected);
    EXPECT_EQ(fx.particleDefs[0].rate, 20);
    // Half of the default 50, as this block names no rate: the low setting halves defaults as well
    // as values from the file (40 to 20 above).
    EXPECT_EQ(fx.particleDefs[1].rate, 25);
    EXPECT_EQ(fx.usedEmitters, 0);
    EXPECT_EQ(fx.emitters[0].age, FinishedAge);
    EXPECT_EQ(LiveParticles(0) + LiveParticles(1), 0);
    EXPECT_EQ(fx.writePosition[1], 0);
}

// Two ways a load ends early: with effects off after both definition files, before any buffer is
// made, and with no atlas at the texture step, when the buffers already exist.
TEST_F(EffectsGame, EffectsOffLoadsTheDefinitionsOnlyAndAMissingAtlasStopsBeforeTheLastRow)
{
    Start(TwoParticles, TwoEffects, {0, 2, 255, false});
    game->LoadEffects();
    EXPECT_EQ(NewRows(), (Rows{"Uvolnuju efekty...", "Uvolneni efektu OK.", "Nahravam particle efekty...",
                               N + "Particle efekt 0 nahran.", N + "Particle efekt 1 nahran.", "Nahravam efekty...",
                               N + "Efekt 0 nahran - 1 zvuku, 2 particlu", N + "Efekt 1 nahran - 0 zvuku, 0 particlu"}));
    EXPECT_EQ(game->effects.vertexBuffer, nullptr);
    EXPECT_EQ(game->effects.atlas, nullptr);
    gSettings.effects = 2;
    game->LoadEffects();
    Rows rows = NewRows();
    // Guards the next line, where end() - 2 would point before the first row if fewer than two
    // were written.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(Rows(rows.end() - 2, rows.end()), (Rows{N + "Nahravam texturu...", "Error: Nenalezeny particly."}));
    // The buffers are made before the texture is read, so a failed load leaves them behind and
    // ReleaseEffects has to clear a half-loaded system.
    EXPECT_NE(game->effects.vertexBuffer, nullptr);
    game->ReleaseEffects();
    EXPECT_EQ(NewRows(), (Rows{"Uvolnuju efekty...", "Uvolneni efektu OK."}));
    EXPECT_EQ(game->effects.vertexBuffer, nullptr);
    EXPECT_EQ(game->resourceHolders[int(ResourceSlot::Effects)], nullptr);
}

TEST_F(EffectsGame, ParticleBlocksDefaultsKeywordsAndMendedValues)
{
    Start("", "");
    // Reset slots fall back to definition 0; an endless one is worth a row, though they no longer wait for it.
    const std::string endless = "Warning: " + N + "Particle efekt 0 je nekonecny (delka 31000).";
    // level is the effects setting handed to the parser: 1 halves the rates, 2 keeps them. check
    // is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        std::string text;
        uint8_t level;
        int count;
        Rows rows;                                   // after the block rows
        void (*check)(const EffectSystem&);
    };
    // Where definition 0 has a finite delka, no endless row is expected. Later definitions may be
    // endless without a row, as the second case shows.
    const Case cases[] = {
        {ParticleBlock() + "endoffile", 2, 1, {endless}, [](const EffectSystem& f) {
             const ParticleDef& d = f.particleDefs[0];
             EXPECT_EQ(d.rate, 50); EXPECT_EQ(d.particleLife, 1000); EXPECT_EQ(d.startAlpha, 255);
             EXPECT_EQ(d.endAlpha, 0); EXPECT_EQ(d.startColour[0], 255); EXPECT_EQ(d.endColour[2], 255);
             EXPECT_EQ(d.startSize, 20); EXPECT_EQ(d.endSize, 20); EXPECT_EQ(d.directionNoise, 50);
             EXPECT_EQ(d.emitterLife, EndlessEmitter); EXPECT_EQ(d.atlasCell, 0); EXPECT_EQ(d.layer, 1);
             EXPECT_EQ(d.direction[0], 0.0f);
         }},
        {ParticleBlock() + ParticleBlock("frekvence 40") + "endoffile", 1, 2, {endless}, [](const EffectSystem& f) {
             EXPECT_EQ(f.particleDefs[0].rate, 25);
             EXPECT_EQ(f.particleDefs[1].rate, 20);
         }},
        {ParticleBlock("delka 0") + ParticleBlock("delka 30999") + ParticleBlock("delka 65536") + "endoffile", 2, 3, {endless},
         [](const EffectSystem& f) {
             // A delka of 0 means endless, and 30999 is the longest life that still ends, one
             // below the 31000 named in the row.
             EXPECT_EQ(f.particleDefs[0].emitterLife, EndlessEmitter);
             EXPECT_EQ(f.particleDefs[1].emitterLife, 30999);
             EXPECT_EQ(f.particleDefs[2].emitterLife, EndlessEmitter);   // low 16 bits are 0
         }},
        {ParticleBlock("alpha1 300 zivotnost 70000 frekvence 9 frekvence 12 bogus 5 barva2 1, 2") + "endoffile", 2, 1, {endless},
         [](const EffectSystem& f) {
             const ParticleDef& d = f.particleDefs[0];
             // Numbers are cut to the width of their field: 300 - 256 = 44 for the 8-bit alpha,
             // 70000 - 65536 = 4464 for the 16-bit life. A repeated keyword keeps its last value,
             // an unknown word is passed over, and a colour with two numbers leaves the third at
             // its default.
             EXPECT_EQ(d.startAlpha, 44); EXPECT_EQ(d.particleLife, 70000 - 65536); EXPECT_EQ(d.rate, 12);
             EXPECT_EQ(d.endColour[0], 1); EXPECT_EQ(d.endColour[1], 2); EXPECT_EQ(d.endColour[2], 255);
         }},
        {ParticleBlock("frekvence 3") + "endoffile\n" + ParticleBlock("frekvence 4") + "endoffile", 2, 1, {endless},
         [](const EffectSystem& f) { EXPECT_EQ(f.particleDefs[0].rate, 3); }},
        {ParticleBlock("frekvence 0") + ParticleBlock("frekvence 2004") + ParticleBlock("frekvence 1") + "endoffile", 1, 3,
         {"Warning: " + N + "Particle efekt 0: frekvence 0 mimo 1-1000, pouzivam 1.", endless,
          "Warning: " + N + "Particle efekt 1: frekvence 1002 mimo 1-1000, pouzivam 1000.",
          "Warning: " + N + "Particle efekt 2: frekvence 0 mimo 1-1000, pouzivam 1."},
         [](const EffectSystem& f) {
             // The halving comes before the range check: 2004 becomes 1002 and is cut to 1000,
             // while 1 becomes 0 and is raised to 1. The rows therefore name the halved number,
             // not the one in the file.
             EXPECT_EQ(f.particleDefs[0].rate, 1);
             EXPECT_EQ(f.particleDefs[1].rate, 1000);
             EXPECT_EQ(f.particleDefs[2].rate, 1);
         }},
        {ParticleBlock("frekvence 5000 napovrch 2 textura 16 delka 500 rustpruhlednosti 500") + "endoffile", 2, 1,
         {"Warning: " + N + "Particle efekt 0: frekvence 5000 mimo 1-1000, pouzivam 1000.",
          "Warning: " + N + "Particle efekt 0: napovrch 2 mimo 0-1, pouzivam 1.",
          "Warning: " + N + "Particle efekt 0: textura 16 mimo 0-15, pouzivam 0.",
          "Warning: " + N + "Particle efekt 0: delka 500 neni vetsi nez rustpruhlednosti 500, bez pruhlednosti."},
         [](const EffectSystem& f) {
             const ParticleDef& d = f.particleDefs[0];
             // The mends differ: rate and layer go to the nearest bound, an atlas cell out of
             // range falls back to 0, and a fade that would start no earlier than the emitter's
             // end is dropped.
             EXPECT_EQ(d.rate, 1000); EXPECT_EQ(d.layer, 1); EXPECT_EQ(d.atlasCell, 0); EXPECT_EQ(d.fadeStart, 0);
         }},
        {ParticleBlock("delka 100") + "particle frekvence 7", 2, 2,
         {"Warning: " + N + "particles.txt nekonci slovem endoffile, ctu do konce souboru."},
         [](const EffectSystem& f) { EXPECT_EQ(f.particleDefs[1].rate, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new system for each case, so that no definition or count is left over from the one
        // before.
        auto fx = std::make_unique<EffectSystem>();
        Mark();
        ParseParticleDefs(c.text.data(), c.text.size(), c.level, fx.get());
        EXPECT_EQ(fx->particleDefCount, c.count);
        Rows rows = NewRows(), warnings;
        for (const std::string& r : rows)
            if (r.rfind("Warning: ", 0) == 0) warnings.push_back(r);
        EXPECT_EQ(warnings, c.rows);
        // Besides the warnings there is exactly one row per definition, so a stray row of another
        // kind fails here.
        EXPECT_EQ(rows.size(), c.rows.size() + size_t(c.count));
        c.check(*fx);
    }
}

TEST_F(EffectsGame, TheTablesHoldThirtyDefinitionsAndFortyEffects)
{
    Start("", "");
    std::string text;
    // The finite delka keeps definition 0 from adding its endless row, which would upset the row
    // count below. Each rate is the block's index plus 1, so slot 29 must hold 30.
    for (int i = 0; i < 31; ++i) text += ParticleBlock("delka 100 frekvence " + std::to_string(i + 1));
    text += "endoffile";
    auto fx = std::make_unique<EffectSystem>();
    Mark();
    ParseParticleDefs(text.data(), text.size(), 2, fx.get());
    EXPECT_EQ(fx->particleDefCount, MaxParticleDefs);
    EXPECT_EQ(fx->particleDefs[29].rate, 30);
    Rows rows = NewRows();
    // 30 loaded rows and one warning: the block that does not fit gets no loaded row.
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows.back(), "Warning: " + N + "Particle efekt 30 se nevejde do tabulky (nejvic 30), vynechavam.");

    text.clear();
    // The score equals the effect's number, so slot 39 holding 39 shows that the 41st block did
    // not overwrite the last entry.
    for (int i = 0; i < 41; ++i) text += EffectBlock("score " + std::to_string(i));
    text += "endoffile";
    ParseEffectDefs(text.data(), text.size(), fx.get());
    EXPECT_EQ(fx->effectDefCount, MaxEffectDefs);
    EXPECT_EQ(fx->effectDefs[39].scoreBonus, 39);
    rows = NewRows();
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_EQ(rows.back(), "Warning: " + N + "Efekt 40 se nevejde do tabulky (nejvic 40), vynechavam.");
}

TEST_F(EffectsGame, EffectListsStopAtTheFirstWordAndKeepOnlyWhatExists)
{
    Start("", "");
    auto fx = std::make_unique<EffectSystem>();
    // Set by hand without parsing any particles: the effect parser checks its numbers against this
    // count, so 0 to 2 exist and 3 is the first that does not.
    fx->particleDefCount = 3;
    const std::string text = EffectBlock("sounds 3\nparticles 1 2") + EffectBlock("particles 0 1 2 0 1 2 1 sounds 31 1") +
                             EffectBlock("particles 2 3 255 1 damage -25") + "endoffile\neffect score 5 end";
    Mark();
    ParseEffectDefs(text.data(), text.size(), fx.get());
    // An effect's warnings come before its loaded row, and that row counts what was kept: of the
    // seven particles in effect 1 five stay, of its two sounds one.
    EXPECT_EQ(NewRows(), (Rows{N + "Efekt 0 nahran - 1 zvuku, 2 particlu",
                               "Warning: " + N + "Efekt 1: particles ma vic nez 5 polozek, 2 vynechavam.",
                               "Warning: " + N + "Efekt 1: zvuk 31 neexistuje, vynechavam.",
                               N + "Efekt 1 nahran - 1 zvuku, 5 particlu",
                               "Warning: " + N + "Efekt 2: particle 3 neexistuje, vynechavam.",
                               "Warning: " + N + "Efekt 2: particle 255 neexistuje, vynechavam.",
                               N + "Efekt 2 nahran - 0 zvuku, 2 particlu"}));
    ASSERT_EQ(fx->effectDefCount, 3);
    const EffectDef& a = fx->effectDefs[0];
    EXPECT_EQ(a.sounds[0], 3);
    EXPECT_EQ(a.particleDefs[0], 1);
    EXPECT_EQ(a.particleDefs[1], 2);
    // The missing sound 31 leaves no gap; the valid 1 behind it moves to the front.
    EXPECT_EQ(fx->effectDefs[1].sounds[0], 1);
    const EffectDef& c = fx->effectDefs[2];
    EXPECT_EQ(c.particleDefs[0], 2);
    EXPECT_EQ(c.particleDefs[1], 1);
    // Entries past the kept ones are 0, which is also a valid definition number, so only the
    // effect's count tells where its list ends.
    EXPECT_EQ(c.particleDefs[2], 0);
    EXPECT_EQ(c.damage, -25);
    // The second number is optional: damage with one value leaves the radius at 0, and a negative
    // damage is kept as written.
    EXPECT_EQ(c.damageRadius, 0);
}
