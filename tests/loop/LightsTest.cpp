/*
 * Builds light files byte by byte in memory and checks how ReadLights filters, sorts and limits
 * them into a LightTable, how CoronaRecords counts the same bytes, and how FadeLight moves a
 * brightness. Record makes one record and File joins several, so a test states just types and
 * positions. The level tree is passed as null throughout, which gives a light the leaf -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/world/Lights.h"

namespace {

// The type is at byte 26 and three doubles fill bytes 27 to 50; memcpy is needed because 27 is no
// aligned offset for a double.
std::vector<uint8_t> Record(uint8_t type, double x, double y, double z)
{
    std::vector<uint8_t> r(LightRecordBytes, 0xEE);  // the unused fields hold anything
    r[26] = type;
    double p[3] = {x, y, z};
    std::memcpy(r.data() + 27, p, sizeof p);
    return r;
}

std::vector<uint8_t> File(std::initializer_list<std::vector<uint8_t>> records)
{
    std::vector<uint8_t> out;
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST(Lights, KeptByFlareTypeThenFileOrderOnlyTypesOneToTen)
{
    // Types 0, 11 and 255 drop out, which leaves five of eight. The two type 1 records keep their
    // file order, 4.5 before 7.
    auto f = File({Record(3, 1, 2, 3), Record(0, 9, 9, 9), Record(1, 4.5, 5, 6), Record(11, 9, 9, 9),
                   Record(1, 7, 8, 9), Record(10, -1, -2, -3), Record(255, 9, 9, 9), Record(2, 10, 11, 12)});
    LightTable t;
    // Starts at 99 so that the 0 below proves the call wrote it.
    size_t partial = 99;
    EXPECT_EQ(ReadLights(f.data(), f.size(), nullptr, &t, &partial), 5);
    EXPECT_EQ(partial, 0u);
    struct Want { uint8_t type; float x, y, z; };
    const Want want[] = {{1, 4.5f, 5, 6}, {1, 7, 8, 9}, {2, 10, 11, 12}, {3, 1, 2, 3}, {10, -1, -2, -3}};
    ASSERT_EQ(t.count, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.lights[i].flareType, want[i].type);
        EXPECT_EQ(t.lights[i].x, want[i].x);
        EXPECT_EQ(t.lights[i].y, want[i].y);
        EXPECT_EQ(t.lights[i].z, want[i].z);
        EXPECT_EQ(t.lights[i].brightness, 0);
        EXPECT_EQ(t.lights[i].leaf, -1);             // no tree: solid
    }
}

TEST(Lights, AtMostNinetyNineAndTheRestOfTheTypesLeftOut)
{
    std::vector<uint8_t> f;
    for (int i = 0; i < 120; ++i) {
        auto r = Record(1, i, 0, 0);
        f.insert(f.end(), r.begin(), r.end());
    }
    auto two = Record(2, 500, 0, 0);
    f.insert(f.begin(), two.begin(), two.end());     // type 2 first in the file, but sorted after type 1
    LightTable t;
    // 121 records qualify and 99 fit. Sorting comes before the cut: type 1 alone fills slots 0 to
    // 98, and the type 2 record at the head of the file is left out.
    EXPECT_EQ(ReadLights(f.data(), f.size(), nullptr, &t, nullptr), MaxCoronaLights);
    EXPECT_EQ(t.lights[0].x, 0.0f);
    EXPECT_EQ(t.lights[98].x, 98.0f);
    for (int i = 0; i < t.count; ++i) EXPECT_EQ(t.lights[i].flareType, 1);
    EXPECT_EQ(CoronaRecords(f.data(), f.size()), 121u);     // of which 22 stay out
}

TEST(Lights, CoronaRecordsCountTypesOneToTenOfWholeRecords)
{
    auto f = File({Record(3, 1, 2, 3), Record(0, 9, 9, 9), Record(1, 4.5, 5, 6), Record(11, 9, 9, 9),
                   Record(10, -1, -2, -3), Record(255, 9, 9, 9), Record(2, 10, 11, 12)});
    EXPECT_EQ(CoronaRecords(f.data(), f.size()), 4u);
    f.resize(f.size() - 1);                          // the last record cut: not counted
    EXPECT_EQ(CoronaRecords(f.data(), f.size()), 3u);
    EXPECT_EQ(CoronaRecords(nullptr, 0), 0u);
}

TEST(Lights, APartialLastRecordAndAnEmptyFile)
{
    auto f = File({Record(4, 1, 1, 1), Record(5, 2, 2, 2)});
    f.resize(f.size() - 7);                          // the second record is cut
    LightTable t;
    size_t partial = 0;
    EXPECT_EQ(ReadLights(f.data(), f.size(), nullptr, &t, &partial), 1);
    // Whole records are read; partial gets the number of bytes left over at the end.
    EXPECT_EQ(partial, LightRecordBytes - 7);
    EXPECT_EQ(t.lights[0].flareType, 4);

    t.count = 7;
    EXPECT_EQ(ReadLights(nullptr, 0, nullptr, &t, &partial), 0);
    EXPECT_EQ(partial, 0u);
}

TEST(Lights, BrightnessRisesByTwiceTheFrameWhileSeenAndFallsByItWhileHidden)
{
    struct Case { uint16_t before; int32_t ms; bool seen; uint16_t after; };
    const Case cases[] = {
        {0, 17, true, 51},     {0, 17, false, 0},      {100, 17, false, 83},  {250, 17, true, 255},
        {255, 17, true, 255},  {10, 17, false, 0},     {10, 17, true, 51},    {128, 0, false, 128},
        {200, 100, true, 255}, {255, 100, false, 155},
    };
    // The figures fit max(before, ms) + 2 * ms when seen, capped at 255, and max(before, ms) - ms
    // when hidden. From 10 at 17 ms that is 17 + 34 = 51, or 17 - 17 = 0, so the unsigned value
    // does not wrap below zero.
    for (const Case& c : cases) {
        LightDef l;
        l.brightness = c.before;
        FadeLight(&l, c.ms, c.seen);
        EXPECT_EQ(l.brightness, c.after) << c.before << " " << c.ms << " " << c.seen;
    }
    // Full brightness after 127 one-millisecond frames when seen: 3 in the first, 2 in each after.
    LightDef l;
    int ms = 0;
    while (l.brightness < 255) { FadeLight(&l, 1, true); ++ms; }
    EXPECT_EQ(ms, 127);
}

} // namespace
