// Menu scenarios: UpdateMenu frame by frame with scripted input on a manual clock and the
// recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/world/LevelMap.h"
#include "platform/music/SilentMusic.h"
#include "platform/music/WmaWriter.h"
#include "tests/ui/UiFixture.h"

using namespace uitest;
namespace key = input::Key;

namespace {

// Mode changes seen while running, with the ms of the run at which each began.
struct ModeLog {
    // Each pair holds a mode and the time at the end of the frame in which that mode was first
    // seen.
    std::vector<std::pair<int, uint32_t>> entries;
    // Call this after each frame. Consecutive calls with the same mode add nothing, so the log
    // holds one entry per stay in a mode, and a mode entered again later gets an entry of its own.
    void Note(int mode, uint32_t at)
    {
        // The test for an empty log has to come first, because back() on an empty vector is
        // undefined.
        if (entries.empty() || entries.back().first != mode) entries.push_back({mode, at});
    }
};

// Runs the start-up sequence in 10 ms frames with no key or button down and compares the time of
// each mode change, so a changed duration, a skipped mode or an extra mode shows up in the log.
TEST(MenuIntro, WithoutInputTheIntroTakesItsPicturesAndFadesThenShowsTheMenu)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.game->mode, 12);
    ModeLog log;
    log.Note(12, 0);
    uint32_t at = 0;
    // The 30 s limit ends the loop if mode 3 is never reached. The comparison of the logs then
    // fails and prints how far the sequence got.
    while (at < 30000 && rig.game->mode != 3) {
        rig.Frame(10);
        // The clock moves on before the mode is noted, so an entry carries the end time of the
        // frame that made the change.
        at += 10;
        log.Note(rig.game->mode, at);
    }
    // 4 s logo, 2 s caption, 4 s partner, 2 s caption and 0.5 s fade, 8 s title and 0.5 s fade,
    // 0.5 s fade-in; each ends in the first 10 ms frame past its time.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {12, 0}, {14, 4010}, {15, 6020}, {16, 10030}, {56, 12040}, {13, 12550}, {53, 20560}, {23, 21070}, {3, 21580}};
    // Each stay lasts its nominal time plus one 10 ms frame, and the excess adds up. The eight
    // stays before mode 3 take 21500 ms nominally, and 8 * 10 ms on top gives 21580.
    EXPECT_EQ(log.entries, expected);
    const std::vector<std::string> left = {"vantorixlogo.jpg", "partnerlogo.jpg", "logo1.jpg", "menuback1.jpg"};
    EXPECT_EQ(TexturesSet(rig.game->menu.left), left);
    EXPECT_EQ(rig.game->menu.items[1], std::string("New Game"));
}

// Each case gets its own rig and presses twice: once to leave the picture in mode 12 and once,
// after a release, to leave the caption in mode 14.
TEST(MenuIntro, AnyConfirmationSkipsThePictureShown)
{
    struct Case { uint8_t key; int button; };
    // The button is -1 for the key cases. The last case has button 0 and its key code goes unused.
    const Case cases[] = {{key::Space, -1}, {key::Return, -1}, {key::Escape, -1}, {0, 0}};
    for (const Case& c : cases) {
        MenuRig rig;
        ASSERT_TRUE(rig.Ok());
        // One second is well inside the 4 s of the first picture, so the change that follows must
        // come from the press and not from the timer.
        rig.RunMs(1000, 10);
        ASSERT_EQ(rig.game->mode, 12);
        if (c.button >= 0) rig.h.input.SetButton(c.button, true);
        else rig.h.input.SetKey(c.key, true);
        rig.Frame(10);
        EXPECT_EQ(rig.game->mode, 14) << "key " << int(c.key);
        // The timer is still 0 at the end of the frame that changed the mode, so that frame's 10
        // ms are not counted towards the new picture.
        EXPECT_EQ(rig.game->modeTimer, 0);
        // held, it is no new press: the caption stays
        rig.Frame(10);
        EXPECT_EQ(rig.game->mode, 14);
        // The release needs a frame of its own before the second press. Without that frame the
        // input would look held throughout and mode 14 would stay.
        rig.h.input.ReleaseAllKeys();
        rig.h.input.SetButton(0, false);
        rig.Frame(10);
        if (c.button >= 0) rig.h.input.SetButton(0, true);
        else rig.h.input.SetKey(c.key, true);
        rig.Frame(10);
        EXPECT_EQ(rig.game->mode, 15);
    }
}

// Main menu rows at 640 x 480: item i spans 480 + (i - 5) * 40 - 40 < y < 480 + (i - 5) * 40.
int32_t Row(int i) { return 480 + (i - 5) * 40 - 20; }

// Item 0 depends on whether a level map exists. The first half checks the menu without one, and
// the second half gives the game a map and expects the item and Escape to lead back.
TEST(MainMenu, WithoutAGameBackToGameIsBlankInertAndEscapeDoesNothing)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    EXPECT_STREQ(rig.game->menu.items[0], "");
    rig.game->pointerX = 100;
    rig.game->pointerY = Row(0);
    rig.Frame();
    EXPECT_EQ(rig.game->menu.highlighted, -1);
    rig.ClickAt(100, Row(0));
    EXPECT_EQ(rig.game->mode, 3);
    rig.Press(key::Escape);
    EXPECT_EQ(rig.game->mode, 3);

    // The label is stored text, so SetMainMenuItems has to run after the map is set before
    // items[0] is compared.
    rig.game->levelMap = new LevelMap(rig.game->device);
    rig.game->SetMainMenuItems();
    EXPECT_STREQ(rig.game->menu.items[0], "Back to game");
    rig.game->pointerX = 100;
    rig.game->pointerY = Row(0);
    rig.Frame();
    EXPECT_EQ(rig.game->menu.highlighted, 0);
    rig.Press(key::Escape);
    EXPECT_EQ(rig.game->mode, 43);
    // Mode 43 is the fade-out of the main menu, and nextMode holds the mode that follows it. Back
    // to game leads to mode 0.
    EXPECT_EQ(rig.game->nextMode, 0);
}

TEST(MainMenu, HoverFollowsThePointerAndGrowsTheHighlight)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    struct Case { int32_t x, y; int item; };
    // Both bounds are exclusive: x = 51 and 249 hit while 50 and 250 miss. y = 440 is the border
    // between rows 4 and 5 and belongs to neither. y = 250 lies in row 0 (240 to 280), which is
    // blank here because there is no game to return to.
    const Case cases[] = {{100, Row(1), 1}, {100, Row(2), 2}, {249, Row(3), 3}, {51, Row(4), 4},
                          {50, Row(2), -1}, {250, Row(2), -1}, {100, 480 - 40, -1}, {100, 250, -1}};
    for (const Case& c : cases) {
        rig.game->pointerX = c.x;
        rig.game->pointerY = c.y;
        rig.Frame();
        EXPECT_EQ(rig.game->menu.highlighted, c.item) << c.x << "," << c.y;
    }
    // mouse movement counts twice and the pointer stays on the screen
    rig.game->pointerX = 100;
    rig.game->pointerY = Row(2);
    rig.h.input.AddMouseMotion(5, -3);
    rig.Frame();
    // The motion is doubled: 100 + 2 * 5 = 110, and vertically 340 - 2 * 3 = 334.
    EXPECT_EQ(rig.game->pointerX, 110);
    EXPECT_EQ(rig.game->pointerY, Row(2) - 6);
    rig.h.input.AddMouseMotion(-1000, 1000);
    rig.Frame();
    EXPECT_EQ(rig.game->pointerX, 0);
    // The lower limit is 480 itself and not 479, so the pointer may stand one past the last pixel
    // row.
    EXPECT_EQ(rig.game->pointerY, 480);

    rig.game->pointerX = 100;
    rig.game->pointerY = Row(2);
    // The frame at the screen corner has already let the highlight of item 2 run back to 0, so
    // these three frames count up from 0.
    for (int i = 0; i < 3; ++i) rig.Frame(20);
    // The highlight grows by one per millisecond under the pointer, stops at 100 and shrinks at
    // the same rate once the pointer leaves. Three frames of 20 ms give 60, five more would give
    // 160 but stop at 100, and 60 ms on item 3 take item 2 down to 40 while item 3 climbs to 60.
    EXPECT_EQ(rig.game->menu.highlight[2], 60);
    rig.Frames(5, 20);
    EXPECT_EQ(rig.game->menu.highlight[2], 100);
    rig.game->pointerY = Row(3);
    rig.Frames(2, 30);
    EXPECT_EQ(rig.game->menu.highlight[2], 40);
    EXPECT_EQ(rig.game->menu.highlight[3], 60);
}

