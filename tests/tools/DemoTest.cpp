// The demo campaign: every stage holds the compiler's invariants, and the texts agree with the
// numbers the game's code fixes (effect 10 and 17, particle definition 9, the free shop entry 11).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "tests/tools/StageCheck.h"
#include "tools/demo/Demo.h"
#include "tools/formats/Texts.h"

namespace {

// Builds the demo campaign through the generator's own functions and checks that its parts agree
// with each other. The stage test compiles each stage source, writes the files to disk and judges
// what it loads back from there. The other tests take a fresh campaign in memory from Content(),
// fetch its texts by name and cut them into tokens, on which they follow numbers from one text
// into another: from weapons, models and levels to effects, and from effects to particle
// definitions. The last test sets the placements in the level texts against the rooms in the stage
// sources.
std::string Text(const demo::Output& o, const std::string& name) {
    const fmt::PakEntry* e = fmt::PakLookup(o.data, name);
    EXPECT_NE(e, nullptr) << name;
    return e ? std::string(e->data.begin(), e->data.end()) : std::string();
}

// Accepts an optional minus and then digits only, so "-5" passes while "", "-", "+5" and "1.5"
// don't. The size of the number isn't checked.
bool IsInt(const std::string& s) {
    if (s.empty()) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Blocks of "KEYWORD ... end" until endoffile, each as keyword -> values.
std::vector<std::multimap<std::string, std::vector<std::string>>> Blocks(const std::string& text, const std::string& open) {
    // A multimap, because a keyword may come more than once in a block. "effect particles 9 sounds
    // 1 2 end" becomes one map with particles -> {9} and sounds -> {1, 2}.
    std::vector<std::multimap<std::string, std::vector<std::string>>> out;
    std::vector<std::string> t = fmt::Tokens(text);
    size_t i = 0;
    while (i < t.size() && t[i] != "endoffile") {
        // The index moves on whether or not the token opens a block, so words between blocks are
        // passed over and the loop can't stall.
        if (t[i++] != open) continue;
        out.emplace_back();
        while (i < t.size() && t[i] != "end") {
            std::string key = t[i++];
            // Values run on as long as the tokens consist of digits, signs, points and commas, so
            // "0.5" is kept although it is no integer. The first other word becomes the next key;
            // a keyword directly followed by a word gets an empty list.
            std::vector<std::string> values;
            while (i < t.size() && (IsInt(t[i]) || (t[i].find_first_not_of("-0123456789.,") == std::string::npos))) values.push_back(t[i++]);
            out.back().insert({key, values});
        }
        ++i;
    }
    return out;
}

// The fallback covers both a missing keyword and one without values. A fraction is cut at the
// point: "0.5" gives 0.
int First(const std::multimap<std::string, std::vector<std::string>>& b, const std::string& key, int fallback) {
    auto it = b.find(key);
    return it == b.end() || it->second.empty() ? fallback : std::atoi(it->second[0].c_str());
}

// A failed step is recorded but doesn't stop the others, so a test may go on with a partly filled
// campaign; its own lookups then fail too.
demo::Output Content() {
    demo::Output o;
    std::string error;
    EXPECT_TRUE(demo::MakeModels(&o, &error)) << error;
    EXPECT_TRUE(demo::MakeTexts(&o, &error)) << error;
    EXPECT_TRUE(demo::MakeStages(&o, &error)) << error;
    return o;
}

} // namespace

TEST(DemoStages, EveryStageHoldsTheInvariants) {
    std::string dir = std::filesystem::absolute("demo_stages").string();
    auto list = demo::StageList();
    ASSERT_EQ(list.size(), 9u);
    // A set beside the list, so that the loop at the end can ask whether a level has a following
    // stage.
    std::set<std::pair<int, int>> stages(list.begin(), list.end());
    EXPECT_TRUE(stages.count({1, 2}) && stages.count({7, 2}));
    // The checks work on the files as read back, not on the compiled stage in memory, so a fault
    // in writing or loading shows here too.
    for (auto [level, stage] : list) {
        mapc::StageSource src;
        mapc::CompiledStage st;
        std::string error;
        ASSERT_TRUE(mapc::ParseStageSource(demo::StageSourceText(level, stage), &src, &error)) << error;
        ASSERT_TRUE(mapc::CompileStage(src, &st, &error)) << error;
        ASSERT_TRUE(mapc::WriteStageFiles(st, dir, level, stage, &error)) << error;
        stagecheck::Files f;
        ASSERT_TRUE(stagecheck::Load(dir, level, stage, &f));
        stagecheck::CheckStage(src, f, "stage " + std::to_string(level) + std::to_string(stage), 300);
        EXPECT_FALSE(f.lights.empty());
        // The eye at the start stands in a leaf, and so does the goal.
        EXPECT_GE(fmt::BspLocateLeaf(f.bsp, float(f.map.start[0]), float(f.map.start[1] + 90), float(f.map.start[2])), 0);
        EXPECT_GE(fmt::BspLocateLeaf(f.bsp, float(f.map.goal[0]), float(f.map.goal[1]), float(f.map.goal[2])), 0);
    }
    // A stage change keeps the player where he stands: the next stage holds the previous goal.
    for (auto [level, stage] : list) {
        // The last stage of a level has no successor to compare with. This needs a loop of its
        // own: the next stage's files exist only after the first loop has written them all.
        if (!stages.count({level, stage + 1})) continue;
        stagecheck::Files a, b;
        ASSERT_TRUE(stagecheck::Load(dir, level, stage, &a));
        ASSERT_TRUE(stagecheck::Load(dir, level, stage + 1, &b));
        EXPECT_GE(fmt::BspLocateLeaf(b.bsp, float(a.map.goal[0]), float(a.map.goal[1] + 30), float(a.map.goal[2])), 0);
    }
}

TEST(DemoTexts, WeaponsAndTheShop) {
    demo::Output o = Content();
    std::vector<std::string> t = fmt::Tokens(Text(o, "zbrane.txt"));
    int weapons = 0;
    size_t i = 0;
    // The word "bonusy" ends the weapons and begins the shop. Stopping there keeps the count to
    // the weapons and leaves the index at the shop's start.
    for (; i < t.size() && t[i] != "bonusy"; ++i) weapons += t[i] == "zbran";
    EXPECT_EQ(weapons, 5);
    ASSERT_LT(i, t.size());
    ++i;
    std::vector<std::array<int, 3>> prices;
    // A shop entry starts with three integers and runs to its "end"; whatever lies between is
    // skipped. The first token that is no integer ends the list, and it has to be "endoffile", as
    // checked below.
    while (i + 3 < t.size() && IsInt(t[i])) {
        prices.push_back({std::atoi(t[i].c_str()), std::atoi(t[i + 1].c_str()), std::atoi(t[i + 2].c_str())});
        i += 3;
        while (t[i] != "end") ++i;
        ++i;
    }
    ASSERT_EQ(prices.size(), 12u);
    EXPECT_EQ(prices[11], (std::array<int, 3>{0, 0, 0}));   // the play picture is affordable with a fresh table
    EXPECT_EQ(t[i], "endoffile");
}

TEST(DemoTexts, EffectsMatchTheNumbersTheGameUses) {
    demo::Output o = Content();
    auto particles = Blocks(Text(o, "particles.txt"), "particle");
    auto effects = Blocks(Text(o, "effects.txt"), "effect");
    // The upper limits bound the two tables; the lower ones stop the test before the fixed indexes
    // below, up to effects[17], could run past the end.
    ASSERT_LE(particles.size(), 30u);
    ASSERT_LE(effects.size(), 40u);
    ASSERT_GT(particles.size(), 9u);
    ASSERT_GT(effects.size(), 17u);
    // The fallback equals the limit, so a definition 0 that leaves "delka" out fails just like one
    // that gives 31000.
    EXPECT_LT(First(particles[0], "delka", 31000), 31000);       // reset emitters must finish
    for (const auto& p : particles) {
        int rate = First(p, "frekvence", 50);
        EXPECT_GT(rate, 0);
        EXPECT_LE(rate, 1000);
        EXPECT_LE(First(p, "textura", 0), 15);
    }
    // Like First, but with all the values. A missing keyword gives an empty list, so the loops
    // over it simply do nothing.
    auto list = [](const std::multimap<std::string, std::vector<std::string>>& b, const char* key) {
        std::vector<int> v;
        auto it = b.find(key);
        if (it != b.end())
            for (const std::string& s : it->second) v.push_back(std::atoi(s.c_str()));
        return v;
    };
    for (const auto& e : effects) {
        // The cast turns a negative number into a huge one, so a single comparison rejects both -1
        // and an index past the end.
        for (int p : list(e, "particles")) { EXPECT_LT(size_t(p), particles.size()); }
        for (int s : list(e, "sounds")) { EXPECT_GE(s, 0); EXPECT_LE(s, 6); }
    }
    EXPECT_EQ(list(effects[10], "particles"), std::vector<int>{9});   // continuous fire steers definition 9
    EXPECT_FALSE(list(effects[17], "particles").empty());            // the fireball
    // Two steps: effect 3 gives the number of a particle definition, and the "zrany" value is read
    // from that definition, not from the effect.
    EXPECT_EQ(First(particles[size_t(list(effects[3], "particles")[0])], "zrany", 0), 1);   // blood
    // Healing is damage with a negative amount, so the first value must be below zero. Both values
    // are read, hence the stop unless there are exactly two.
    auto dmg = list(effects[5], "damage");                              // healing acts on the player
    ASSERT_EQ(dmg.size(), 2u);
    EXPECT_LT(dmg[0], 0);
    EXPECT_EQ(dmg[1], 0);
    EXPECT_GT(list(effects[4], "damage")[0], 0);                       // the bazooka's explosive trace
    EXPECT_GT(First(effects[6], "score", 0), 0);
    EXPECT_GT(First(effects[1], "vystrel", 0), 0);

    // Every effect the weapons, scripts and level files name exists.
    std::vector<std::string> w = fmt::Tokens(Text(o, "zbrane.txt"));
    // The scan looks at pairs of neighbouring tokens, keyword and number, without regard to
    // blocks. It ends one short of the last token so that the number exists.
    for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == "efekthrac" || w[i] == "efektstopa") { EXPECT_LT(size_t(std::atoi(w[i + 1].c_str())), effects.size()); }
    for (int m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15}) {
        std::vector<std::string> s = fmt::Tokens(Text(o, "object" + std::to_string(m) + ".txt"));
        ASSERT_GE(s.size(), 18u);
        EXPECT_EQ(s[0], "Vyska");
        EXPECT_EQ(s.back(), "endoffile");
        bool idle = false;
        // Three rules in one pass over the script: effect numbers must exist, each "doba" must be
        // positive, and at least one event must be "nicnapraci".
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            if (s[i] == "efekt") { EXPECT_LT(size_t(std::atoi(s[i + 1].c_str())), effects.size()); }
            if (s[i] == "Event" && s[i + 1] == "nicnapraci") idle = true;
            if (s[i] == "doba") { EXPECT_GT(std::atoi(s[i + 1].c_str()), 0); }
        }
        EXPECT_TRUE(idle) << "model " << m << " needs an idle script";
        EXPECT_NE(fmt::PakLookup(o.data, "object" + std::to_string(m) + ".mdl"), nullptr);
        fmt::ModelFile mf;
        ASSERT_TRUE(fmt::ReadModel(fmt::PakLookup(o.data, "object" + std::to_string(m) + ".mdl")->data, &mf, nullptr));
        EXPECT_GE(mf.phases.size(), 1u);
    }
    // Level files: models exist, effects exist, the boss stands on stage 2 of level 7.
    bool boss = false;
    for (int level = 1; level <= 7; ++level) {
        std::vector<std::string> s = fmt::Tokens(Text(o, "level" + std::to_string(level) + ".txt"));
        EXPECT_EQ(s.back(), "endoffile");
        for (size_t i = 0; i + 5 < s.size(); ++i) {
            // The model number follows the keyword and the stage comes after it, so "objekt 15 2"
            // in level7.txt is what sets boss.
            if (s[i] == "objekt") {
                int m = std::atoi(s[i + 1].c_str());
                EXPECT_NE(fmt::PakLookup(o.data, "object" + std::to_string(m) + ".mdl"), nullptr) << m;
                if (level == 7 && m == 15 && s[i + 2] == "2") boss = true;
            }
            if (s[i] == "efekt") { EXPECT_LT(size_t(std::atoi(s[i + 1].c_str())), effects.size()); }
        }
    }
    EXPECT_TRUE(boss);

    // Placed effects that never stop hold an emitter each for the whole stage; leave most of the
    // twenty for the fighting.
    for (int level = 1; level <= 7; ++level) {
        std::vector<std::string> s = fmt::Tokens(Text(o, "level" + std::to_string(level) + ".txt"));
        // Stage number -> count of endless emitters. An effect's line holds its number, three
        // coordinates and then the stage, which is why the stage is read at i + 5.
        std::map<int, int> endless;
        for (size_t i = 0; i + 5 < s.size(); ++i) {
            if (s[i] != "efekt") continue;
            size_t e = size_t(std::atoi(s[i + 1].c_str()));
            ASSERT_LT(e, effects.size());
            // Counted per particle definition, not per effect: an effect naming two endless ones
            // adds 2. A definition without "delka" gets the fallback 31000 and so counts as
            // endless.
            for (int p : list(effects[e], "particles")) endless[std::atoi(s[i + 5].c_str())] += First(particles[size_t(p)], "delka", 31000) >= 31000;
        }
        for (auto [stage, n] : endless) EXPECT_LE(n, 8) << "level " << level << " stage " << stage;
    }
}

