// The real torv fought as a person would, on the demo campaign with level 1's objects replaced by a
// small range: the player starts in the first room with soldiers and barrels at known places and
// turns the mouse by the angles they stand at. "fly on" keeps him out of their sight, so they stand
// where they were put (they only step towards a shot and back). One shot in a soldier's head shows
// "Headshot!!", two kills within a second and a half show "Combo!!", a barrel shot beside a soldier
// kills him (the score rises without a shot at him), and a barrel shot close by hurts the player.
// Last, "fly off": the soldier walking to and from the far corner sees the player on his way back
// and fires, the health falls and the red flash shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"

namespace {

using e2e::Glyph;
using e2e::Wait;

constexpr int Soldier = 1, Barrel = 7;
using e2e::Pitch;
using e2e::Standing;
using e2e::StartX;
using e2e::StartZ;
using e2e::Units;

class Combat : public e2e::Session {
protected:
    Combat() : Session("combat") {}

    void SetUp() override
    {
        Session::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fmt::LevelText level;
        level.time = 150;
        level.objects = {
            Standing(Soldier, 450, StartZ),           // A: 300 ahead once turned to +x
            Standing(Soldier, 600, StartZ - 150),     // B and C: 0.32 rad to either side of A
            Standing(Soldier, 600, StartZ + 150),
            Standing(Barrel, StartX, 684),            // E: 300 along +z, the way the player starts
            Standing(Soldier, StartX + 80, 700),      // D: beside it, out of the line to it
            Standing(Barrel, StartX, StartZ - 150),   // F: 150 behind, close enough to hurt
            Standing(Soldier, 560, 620),              // G: walking to the far corner and back
        };
        // Away from the player first (he is behind G until "fly on"), towards him on the way back.
        level.objects.back().keys = {{560, 4, 620}, {740, 4, 740}};
        PutLevel(1, level);
    }

    // The health number in the middle of the HUD: one glyph a digit.
    static std::vector<Glyph> Health(const e2e::Picture& p)
    {
        return e2e::Glyphs(p, p.width / 2 - 100, p.height - 56, p.width / 2 + 100, p.height - 24);
    }

    // The score read once the HUD has finished counting up to it: two equal readings 600 ms apart.
    std::vector<Glyph> SettledScore()
    {
        std::vector<Glyph> before;
        for (int i = 0; i < 20; ++i) {
            if (!Grab()) break;
            std::vector<Glyph> now = e2e::ScoreDigits(last);
            if (now.size() == 5 && now == before) return now;
            before = now;
            Wait(600);
        }
        return {};
    }

    static bool Distinct(const std::vector<Glyph>& g, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            for (size_t j = i + 1; j < to; ++j)
                if (g[i] == g[j]) return false;
        return true;
    }
};

TEST_F(Combat, HeadshotComboAndBarrelsThatHurtWhatStandsNearThem)
{
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevelOne()) << "level 1 did not start";
    Wait(900);
    Grave();
    Enter("fly on");
    Grave();

    // A, straight ahead at 300 once turned a quarter to +x: the view raised onto the top eighth of
    // its 110 units (96 to 110 above its feet).
    int pitch = Pitch(103, 300);
    Look(Units(M_PI / 2), pitch);
    Wait(1600);                                      // the console's lines and the start message gone
    Step("01_aim_a");
    const std::vector<Glyph> zeros = e2e::ScoreDigits(last);
    ASSERT_EQ(zeros.size(), 5u);
    const size_t fullHealth = Health(last).size();
    EXPECT_EQ(fullHealth, 3u) << "100 in the HUD";

    // "Headshot!!": ten glyphs, eight different letters and the same "!" twice.
    torv.Click();
    const bool sawHeadshot = Watch(1800, "02_headshot", [](const e2e::Picture& p) {
        std::vector<Glyph> g = e2e::MessageGlyphs(p);
        return g.size() == 10 && g[8] == g[9] && Distinct(g, 0, 9);
    });
    EXPECT_TRUE(sawHeadshot) << "no \"Headshot!!\" after the shot in A's head";

    // B and C killed 0.8 s apart: "Combo!!" on the second: seven glyphs, "o" and "!" twice each.
    // (The same letter of two texts need not match: each line starts at its own fraction of a pixel.)
    // They stepped towards the player at the shot and walk back meanwhile.
    Wait(5000);
    const int towardsB = Pitch(103, std::hypot(450.0, 150.0));
    Look(Units(std::atan2(150.0, 450.0)), towardsB - pitch);
    pitch = towardsB;
    torv.Click();
    Wait(150);                                       // the pistol's kick has gone by the second shot
    Look(-2 * Units(std::atan2(150.0, 450.0)), 0);
    torv.Click();
    const bool sawCombo = Watch(1800, "03_combo", [](const e2e::Picture& p) {
        std::vector<Glyph> g = e2e::MessageGlyphs(p);
        return g.size() == 7 && g[1] == g[4] && g[5] == g[6] && Distinct(g, 0, 4) && g[1] != g[5];
    });
    EXPECT_TRUE(sawCombo) << "no \"Combo!!\" after the second kill";

    // E, 300 along +z with D beside it: the view back to +z and down onto the barrel's middle.
    // The score moves only for an enemy hurt, and the shot hits nothing but the barrel.
    Wait(4000);
    const int towardsE = Pitch(25, 300);
    Look(-Units(M_PI / 2) + Units(std::atan2(150.0, 450.0)), towardsE - pitch);
    pitch = towardsE;
    const std::vector<Glyph> scoreBefore = SettledScore();
    ASSERT_EQ(scoreBefore.size(), 5u);
    EXPECT_NE(scoreBefore, zeros) << "the three kills scored nothing";
    Step("04_aim_barrel");
    torv.Click();
    const bool scored = Watch(3000, "05_barrel_enemy", [&](const e2e::Picture& p) {
        std::vector<Glyph> g = e2e::ScoreDigits(p);
        return g.size() == 5 && g[0] == zeros[0] && g != scoreBefore;
    });
    EXPECT_TRUE(scored) << "the barrel's blast did not hurt the soldier beside it";
    Grab();
    EXPECT_EQ(Health(last).size(), fullHealth) << "the blast 300 away hurt the player";

    // F, 150 behind: the player in its blast loses health, 100 becomes two digits.
    const int towardsF = Pitch(25, 150);
    Look(Units(M_PI), towardsF - pitch);
    Step("06_aim_close_barrel");
    EXPECT_EQ(Health(last).size(), fullHealth);
    torv.Click();
    const bool hurt = Watch(3000, "07_barrel_player", [&](const e2e::Picture& p) {
        return Health(p).size() == 2;
    });
    EXPECT_TRUE(hurt) << "the close barrel's blast did not hurt the player";
    Step("08_after");

    // G sees the player once he walks again, turns and fires: the health falls, the flash shows.
    Wait(1500);                                      // the blast's flash has faded
    const std::vector<Glyph> healthBefore = Health(last);
    ASSERT_EQ(healthBefore.size(), 2u);
    Grave();
    Enter("fly off");
    Grave();
    bool flashed = false, fell = false;
    Watch(12000, "09_enemy_fire", [&](const e2e::Picture& p) {
        flashed = flashed || RedFlash(p);
        const std::vector<Glyph> h = Health(p);
        fell = fell || (!h.empty() && h != healthBefore);
        return flashed && fell;
    });
    EXPECT_TRUE(flashed) << "no red flash once the soldier could see the player";
    EXPECT_TRUE(fell) << "the soldier's fire did not lower the health";

    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
    for (const std::string& r : LogRows()) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
}

}  // namespace
