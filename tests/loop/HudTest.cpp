/*
 * Checks the HUD's look functions on their own, without a game or device. Each is called with a
 * time, health or mode, and the tables put their rows at the edges where one phase passes into the
 * next.
 */
#include <gtest/gtest.h>

#include "game/shell/Hud.h"

namespace {

// Up to 254 grey is t and the width t / 255. At full grey the line is hidden from 300 to 399. From
// 1246 grey is (220 - t) mod 256 and the width grows by 0.0333 per step lost: 1400 gives 100 and 1
// + 155 x 0.0333.
TEST(Hud, TheMessageLineFadesInBlinksAndZoomsOut)
{
    struct Case { int32_t t; bool visible; uint8_t grey; float scaleX; };
    const Case cases[] = {
        {0, true, 0, 0.0f},         {100, true, 100, 100.0f / 255},  {254, true, 254, 254.0f / 255},
        {255, true, 255, 1.0f},     {299, true, 255, 1.0f},          {300, false, 255, 1.0f},
        {399, false, 255, 1.0f},    {400, true, 255, 1.0f},          {1245, true, 255, 1.0f},
        {1246, true, 254, 1.0333f}, {1400, true, 100, 1.0f + 155 * 0.0333f},
        {1499, true, 1, 1.0f + 254 * 0.0333f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        HudMessageLook m = HudMessageAt(c.t);
        EXPECT_EQ(m.visible, c.visible);
        // The look of a hidden line is left open, so its other columns are fillers.
        if (!c.visible) continue;
        EXPECT_EQ(m.grey, c.grey);
        EXPECT_FLOAT_EQ(m.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(m.scaleY, 1.3333f);
    }
    EXPECT_FALSE(HudMessageAt(1500).visible);
    EXPECT_FALSE(HudMessageAt(2400).visible);
}

// Green is 5 + 5h up to 50, then blue is 5 + 5(h - 50): 25 gives green 130, 75 blue 130. 50 itself
// still has blue 0.
TEST(Hud, HealthGoesFromRedThroughYellowToWhite)
{
    struct Case { int32_t h; uint8_t r, g, b; };
    const Case cases[] = {{0, 255, 5, 0},        {1, 255, 10, 0},      {25, 255, 130, 0},  {50, 255, 255, 0},
                          {51, 255, 255, 10},    {75, 255, 255, 130},  {100, 255, 255, 255}, {101, 255, 255, 255},
                          {250, 255, 255, 255}};
    for (const Case& c : cases) {
        uint8_t r = 0, g = 0, b = 0;
        HealthColour(c.h, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.h;
        EXPECT_EQ(g, c.g) << c.h;
        EXPECT_EQ(b, c.b) << c.h;
    }
}

// Both flashes are constant from 1 to 49 and 0 at 50. Then red is (150 - t) / 2 rounded up, from
// 51, and white (150 - t) / 4 rounded up, from 71: at 73 that is 39 and 20.
TEST(Hud, FlashRamps)
{
    struct Case { int32_t t; uint32_t white, red; };
    const Case cases[] = {{0, 0, 0},      {1, 40, 50},    {49, 40, 50},  {50, 0, 0},    {51, 0, 50},
                          {60, 0, 45},    {70, 0, 40},    {71, 20, 40},  {73, 20, 39},  {74, 19, 38},
                          {149, 1, 1},    {150, 0, 0},    {30000, 0, 0}, {-5, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(WhiteFlashAlpha(c.t), c.white) << c.t;
        EXPECT_EQ(RedFlashAlpha(c.t), c.red) << c.t;
    }
}

// Modes 20 and 0 clear with alpha 255 - t / 2: 100 gives 205, 0xCD. Modes 40 and 49 cover with 1 +
// t / 2, so 300 gives 151, 0x97, and mode 40 is opaque from 500. Health 0 turns its black to red.
TEST(Hud, FadesBlackOrRedByPhase)
{
    struct Case { uint8_t mode; int32_t t; int32_t health; bool visible; uint32_t argb; };
    const Case cases[] = {
        {20, 0, 100, true, 0xFFFF0000},  {20, 100, 100, true, 0xCDFF0000}, {20, 509, 100, true, 0x01FF0000},
        {0, 0, 100, true, 0xFF000000},   {0, 250, 100, true, 0x82000000},  {0, 499, 100, true, 0x06000000},
        {0, 500, 100, false, 0},         {40, 0, 100, true, 0x01000000},   {40, 300, 100, true, 0x97000000},
        {40, 500, 100, true, 0xFF000000}, {40, 700, 100, true, 0xFF000000}, {40, 100, 0, true, 0x33FF0000},
        {49, 250, 50, true, 0x7E000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.t << " " << c.health);
        FadeLook f = FadeAt(c.mode, c.t, c.health);
        EXPECT_EQ(f.visible, c.visible);
        if (c.visible) {
            EXPECT_EQ(f.argb, c.argb);
        }
    }
}

// From 251 the grey is 255 - t cut to a byte: 251 gives 4, and 300 gives -45, which wraps to 211.
TEST(Hud, LoadingTextGreyRisesThenFalls)
{
    struct Case { int32_t t; uint8_t grey; };
    const Case cases[] = {{0, 0}, {100, 100}, {249, 249}, {250, 255}, {251, 4}, {300, 211}, {499, 12}};
    for (const Case& c : cases) EXPECT_EQ(LoadingGrey(c.t), c.grey) << c.t;
}

} // namespace
