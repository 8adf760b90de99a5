// The console of the real torv on the demo campaign, typed into through X as a person would: in
// level 1 the console opens, "fps on", "turnipharvest", "boltrack" and "resolution 800" are typed
// and entered, each checked on a screenshot; then the console closes, the player walks stage 2
// to its exit, and the cheated level leaves its best score out of data/scores.dat.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"

namespace {

using e2e::Picture;
using e2e::Slurp;
using e2e::Wait;

class ConsoleWalk : public e2e::Session {
protected:
    ConsoleWalk() : Session("consolewalk") {}
};

using PixelTest = std::function<bool(const uint8_t* rgb)>;

int CountIf(const Picture& p, int x0, int y0, int x1, int y1, const PixelTest& test)
{
    int n = 0;
    for (int y = y0; y < y1 && y < p.height; ++y)
        for (int x = x0; x < x1 && x < p.width; ++x) n += test(p.At(x, y));
    return n;
}

bool Yellow(const uint8_t* c) { return c[0] > 160 && c[1] > 160 && c[2] < 120; }
bool White(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

// White text that the picture without the console does not have.
int NewWhite(const Picture& p, const Picture& before, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += White(p.At(x, y)) && !White(before.At(x, y));
    return n;
}

// The rightmost column of new white text in a line's band, or -1.
int RightEdge(const Picture& p, const Picture& before, int y)
{
    int right = -1;
    for (int x = 0; x < p.width; ++x)
        for (int yy = y; yy < y + 26; ++yy)
            if (White(p.At(x, yy)) && !White(before.At(x, yy))) right = x;
    return right;
}

TEST_F(ConsoleWalk, CommandsTypedInPlayShowTheirEffectsAndTheCheatKeepsTheScoreOut)
{
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevelOne()) << "level 1 did not start";
    Wait(900);
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);   // a quarter turn: the way to the exits
    Wait(400);
    EXPECT_GT(Step("01_play"), 50000);
    const Picture play = last;
    ASSERT_EQ(play.width, 640);
    ASSERT_EQ(play.height, 480);
    // "score: 00000" in the HUD bar: its five digits are the same zero.
    const auto scoreBefore = e2e::ScoreDigits(play);
    ASSERT_EQ(scoreBefore.size(), 5u);
    const auto zero = scoreBefore[0];
    for (const auto& digit : scoreBefore) EXPECT_EQ(digit, zero);

    // The console opens with its prompt and an empty input line.
    Grave();
    EXPECT_GT(Step("02_console"), 50000);
    EXPECT_GT(CountIf(last, 5, 380, 19, 406, Yellow), 3);
    EXPECT_EQ(CountIf(last, 20, 380, 640, 406, Yellow), 0);
    EXPECT_EQ(CountIf(play, 0, 380, 640, 406, Yellow), 0);

    Type("fps on");
    Wait(200);
    Step("03_typed");
    EXPECT_GT(CountIf(last, 20, 380, 110, 406, Yellow), 30);      // "fps on" on the input line
    EXPECT_EQ(CountIf(last, 120, 380, 640, 406, Yellow), 0);

    Enter("");
    Step("04_fps_on");
    EXPECT_EQ(CountIf(last, 20, 380, 640, 406, Yellow), 0);       // the input line is empty again
    EXPECT_GT(CountIf(last, 5, 380, 19, 406, Yellow), 3);
    // The newest lines at the bottom of the ring: "fps on", an empty line and the reply, or, when
    // a statistics line came in since, the same one line higher.
    int shift = RightEdge(last, play, 330) > 0 && RightEdge(last, play, 300) < 0 ? 0 : 30;
    EXPECT_GT(RightEdge(last, play, 270 - shift), 40);
    EXPECT_LT(RightEdge(last, play, 270 - shift), 120);           // "fps on"
    EXPECT_LT(RightEdge(last, play, 300 - shift), 0);             // empty
    EXPECT_GT(RightEdge(last, play, 330 - shift), 200);           // "Zobrazeni FPS je zapnute."
    EXPECT_EQ(NewWhite(last, play, 0, 60, 4, 360), 0);            // left-aligned at 5
    // The frame-rate lines on the black band above the picture.
    auto lit = [](const uint8_t* c) { return c[0] > 80; };
    EXPECT_GT(CountIf(last, 5, 10, 300, 24, lit), 20);
    EXPECT_GT(CountIf(last, 5, 30, 300, 44, lit), 20);
    EXPECT_EQ(CountIf(play, 0, 0, 640, 56, lit), 0);