TEST(MainMenu, ClicksLeadToTheirScreens)
{
    struct Case { int item; int mode; int next; };
    // The three items share fade mode 43 and differ in nextMode, so both values are compared.
    const Case cases[] = {{2, 43, 11}, {3, 43, 8}, {4, 43, 4}};
    for (const Case& c : cases) {
        MenuRig rig;
        ASSERT_TRUE(rig.Ok());
        rig.Enter(3);
        rig.ClickAt(100, Row(c.item));
        EXPECT_EQ(rig.game->mode, c.mode) << c.item;
        EXPECT_EQ(rig.game->nextMode, c.next) << c.item;
    }
}

// New Game swaps the rows in place without a fade-out. Mode 10 starts at the click, and the later
// choice of a difficulty is what fades out, through mode 50.
TEST(MainMenu, NewGameOpensTheDifficultiesAndAChoiceLeadsToTheLevelSelect)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    rig.ClickAt(100, Row(1));
    EXPECT_EQ(rig.game->mode, 10);
    EXPECT_EQ(rig.game->modeTimer, 17);              // set to 0 by the click, then one frame
    // item 1 is not hovered in mode 10; the difficulties sit in rows 0, 1 and 2
    rig.game->pointerX = 100;
    rig.game->pointerY = Row(1);
    rig.Frame();
    EXPECT_EQ(rig.game->menu.highlighted, -1);
    const int32_t rows[3] = {Row(0), Row(1), Row(2)};
    for (int j = 0; j < 3; ++j) {
        // x = 300 lies right of the main menu items, which end at 250, so the difficulties have
        // their own column. They are reported as 10, 11 and 12, which keeps them apart from the
        // main menu's item numbers.
        rig.game->pointerX = 300;
        rig.game->pointerY = rows[j];
        rig.Frame();
        EXPECT_EQ(rig.game->menu.highlighted, 10 + j);
    }
    rig.ClickAt(300, Row(1));
    EXPECT_EQ(rig.game->difficulty, 1);
    EXPECT_EQ(rig.game->mode, 50);
    EXPECT_EQ(rig.game->nextMode, 5);
    // 600 ms outlast the half-second fade of mode 50, after which nextMode becomes the mode.
    rig.RunMs(600);
    EXPECT_EQ(rig.game->mode, 5);
}

// Centre of level picture k at 640 x 480 (left 64 + ((k-1)%4)*128, top 130 + ((k-1)/4)*91, 116 x 80).
std::pair<int32_t, int32_t> LevelCentre(int k)
{
    // k counts from 1, four pictures to a row, and the integer division gives the row. For k = 8
    // that is 64 + 3 * 128 + 58 = 506 across and 130 + 91 + 40 = 261 down.
    return {64 + ((k - 1) % 4) * 128 + 58, 130 + ((k - 1) / 4) * 91 + 40};
}

// The level select opens pictures up to bestLevel of the current difficulty. The test checks this
// by hover, by click and by the colour a picture is drawn in, then checks that the allweapons
// setting lifts the limit.
TEST(LevelSelect, ALevelBeyondTheBestReachedIsGreyAndCannotBeChosen)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.game->difficulty = 1;
    rig.game->scores.bestLevel[1] = 2;
    // An item is marked as bought beforehand so that the test can see the choice of a level clear
    // the earlier purchases.
    rig.game->menu.shop[3].bought = 1;
    rig.Enter(5);
    auto [x3, y3] = LevelCentre(3);
    rig.game->pointerX = x3;
    rig.game->pointerY = y3;
    rig.Frame();
    EXPECT_EQ(rig.game->menu.highlighted, -1);
    rig.ClickAt(x3, y3);
    EXPECT_EQ(rig.game->mode, 5);

    // the grey factor of picture 3 and the white one of the open picture 2
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_NE(dev, nullptr);
    // Dropping the calls so far leaves exactly one frame in the log to search.
    dev->ClearCalls();
    rig.Frame();
    // levelPicture counts from 0 while the pictures count from 1, so picture 2 is at index 1. The
    // values are panel ids.
    const uint8_t pic2 = rig.game->menu.levelPicture[1], pic3 = rig.game->menu.levelPicture[2];
    uint32_t factor2 = 0, factor3 = 0;
    for (size_t i = 0; i < dev->CallCount(); ++i) {
        const gfx::RecordedCall& c = dev->Call(i);
        // A panel is drawn as a triangle strip and text as a triangle list, so this filter leaves
        // the panels.
        if (c.kind != gfx::CallKind::DrawPrimitive || c.args[0] != uint32_t(gfx::PrimitiveType::TriangleStrip)) continue;
        // The texture factor is render state and not part of the draw call, so it has to be read
        // as it stood at call i. The state after the frame would show whatever was set last.
        uint32_t f = dev->StateAt(i).state.renderStates[uint32_t(gfx::RenderState::TextureFactor)];
        // Panels share one vertex buffer with four vertices each, so the start vertex identifies
        // the panel. Panel 7, for example, starts at vertex 28.
        if (c.args[1] == 4u * pic2) factor2 = f;
        if (c.args[1] == 4u * pic3) factor3 = f;
    }
    // Both pictures have the same alpha of 0xAA. The open one is tinted with white and the closed
    // one with 0x96 in each colour channel. A picture that was not drawn would leave its factor at
    // 0 and fail here.
    EXPECT_EQ(factor2, 0xAAFFFFFFu);
    EXPECT_EQ(factor3, 0xAA969696u);

    auto [x2, y2] = LevelCentre(2);
    rig.ClickAt(x2, y2);
    EXPECT_EQ(rig.game->level, 2);
    EXPECT_EQ(rig.game->mode, 45);
    EXPECT_EQ(rig.game->nextMode, 7);
    EXPECT_EQ(rig.game->menu.shop[3].bought, 0);

    MenuRig cheat;
    ASSERT_TRUE(cheat.Ok());
    // gSettings is global and is filled when a rig is built, so the flag must be set after the
    // construction of this one.
    gSettings.allweapons = 1;
    // The best level is 1, yet level 3 can be chosen below. No difficulty is set here, so the test
    // relies on the game starting with difficulty 2.
    cheat.game->scores.bestLevel[2] = 1;
    cheat.Enter(5);
    cheat.ClickAt(x3, y3);
    EXPECT_EQ(cheat.game->level, 3);
    EXPECT_EQ(cheat.game->nextMode, 7);
}

