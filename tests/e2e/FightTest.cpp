// The real torv on the demo campaign, fought as a person would: in level 1 the player walks into
// the first room with soldiers, looks for them on the screen (olive and navy figures against the
// brick and the wood), turns the mouse onto one, fires, and reads a score other than 00000 in the
// HUD bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"

namespace {

using e2e::Wait;

constexpr double HalfWidthTan = 1.9946620 * 0.62896;      // aspect x tan(1.122 / 2)
constexpr double HalfHeightTan = 0.62896;

class Fight : public e2e::Session {
protected:
    Fight() : Session("fight") {}

    // A soldier's pixel: olive or dark navy, which no wall, floor or ceiling of the room has; the
    // door frames' light blue (red 80 and more) and the green crosshair are brighter.
    static bool Soldier(const uint8_t* p)
    {
        const int r = p[0], g = p[1], b = p[2];
        return (g > r + 12 && g > b + 25 && g < 200) || (b > r + 35 && b > g + 25 && r < 60 && g < 80);
    }
    // The middle column, the top row and the width of the widest run of soldier columns in the
    // picture's band below the ceiling; false when none is seen.
    bool FindSoldier(int* x, int* top, int* width) const
    {
        std::vector<int> count(size_t(last.width), 0), first(size_t(last.width), -1);
        for (int xx = 0; xx < last.width; ++xx)
            for (int y = 170; y < 420; ++y)
                if (Soldier(last.At(xx, y))) {
                    if (first[size_t(xx)] < 0) first[size_t(xx)] = y;
                    ++count[size_t(xx)];
                }
        int best = 0, bestStart = -1, run = 0;
        for (int xx = 0; xx <= last.width; ++xx) {
            const bool on = xx < last.width && count[size_t(xx)] >= 3;
            if (on) ++run;
            if (!on || xx == last.width) {
                if (run > best) {
                    best = run;
                    bestStart = xx - run;
                }
                run = 0;
            }
        }
        if (best < 2) return false;
        *x = bestStart + best / 2;
        *top = first[size_t(*x)];
        *width = best;
        return true;
    }
    // A score of 1 to 9999 in the last picture: its leading digit still the zero of "00000" (so
    // no flash or overlay changed how the digits read), another one not.
    bool ScoreAboveZero(const std::vector<e2e::Glyph>& zeros) const
    {
        const std::vector<e2e::Glyph> digits = e2e::ScoreDigits(last);
        return digits.size() == 5 && digits[0] == zeros[0] && digits != zeros;
    }
};

TEST_F(Fight, ASoldierOnTheScreenIsAimedAtAndShotAndTheScoreRises)
{
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevelOne()) << "level 1 did not start";
    Wait(900);
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);   // a quarter turn: the way into the rooms
    Wait(200);
    // Into the first room with soldiers: up to the door, which opens as the player comes near and
    // takes 700 ms to rise, then through it.
    torv.KeyDown("w");
    Wait(550);
    torv.KeyUp("w");
    Wait(1000);
    torv.KeyDown("w");
    Wait(600);
    torv.KeyUp("w");
    Wait(300);
    // On towards the middle, inside the soldiers' round: standing at the door, a slow machine's
    // aim lets a patrol walk into the player and push him back out into the corridor.
    torv.KeyDown("w");
    Wait(700);
    torv.KeyUp("w");
    Wait(500);
    Step("01_room");
    // "score: 00000": five digits, all the same zero.
    const std::vector<e2e::Glyph> before = e2e::ScoreDigits(last);
    ASSERT_EQ(before.size(), 5u);
    for (const e2e::Glyph& digit : before) ASSERT_EQ(digit, before[0]);

    bool rose = false;
    int shots = 0, seen = 0;
    for (int round = 0; round < 200 && !rose; ++round) {
        Step("02_aiming");
        if (ScoreAboveZero(before)) {
            rose = true;
            break;
        }
        int x = 0, top = 0, width = 0;
        if (!FindSoldier(&x, &top, &width)) {
            torv.MoveMouse(40, 0);                         // look further round
            Wait(150);
            continue;
        }
        ++seen;
        const double yaw = std::atan((x - last.width / 2) / (last.width / 2.0) * HalfWidthTan);
        const double pitch = std::atan((last.height / 2 - (top + 6)) / (last.height * 0.375) * HalfHeightTan);
        const int mx = int(std::lround(yaw / 0.002)), my = int(std::lround(-pitch / 0.002));
        if (mx != 0 || my != 0) torv.MoveMouse(mx, my);
        Wait(60);
        // Fire once the crosshair is on the middle third of the figure: on a slow machine a
        // walking soldier moves on between two pictures, so waiting for the exact middle may never end.
        if (std::abs(mx) < 6 || std::abs(x - last.width / 2) <= width / 6) {
            torv.Click();
            ++shots;
            Wait(380);                                     // the pistol's 350 ms between shots
        }
    }
    Step("03_after");
    EXPECT_GT(seen, 0) << "no soldier on the screen";
    EXPECT_GT(shots, 0);
    EXPECT_TRUE(rose) << "the score did not change after " << shots << " shots";
    EXPECT_TRUE(ScoreAboveZero(before)) << "the last picture shows no score";
    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
    for (const std::string& r : LogRows()) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
}

}  // namespace
