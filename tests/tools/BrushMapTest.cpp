// The brush map compiler on small hand-written maps, each showing one thing, read back through
// the game's own loader and tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "game/world/LevelMap.h"
#include "tests/tools/BrushMaps.h"
#include "tests/world/WorldFixture.h"
#include "tools/map/MapParse.h"

using namespace brushtest;
using namespace worldtest;

namespace {

// Every polygon has empty space in front of it and solid behind it (no face inside solid or
// between touching brushes), keeps the game's per-polygon limits, and the list is sorted.
void CheckPolygons(const mapc::CompiledStage& st, bool solidBehind = true) {
    // Start below any valid index, so the first polygon passes. Neither the texture nor the
    // lightmap number may fall from one polygon to the next anywhere in the list.
    int lastTex = -1, lastLm = -1;
    for (const fmt::MapPolygon& p : st.map.polygons) {
        ASSERT_LE(p.vertices.size(), fmt::MapMaxPolyVertices);
        ASSERT_LE(p.indices.size(), fmt::MapMaxPolyIndices);
        ASSERT_EQ(p.indices.size() % 3, 0u);
        // A polygon of n corners is cut into n - 2 triangles: four corners give two triangles and
        // six indices.
        ASSERT_EQ(p.indices.size(), (p.vertices.size() - 2) * 3);
        EXPECT_GE(p.texture, lastTex);
        EXPECT_GE(p.lightmap, lastLm);
        lastTex = p.texture;
        lastLm = p.lightmap;
        // The average of the corners, which for a convex polygon lies inside it and so away from
        // its edges, where a probe could land in a neighbouring space.
        float c[3] = {0, 0, 0};
        for (const fmt::MapVertex& v : p.vertices) {
            c[0] += v.x / float(p.vertices.size());
            c[1] += v.y / float(p.vertices.size());
            c[2] += v.z / float(p.vertices.size());
        }
        // Probes two units off the face on either side. BspLocateLeaf gives a leaf number from 0
        // up for open space and -1 for solid.
        int front = fmt::BspLocateLeaf(st.bsp, c[0] + p.normal[0] * 2, c[1] + p.normal[1] * 2, c[2] + p.normal[2] * 2);
        int back = fmt::BspLocateLeaf(st.bsp, c[0] - p.normal[0] * 2, c[1] - p.normal[1] * 2, c[2] - p.normal[2] * 2);
        EXPECT_GE(front, 0) << "a face with solid in front at " << c[0] << " " << c[1] << " " << c[2];
        if (solidBehind) {
            EXPECT_EQ(back, -1) << "a face with space behind at " << c[0] << " " << c[1] << " " << c[2];
        }
        // The triangles turn the way the game draws them.
        const fmt::MapVertex &a = p.vertices[p.indices[0]], &b = p.vertices[p.indices[1]], &d = p.vertices[p.indices[2]];
        float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
        // The cross product of two edges points to the side from which the triangle turns the
        // expected way, so its dot product with the normal must not be negative. A triangle
        // without area gives 0 and passes.
        float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GE(cr[0] * p.normal[0] + cr[1] * p.normal[1] + cr[2] * p.normal[2], 0.0f);
    }
}

// No corner of one polygon lies inside an edge of another: neighbours share their edge points,
// so no crack opens along a T-junction.
void CheckNoTJunctions(const fmt::MapFile& map) {
    // Corners of all polygons go into one list first, since an edge has to be tested against
    // corners that belong to other polygons. The cost grows with edges times corners, which suits
    // small maps.
    std::vector<std::array<float, 3>> corners;
    for (const fmt::MapPolygon& p : map.polygons)
        for (const fmt::MapVertex& v : p.vertices) corners.push_back({v.x, v.y, v.z});
    int found = 0;
    for (const fmt::MapPolygon& p : map.polygons)
        for (size_t i = 1; i < p.vertices.size(); ++i) {
            // The outline runs 1, 2, .. n - 1 after the shared first corner; its edges are checked.
            const fmt::MapVertex& a = p.vertices[i];
            // After the last corner the outline returns to corner 0.
            const fmt::MapVertex& b = p.vertices[i + 1 < p.vertices.size() ? i + 1 : 0];
            float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
            float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // Edges shorter than one unit are left out, which also keeps the division by len2
            // below away from zero.
            if (len2 < 1) continue;
            for (const auto& c : corners) {
                // Position of the corner's foot along the edge: 0 at a, 1 at b.
                float t = ((c[0] - a.x) * d[0] + (c[1] - a.y) * d[1] + (c[2] - a.z) * d[2]) / len2;
                // Skips feet within 0.1 unit of either end, where corners are properly shared. A
                // foot outside the edge makes one of the two products negative, so this line drops
                // it as well.
                if (t * std::sqrt(len2) < 0.1f || (1 - t) * std::sqrt(len2) < 0.1f) continue;
                float e[3] = {a.x + d[0] * t - c[0], a.y + d[1] * t - c[1], a.z + d[2] * t - c[2]};
                // The limit is for a squared distance: 1e-4 means that the corner lies within 0.01
                // unit of the edge.
                if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < 1e-4f) ++found;
            }
        }
    EXPECT_EQ(found, 0);
}