TEST(LevelSelect, APlaceWhosePictureIsMissingIsStillChosenByItsRectangle)
{
    // The third option is the number of level pictures provided. With 2, the file for level 3 does
    // not exist.
    MenuRig rig(MenuSettings(), FixtureOptions{true, true, 2, "", {}, {}});
    ASSERT_TRUE(rig.Ok());
    // An id of 0 stands for no panel. That works because panel 0 is the pointer, created first,
    // and so can never be a level picture.
    ASSERT_EQ(rig.game->menu.levelPicture[2], 0);    // no level3.jpg: no panel
    rig.game->difficulty = 0;
    rig.game->scores.bestLevel[0] = 3;
    rig.Enter(5);
    auto [x3, y3] = LevelCentre(3);
    rig.ClickAt(x3, y3);
    EXPECT_EQ(rig.game->level, 3);
    EXPECT_EQ(rig.game->mode, 45);
    EXPECT_EQ(rig.game->nextMode, 7);
}

// Picture 8 is no playable level: the click leads to mode 17 instead of the shop in mode 7. It
// still has to be unlocked, hence the best level of 8.
TEST(LevelSelect, PictureEightLeadsToTheEndingAndEscapeBack)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.game->scores.bestLevel[2] = 8;
    rig.Enter(5);
    auto [x8, y8] = LevelCentre(8);
    rig.ClickAt(x8, y8);
    EXPECT_EQ(rig.game->nextMode, 17);
    MenuRig back;
    ASSERT_TRUE(back.Ok());
    back.Enter(5);
    back.Press(key::Escape);
    EXPECT_EQ(back.game->mode, 45);
    EXPECT_EQ(back.game->nextMode, 3);
}

// Centre of shop picture k at 640 x 480 (left 45 + ((k-1)%6)*91, top 130 + ((k-1)/6)*91, 85 x 80).
std::pair<int32_t, int32_t> ShopCentre(int k)
{
    // Six pictures to a row, with the same step of 91 in both directions. For k = 12 that is 45 +
    // 5 * 91 + 42 = 542 across and 130 + 91 + 40 = 261 down.
    return {45 + ((k - 1) % 6) * 91 + 42, 130 + ((k - 1) / 6) * 91 + 40};
}

void StockShop(Game& g)
{
    // The last price is 0, so picture 12, which starts the level, can be afforded whatever is left
    // of the budget.
    const uint16_t prices[12] = {300, 800, 200, 400, 600, 900, 500, 700, 100, 100, 100, 0};
    for (int k = 0; k < 12; ++k) {
        std::snprintf(g.menu.shop[k].name, sizeof g.menu.shop[k].name, "Item %d", k);
        g.menu.shop[k].price = prices[k];
        g.menu.shop[k].bought = 0;
    }
    // Scores are stored at difficulty * 10 + level - 1, so difficulty 2 starts at index 20. The
    // two scores make a budget of 1000.
    g.scores.best[20] = 600;                         // Hardcore levels 1 and 2
    g.scores.best[21] = 400;
}

// The budget is never stored: it is the sum of the best scores of the difficulty minus the prices
// of what is bought. Selling therefore needs no refund step, and clearing the bought flag brings
// the 300 back.
TEST(Shop, BudgetPricesAndToggles)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    StockShop(*rig.game);
    rig.Enter(7);
    EXPECT_EQ(MenuBudget(rig.game->scores, rig.game->menu.shop, 2, true), 1000u);

    // Puts the pointer on picture k, runs a frame and returns the item the menu then highlights,
    // or -1 if the picture cannot be chosen.
    auto hover = [&](int k) {
        auto [x, y] = ShopCentre(k);
        rig.game->pointerX = x;
        rig.game->pointerY = y;
        rig.Frame();
        return rig.game->menu.highlighted;
    };
    EXPECT_EQ(hover(2), 2);                          // 800 within 1000
    auto [x1, y1] = ShopCentre(1);
    rig.ClickAt(x1, y1);                             // buys item 0 for 300
    EXPECT_EQ(rig.game->menu.shop[0].bought, 1);
    EXPECT_EQ(MenuBudget(rig.game->scores, rig.game->menu.shop, 2, true), 700u);
    EXPECT_EQ(hover(2), -1);                         // 800 no longer covered
    auto [x2, y2] = ShopCentre(2);
    // The click on an item that costs 800 with 700 left must change nothing.
    rig.ClickAt(x2, y2);
    EXPECT_EQ(rig.game->menu.shop[1].bought, 0);
    EXPECT_EQ(hover(1), 1);                          // bought ones stay hoverable
    rig.ClickAt(x1, y1);                             // sells it again
    EXPECT_EQ(rig.game->menu.shop[0].bought, 0);
    EXPECT_EQ(MenuBudget(rig.game->scores, rig.game->menu.shop, 2, true), 1000u);
    EXPECT_EQ(rig.game->mode, 7);
}

TEST(Shop, PictureTwelveStartsTheLevelWithWhatWasBought)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    StockShop(*rig.game);
    Game& g = *rig.game;
    // These four items cost 300 + 500 + 200 + 400 = 1400, more than the 1000 earned. The flags are
    // set directly, and picture 12 at price 0 is still expected to work.
    g.menu.shop[0].bought = 1;                            // +10
    g.menu.shop[6].bought = 1;                            // +30
    g.menu.shop[2].bought = 1;                            // weapon 1
    g.menu.shop[3].bought = 1;                            // weapon 2
    rig.Enter(7);
    // A damaged value from an earlier level, to show that the start sets health afresh instead of
    // adding to it.
    rig.game->health = 40;
    auto [x, y] = ShopCentre(12);
    rig.ClickAt(x, y);
    EXPECT_EQ(rig.game->mode, 47);
    EXPECT_EQ(rig.game->nextMode, 0);
    EXPECT_EQ(rig.game->health, 100);
    // The extra health goes into startHealth, 100 + 10 + 30 = 140, while health itself starts at
    // 100. Of the two weapons bought, the higher one becomes the current weapon.
    EXPECT_EQ(rig.game->startHealth, 140);
    EXPECT_EQ(rig.game->currentWeapon, 2);
    EXPECT_EQ(g.menu.shop[11].bought, 1);                 // toggled like any other picture
}

// Picture 12 follows the same price rule as the others. At 2000 against a budget of 1000 the click
// neither buys nor starts, and Escape goes back to the level select.
TEST(Shop, PictureTwelveNeedsItsPriceCovered)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    StockShop(*rig.game);
    rig.game->menu.shop[11].price = 2000;
    rig.Enter(7);
    auto [x, y] = ShopCentre(12);
    rig.ClickAt(x, y);
    EXPECT_EQ(rig.game->mode, 7);
    EXPECT_EQ(rig.game->menu.shop[11].bought, 0);
    rig.Press(key::Escape);
    EXPECT_EQ(rig.game->mode, 47);
    EXPECT_EQ(rig.game->nextMode, 5);
}

// Options rows at 640 x 480: item i spans 60 + 40i < y < 100 + 40i; OK also at 440..480.
int32_t OptionRow(int i) { return 80 + 40 * i; }

std::string Resolution(const Game& g)
{
    // The size is a pending choice kept in the menu until OK, while the colour depth is changed in
    // gSettings at once. That is why the two come from different places.
    return std::to_string(g.menu.pendingWidth) + "x" + std::to_string(g.menu.pendingHeight) + "x" +
           std::to_string(gSettings.colors);
}