// The band along a hall's walls belongs to the architecture: no placed object's key point and no
// placed effect lies within 140 units of a wall unless it is within 260 of the hall's corner or of
// an opening in its walls (where the corridors, the ledge and the lift shaft meet it).
TEST(DemoPlacements, NothingStandsInTheWallBandOfAHall) {
    // Rooms come from the stage sources and points from the level text. Both are pooled over all
    // stages of a level, since a point is recorded without its stage.
    demo::Output o = Content();
    struct Box { int lo[3], hi[3]; };
    struct Opening { double ax, az, bx, bz; };                  // a stretch of wall, at floor level
    // Distance in plan from a point to a stretch of wall. The clamp keeps the nearest spot on the
    // stretch: from (0, 0) to (100, 0) with the point (130, 40), t = 1.3 becomes 1 and the result
    // is hypot(30, 40) = 50. A stretch of no length would divide by zero, so t is 0 there.
    auto along = [](double px, double pz, const Opening& s) {
        const double dx = s.bx - s.ax, dz = s.bz - s.az, q = dx * dx + dz * dz;
        const double t = q > 0 ? std::clamp(((px - s.ax) * dx + (pz - s.az) * dz) / q, 0.0, 1.0) : 0;
        return std::hypot(px - s.ax - t * dx, pz - s.az - t * dz);
    };
    int checked = 0;
    for (int level = 1; level <= 7; ++level) {
        std::vector<Box> boxes;
        std::set<int> stages;
        for (auto [l, s] : demo::StageList())
            if (l == level) stages.insert(s);
        for (int s : stages) {
            std::vector<std::string> t = fmt::Tokens(demo::StageSourceText(level, s));
            // "room" is followed by six numbers, the low corner's x, y, z and then the high
            // corner's.
            for (size_t i = 0; i + 6 < t.size(); ++i)
                if (t[i] == "room") {
                    Box b;
                    for (int k = 0; k < 3; ++k) b.lo[k] = std::atoi(t[i + 1 + size_t(k)].c_str()), b.hi[k] = std::atoi(t[i + 4 + size_t(k)].c_str());
                    boxes.push_back(b);
                }
        }
        // Points: every key of every object and every placed effect, with what they are.
        std::vector<std::pair<std::array<int, 3>, std::string>> points;
        std::vector<std::string> t = fmt::Tokens(Text(o, "level" + std::to_string(level) + ".txt"));
        std::string what;
        for (size_t i = 0; i + 3 < t.size(); ++i) {
            // Keys don't repeat their object's number, so the latest one is remembered for the
            // messages.
            if (t[i] == "objekt") what = "object " + t[i + 1];
            if (t[i] == "key") points.push_back({{std::atoi(t[i + 1].c_str()), std::atoi(t[i + 2].c_str()), std::atoi(t[i + 3].c_str())}, what});
            // An effect's position starts one token later than a key's, after the effect number,
            // so it needs one more token than the loop's condition promises.
            if (t[i] == "efekt" && i + 4 < t.size())
                points.push_back({{std::atoi(t[i + 2].c_str()), std::atoi(t[i + 3].c_str()), std::atoi(t[i + 4].c_str())}, "effect " + t[i + 1]});
        }
        for (const Box& a : boxes) {
            const int w = a.hi[0] - a.lo[0], d = a.hi[2] - a.lo[2], h = a.hi[1] - a.lo[1];
            // Only boxes at least 512 by 512 and 256 high are tested as halls. The smaller ones
            // still count in the loop below, where they make the openings.
            if (w < 512 || d < 512 || h < 256) continue;                    // corridors, steps, the ledge
            std::vector<Opening> openings;
            for (const Box& b : boxes) {
                // Compared by address, so a hall is left out only against itself. Boxes that
                // merely touch, one's ceiling at the other's floor, share no height and make no
                // opening.
                if (&b == &a || std::max(a.lo[1], b.lo[1]) >= std::min(a.hi[1], b.hi[1])) continue;
                for (int axis : {0, 2}) {
                    // The axis runs across the wall and this one along it: 2 for 0, and 0 for 2.
                    // The overlap u0..u1 along it is the opening's width.
                    const int other = 2 - axis;
                    const double u0 = std::max(a.lo[other], b.lo[other]), u1 = std::min(a.hi[other], b.hi[other]);
                    if (u0 >= u1) continue;
                    for (int face : {a.lo[axis], a.hi[axis]}) {
                        // The other box must reach or touch the wall's plane. With a hall of
                        // 0..1024 in x and z and a corridor at x 1024..1400, z 400..600, the wall
                        // at x = 0 is out of reach, and the one at 1024 gets an opening from z 400
                        // to 600. Along x the two share only the point 1024, so no second opening
                        // arises.
                        if (b.lo[axis] > face || b.hi[axis] < face) continue;
                        if (axis == 0) openings.push_back({double(face), u0, double(face), u1});
                        else openings.push_back({u0, double(face), u1, double(face)});
                    }
                }
            }
            for (const auto& [p, name] : points) {
                const double x = p[0], y = p[1], z = p[2];
                // Strictly inside in plan, while the floor's own height counts as inside and the
                // ceiling's doesn't. A point within two halls is checked against each.
                if (!(x > a.lo[0] && x < a.hi[0] && z > a.lo[2] && z < a.hi[2] && y >= a.lo[1] && y < a.hi[1])) continue;
                ++checked;
                const double wall = std::min({x - a.lo[0], a.hi[0] - x, z - a.lo[2], a.hi[2] - z});
                if (wall >= 140) continue;
                // A hall without openings keeps the huge start value, so only nearness to a corner
                // can excuse a point there.
                double corner = 1e9, opening = 1e9;
                for (int cx : {a.lo[0], a.hi[0]})
                    for (int cz : {a.lo[2], a.hi[2]}) corner = std::min(corner, std::hypot(x - cx, z - cz));
                for (const Opening& s : openings) opening = std::min(opening, along(x, z, s));
                // In a hall of 0..1024, a point at x 100, z 300 is 100 from the wall and
                // hypot(100, 300) = 316 from the corner, so it passes only with an opening closer
                // than 260.
                EXPECT_TRUE(corner < 260 || opening < 260)
                    << "level " << level << ": " << name << " at " << p[0] << " " << p[1] << " " << p[2] << ", " << wall
                    << " from a wall, " << corner << " from a corner, " << opening << " from an opening";
            }
        }
    }
    // Guards against a test that passes because no point was found inside a hall, for instance
    // after a change of keywords or coordinates.
    EXPECT_GT(checked, 150);
}