// The lightmap texel under a point of a floor (a polygon facing up at height y).
const uint8_t* FloorTexel(const mapc::CompiledStage& st, float x, float y, float z) {
    for (const fmt::MapPolygon& p : st.map.polygons) {
        // Takes faces that point up and lie at the wanted height. The first corner is enough for
        // the height, as a level face has the same y throughout.
        if (p.normal[1] < 0.99f || std::fabs(p.vertices[0].y - y) > 0.01f) continue;
        for (size_t t = 0; t < p.indices.size(); t += 3) {
            const fmt::MapVertex &a = p.vertices[p.indices[t]], &b = p.vertices[p.indices[t + 1]], &c = p.vertices[p.indices[t + 2]];
            // Barycentric weights of the point, worked out in the x-z plane because the face is
            // level. den is twice the triangle's signed area, so a triangle close to zero area is
            // skipped before the division.
            float den = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (std::fabs(den) < 1e-6f) continue;
            float wa = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / den;
            float wb = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / den;
            float wc = 1 - wa - wb;
            // A negative weight means that the point lies outside this triangle. Points on an edge
            // have a weight of 0 and are accepted.
            if (wa < 0 || wb < 0 || wc < 0) continue;
            float lu = wa * a.lu + wb * b.lu + wc * c.lu, lv = wa * a.lv + wb * b.lv + wc * c.lv;
            // The lightmap coordinates run from 0 to 1 over a page of 256 texels, so 0.5 becomes
            // texel 128.
            return st.pages[p.lightmap].At(int(lu * 256), int(lv * 256));
        }
    }
    ADD_FAILURE() << "no floor under " << x << " " << z;
    // Static, so the pointer stays valid after the return. The caller can read three channels
    // without a crash while the failure is already on record.
    static const uint8_t none[3] = {0, 0, 0};
    return none;
}

// Gives the compiler tests a directory to write stage files into and a recording device for the
// game's loader. TearDown runs before the members are destroyed, so the log is stopped while the
// directory still exists.
class BrushMap : public ::testing::Test {
protected:
    void SetUp() override { DefaultWorldSettings(); }
    void TearDown() override { StopLog(); }
    TestDir dir;
    Recorder rec;
};

} // namespace

// Takes one map all the way: compile, write the stage files, load them with the game's own code,
// then question the loaded tree. An error in the file format shows up here even if the compiler's
// data was right in memory.
TEST_F(BrushMap, ARoomWithASlopeAndAPillarLoadsInTheGameAndHoldsItsShape) {
    mapc::BrushResult r = Compile(Fixture("slope_pillar.map"));
    // The message is put together only when the check fails, so the list is not indexed while it
    // is empty.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
    CheckPolygons(r.stage);
    std::string error;
    ASSERT_TRUE(mapc::WriteStageFiles(r.stage, "maps", 1, 1, &error)) << error;
    // The loader needs an image for the texture names the map uses. Without them it would log rows
    // that the search for errors and warnings below would catch.
    WriteTextures({{"floor.bmp", SolidImage(8, 8, 90, 90, 90, "bmp")},
                   {"stone.bmp", SolidImage(8, 8, 90, 90, 90, "bmp")},
                   {"wall.bmp", SolidImage(8, 8, 90, 90, 90, "bmp")}});
    // Has to come before the load, or its rows would be missing and the search below would pass on
    // an empty log.
    StartLog(2);
    std::unique_ptr<LevelMap> map(LoadLevelMap(rec.dev, 1, 1));
    ASSERT_TRUE(map->ready);
    for (const std::string& row : LogRows()) {
        EXPECT_EQ(row.find("Error:"), std::string::npos) << row;
        EXPECT_EQ(row.find("Warning:"), std::string::npos) << row;
    }
    EXPECT_EQ(map->polygonCount, r.stage.map.polygons.size());
    EXPECT_EQ(map->start[0], 448);                   // the editor's (448, 96, 8), z up
    EXPECT_EQ(map->start[1], 8);
    EXPECT_EQ(map->start[2], 96);
    // The height of the exit. The compiler swaps the editor's y and z, so index 1 is the height in
    // game coordinates.
    EXPECT_EQ(map->goal[1], 48);
    EXPECT_GE(map->bsp->LocateLeaf(448, 50, 96), 0);
    EXPECT_EQ(map->bsp->LocateLeaf(336, 50, 336), -1);  // in the pillar
    EXPECT_EQ(map->bsp->LocateLeaf(200, 50, 128), -1);  // under the ramp
    EXPECT_GE(map->bsp->LocateLeaf(200, 100, 128), 0);  // over it
    // Segments through the game's tree: the pillar stops one; one along the slope runs free.
    struct Case { gfx::Vec3 a, b; bool clear; } cases[] = {
        {{300, 50, 336}, {372, 50, 336}, false},
        {{80, 29.25f, 128}, {240, 121.75f, 128}, true},
        {{150, 10, 128}, {250, 10, 128}, false},
        {{100, 60, 300}, {500, 60, 300}, true},
    };
    // The first and third segments meet solid, the pillar and the ramp. The second climbs 92.5
    // units over 160 along x and stays clear, which shows that the slope was not turned into steps
    // or a box.
    for (const Case& c : cases) EXPECT_EQ(map->bsp->LineOfSight(0, c.a, c.a, c.b, false), c.clear) << c.a.x << " " << c.a.z;
}