// Each click changes the colour depth, and every second click also moves on to the next size. Four
// sizes with two depths make a cycle of eight.
TEST(Options, ResolutionCyclesInEightClicksBackTo640x480x16)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    rig.ClickAt(100, Row(2));
    rig.RunMs(600);
    ASSERT_EQ(rig.game->mode, 11);
    std::vector<std::string> seen = {Resolution(*rig.game)};
    for (int i = 0; i < 8; ++i) {
        rig.ClickAt(100, OptionRow(0));
        seen.push_back(Resolution(*rig.game));
    }
    const std::vector<std::string> expected = {"640x480x16", "640x480x32", "800x600x16", "800x600x32", "1024x768x16",
                                               "1024x768x32", "320x240x16", "320x240x32", "640x480x16"};
    EXPECT_EQ(seen, expected);
    // The flag records that something was clicked and is not a comparison with the start. It stays
    // set although the choice has come back to 640x480x16.
    EXPECT_TRUE(rig.game->menu.displayChanged);
}

TEST(Options, VolumesAndDetailsStepAsTheyShould)
{
    Settings s = MenuSettings();
    s.sound = 95;
    s.music = 255;
    s.effects = 0;
    s.fsaa = 2;
    s.textures = 1;
    MenuRig rig(s);
    ASSERT_TRUE(rig.Ok());
    rig.Enter(11);
    // Clicks an option n times and returns the value after each click, so that the whole sequence,
    // wrap-around included, can be compared at once.
    auto clicks = [&](int item, int n, uint8_t* field) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            rig.ClickAt(100, OptionRow(item));
            out.push_back(*field);
        }
        return out;
    };
    // Volumes rise by 5 and go from 100 to 0, and 255 is left as it is. Effects alternate between
    // 1 and 2 and do not return to 0. The fsaa and textures settings count down and wrap from 0 to
    // their highest value, 2 and 3.
    EXPECT_EQ(clicks(1, 3, &gSettings.sound), (std::vector<int>{100, 0, 5}));
    EXPECT_EQ(clicks(2, 2, &gSettings.music), (std::vector<int>{255, 255}));
    EXPECT_EQ(clicks(6, 4, &gSettings.effects), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(clicks(3, 3, &gSettings.fsaa), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(clicks(4, 4, &gSettings.textures), (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(clicks(5, 2, &gSettings.models), (std::vector<int>{1, 0}));
    // off the five-step the volume still stops at 100
    gSettings.sound = 98;
    // 98 + 5 would be 103, so the step is cut to 100, and the next click then wraps to 0.
    EXPECT_EQ(clicks(1, 2, &gSettings.sound), (std::vector<int>{100, 0}));
    gSettings.sound = 255;
    EXPECT_EQ(clicks(1, 2, &gSettings.sound), (std::vector<int>{255, 255}));
}

TEST(Options, TextureDetailsReloadTheLoadedMapsTextures)
{
    Settings s = MenuSettings();
    s.textures = 1;
    MenuRig rig(s);
    ASSERT_TRUE(rig.Ok());
    // maps\\23map.dat: no polygons or vertices, two texture names; data\\textures.pak with both
    std::string map(12, '\0');
    // The third 32-bit count of the header, low byte first: two texture names follow.
    map[8] = 2;
    for (const char* name : {"wall", "floor"}) {
        // Names sit in fixed fields of 50 bytes padded with zeros, so the file is 12 + 2 * 50 =
        // 112 bytes long.
        std::string field(50, '\0');
        std::memcpy(field.data(), name, std::strlen(name));
        map += field;
    }
    ASSERT_TRUE(rig.h.WriteFile("maps/23map.dat", map));
    std::vector<fmt::PakEntry> textures;
    // The map stores the names without an extension, while the archive entries carry .bmp. The two
    // sizes differ so that mixed-up textures would be noticed.
    fmt::PakPut(&textures, "wall.bmp", Bmp(Flat(64, 32, 90, 90, 90)));
    fmt::PakPut(&textures, "floor.bmp", Bmp(Flat(16, 128, 90, 90, 90)));
    fmt::Bytes pak;
    std::string error;
    ASSERT_TRUE(fmt::WritePak(textures, &pak, &error)) << error;
    rig.h.WriteFile("data/textures.pak", pak.data(), pak.size());

    rig.game->levelMap = new LevelMap(rig.game->device);
    LevelMap& lm = *rig.game->levelMap;
    // Level and stage form the map's file name, so 2 and 3 lead to 23map.dat.
    lm.level = 2;
    lm.stage = 3;
    lm.textureCount = 2;
    rig.Enter(11);
    auto sizes = [&] {
        std::vector<uint32_t> out;
        for (int i = 0; i < 2; ++i) {
            // A missing texture gives an empty list, which makes the comparison fail instead of
            // dereferencing a null pointer.
            if (!lm.textures[i]) return std::vector<uint32_t>{};
            gfx::SurfaceDesc d = lm.textures[i]->LevelDesc(0);
            out.push_back(d.width);
            out.push_back(d.height);
        }
        return out;
    };
    rig.ClickAt(100, OptionRow(4));                  // MEDIUM -> FULL
    EXPECT_EQ(gSettings.textures, 0);
    EXPECT_EQ(sizes(), (std::vector<uint32_t>{64, 32, 16, 128}));
    rig.ClickAt(100, OptionRow(4));                  // FULL -> OFF
    EXPECT_EQ(sizes(), (std::vector<uint32_t>{1, 1, 1, 1}));
    rig.ClickAt(100, OptionRow(4));                  // OFF -> LOW
    // LOW divides each side by four: 64 x 32 becomes 16 x 8 and 16 x 128 becomes 4 x 32. OFF
    // replaces each texture with a single pixel.
    EXPECT_EQ(sizes(), (std::vector<uint32_t>{16, 8, 4, 32}));

    // a map file that went away leaves the textures as they were and says so
    std::filesystem::remove(rig.h.Path("maps/23map.dat"));
    // The log already holds rows from the start and the earlier clicks, so the position is
    // remembered to look at the new ones alone.
    const size_t mark = LogRows().size();
    rig.ClickAt(100, OptionRow(4));
    // The setting moves on to MEDIUM even though the map could not be read. The textures stay at
    // the LOW sizes, which the last check of this test confirms.
    EXPECT_EQ(gSettings.textures, 1);
    std::vector<std::string> rows = LogRows();
    ASSERT_GE(rows.size(), mark + 2);                // then the models (and the sky box) follow
    EXPECT_EQ(rows[mark], "Error: Chyba - nelze otevrit soubor maps\\23map.dat.");
    EXPECT_EQ(rows[mark + 1], "Prehravam modely...");

    // Object Details reloads the models of the loaded game, and only them.
    const size_t before = LogRows().size();
    rig.ClickAt(100, OptionRow(5));
    EXPECT_EQ(gSettings.models, 1);
    rows = LogRows();
    EXPECT_EQ(std::vector<std::string>(rows.begin() + long(before), rows.end()),
              std::vector<std::string>{"Prehravam modely..."});
    EXPECT_EQ(sizes(), (std::vector<uint32_t>{16, 8, 4, 32}));
}

TEST(Options, OkWithoutAChangeLeavesAndWritesSetupDat)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(11);
    rig.ClickAt(100, OptionRow(1));                  // 255 stays: nothing changes
    // Old contents make it visible that OK writes the file even when no option was changed.
    rig.h.WriteFile("setup.dat", std::string("old"));
    gSettings.bodies = 0;                            // something the console might have changed
    rig.ClickAt(100, 460);
    // Without a display change OK fades out through mode 51. With one, as the next test shows, it
    // goes straight to mode 3.
    EXPECT_EQ(rig.game->mode, 51);
    EXPECT_EQ(rig.game->nextMode, 3);
    EXPECT_EQ(rig.game->menu.highlighted, -1);
    Settings expected = gSettings;
    // The file is the memory image of Settings followed by four zero bytes, 48 bytes in all. A
    // change to the layout of the struct changes the file format.
    EXPECT_EQ(rig.h.ReadFile("setup.dat"),
              std::string(reinterpret_cast<const char*>(&expected), sizeof expected) + std::string(4, '\0'));
}

TEST(Options, OkWithANewSizeRestoresTheDeviceAndLaysOutThePanels)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    rig.ClickAt(100, Row(2));
    rig.RunMs(600);
    // Three clicks from 640x480x16 pass 640x480x32 and 800x600x16 and end at 800x600x32.
    for (int i = 0; i < 3; ++i) rig.ClickAt(100, OptionRow(0));   // 800 x 600 x 32
    rig.ClickAt(100, 460);
    EXPECT_EQ(rig.game->mode, 3);
    EXPECT_EQ(gSettings.width, 800);
    EXPECT_EQ(gSettings.height, 600);
    EXPECT_EQ(gSettings.colors, 32);
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Params().backBufferWidth, 800u);
    EXPECT_EQ(dev->Params().backBufferHeight, 600u);
    const PanelEngine& pe = *rig.game->menu.panels;
    const Panel& fade = pe.At(rig.game->menu.fade);
    EXPECT_EQ((std::vector<int>{fade.x, fade.y, fade.width, fade.height}), (std::vector<int>{0, 0, 800, 600}));
    const Panel& cross = pe.At(rig.game->menu.crosshair);
    // The pointer is centred: 800 / 2 - 8 = 392, and 600 / 2 - 10 = 290. Panel y coordinates are
    // negative going down the screen, so the 290 appears with a minus sign.
    EXPECT_EQ((std::vector<int>{cross.x, cross.y}), (std::vector<int>{392, -290}));
    const Panel& shop7 = pe.At(rig.game->menu.shopPicture[6]);
    // Picture sizes follow the screen width: 800 * 0.1333 = 106.67 is cut to 106, and 800 / 8 =
    // 100.
    EXPECT_EQ((std::vector<int>{shop7.x, shop7.y, shop7.width, shop7.height}),
              (std::vector<int>{57, -244, 106, 100}));
    Settings stored;
    std::string file = rig.h.ReadFile("setup.dat");
    // The size is asserted before the copy, because memcpy would otherwise read past the end of a
    // short file.
    ASSERT_EQ(file.size(), 48u);
    std::memcpy(&stored, file.data(), sizeof stored);
    EXPECT_EQ(stored.width, 800);
    EXPECT_EQ(stored.colors, 32);
}

