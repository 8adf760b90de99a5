// The demo campaign's effects: its two files load without a mended value, every effect the game
// code starts by number exists, and the endless emitters its levels place never take more than
// their share of the twenty emitter slots on any path through a level (stage changes keep the
// running emitters; only the level start and a restart from the checkpoint reset them).
#include <algorithm>
#include <map>
#include <memory>

#include "tests/effects/EffectsFixture.h"
#include "tests/harness/DemoCampaign.h"
#include "tools/formats/Texts.h"

using namespace effectstest;

namespace {

// Slots left for what the fighting starts at once: a flame stream keeps about six emitters
// alive, an explosion three, shots and hits a few more.
constexpr int FightingSlots = 10;

std::string Entry(const std::vector<fmt::PakEntry>& entries, const std::string& name)
{
    for (const fmt::PakEntry& e : entries)
        if (e.name == name) return std::string(e.data.begin(), e.data.end());
    return std::string();
}

} // namespace

TEST_F(EffectsGame, TheDemoCampaignsEffectsLoadCleanAndItsLevelsKeepSlotsForTheFighting)
{
    Start("", "");
    const demo::Output& c = Campaign();
    const std::string particles = Entry(c.data, "particles.txt"), effects = Entry(c.data, "effects.txt");
    ASSERT_FALSE(particles.empty());
    auto fx = std::make_unique<EffectSystem>();
    Mark();
    ParseParticleDefs(particles.data(), particles.size(), 1, fx.get());
    ParseEffectDefs(effects.data(), effects.size(), fx.get());
    for (const std::string& r : NewRows()) EXPECT_EQ(r.rfind("Warning", 0), std::string::npos) << r;
    ParseParticleDefs(particles.data(), particles.size(), 2, fx.get());
    ParseEffectDefs(effects.data(), effects.size(), fx.get());
    for (const std::string& r : NewRows()) EXPECT_EQ(r.rfind("Warning", 0), std::string::npos) << r;
    EXPECT_GT(fx->effectDefCount, ContinuousFireEffect);
    EXPECT_GT(fx->particleDefCount, SteeredParticleDef);
    EXPECT_LT(fx->particleDefs[0].emitterLife, EndlessEmitter);     // reset slots must finish

    auto endless = [&](int effect) {
        int n = 0;
        const EffectDef& e = fx->effectDefs[effect];
        for (int i = 0; i < e.particleCount; ++i) n += fx->particleDefs[e.particleDefs[i]].emitterLife >= EndlessEmitter;
        return n;
    };
    for (int effect : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17})
        if (effect < fx->effectDefCount) { EXPECT_EQ(endless(effect), 0) << "effect " << effect << " never stops"; }

    int levels = 0, most = 0;
    for (int level = 1; level <= 7; ++level) {
        const std::string text = Entry(c.data, "level" + std::to_string(level) + ".txt");
        if (text.empty()) continue;
        ++levels;
        std::map<int, int> perStage;                                 // endless emitters each stage places
        std::vector<std::string> t = fmt::Tokens(text);
        for (size_t i = 0; i + 5 < t.size(); ++i)
            if (t[i] == "efekt") {
                const int effect = std::stoi(t[i + 1]), stage = std::stoi(t[i + 5]);
                ASSERT_LT(effect, fx->effectDefCount) << "level " << level;
                perStage[stage] += endless(effect);
            }
        int running = 0;                                             // stage 1, 2, ... in a row
        for (const auto& [stage, n] : perStage) {
            running += n;
            most = std::max(most, running);
            EXPECT_LE(running, MaxUsedEmitters - FightingSlots) << "level " << level << " stage " << stage;
        }
    }
    EXPECT_EQ(levels, 7);
    EXPECT_GT(most, 0);                                              // the levels do place torches
}