TEST_F(BrushMap, OverlappingAndTouchingBrushesLeaveNoFaceInsideSolid) {
    mapc::BrushResult r = Compile(Fixture("overlap.map"));
    CheckPolygons(r.stage);
    CheckNoTJunctions(r.stage.map);
    // Nothing lies on the plane where the two boxes touch, nor under the sunk crate.
    for (const fmt::MapPolygon& p : r.stage.map.polygons)
        for (const fmt::MapVertex& v : p.vertices) {
            // Looks for level faces at y 32 with a corner strictly inside the contact area, 160 to
            // 224 on x and z. Corners on its border are allowed, because the visible faces around
            // it end there.
            bool between = std::fabs(v.y - 32) < 0.01f && p.normal[1] != 0 && v.x > 160 && v.x < 224 && v.z > 160 && v.z < 224;
            EXPECT_FALSE(between);
            // A corner below the floor's top would belong to a buried part of the crate, which has
            // to be cut away.
            EXPECT_FALSE(v.y < 0);
        }
}

TEST_F(BrushMap, ALeakIsAnErrorWithTheWayToTheHole) {
    mapc::BrushResult r;
    // The compile has to fail with exactly this text, and it still fills r, whose leak path is
    // examined next.
    EXPECT_EQ(Refused(Fixture("leak.map"), &r), "leak: the inside of the map reaches the void from info_player_start at line 53");
    ASSERT_GE(r.leak.size(), 3u);
    EXPECT_EQ(r.leak.front().x, 64);                 // from the entity, 40 over its feet
    EXPECT_EQ(r.leak.front().y, 48);
    EXPECT_EQ(r.leak.front().z, 128);
    bool throughGap = false;
    // Looks for a point of the path inside the wall's thickness and at the height of the gap. It
    // is enough that one point qualifies, since the path may take any way through the room before
    // it.
    for (const mapc::Vec3& p : r.leak) throughGap |= p.x >= 255 && p.x <= 273 && p.y > 96 && p.y < 128;
    EXPECT_TRUE(throughGap);
    EXPECT_GT(r.leak.back().x, 280);                 // and out past the wall
    ASSERT_TRUE(mapc::WritePointFile("leak.pts", r.leak));
    std::string pts = ReadWholeFile("leak.pts");
    // The first line is 16 characters long, with its line end. The path's (64, 48, 128) has y and
    // z swapped back on writing, so the file reads x, depth, height.
    EXPECT_EQ(pts.substr(0, 16), "64.0 128.0 48.0\n");   // the editor's axes
}

TEST_F(BrushMap, ADetailBrushIsSolidButAddsNoClusterToVisibility) {
    std::string text = Fixture("detail.map");
    // Finds the detail entity in the text so that the same map can also be compiled without it.
    size_t from = text.find("{\n\"classname\" \"func_detail\"");
    // The pattern closes the last brush and then the entity. Adding its four characters puts the
    // cut after both braces, so the remaining text is still well formed.
    size_t to = text.find("}\n}\n", from) + 4;
    ASSERT_NE(from, std::string::npos);
    mapc::BrushResult with = Compile(text), without = Compile(text.substr(0, from) + text.substr(to));
    // Visibility sees the room alone: one cluster, no portal more; the pillar splits the leaf.
    EXPECT_EQ(with.stats.clusters, 1u);
    EXPECT_EQ(without.stats.clusters, 1u);
    EXPECT_EQ(with.stats.portals, without.stats.portals);
    EXPECT_EQ(without.stats.leaves, 1u);
    EXPECT_EQ(without.stats.cells, 1u);
    EXPECT_GT(with.stats.cells, 1u);                 // cut into cells that share the room's leaf
    EXPECT_EQ(with.stats.leaves, 1u);
    const size_t L = with.stage.bsp.leaves.size();
    // One byte for each ordered pair of leaves: entry i * L + j says whether leaf j can be seen
    // from leaf i.
    ASSERT_EQ(with.stage.pvs.size(), L * L);
    EXPECT_EQ(std::count(with.stage.pvs.begin(), with.stage.pvs.end(), 1), std::ptrdiff_t(L * L));   // rows of one cluster
    EXPECT_GT(with.stats.polygons, without.stats.polygons);
    CheckPolygons(with.stage);                       // the pillar is solid behind its faces now
    int pillarSides = 0;
    // Counts faces on the pillar's plane at x 112 that point towards lower x. One face means that
    // the cells in front of it have not cut it into pieces.
    for (const fmt::MapPolygon& p : with.stage.map.polygons) pillarSides += p.normal[0] == -1 && p.vertices[0].x == 112;
    EXPECT_EQ(pillarSides, 1);
    // In the game's tree the pillar (editor 112..144 on x and y) stops a move through it.
    std::string error;
    // Written out and loaded again, because a brush that visibility ignores must still block
    // movement in the tree the game uses.
    ASSERT_TRUE(mapc::WriteStageFiles(with.stage, "maps", 1, 1, &error)) << error;
    WriteTextures({{"floor.bmp", SolidImage(8, 8, 90, 90, 90, "bmp")},
                   {"stone.bmp", SolidImage(8, 8, 90, 90, 90, "bmp")},
                   {"wall.bmp", SolidImage(8, 8, 90, 90, 90, "bmp")}});
    std::unique_ptr<LevelMap> map(LoadLevelMap(rec.dev, 1, 1));
    ASSERT_TRUE(map->ready);
    EXPECT_EQ(map->bsp->LocateLeaf(128, 50, 128), -1);
    EXPECT_GE(map->bsp->LocateLeaf(60, 50, 128), 0);
    struct Case { gfx::Vec3 a, b; bool clear; } cases[] = {
        {{60, 50, 128}, {200, 50, 128}, false},      // through the pillar
        {{60, 50, 60}, {200, 50, 60}, true},         // beside it
        {{60, 50, 128}, {108, 50, 128}, true},       // up to its face
    };
    // The last segment ends at x 108, four units before the pillar's face at 112, so it stays
    // clear while the first one, on the same line, is stopped.
    for (const Case& c : cases) EXPECT_EQ(map->bsp->LineOfSight(0, c.a, c.a, c.b, false), c.clear) << c.a.z << " " << c.b.x;
    // The same pillar as a world brush splits the room into clusters.
    std::string world = text;
    // Removing this text drops the brace that ends worldspawn and the head of the detail entity.
    // The pillar's brush then belongs to worldspawn, and the entity's old closing brace ends it.
    const std::string opening = "}\n{\n\"classname\" \"func_detail\"\n";
    world.replace(world.find(opening), opening.size(), "");
    EXPECT_GT(Compile(world).stats.clusters, 1u);
}