// At 320 x 240 the device runs at the small size but panels, rows and pointer use the 640 x 480
// layout. The test goes from 320 to 640 and back and checks that the setting and the device follow
// while the layout stays.
TEST(Options, The320SettingIsLaidOutAt640AndStays320)
{
    MenuRig rig(MenuSettings(320, 240));
    ASSERT_TRUE(rig.Ok());
    EXPECT_EQ(gSettings.width, 320);
    // This reference is used again after both OK clicks, so the test relies on the panel engine
    // being laid out anew in place and not replaced by another object.
    const PanelEngine& pe = *rig.game->menu.panels;
    EXPECT_EQ(pe.At(rig.game->menu.crosshair).x, 640 / 2 - 8);
    rig.Enter(3);
    rig.ClickAt(100, Row(2));                        // rows of the 640 x 480 layout
    EXPECT_EQ(gSettings.width, 320);
    rig.RunMs(600);
    ASSERT_EQ(rig.game->mode, 11);
    EXPECT_EQ(Resolution(*rig.game), "320x240x16");
    rig.ClickAt(100, OptionRow(0));
    rig.ClickAt(100, OptionRow(0));
    EXPECT_EQ(Resolution(*rig.game), "640x480x16");
    rig.ClickAt(100, 460);
    EXPECT_EQ(gSettings.width, 640);                 // a real 640 x 480 now
    EXPECT_EQ(rig.Recorder()->Params().backBufferWidth, 640u);

    // and back down to 320 x 240: the device gets 320, the panels the 640 layout
    rig.Enter(11);
    // Six clicks lead from 640x480x16 through the two larger sizes, two depths each, to
    // 320x240x16.
    for (int i = 0; i < 6; ++i) rig.ClickAt(100, OptionRow(0));
    EXPECT_EQ(Resolution(*rig.game), "320x240x16");
    rig.ClickAt(100, 460);
    EXPECT_EQ(gSettings.width, 320);
    EXPECT_EQ(gSettings.height, 240);
    EXPECT_EQ(rig.Recorder()->Params().backBufferWidth, 320u);
    EXPECT_EQ(pe.At(rig.game->menu.fade).width, 640);
    Settings stored;
    std::string file = rig.h.ReadFile("setup.dat");
    ASSERT_EQ(file.size(), 48u);
    std::memcpy(&stored, file.data(), sizeof stored);
    EXPECT_EQ(stored.width, 320);
    EXPECT_EQ(stored.height, 240);
}

