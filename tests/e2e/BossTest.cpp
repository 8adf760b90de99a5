// The real torv on the demo campaign's last stage, with level 7's objects replaced by a soldier and
// the boss: level 7 opened in data/scores.dat, chosen on the level selection, stage 1 left with the
// console's "boltrack". Stage 2 shows the boss bar; with one of its two enemies down the exit stays
// shut ("Kill Boss first!"); the flamethrower burns the boss down, the bar shrinking, and
// ":: find exit to finish game ::" blinks in its place until the exit finishes the level, with the
// bonus for every enemy dead.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"
#include "tools/formats/Records.h"

namespace {

using e2e::Glyph;
using e2e::Picture;
using e2e::Pitch;
using e2e::Standing;
using e2e::Units;
using e2e::Wait;

constexpr int Soldier = 1, Boss = 15;
// Stage 2 takes over the player where stage 1's exit was: (3192, 384), still facing +z.
constexpr int ArrivalX = 3192, RowZ = 384;

bool Red(const uint8_t* c) { return c[0] > 140 && c[1] < 60 && c[2] < 60; }
bool White(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

// The boss bar's line, the top rows of its glyphs on the black band above the picture.
struct BarLook {
    int red = 0, white = 0, whiteRight = -1;
};
BarLook Bar(const Picture& p)
{
    BarLook b;
    for (int y = 45; y < 60; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            b.red += Red(c);
            if (White(c)) {
                ++b.white;
                if (x > b.whiteRight) b.whiteRight = x;
            }
        }
    return b;
}

class BossStage : public e2e::Session {
protected:
    BossStage() : Session("boss") {}

    void SetUp() override
    {
        Session::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fmt::LevelText level;
        level.time = 300;
        level.objects = {
            Standing(Soldier, ArrivalX + 300, RowZ, 2),   // in the corridor, 300 ahead once facing +x
            Standing(Boss, 3800, RowZ, 2),                // in the arena, 608 ahead, behind the soldier
        };
        PutLevel(7, level);
        fmt::Scores scores;
        scores.bestLevel[1] = 7;                          // every level open on Normal
        fmt::Bytes bytes;
        fmt::WriteScores(scores, 'k', 'x', &bytes);
        ASSERT_TRUE(fmt::WriteFileAtomic((dir / "data" / "scores.dat").string(), bytes));
    }
};

TEST_F(BossStage, TheBarShowsTheExitWaitsForTheBossAndOpensWhenItDies)
{
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevel(378, 260)) << "level 7 did not start";
    Wait(900);
    Step("01_stage1");
    const BarLook none = Bar(last);
    EXPECT_EQ(none.red, 0);
    EXPECT_EQ(none.white, 0);

    Grave();
    Enter("fly on");                                  // out of the enemies' sight
    Enter("pelro");                                   // every weapon
    Enter("boltrack");
    ASSERT_TRUE(WaitFor("New stage loaded.", 10)) << "stage 1's exit was not reached";
    Grave();
    EXPECT_TRUE(Logged("Nahravam novy stage: 2"));

    // The bar, 1,400 from the boss: "boss:" in red, the full white bar over its red one.
    int pitch = Pitch(103, 300);
    Look(Units(M_PI / 2), pitch);
    Wait(1200);
    Step("02_stage2");
    const BarLook full = Bar(last);
    EXPECT_GT(full.red, 15) << "no boss bar";
    EXPECT_GT(full.white, 100);
    EXPECT_GT(full.whiteRight, last.width / 2 + 100);

    // The soldier down (one of the stage's two enemies), then at the exit: still shut.
    torv.Click();
    Wait(2300);                                       // its "Headshot!!" over, the message line free again
    const int released = Count("Uvolneni mapy OK...");
    Grave();
    Enter("boltrack");
    Grave();
    const bool shut = Watch(3000, "03_kill_boss_first", [](const Picture& p) {
        // "Kill Boss first!": "ll", "ss" and the "s" again, "i" twice, fourteen glyphs.
        const std::vector<Glyph> g = e2e::MessageGlyphs(p);
        return g.size() == 14 && g[2] == g[3] && g[6] == g[7] && g[6] == g[11] && g[1] == g[9] && g[0] != g[4];
    });
    EXPECT_TRUE(shut) << "no \"Kill Boss first!\" at the exit";
    Wait(1000);
    EXPECT_EQ(Count("Uvolneni mapy OK..."), released) << "the stage was left with the boss alive";

    // Back towards the boss with the flamethrower burning until it dies.
    torv.Key("2");
    Look(Units(M_PI), -pitch);
    torv.ButtonDown();
    torv.KeyDown("w");
    Wait(600);
    torv.KeyUp("w");
    int shortest = full.whiteRight;
    const bool dead = Watch(30000, "04_find_exit", [&](const Picture& p) {
        const BarLook b = Bar(p);
        if (b.red > 15 && b.whiteRight > 0 && b.whiteRight < shortest) shortest = b.whiteRight;
        // ":: find exit to finish game ::" in white where the bar was, with its two colons at each end.
        const std::vector<Glyph> g = e2e::Glyphs(p, 0, 44, p.width, 60);
        return b.red == 0 && g.size() >= 10 && g[0] == g[1] && g[0] == g[g.size() - 1] && g[0] == g[g.size() - 2];
    });
    torv.ButtonUp();
    EXPECT_TRUE(dead) << "the boss did not die, or no \":: find exit to finish game ::\"";
    EXPECT_LT(shortest, full.whiteRight - 50) << "the bar did not shrink";
    Step("05_boss_dead");

    // Now the exit finishes the level.
    Grave();
    Enter("boltrack");
    Grave();
    EXPECT_TRUE(WaitFor("Uvolneni mapy OK...", 10, released)) << "the exit stayed shut after the boss died";
    Wait(1500);
    EXPECT_GT(Step("06_complete"), 2000);
    // Every enemy of the stage down: "Smash'em all bonus:" 500, its two zeros the same glyph (left of
    // the menu pointer, still where the shop's play item was).
    const std::vector<Glyph> smash = e2e::Glyphs(last, last.width - 210, 240, last.width - 120, 270);
    EXPECT_TRUE(smash.size() == 3 && smash[1] == smash[2] && smash[0] != smash[1]) << smash.size() << " glyphs";

    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
    for (const std::string& r : LogRows()) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
}

}  // namespace