TEST_F(BrushMap, TheFarRoomRoundTheCornerIsNotSeenFromTheNearOne) {
    std::string text = Fixture("bent.map");
    // Options(false) picks the fast visibility pass. It is compared with the full one further
    // down.
    mapc::BrushResult full = Compile(text), fast = Compile(text, Options(false));
    const mapc::CompiledStage& st = full.stage;
    const size_t L = st.bsp.leaves.size();
    // The entries are compared by position, which makes sense only if both compiles produced the
    // same number of leaves.
    ASSERT_EQ(fast.stage.bsp.leaves.size(), L);
    for (size_t i = 0; i < L; ++i) {
        // A leaf sees itself, and sight works both ways, so the matrix has to be symmetric. An
        // error in one direction would make a room vanish from one side only.
        EXPECT_EQ(st.pvs[i * L + i], 1);
        for (size_t j = 0; j < L; ++j) {
            EXPECT_EQ(st.pvs[i * L + j], st.pvs[j * L + i]);
            EXPECT_GE(fast.stage.pvs[i * L + j], st.pvs[i * L + j]);   // fast keeps more, never less
        }
    }
    // Game axes: the near room is x 0..256, z 0..256; the far one x 384..640, z 512..768.
    int near = fmt::BspLocateLeaf(st.bsp, 128, 64, 128), far = fmt::BspLocateLeaf(st.bsp, 512, 64, 640);
    int corridor = fmt::BspLocateLeaf(st.bsp, 380, 64, 128);
    ASSERT_GE(near, 0);
    ASSERT_GE(far, 0);
    ASSERT_GE(corridor, 0);
    // Five positions on each of four axes give 5 * 5 * 5 * 5 = 625 pairs. The grid is needed
    // because a room may be split into several leaves, and a single pair of points would test just
    // one combination.
    for (float x = 16; x < 256; x += 48)
        for (float z = 16; z < 256; z += 48)
            for (float fx = 400; fx < 640; fx += 48)
                for (float fz = 528; fz < 768; fz += 48) {
                    int a = fmt::BspLocateLeaf(st.bsp, x, 64, z), b = fmt::BspLocateLeaf(st.bsp, fx, 64, fz);
                    ASSERT_GE(a, 0);
                    ASSERT_GE(b, 0);
                    EXPECT_EQ(st.pvs[size_t(a) * L + size_t(b)], 0) << x << " " << z << " / " << fx << " " << fz;
                }
    // The counterpart to the grid above: a matrix of zeros would pass there but fails here, since
    // the corridor is in view of the near room.
    EXPECT_EQ(st.pvs[size_t(near) * L + size_t(corridor)], 1);
    // The share of visible pairs must be below 1, so the full pass has really hidden something.
    EXPECT_LT(full.stats.visShare, 1.0);
}