// A name needs at least three characters and holds at most fifteen. Return is refused on "aB" and
// the screen stays in mode 1.
TEST(NameEntry, RefusesTwoCharactersAndASixteenth)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(11);
    rig.ClickAt(100, OptionRow(7));
    ASSERT_EQ(rig.game->mode, 1);
    rig.ClickAt(100, 460);                           // clicks do nothing while typing
    EXPECT_EQ(rig.game->mode, 1);
    rig.Press(key::A);
    rig.h.input.SetKey(key::LShift, true);
    rig.Press(key::B);
    rig.h.input.SetKey(key::LShift, false);
    EXPECT_STREQ(rig.game->scores.name, "aB");
    rig.Press(key::Return);
    EXPECT_EQ(rig.game->mode, 1);
    rig.Press(key::Numpad7);
    rig.Press(key::D0);
    rig.Press(key::Back);
    // The 0 typed after the 7 is taken away again by Back, so three characters remain.
    EXPECT_STREQ(rig.game->scores.name, "aB7");
    // Thirteen keys for the twelve places left: 3 + 12 = 15, so the last one, C, must be dropped.
    const uint8_t more[] = {key::Q, key::W, key::E, key::R, key::T, key::Y, key::U, key::I,
                            key::O, key::P, key::Z, key::X, key::C};
    for (uint8_t k : more) rig.Press(k);
    EXPECT_STREQ(rig.game->scores.name, "aB7qwertyuiopzx");
    EXPECT_EQ(std::strlen(rig.game->scores.name), 15u);
    EXPECT_TRUE(rig.h.system.urls.empty());
    rig.Press(key::Return);
    EXPECT_EQ(rig.game->mode, 11);
    // Whether a page is opened depends on the built-in configuration: one address if a host is
    // set, otherwise none. The test holds for both builds.
    EXPECT_EQ(rig.h.system.urls.size(), BuiltInSubmitConfig().host[0] ? 1u : 0u);
    uint8_t bytes[ScoresFileSize];
    EncodeScores(rig.game->scores, bytes);
    EXPECT_EQ(rig.h.ReadFile("data/scores.dat"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The first click merely asks, by going to mode 19, and leaves the scores alone. The second one
// clears them, writes the file and returns to mode 11.
TEST(Options, ResetNeedsTwoClicks)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    ScoreTable& sc = rig.game->scores;
    sc.best[3] = 1200;
    sc.best[25] = 77;
    sc.bestLevel[0] = 4;
    std::snprintf(sc.name, sizeof sc.name, "pilot");
    rig.Enter(11);
    rig.ClickAt(100, OptionRow(8));
    EXPECT_EQ(rig.game->mode, 19);
    EXPECT_EQ(sc.best[3], 1200);
    EXPECT_STREQ(sc.name, "pilot");
    rig.ClickAt(100, OptionRow(8));
    EXPECT_EQ(rig.game->mode, 11);
    for (uint16_t s : sc.best) EXPECT_EQ(s, 0);
    // The best level goes back to 1 and not to 0, so the first level stays open on each
    // difficulty.
    EXPECT_EQ((std::vector<int>{sc.bestLevel[0], sc.bestLevel[1], sc.bestLevel[2]}), (std::vector<int>{1, 1, 1}));
    EXPECT_STREQ(sc.name, "");
    // The expected file is encoded from a separate table, so leftovers in the game's own table
    // would show as a difference.
    ScoreTable reset;
    ResetScores(&reset);
    uint8_t bytes[ScoresFileSize];
    EncodeScores(reset, bytes);
    EXPECT_EQ(rig.h.ReadFile("data/scores.dat"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

TEST(LevelComplete, ConfirmationLeadsToTheLevelSelectOrTheEnding)
{
    struct Case { int level; uint16_t best7; int next; };
    // Index 16 is level 7 at difficulty 1, by 1 * 10 + 7 - 1. Level 7 leads to the ending while
    // that score is 0. With a score already there, or after another level, the level select
    // follows.
    const Case cases[] = {{3, 0, 5}, {7, 0, 17}, {7, 900, 5}};
    for (const Case& c : cases) {
        MenuRig rig;
        ASSERT_TRUE(rig.Ok());
        rig.game->difficulty = 1;
        rig.game->level = c.level;
        rig.game->scores.best[16] = c.best7;
        rig.Enter(6);
        rig.Press(key::Space);
        EXPECT_EQ(rig.game->mode, 46);
        EXPECT_EQ(rig.game->nextMode, c.next) << c.level << " " << c.best7;
    }
}

TEST(Ending, PicturePairsFollowTheDifficulty)
{
    // The left halves in the order shown, one list per difficulty. The right half of a pair has
    // the same name with a 2 as its last digit.
    const std::vector<std::vector<std::string>> expected = {
        {"outro11.jpg", "outro21.jpg", "outro31.jpg", "outro61.jpg"},
        {"outro11.jpg", "outro21.jpg", "outro51.jpg", "outro41.jpg", "outro31.jpg", "outro61.jpg"},
        {"outro11.jpg", "outro21.jpg", "outro51.jpg", "outro41.jpg", "outro31.jpg", "outro71.jpg", "outro61.jpg"}};
    for (int d = 0; d < 3; ++d) {
        MenuRig rig(MenuSettings(), FixtureOptions{true, true, 8, "* 255 255 255 The end\n", {}, {}});
        ASSERT_TRUE(rig.Ok());
        rig.game->difficulty = d;
        rig.game->scores.bestLevel[d] = 8;
        rig.Enter(5);
        auto [x8, y8] = LevelCentre(8);
        rig.ClickAt(x8, y8);
        // Bounds the wait at 10000 frames of 17 ms, about 170 s, well above the 64 s the ending
        // takes.
        int frames = 0;
        while (rig.game->mode != 18 && frames++ < 10000) rig.Frame(17);
        ASSERT_EQ(rig.game->mode, 18);
        EXPECT_EQ(rig.game->modeTimer, 0);
        EXPECT_EQ(rig.game->menu.creditsCount, 1);
        const int left = rig.game->menu.left, right = rig.game->menu.right;
        std::vector<std::string> lefts = TexturesSet(left);
        lefts.erase(lefts.begin(), lefts.begin() + 1);   // the maker's logo of the start
        EXPECT_EQ(lefts, expected[d]) << "difficulty " << d;
        std::vector<std::string> rights = TexturesSet(right);
        ASSERT_EQ(rights.size(), expected[d].size());
        // The first six characters name the picture, so "outro1" with "2.jpg" gives outro12.jpg as
        // the partner of outro11.jpg.
        for (size_t i = 0; i < rights.size(); ++i) EXPECT_EQ(rights[i], expected[d][i].substr(0, 6) + "2.jpg");
    }
}

// The ending is cut into segments of 10 s, and d is the time within the current one. 11500 has d =
// 1500 and jumps to 11980, 15000 has d = 5000 and jumps to 20000, and 2500 lies between the two
// ranges and stays.
TEST(Ending, AConfirmationJumpsWithinTheSegment)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    struct Case { int32_t timer; int32_t after; };
    // d in 1100..1980 jumps to 1980; d above 3000 before 60 s to the next segment; otherwise nothing
    const Case cases[] = {{11500, 11980}, {15000, 20000}, {2500, 2500}, {61000 + 4000, 65000}, {500, 500}};
    for (const Case& c : cases) {
        // The timer starts 17 ms early because the frame adds its time before the key is looked
        // at, so the press is judged at exactly c.timer.
        rig.Enter(17, c.timer - 17);
        rig.h.input.SetKey(key::Space, true);
        rig.Frame(17);
        rig.h.input.SetKey(key::Space, false);
        if (c.after > 64000) EXPECT_EQ(rig.game->mode, 18);
        else EXPECT_EQ(rig.game->modeTimer, c.after) << c.timer;
        // One rig serves all cases, so a frame with the key up is needed before the next press can
        // count as new.
        rig.Frame(1);
    }
}

TEST(Credits, ScrollAtFiftyPixelsASecondAndLeaveWhenPast)
{
    // Text before the first star is skipped, and "*end" closes the list without being a line
    // itself. "*line" does count, which makes four entries.
    std::string credits = "intro ignored * 255 255 255 One\n* 0 255 0 Two\n* 0 0 0 *line\n*m 10 20 30 Three\n* 0 0 0 *end";
    MenuRig rig(MenuSettings(), FixtureOptions{true, true, 8, credits, {}, {}});
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    rig.ClickAt(100, Row(3));
    rig.RunMs(600);
    ASSERT_EQ(rig.game->mode, 8);
    ASSERT_EQ(rig.game->menu.creditsCount, 4);
    const float s0 = rig.game->menu.scroll;
    rig.Frame(100);
    EXPECT_FLOAT_EQ(rig.game->menu.scroll - s0, 5.0f);
    // the last line (i = 3) sits at y = 105 + 480 - scroll; it is gone once y <= 100
    int frames = 0;
    while (rig.game->mode == 8 && frames++ < 2000) rig.Frame(100);
    EXPECT_EQ(rig.game->mode, 48);
    EXPECT_EQ(rig.game->nextMode, 3);
    // The credits leave at 485 at the earliest, by 105 + 480 - 100. The scroll moves 5 per 100 ms
    // frame, so it ends within one step of that.
    EXPECT_GE(rig.game->menu.scroll, 485.0f);
    EXPECT_LT(rig.game->menu.scroll, 491.0f);
}

} // namespace

namespace {

bool HasRow(const std::string& row)
{
    for (const std::string& r : LogRows())
        if (r == row) return true;
    return false;
}

// No music files are provided here, so raising the volume makes the game try to load a track and
// fail. It logs the warning and sets the volume to 0.
TEST(MenuMusic, MusicThatCannotPlayIsSwitchedOff)
{
    Settings s = MenuSettings();
    s.music = 50;
    MenuRig rig(s);
    ASSERT_TRUE(rig.Ok());
    rig.Enter(11);
    rig.ClickAt(100, OptionRow(2));                  // 55: a player for menumusic.wma, then music2.wma
    EXPECT_TRUE(HasRow("Warning: Nepodarilo se nahrat hudbu - vypinam"));
    EXPECT_EQ(gSettings.music, 0);
}

TEST(MenuMusic, AFinishedMenuTrackStartsAgain)
{
    Settings s = MenuSettings();
    s.music = 60;
    MenuRig rig(s);
    ASSERT_TRUE(rig.Ok());
    // 22050 samples per second for two channels.
    std::vector<int16_t> pcm(22050 * 2, 0);          // a second of silence
    // The first attempt fails if the music directory does not exist yet. Then the directory is
    // created and the file written again.
    ASSERT_TRUE(music::WriteWma(rig.h.Path("music/menumusic.wma").c_str(), pcm.data(), 22050, 2, 22050) ||
                (std::filesystem::create_directories(rig.h.Path("music")) &&
                 music::WriteWma(rig.h.Path("music/menumusic.wma").c_str(), pcm.data(), 22050, 2, 22050)));
    rig.Enter(3);
    rig.game->audio.music = new Music(rig.game->audio.musicApi, rig.game->audio.system);
    rig.Frame();                                     // not loaded, so not playing: the menu track is made
    ASSERT_NE(rig.game->audio.music, nullptr);
    EXPECT_TRUE(rig.game->audio.music->IsMusicPlaying());
    // The cast holds because the tests play through the silent back end. Its clock is moved by
    // hand, so the end of a track needs no waiting.
    auto* graph = static_cast<music::SilentGraph*>(rig.game->audio.music->graph);
    EXPECT_NE(graph->File().find("menumusic.wma"), std::string::npos);
    graph->Advance(10.0);                            // past its end
    EXPECT_FALSE(rig.game->audio.music->IsMusicPlaying());
    rig.Frame();
    EXPECT_TRUE(rig.game->audio.music->IsMusicPlaying());
    EXPECT_EQ(gSettings.music, 60);

    rig.Enter(8);                                    // the credits keep their own track
    // The graph is fetched anew because restarting the track or changing the screen may have
    // replaced the earlier one.
    graph = static_cast<music::SilentGraph*>(rig.game->audio.music->graph);
    graph->Advance(10.0);
    rig.Frame();
    EXPECT_FALSE(rig.game->audio.music->IsMusicPlaying());
}

TEST(MenuKeys, AltEnterSwitchesInTheLoopAndTheMenuRestoresOnceMore)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    // Resets made during the start are left out by comparing against this count.
    const uint32_t resets = rig.Recorder()->Counters().resets;
    rig.h.input.SetKey(key::LMenu, true);
    rig.h.input.SetKey(key::Return, true);
    rig.Frame();
    rig.h.input.ReleaseAllKeys();
    rig.Frame();
    // the loop switches to full screen and restores; the menu logs the new state and restores once more
    EXPECT_EQ(rig.Recorder()->Counters().resets, resets + 2);
    EXPECT_EQ(gSettings.windowed, 0);
    int rows = 0;
    for (const std::string& r : LogRows()) rows += r == "Prepnuti na celou obrazovku!";
    EXPECT_EQ(rows, 2);
}

} // namespace

namespace {

TEST(MenuDrawing, ThePointerIsDrawnOnTheMenusButNotWhileTypingOrOnThePresentations)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    const int with[] = {3, 10, 5, 7, 11, 19, 6};
    const int without[] = {1, 8, 12, 13, 14, 15, 16, 17, 18};
    auto drawsPointer = [&](int mode) {
        // At 700 ms the half-second fade-in is over and none of the timed pictures has ended, so
        // the 1 ms frame draws the mode that was asked for.
        rig.Enter(static_cast<uint8_t>(mode), 700);
        gfx::RecordingDevice* dev = rig.Recorder();
        dev->ClearCalls();
        rig.Frame(1);
        for (size_t i = 0; i < dev->CallCount(); ++i) {
            const gfx::RecordedCall& c = dev->Call(i);
            if (c.kind == gfx::CallKind::DrawPrimitive && c.args[0] == uint32_t(gfx::PrimitiveType::TriangleStrip) &&
                c.args[1] == 4u * rig.game->menu.crosshair)
                return true;
        }
        return false;
    };
    for (int m : with) EXPECT_TRUE(drawsPointer(m)) << "mode " << m;
    for (int m : without) EXPECT_FALSE(drawsPointer(m)) << "mode " << m;
}

TEST(MenuDrawing, TheMenusDrawOverTheWholeScreenAndLeaveTheLetterboxSet)
{
    Settings s = MenuSettings();
    // The menu therefore has to put the viewport back itself, or the game would go on drawing over
    // the full 640 x 480.
    s.clear = 0;                                     // the play frames never set a viewport themselves
    MenuRig rig(s);
    ASSERT_TRUE(rig.Ok());
    rig.Enter(3);
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_NE(dev, nullptr);
    dev->ClearCalls();
    rig.Frame();
    std::vector<std::vector<uint32_t>> viewports;
    for (size_t i = 0; i < dev->CallCount(); ++i) {
        const gfx::RecordedCall& c = dev->Call(i);
        if (c.kind == gfx::CallKind::SetViewport) viewports.push_back({c.args[0], c.args[1], c.args[2], c.args[3]});
    }
    // the whole back buffer for the menu, then the 16:9 band of 640 x 360 at line 60 for what follows
    EXPECT_EQ(viewports, (std::vector<std::vector<uint32_t>>{{0, 0, 640, 480}, {0, 60, 640, 360}}));
    const gfx::Viewport& now = dev->State().viewport;
    EXPECT_EQ((std::vector<uint32_t>{now.x, now.y, now.width, now.height}), (std::vector<uint32_t>{0, 60, 640, 360}));
}

TEST(MenuDrawing, FadeLevels)
{
    struct Case { uint8_t mode; int32_t t; uint8_t level; };
    // Fading in gives 5 + t / 2, so 100 ms gives 55. Fading out gives 255 - t / 2, so 300 ms gives
    // 105 and 500 ms gives 5. Past 500 ms the level is 255 in both directions, and mode 10 does
    // not fade at all.
    const Case cases[] = {{3, 0, 5}, {3, 100, 55}, {3, 500, 255}, {3, 501, 255}, {23, 0, 255}, {23, 300, 105},
                          {43, 500, 5}, {43, 600, 255}, {10, 0, 255}, {10, 400, 255}, {50, 0, 255}, {50, 400, 55}, {50, 600, 255}};
    for (const Case& c : cases) EXPECT_EQ(MenuFadeLevel(c.mode, c.t), c.level) << int(c.mode) << " " << c.t;
}

} // namespace