    // Score: the HUD counts up to 5000 at 200 a second, the player invulnerable meanwhile.
    Enter("zanth");
    Enter("turnipharvest");
    bool counted = false;
    for (int i = 0; i < 40 && !counted; ++i) {
        Wait(1000);
        Step("05_score");
        const auto g = e2e::ScoreDigits(last);
        counted = g.size() == 5 && g[0] == zero && g[1] != zero && g[2] == zero && g[3] == zero && g[4] == zero;
    }
    EXPECT_TRUE(counted) << "the score did not reach 0?000";

    // To stage 1's exit: the next stage loads. Without the meshes no enemy stands between the
    // player and the exits, nor walks into the player and pushes him off the way.
    Enter("mesh off");
    Enter("boltrack");
    EXPECT_TRUE(WaitFor("New stage loaded.", 10)) << "boltrack did not reach the exit";
    Wait(700);
    EXPECT_GT(Step("06_stage2"), 50000);
    EXPECT_TRUE(Logged("Nahravam novy stage: 2"));

    // 800 x 600: the window, the picture and the console at the new size.
    const int resets = Count("Obnovuju hru...");
    Enter("resolution 800");
    Wait(1500);
    EXPECT_GT(Step("07_resolution_800"), 100000);
    const Picture open = last;
    EXPECT_EQ(open.width, 800);
    EXPECT_EQ(open.height, 600);
    EXPECT_EQ(Count("Obnovuju hru..."), resets + 1);
    auto bright = [](const uint8_t* c) { return c[0] + c[1] + c[2] > 150; };

    // Closed again: the oldest line leaves the black band above the picture, the prompt goes.
    Grave();
    Step("08_closed");
    const Picture closed = last;
    if (open.width == 800 && closed.width == 800) {
        EXPECT_GT(CountIf(open, 0, 80, 800, 520, [](const uint8_t* c) { return c[0] + c[1] + c[2] > 60; }),
                  100000);                                        // the level fills the 800 x 450 band
        EXPECT_GT(CountIf(open, 5, 60, 400, 74, bright), 20);     // the oldest line at y = 60
        EXPECT_EQ(CountIf(closed, 0, 56, 800, 74, bright), 0);
        int prompt = 0, input = 0;
        for (int y = 380; y < 406; ++y)
            for (int x = 5; x < 800; ++x) {
                const bool now = Yellow(open.At(x, y)) && !Yellow(closed.At(x, y));
                (x < 19 ? prompt : input) += now;
            }
        EXPECT_GT(prompt, 3);                                     // ">" where it was, the input line empty
        EXPECT_EQ(input, 0);
    }

    // The keys walk the player through stage 2 to the level's end.
    const int released = Count("Uvolneni mapy OK...");
    torv.KeyDown("w");
    const bool complete = WaitFor("Uvolneni mapy OK...", 20, released);
    torv.KeyUp("w");
    EXPECT_TRUE(complete) << "stage 2's exit was not reached";
    Wait(1500);
    EXPECT_GT(Step("09_level_complete"), 2000);

    torv.Key("space");                               // the summary gives way to the level selection
    Wait(1500);
    Step("10_level_select");
    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);

    // The level went into the table as finished (level 2 open on Normal) but without its score.
    const std::string scores = Slurp(dir / "data" / "scores.dat");
    ASSERT_EQ(scores.size(), 123u);
    EXPECT_EQ(static_cast<uint8_t>(scores[20]) | static_cast<uint8_t>(scores[21]) << 8, 0);
    EXPECT_EQ(static_cast<uint8_t>(scores[61]), 2);
    std::vector<std::string> rows = LogRows();
    for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
}

} // namespace