TEST_F(BrushMap, APillarCastsItsShadowOnTheLightmapAndTheBounceLiftsIt) {
    mapc::BrushOptions direct = Options();
    // Switched off for one of the two builds, so that the difference between them is the bounced
    // light alone.
    direct.bounce = false;
    mapc::BrushResult plain = Compile(Fixture("slope_pillar.map"), direct), bounced = Compile(Fixture("slope_pillar.map"));
    // Light at (400, 200, 400); both floor points are about 250 units from it, one behind the pillar.
    const uint8_t* shade = FloorTexel(plain.stage, 290, 0, 290);
    const uint8_t* lit = FloorTexel(plain.stage, 420, 0, 270);
    const uint8_t* shadeB = FloorTexel(bounced.stage, 290, 0, 290);
    const uint8_t* litB = FloorTexel(bounced.stage, 420, 0, 270);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(shade[c], 40, 4) << c;           // the ambient light only
        // The margin is far above rounding, so a weak or misplaced shadow fails instead of passing
        // by chance.
        EXPECT_GE(lit[c], shade[c] + 30) << c;
        EXPECT_GE(shadeB[c], shade[c] + 4) << c;     // light from the lit walls and floor
        EXPECT_GE(litB[c], shadeB[c] + 30) << c;     // the shadow stays
    }
}

TEST_F(BrushMap, TheValveAndTheStandardFormatGiveTheSameTextureCoordinates) {
    mapc::BrushResult standard = Compile(Fixture("room_standard.map")), valve = Compile(Fixture("room_valve.map"));
    const auto& a = standard.stage.map.polygons;
    const auto& b = valve.stage.map.polygons;
    ASSERT_EQ(a.size(), b.size());
    // One polygon for each inner side of a closed room; the outer sides of the walls are not kept.
    ASSERT_EQ(a.size(), 6u);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].vertices.size(), b[i].vertices.size());
        for (size_t k = 0; k < a[i].vertices.size(); ++k) {
            // Positions must match exactly, because the texture format has no part in the
            // geometry. The texture coordinates come from different formulas and are allowed a
            // rounding difference.
            EXPECT_EQ(a[i].vertices[k].x, b[i].vertices[k].x);
            EXPECT_FLOAT_EQ(a[i].vertices[k].u, b[i].vertices[k].u);
            EXPECT_FLOAT_EQ(a[i].vertices[k].v, b[i].vertices[k].v);
        }
    }
    // The floor: u = (x / 0.5 + 16) / 128, v = (-y / 2 + 32) / 128 in the editor's axes.
    for (const fmt::MapPolygon& p : a)
        if (p.normal[1] == 1)
            for (const fmt::MapVertex& v : p.vertices) {
                // For a corner at x 64 this gives (64 / 0.5 + 16) / 128 = 1.125. The game's z is
                // the editor's y, so z 64 gives a v of (-32 + 32) / 128 = 0.
                EXPECT_FLOAT_EQ(v.u, (v.x / 0.5f + 16) / 128);
                EXPECT_FLOAT_EQ(v.v, (-v.z / 2 + 32) / 128);
            }
}