namespace {

TEST(NameEntry, EscapeLeavesWithTheNameAsItWas)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    rig.Enter(11);
    rig.ClickAt(100, OptionRow(7));
    ASSERT_EQ(rig.game->mode, 1);
    rig.Press(key::A);
    rig.Press(key::B);
    ASSERT_STREQ(rig.game->scores.name, "ab");
    rig.Press(key::Escape);
    EXPECT_EQ(rig.game->mode, 11);
    // Typing changes the name in the score table directly, so Escape has to put the earlier one
    // back, which is empty here. Nothing is saved or sent.
    EXPECT_STREQ(rig.game->scores.name, "");
    EXPECT_TRUE(rig.h.system.urls.empty());
    EXPECT_FALSE(rig.h.Exists("data/scores.dat"));
    // The submission item asks for a name again instead of sending the two letters.
    rig.ClickAt(100, OptionRow(7));
    EXPECT_EQ(rig.game->mode, 1);
    EXPECT_TRUE(rig.h.system.urls.empty());
}

TEST(Ending, TheCreditsAfterItLeadToTheLevelSelect)
{
    MenuRig rig(MenuSettings(), FixtureOptions{true, true, 8, "* 255 255 255 The end\n", {}, {}});
    ASSERT_TRUE(rig.Ok());
    // 63990 + 17 = 64007 passes the 64 s at which the ending gives way to its credits.
    rig.Enter(17, 63990);
    rig.Frame(17);
    ASSERT_EQ(rig.game->mode, 18);
    ASSERT_NE(rig.game->menu.credits, nullptr);
    rig.Frames(3);
    rig.Press(key::Space);
    // These credits fade out through mode 58 to the level select, while those opened from the main
    // menu use mode 48 and return to mode 3.
    EXPECT_EQ(rig.game->mode, 58);
    EXPECT_EQ(rig.game->nextMode, 5);
    rig.RunMs(600);
    EXPECT_EQ(rig.game->mode, 5);
    EXPECT_EQ(rig.game->menu.credits, nullptr);
    // The ending has put its own pictures on the panel, so the menu background must be set again
    // on the way back.
    EXPECT_EQ(TexturesSet(rig.game->menu.left).back(), "menuback1.jpg");
}

} // namespace

