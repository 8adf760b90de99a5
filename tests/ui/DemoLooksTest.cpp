// The demo campaign's own pictures and fonts on OpenGL at 640 x 480, the smallest size the game
// lays out: the menu background's halves meet without a seam, and the smallest texts (the shop's
// prices in the big font at a quarter, its item names in the normal font at half) are tall
// enough to read. Screenshots stay beside the test for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

namespace {

struct Picture {
    uint32_t  w = 0, h = 0;
    uint32_t* px = nullptr;
    ~Picture() { image::FreeArgb(px); }
    int Channel(uint32_t x, uint32_t y, int shift) const { return int(px[y * w + x] >> shift & 255); }
    int Distance(uint32_t x0, uint32_t x1, uint32_t y) const
    {
        int d = 0;
        for (int s : {16, 8, 0}) d += std::abs(Channel(x0, y, s) - Channel(x1, y, s));
        return d;
    }
    // Rows of the box holding a pixel whose every channel is above level: the height of its text.
    int LitRows(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int level) const
    {
        int first = -1, last = -1;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (Channel(x, y, 16) > level && Channel(x, y, 8) > level && Channel(x, y, 0) > level) {
                    if (first < 0) first = int(y);
                    last = int(y);
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    }
};

class DemoLooks : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = SettingsDefaults();
        s.width = 640;
        s.height = 480;
        s.windowed = 1;
        s.sound = 255;
        s.music = 255;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        gGame->MenuPictures("menuback1.jpg", "menuback2.jpg");
        gGame->MenuLayoutHalves();
        std::filesystem::create_directory("Screenshots");
    }
    void Shoot(uint8_t mode, const char* keep, Picture* p)
    {
        Game& g = *gGame;
        g.mode = mode;
        g.nextMode = mode;
        g.modeTimer = 2000;                          // past every fade and slide
        std::filesystem::remove("Screenshots/shot0.bmp");
        g.RenderFrame();
        ASSERT_TRUE(g.SaveScreenshot());
        std::filesystem::copy_file("Screenshots/shot0.bmp", std::string(TORV_BINARY_DIR) + "/tests/ui/" + keep,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p->w, &p->h, &p->px));
        ASSERT_EQ(p->w, 640u);
    }
};

TEST_F(DemoLooks, TheMenuBackgroundHalvesMeetWithoutASeam)
{
    gGame->pointerX = 600;                           // the crosshair away from the centre
    gGame->pointerY = 20;
    Picture p;
    ASSERT_NO_FATAL_FAILURE(Shoot(3, "demo_main_menu_640.bmp", &p));
    // Across the centre the picture changes no more than between two columns beside it.
    long across = 0, beside = 0;
    for (uint32_t y = 10; y < 470; ++y) {
        across += p.Distance(319, 320, y);
        beside += std::max(p.Distance(317, 318, y), p.Distance(321, 322, y));
    }
    EXPECT_LE(across, beside * 3 / 2 + 460) << "across the centre " << across << ", beside it " << beside;
}

TEST_F(DemoLooks, TheShopsPricesAndNamesAreTallEnoughToRead)
{
    Game& g = *gGame;
    g.difficulty = 1;
    g.LoadWeapons();                                 // the bonus list with its prices
    g.menu.highlighted = 1;                          // the first picture, to show its name
    g.pointerX = 0;
    g.pointerY = 0;
    Picture p;
    ASSERT_NO_FATAL_FAILURE(Shoot(7, "demo_shop_640.bmp", &p));
    const int w = 640;
    for (int k = 1; k <= 6; ++k) {                   // the first row's prices, centred above the pictures
        const int cx = ((k - 1) % 6) * w / 7 + w / 16 + w / 14;
        const int rows = p.LitRows(uint32_t(cx - 20), 108, uint32_t(cx + 20), 130, 50);   // grey 150, blended by itself
        EXPECT_GE(rows, 8) << "price " << k << " is " << rows << " pixels tall";
    }
    // The highlighted item's name in the normal font at half size, under the first picture.
    const int cx = w / 16 + w / 14, y = w / 25 + 130;
    const int rows = p.LitRows(uint32_t(std::max(0, cx - 40)), uint32_t(y), uint32_t(cx + 40), uint32_t(y + 20), 120);
    EXPECT_GE(rows, 8) << "the item's name is " << rows << " pixels tall";
}

} // namespace