TEST(BrushMapReader, SyntaxErrorsNameTheirLine) {
    const std::string world = "{\n\"classname\" \"worldspawn\"\n";
    struct Case { std::string text, error; } cases[] = {
        {"foo", "1: expected \"{\" of an entity, found \"foo\""},
        {"{\n\"classname\n}", "2: a quoted text has no closing quote"},
        {world, "1: the entity is not closed"},
        {world + "\"ambient\"\n}", "3: the key \"ambient\" has no quoted value"},
        {world + "{\n( 0 0 0 ) ( 0 1 0 ) stone 0 0 0 1 1\n}\n}", "4: expected \"(\", found \"stone\""},
        {world + "{\n( 0 0 99999 ) ( 0 1 0 ) ( 1 0 0 ) stone 0 0 0 1 1\n}\n}", "4: expected a coordinate within 32768, found \"99999\""},
        {world + "{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) stone 0 0 0 1\n}\n}", "5: expected a texture scale, found \"}\""},
        {world + "{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) stone [ 1 0 0 0 ] 0 0 1 1\n}\n}", "4: expected \"[\", found \"0\""},
        {world + "{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) stone 0 0 0 1 1\n", "3: the brush is not closed"},
        {world + "stray\n}", "3: expected a quoted key or a brush, found \"stray\""},
        {"// nothing but a comment\n", "2: no entity"},
    };
    for (const Case& c : cases) {
        mapc::MapSource src;
        std::string error;
        EXPECT_FALSE(mapc::ParseMap(c.text, &src, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // The test for the format steps over comments and blanks and goes by the opening brace. A text
    // that starts with a word, such as a room row, is taken for something else.
    EXPECT_TRUE(mapc::LooksLikeBrushMap("// a comment\n  {\n"));
    EXPECT_FALSE(mapc::LooksLikeBrushMap("room 0 0 0 10 10 10 a b c\n"));
}

// A room of six boxes with the given extra text inside the worldspawn and after it.
std::string Room(const std::string& inWorld, const std::string& after) {
    return "{\n\"classname\" \"worldspawn\"\n" + Box(-16, -16, -16, 272, 272, 0, "floor") + Box(-16, -16, 128, 272, 272, 144, "stone") +
           Box(-16, -16, 0, 0, 272, 128, "wall") + Box(256, -16, 0, 272, 272, 128, "wall") + Box(0, -16, 0, 256, 0, 128, "wall") +
           Box(0, 256, 0, 256, 272, 128, "wall") + inWorld + "}\n" +
           "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 64 8\"\n}\n{\n\"classname\" \"torv_exit\"\n\"origin\" \"200 200 48\"\n}\n" + after;
}

TEST_F(BrushMap, ACrateOfDetailLeavesTheWallsWholeAndTheirPolygonsAreDrawnWhereverTheyShow) {
    // A crate in the middle of the floor: editor 96..160 on x and y, 48 high.
    const std::string crate = "{\n\"classname\" \"func_detail\"\n" + Box(96, 96, 0, 160, 160, 48, "crate") + "}\n";
    // The second build lacks the crate and serves as the measure for cells and faces of the plain
    // room.
    mapc::BrushResult r = Compile(Room("", crate)), bare = Compile(Room("", ""));
    const mapc::CompiledStage& st = r.stage;
    CheckPolygons(st);
    CheckNoTJunctions(st.map);
    CheckCulling(st);
    // Five cuts, one a side the crate shows; its bottom on the floor makes no cell. The cells
    // share the room's leaf.
    EXPECT_EQ(bare.stats.cells, 1u);
    EXPECT_EQ(r.stats.cells, 5u);
    EXPECT_EQ(r.stats.leaves, 1u);
    // Game axes: walls at x and z 0 and 256, ceiling at y 128; the crate x, z 96..160, top at y 48.
    auto count = [](const fmt::MapFile& m, int axis, float at, float normal) {
        // Counts the faces that lie on one axis-aligned plane and point one way. The first corner
        // is enough, since all corners of such a face share that coordinate, and whole-number
        // planes allow the exact comparison.
        int n = 0;
        for (const fmt::MapPolygon& p : m.polygons) {
            const float c[3] = {p.vertices[0].x, p.vertices[0].y, p.vertices[0].z};
            n += p.normal[axis] == normal && c[axis] == at;
        }
        return n;
    };
    struct Side { int axis; float at, normal; bool room; } sides[] = {
        {0, 0, 1, true}, {0, 256, -1, true}, {2, 0, 1, true}, {2, 256, -1, true}, {1, 128, -1, true},   // walls, ceiling
        {0, 96, -1, false}, {0, 160, 1, false}, {2, 96, -1, false}, {2, 160, 1, false}, {1, 48, 1, false},   // the crate
    };
    // Walls and ceiling must stay one polygon each even though the crate cuts the room into five
    // cells. The crate's five visible sides are present with it and absent from the bare room.
    for (const Side& s : sides) {
        EXPECT_EQ(count(st.map, s.axis, s.at, s.normal), 1) << s.axis << " " << s.at;
        EXPECT_EQ(count(bare.stage.map, s.axis, s.at, s.normal), s.room ? 1 : 0) << s.axis << " " << s.at;
    }
    // The crate covers part of the floor, so the rest cannot be one convex polygon. Four pieces
    // round a square are enough, and more would mean needless cuts.
    EXPECT_LE(count(st.map, 1, 0, 1), 4);            // the floor round the crate
    // Round a corner, with the crate in the near room: visibility still keeps every part in view.
    mapc::BrushResult bent = Compile(Fixture("bent.map") + crate);
    EXPECT_GT(bent.stats.clusters, 1u);
    CheckPolygons(bent.stage);
    CheckCulling(bent.stage);
    EXPECT_LT(bent.stats.visShare, 1.0);
}

TEST(BrushMapReader, BrokenBrushesAndUnknownThingsAreSkippedWithAWarning) {
    // The first two planes are identical, so five planes give only four different sides.
    const std::string repeat = "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) wall 0 0 0 1 1\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) wall 0 0 0 1 1\n"
                               "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) wall 0 0 0 1 1\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) wall 0 0 0 1 1\n"
                               "( 64 64 64 ) ( 64 65 64 ) ( 65 64 64 ) wall 0 0 0 1 1\n}\n";
    // Three planes cannot close off a volume, whatever their position.
    const std::string three = "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) wall 0 0 0 1 1\n( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) wall 0 0 0 1 1\n"
                              "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) wall 0 0 0 1 1\n}\n";
    // Two opposite planes that face away from each other: nothing lies between them.
    const std::string flat = "{\n( 32 32 0 ) ( 32 33 0 ) ( 32 32 1 ) wall 0 0 0 1 1\n( 64 64 0 ) ( 64 64 1 ) ( 64 65 0 ) wall 0 0 0 1 1\n"
                             "( 32 32 0 ) ( 32 32 1 ) ( 33 32 0 ) wall 0 0 0 1 1\n( 64 64 0 ) ( 65 64 0 ) ( 64 64 1 ) wall 0 0 0 1 1\n"
                             "( 32 32 0 ) ( 33 32 0 ) ( 32 33 0 ) wall 0 0 0 1 1\n( 32 32 8 ) ( 32 33 8 ) ( 33 32 8 ) wall 0 0 0 1 1\n"
                             "( 40 40 4 ) ( 40 41 4 ) ( 40 40 5 ) wall 0 0 0 1 1\n( 39 40 4 ) ( 39 40 5 ) ( 39 41 4 ) wall 0 0 0 1 1\n}\n";
    // The three broken brushes go inside worldspawn and the two entities after it, so one compile
    // has to get past all of the trouble in a single run.
    std::string text = Room(repeat + three + flat, "{\n\"classname\" \"monster_thing\"\n\"origin\" \"8 8 8\"\n}\n"
                                                   "{\n\"classname\" \"light\"\n\"origin\" \"100 100 100\"\n\"brightness\" \"3\"\n\"radius\" \"big\"\n}\n");
    mapc::BrushResult r = Compile(text);
    const std::vector<std::string> expected = {
        "51: a brush plane repeats; the brush is skipped",
        "58: a brush has fewer than four planes; the brush is skipped",
        "63: a brush has no volume; the brush is skipped",
        "82: unknown entity monster_thing is skipped",
        "89: unknown key \"brightness\" of light is skipped",
        "90: \"radius\" of light must be a whole number 1..65535; 300 is used",
    };
    // The full list is compared, so an extra warning fails as well as a missing one or a changed
    // order.
    EXPECT_EQ(r.warnings, expected);
    // The room's six boxes; the three skipped brushes are not counted.
    EXPECT_EQ(r.stats.brushes, 6u);
}

TEST(BrushMapEntities, ObjectsAndEffectsBecomeThePlacementText) {
    // The object targets k1, and k1 targets k2, so the two keys form a path in that order. The
    // second object has no target and no model, which shows the values used when keys are left
    // out.
    std::string text = Room("\"bonustime\" \"150\"\n",
                            "{\n\"classname\" \"torv_object\"\n\"origin\" \"100 40 0\"\n\"model\" \"3\"\n\"stage2\" \"2\"\n\"alt\" \"1\"\n"
                            "\"difficulty\" \"0 1 1\"\n\"target\" \"k1\"\n}\n"
                            "{\n\"classname\" \"torv_key\"\n\"origin\" \"200 40 0\"\n\"targetname\" \"k1\"\n\"target\" \"k2\"\n}\n"
                            "{\n\"classname\" \"torv_key\"\n\"origin\" \"200 200 16\"\n\"targetname\" \"k2\"\n}\n"
                            "{\n\"classname\" \"torv_object\"\n\"origin\" \"30 220 0\"\n}\n"
                            "{\n\"classname\" \"torv_effect\"\n\"origin\" \"128 128 100\"\n\"effect\" \"13\"\n}\n");
    mapc::BrushOptions opt = Options();
    // The stage number goes into the placement text: it is the second number of both object rows
    // and the last one of the effect row.
    opt.stage = 2;
    mapc::BrushResult r = Compile(text, opt);
    EXPECT_TRUE(r.warnings.empty());
    // Positions come out as x, height, depth, with 4 added to the height of an object's keys:
    // (200, 200, 16) becomes 200 20 200. An object's own place is its first key, followed by its
    // chain. The effect keeps its height, so (128, 128, 100) becomes 128 100 128.
    EXPECT_EQ(r.placement,
              "time 150\n"
              "objekt 3 2 2\nalt\nobt 0 1 1\nkey 100 4 40\nkey 200 4 40\nkey 200 20 200\nend\n"
              "objekt 0 2 0\nkey 30 4 220\nend\n"
              "efekt 13 128 100 128 2\n");
}

TEST(BrushMapLimits, AMapPastALimitIsRefusedByName) {
    std::string many;
    // 101 small boxes in rows of ten, each with a texture name of its own. With the room's floor,
    // stone and wall that makes the 104 in the message.
    for (int i = 0; i < 101; ++i) many += Box(8 + (i % 10) * 24, 8 + (i / 10) * 24, 0, 24 + (i % 10) * 24, 24 + (i / 10) * 24, 8, "t" + std::to_string(i));
    // One character more than the 49 a texture name may have.
    const std::string longName(50, 'x');
    // The third case moves the player's start to x -8, inside the wall that spans -16 to 0. The
    // nine characters replaced are the quoted origin, quotes included, so the rest of the text
    // keeps its line numbers.
    struct Case { std::string text, error; } cases[] = {
        {Room(many, ""), "the map uses 104 textures; the game holds at most 100"},
        {Room(Box(100, 100, 0, 120, 120, 20, longName), ""), "texture name \"" + longName + "\" is longer than 49 characters"},
        {Room("", "").replace(Room("", "").find("\"64 64 8\""), 9, "\"-8 64 8\""), "info_player_start at line 52 stands in solid"},
        {"{\n\"classname\" \"worldspawn\"\n" + Box(0, 0, 0, 64, 64, 64, "w") + "}\n", "the map has no info_player_start"},
        {"{\n\"classname\" \"light\"\n}\n", "1: the first entity must be the worldspawn"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refused(c.text), c.error);
}

TEST(BrushMapLimits, TooManyLightmapPagesMakeTheTexelsCoarserWithAWarning) {
    // 8192 x 8192 units of floor and ceiling at 4 units a texel would take 256 pages.
    std::string text = "{\n\"classname\" \"worldspawn\"\n\"luxel\" \"4\"\n" + Box(-16, -16, -16, 8208, 8208, 0, "floor") +
                       Box(-16, -16, 64, 8208, 8208, 80, "stone") + Box(-16, -16, 0, 0, 8208, 64, "wall") +
                       Box(8192, -16, 0, 8208, 8208, 64, "wall") + Box(0, -16, 0, 8192, 0, 64, "wall") +
                       Box(0, 8192, 0, 8192, 8208, 64, "wall") +
                       "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 64 8\"\n}\n{\n\"classname\" \"torv_exit\"\n\"origin\" \"200 200 32\"\n}\n";
    mapc::BrushResult r = Compile(text, Options(false));
    const std::vector<std::string> expected = {"0: the lightmaps need more than 100 pages at 4 units a texel; 8 is used"};
    EXPECT_EQ(r.warnings, expected);
    // At 8 units a texel, 8192 units take 1024 texels, or four pages of 256 to a side. Floor and
    // ceiling then need about 2 * 16 = 32 pages, which fits between the two bounds below.
    EXPECT_EQ(r.stats.luxel, 8);
    EXPECT_LE(r.stats.pages, 100u);
    // The lower bound makes sure that the texels were not made coarser than necessary.
    EXPECT_GT(r.stats.pages, 25u);
}

// Work shared between threads may finish in any order, and none of that may reach the result.
// Comparing the written bytes catches a difference in order as well as in value.
TEST(BrushMapOutput, TwoBuildsOnDifferentThreadCountsGiveTheSameBytes) {
    std::string text = Fixture("walk.map");
    mapc::BrushOptions one = Options(), four = Options();
    one.threads = 1;
    four.threads = 4;
    mapc::BrushResult a = Compile(text, one), b = Compile(text, four);
    fmt::Bytes x, y;
    std::string error;
    ASSERT_TRUE(fmt::WriteMap(a.stage.map, &x, &error));
    ASSERT_TRUE(fmt::WriteMap(b.stage.map, &y, &error));
    EXPECT_EQ(x, y);
    ASSERT_TRUE(fmt::WriteLightmaps(a.stage.pages, &x, &error));
    ASSERT_TRUE(fmt::WriteLightmaps(b.stage.pages, &y, &error));
    EXPECT_EQ(x, y);
    ASSERT_TRUE(fmt::WriteBsp(a.stage.bsp, &x, &error));
    ASSERT_TRUE(fmt::WriteBsp(b.stage.bsp, &y, &error));
    EXPECT_EQ(x, y);
    // The visibility matrix is compared directly, as it is a plain list of bytes.
    EXPECT_EQ(a.stage.pvs, b.stage.pvs);
    CheckPolygons(a.stage);
    CheckNoTJunctions(a.stage.map);
    // Shows that the map has hidden pairs, so the visibility step had real work to do in both
    // builds.
    EXPECT_LT(a.stats.visShare, 1.0);
}

// A room of n x n units of 32 with a small crate in every unit but the first, as world or as
// detail brushes.
std::string CrateField(int n, bool detail) {
    const int s = n * 32;
    std::string crates;
    // Each unit gets a crate 8 units wide in its middle, from 12 to 20 on both axes. Unit (0, 0)
    // stays empty because the player starts at (16, 16), which would be inside its crate.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i || j) crates += Box(i * 32 + 12, j * 32 + 12, 0, i * 32 + 20, j * 32 + 20, 8, "k");
    // For detail brushes the inserted text closes worldspawn after the walls and opens a
    // func_detail entity, so the same crates land in the other kind. The final brace closes
    // whichever entity is open.
    return "{\n\"classname\" \"worldspawn\"\n" + Box(-16, -16, -16, s + 16, s + 16, 0, "f") + Box(-16, -16, 64, s + 16, s + 16, 80, "c") +
           Box(-16, -16, 0, 0, s + 16, 64, "w") + Box(s, -16, 0, s + 16, s + 16, 64, "w") + Box(0, -16, 0, s, 0, 64, "w") +
           Box(0, s, 0, s, s + 16, 64, "w") + (detail ? "}\n{\n\"classname\" \"func_detail\"\n" : "") + crates + "}\n" +
           "{\n\"classname\" \"info_player_start\"\n\"origin\" \"16 16 8\"\n}\n{\n\"classname\" \"torv_exit\"\n\"origin\" \"16 48 32\"\n}\n";
}

TEST(BrushMapLimits, TooManyLeavesOrVerticesAreRefusedByName) {
    // 52 * 52 - 1 = 2703 world crates split the room so far that the leaves pass 8192. The 2499
    // detail crates of the next case share the room's leaf, so there the vertex limit is the one
    // that is hit.
    EXPECT_EQ(Refused(CrateField(52, false)), "the map needs 8212 leaves; the game's visibility matrix holds at most 8192");
    EXPECT_EQ(Refused(CrateField(50, true)), "the map has 71838 vertices; the game holds at most 65535");
    // 399 world crates stay below the limit. This shows that the refusal depends on the size of
    // the field and not on its shape.
    EXPECT_LT(Compile(CrateField(20, false), Options(false)).stats.leaves, 8192u);   // a smaller field fits
}