namespace {

TEST(MenuInit, WithoutFontsPicturesOrCreditsEveryScreenRunsAndDrawsNoText)
{
    MenuRig rig(MenuSettings(), FixtureOptions{false, false, 0, "", {}, {}});
    ASSERT_TRUE(rig.Ok());
    gfx::RecordingDevice* dev = rig.Recorder();
    ASSERT_NE(dev, nullptr);
    // Counts the triangle lists, which are the text, since the last call and then empties the log.
    auto textDraws = [&] {
        // A full log would drop later calls and make the count too low, so that has to be ruled
        // out first.
        EXPECT_FALSE(dev->CallLogFull());
        size_t lists = 0;
        for (size_t i = 0; i < dev->CallCount(); ++i) {
            const gfx::RecordedCall& c = dev->Call(i);
            lists += c.kind == gfx::CallKind::DrawPrimitive && c.args[0] == uint32_t(gfx::PrimitiveType::TriangleList);
        }
        dev->ClearCalls();
        return lists;
    };
    // the intro runs its course untextured and ends in the main menu
    int frames = 0;
    while (rig.game->mode != 3 && frames++ < 3000) {
        rig.Frame(17);
        // Emptying the log every 100 frames keeps it from filling up during the long intro.
        if (frames % 100 == 0) {
            EXPECT_EQ(textDraws(), 0u) << "frame " << frames;
        }
    }
    EXPECT_EQ(rig.game->mode, 3);
    EXPECT_EQ(textDraws(), 0u);
    // text needs a font with its glyph image; the screens go on without
    for (uint8_t mode : {3, 10, 5, 7, 11, 19, 1, 6, 17, 18}) {
        rig.Enter(mode, 2000);
        rig.Frames(3);
        // This must come before textDraws, which empties the log. The three presents are those of
        // the three frames just run.
        EXPECT_EQ(dev->CountCalls(gfx::CallKind::Present), 3u) << "mode " << int(mode);
        EXPECT_EQ(textDraws(), 0u) << "mode " << int(mode);
    }

    // no credits.txt: no lines, and the credits leave once the scroll passes 50
    rig.Enter(3);
    rig.ClickAt(100, Row(3));
    rig.RunMs(600);
    ASSERT_EQ(rig.game->mode, 8);
    EXPECT_EQ(rig.game->menu.creditsCount, 0);
    while (rig.game->mode == 8 && frames++ < 6000) rig.Frame(17);
    EXPECT_EQ(rig.game->mode, 48);
    EXPECT_GT(rig.game->menu.scroll, 50.0f);
    // A 17 ms frame scrolls 0.85 pixels, so the credits must leave within one frame of passing 50.
    EXPECT_LT(rig.game->menu.scroll, 51.0f);
}

TEST(MenuInit, RowsOfAFullStart)
{
    MenuRig rig;
    ASSERT_TRUE(rig.Ok());
    const std::string N = Nb4;
    auto panel = [](int w, int h, int id) {
        return "Novy panel (" + std::to_string(w) + " x " + std::to_string(h) + "), id=" + std::to_string(id);
    };
    auto set = [](const std::string& name, int id) {
        return "Nastavena textura '" + name + "' pro panel " + std::to_string(id);
    };
    std::vector<std::string> expected = {"Inicializace menu:", "Inicializace 2D panel enginu...",
                                         N + "Panel engine byl spusten.",
                                         panel(16, 21, 0), set("terc.bmp", 0),
                                         panel(256, 256, 1), set("font.bmp", 1), "height 15",
                                         panel(256, 256, 2), set("bigfont.bmp", 2), "height 15",
                                         panel(640, 414, 3),
                                         panel(512, 341, 4), set("vantorixlogo.jpg", 4),
                                         panel(320, 480, 5)};
    // Ids follow the order of creation: the level pictures take 6 to 13 and the shop pictures 14
    // to 25. An added or moved panel shifts all the ids after it.
    for (int k = 1; k <= 8; ++k) {
        expected.push_back(panel(116, 80, 5 + k));
        expected.push_back(set("level" + std::to_string(k) + ".jpg", 5 + k));
    }
    for (int k = 1; k <= 12; ++k) {
        expected.push_back(panel(85, 80, 13 + k));
        expected.push_back(set("shop" + std::to_string(k) + ".jpg", 13 + k));
    }
    expected.push_back("Menu zinicializovano.");
    std::vector<std::string> rows = LogRows(), got;
    bool in = false;
    for (const std::string& r : rows) {
        // The flag is set before the row is stored and the loop ends after it, so both the first
        // and the last row of the menu start are included.
        if (r == "Inicializace menu:") in = true;
        if (in) got.push_back(r);
        if (r == "Menu zinicializovano.") break;
    }
    EXPECT_EQ(got, expected);
    const MenuState& m = rig.game->menu;
    // Levels 9 and 10 have no picture file. They get neither a panel nor a log row, and their ids
    // stay 0.
    EXPECT_EQ((std::vector<int>{m.levelPicture[7], m.levelPicture[8], m.levelPicture[9]}), (std::vector<int>{13, 0, 0}));
    const Panel& level6 = m.panels->At(m.levelPicture[5]);
    // Picture 6 is the second in the second row: 64 + 128 = 192 across and 130 + 91 = 221 down,
    // stored as -221.
    EXPECT_EQ((std::vector<int>{level6.x, level6.y, level6.width, level6.height}), (std::vector<int>{192, -221, 116, 80}));
}

} // namespace
