/*
 * Exercises BspTree from the bytes of a tree to its answers about leaves, sight lines, visibility
 * and the view frustum. Most tests build a tree in memory, turn it into bytes with the format
 * writer, hand them to ReadBsp and compare the queries with results worked out by hand; two use
 * the constructor that takes a level and a stage and reads from the maps folder. Log rows are part
 * of the contract, so StartLog has to run before the call under test and LogRows after it.
 * LineOfSight leaves its result in the tree's collisionPlane and clipPlane, and the frustum
 * queries need both transforms set on the device before ExtractFrustum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "game/world/BspTree.h"
#include "platform/gfx/Math.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

// Gives each test default settings, a directory and a log that is stopped at the end, so that no
// state carries over from one test to the next.
class BspTreeTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultWorldSettings(); }
    void TearDown() override { StopLog(); }

    // Serialises a tree the way a file would hold it. A writer failure is recorded with its error
    // text but does not stop the test, which goes on with whatever bytes were produced.
    fmt::Bytes BspBytes(const fmt::BspFile& f)
    {
        fmt::Bytes b;
        std::string error;
        EXPECT_TRUE(fmt::WriteBsp(f, &b, &error)) << error;
        return b;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the log is stopped
    // while the directory object still exists.
    TestDir dir;
};

// A chain of n nodes whose planes every point is in front of; the last front is leaf 0.
fmt::BspFile Chain(int n)
{
    // The plane 0, 0, 0, 1 evaluates to 1 at every point, so a descent can only go to the front.
    // Chain(3) gives node 0 to node 1 to node 2 to leaf 0, which makes n exactly the number of
    // nodes visited.
    fmt::BspFile f;
    for (int i = 0; i < n; ++i)
        f.nodes.push_back(i + 1 < n ? Node(0, 0, 0, 1, i + 1, -1) : Node(0, 0, 0, 1, 0, -1, true));
    f.leaves.push_back({{0, 0, 0}, {1, 1, 1}, {0, 0, 0}});
    return f;
}

} // namespace

// Pins the exact rows, in order, of loading a stage and freeing it again.
TEST_F(BspTreeTest, LoadsTreeAndPvsWithTheirRows)
{
    Stage s = TwoRooms();
    WriteStage(s);
    StartLog(1);
    {
        // The inner block ends the tree's life before the rows are read, because the last two
        // expected rows come from its destructor. The device may be null here, as nothing in the
        // test needs the transforms.
        BspTree tree(nullptr, 1, 1);
        EXPECT_EQ(tree.NodeCount(), 16u);
        EXPECT_EQ(tree.LeafCount(), 3u);
    }
    std::vector<std::string> expected = {
        Info("Laduju BSP strom..."),
        Info(Indent + "Alokace pameti (0.540 KB) probehla uspesne."),
        Info(Indent + "Nahravam PVS..."),
        Info(Indent + "Nacitam ze souboru PVS..."),
        Info(Indent + "PVS nactena."),
        Info(Indent + "BSP strom naladovan... Pocet nodes: 16 leaves: 3"),
        Info("Uvolnuju BSP strom..."),
        Info(Indent + "BSP strom uvolnen."),
    };
    EXPECT_EQ(LogRows(), expected);
}

TEST_F(BspTreeTest, MissingPvsFileMakesEveryLeafSeeEveryLeaf)
{
    Stage s = TwoRooms();
    // Each leaf sees only itself in this matrix. Were it to reach the tree, the pairs off the
    // diagonal would be false, so the all-true result below can only come from the missing file.
    s.pvs = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    s.writePvs = false;
    WriteStage(s);
    StartLog(1);
    BspTree tree(nullptr, 1, 1);
    std::vector<std::string> rows = LogRows();
    // Asserted rather than expected, since the lines below index into the rows.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], Info(Indent + "Nahravam PVS..."));
    EXPECT_EQ(rows[3], Warning(Indent + "Chybi soubor PVS."));
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) EXPECT_TRUE(tree.Pvs(i, j)) << i << " " << j;
}

// No stage is written, so level 4, stage 2 looks for maps\42bsp.dat and fails. The object still
// has to be usable: no nodes, every point solid, no line clear.
TEST_F(BspTreeTest, MissingBspFileLeavesAnEmptyTree)
{
    StartLog(1);
    BspTree tree(nullptr, 4, 2);
    std::vector<std::string> expected = {Info("Laduju BSP strom..."),
                                         Error("Chyba - nelze otevrit soubor maps\\42bsp.dat.")};
    // The rows are compared before the queries, so this covers only what the constructor logged.
    EXPECT_EQ(LogRows(), expected);
    EXPECT_EQ(tree.NodeCount(), 0u);
    EXPECT_EQ(tree.LocateLeaf(1, 2, 3), -1);
    EXPECT_FALSE(tree.LineOfSight(0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, false));
}

// A stored channel v becomes min(255, 2v + 80): 10 gives 100, 87 gives 254, and 88 would give 256
// and is capped. A stored 0 gives 80. The cap has to come before the value is narrowed to a byte,
// or 256 would wrap to 0.
TEST_F(BspTreeTest, LeafColoursBecomeTwiceThePlusEightyCappedAt255)
{
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    const uint8_t* a = tree.Leaf(0).color;            // stored 10, 20, 100
    EXPECT_EQ(a[0], 100);
    EXPECT_EQ(a[1], 120);
    EXPECT_EQ(a[2], 255);
    const uint8_t* c = tree.Leaf(2).color;            // stored 200, 88, 87
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 255);
    EXPECT_EQ(c[2], 254);
    EXPECT_EQ(tree.Leaf(1).color[0], 80);
    EXPECT_EQ(tree.Leaf(2).min[0], 200.0f);
    EXPECT_EQ(tree.Leaf(2).max[2], 100.0f);
}

// A point whose plane value is exactly 0 counts as in front, and -1 means solid. There is no
// tolerance here: y = 50.001 is already outside the corridor that ends at y = 50, whereas
// LineOfSight forgives up to 0.01.
TEST_F(BspTreeTest, LocateLeafFindsLeavesAndPointsOnPlanesGoFront)
{
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    struct Case { float x, y, z; int32_t leaf; } cases[] = {
        {50, 50, 50, 0},   {150, 25, 50, 1},  {250, 50, 50, 2},
        {150, 80, 50, -1},                              // above the corridor: solid
        {-10, 50, 50, -1}, {350, 50, 50, -1},
        {100, 25, 50, 0},                               // on the root plane: front, room A
        {200, 25, 50, 1},                               // on the corridor's end plane: front, corridor
        {150, 50, 75, 1},                               // on two corridor planes at once
        {150, 50.001f, 50, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.LocateLeaf(c.x, c.y, c.z), c.leaf) << c.x << ", " << c.y << ", " << c.z;
}

// The descent is limited to 100 nodes. This limit belongs to the query, not to the loader: ReadBsp
// accepts the 101-node chain, and only LocateLeaf gives up on it, with -1 and a warning.
TEST_F(BspTreeTest, LocateLeafGivesUpAfterAHundredNodes)
{
    fmt::Bytes ok = BspBytes(Chain(100));
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(ok.data(), ok.size(), "x"));
    StartLog(1);
    EXPECT_EQ(tree.LocateLeaf(0, 0, 0), 0);           // the answer on the hundredth node still counts
    EXPECT_TRUE(LogRows().empty());

    fmt::Bytes deep = BspBytes(Chain(101));
    // Loading into the same object replaces the former tree.
    ASSERT_TRUE(tree.ReadBsp(deep.data(), deep.size(), "x"));
    // Starting the log again drops the rows written so far, so the loader's own rows cannot mix
    // with the one expected below.
    StartLog(1);
    EXPECT_EQ(tree.LocateLeaf(0, 0, 0), -1);
    std::vector<std::string> expected = {Warning("Chyba - zacykleni pri zjistovani aktualniho leafu!")};
    EXPECT_EQ(LogRows(), expected);
}

TEST_F(BspTreeTest, LineOfSightThroughRoomsCorridorAndWalls)
{
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    // The collision plane is what LineOfSight should report for a blocked line. It stays all zero
    // when the whole line lies in solid without crossing a plane, as in the last case, because
    // there is then no clip plane to take.
    struct Case {
        const char* what;
        gfx::Vec3 s, e;
        bool clear;
        BspPlane collision;
    } cases[] = {
        {"inside room A", {10, 10, 10}, {90, 90, 90}, true, {0, 0, 0, 0}},
        {"A to B through the corridor", {50, 25, 50}, {250, 25, 50}, true, {0, 0, 0, 0}},
        {"B back to A", {250, 25, 50}, {50, 25, 50}, true, {0, 0, 0, 0}},
        {"through the floor", {50, 50, 50}, {50, -50, 50}, false, {0, 1, 0, 0}},
        {"through the far wall of B", {250, 50, 50}, {350, 50, 50}, false, {-1, 0, 0, 300}},
        // Above the corridor the piece behind the corridor's ceiling lies wholly in solid: the
        // plane kept is the clip plane of that path, the corridor's end at x = 200.
        {"A to B above the corridor", {50, 80, 50}, {250, 80, 50}, false, {-1, 0, 0, 200}},
        {"along the floor", {10, 0, 10}, {90, 0, 10}, true, {0, 0, 0, 0}},
        {"just under the floor, within 0.01", {10, -0.005f, 10}, {90, -0.005f, 10}, true, {0, 0, 0, 0}},
        {"under the floor", {10, -0.02f, 10}, {90, -0.02f, 10}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A value no case expects. Starting at node 0 has to clear it, which the last case shows
        // by expecting zeros.
        tree.collisionPlane = {9, 9, 9, 9};
        // The start point is passed twice: first as the reference from which plane distances are
        // measured, then as the start of the piece being tested. The recursion shortens the piece
        // but needs the reference unchanged.
        EXPECT_EQ(tree.LineOfSight(0, c.s, c.s, c.e, false), c.clear) << c.what;
        // The plane is checked only for blocked lines; for a clear one its content is not part of
        // the contract tested here.
        if (!c.clear) {
            EXPECT_EQ(tree.collisionPlane.a, c.collision.a) << c.what;
            EXPECT_EQ(tree.collisionPlane.b, c.collision.b) << c.what;
            EXPECT_EQ(tree.collisionPlane.c, c.collision.c) << c.what;
            EXPECT_EQ(tree.collisionPlane.d, c.collision.d) << c.what;
        }
    }
}

TEST_F(BspTreeTest, LineOfSightKeepsTheNearerOfCollisionAndClipPlane)
{
    // Root splits at x = 0 (front x <= 0 is empty leaf 0); behind it node 1 with solid behind
    // y >= 0's back. A query from node 1 with a preset collision plane far from ref keeps the
    // nearer clip plane; a near one is kept.
    fmt::BspFile f;
    // The plane value is -x, so x = -5 gives 5 and lies in front, in leaf 0, while x = 5 gives -5
    // and goes on to node 1.
    f.nodes.push_back(Node(-1, 0, 0, 0, 0, 1, true));
    f.nodes.push_back(Node(0, 1, 0, 0, 1, -1, true));
    f.leaves = {{{-10, -10, -10}, {0, 10, 10}, {0, 0, 0}}, {{0, 0, -10}, {10, 10, 10}, {0, 0, 0}}};
    fmt::Bytes b = BspBytes(f);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    // From leaf 0 across x = 0 into the solid under y = 0: the piece behind the root lies wholly
    // behind y >= 0, so the clip plane (the root's) becomes the collision plane.
    EXPECT_FALSE(tree.LineOfSight(0, {-5, -5, 0}, {-5, -5, 0}, {5, -5, 0}, false));
    EXPECT_EQ(tree.collisionPlane.a, -1.0f);
    EXPECT_EQ(tree.collisionPlane.d, 0.0f);
    // Starting at node 1 keeps the planes of the caller: a collision plane nearer to ref than the
    // clip plane stays.
    tree.collisionPlane = {0, 0, 1, -1};              // distance -1 from ref
    tree.clipPlane = {0, 0, 1, -50};                  // distance -50
    // The reference is the origin, so the distance of each preset plane is simply its d. Both ends
    // have y = -5, behind node 1's plane with solid at its back, so the call goes straight to
    // choosing between the two planes: -1 is nearer than -50 and stays.
    EXPECT_FALSE(tree.LineOfSight(1, {0, 0, 0}, {5, -5, 0}, {6, -5, 0}, false));
    EXPECT_EQ(tree.collisionPlane.d, -1.0f);
    tree.clipPlane = {0, 0, 1, -0.5f};                // nearer than the collision plane: taken
    EXPECT_FALSE(tree.LineOfSight(1, {0, 0, 0}, {5, -5, 0}, {6, -5, 0}, false));
    EXPECT_EQ(tree.collisionPlane.d, -0.5f);
}

// The rows show the order of the recursion, and every distance is measured from the first point
// passed.
TEST_F(BspTreeTest, LineOfSightTraceRows)
{
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    StartLog(2);
    // The floor plane y = 0 is 50 away from the reference at y = 50, hence "vzdal 50.0". The same
    // segment is printed three times because it passes whole through the first nodes before one
    // splits it.
    EXPECT_FALSE(tree.LineOfSight(0, {50, 50, 50}, {50, 50, 50}, {50, -50, 50}, true));
    const std::string test = "Testuju 50.00, 50.00, 50.00  --->  50.00, -50.00, 50.00";
    std::vector<std::string> expected = {
        Info("test start"), Info(test), Info(test), Info(test),
        Info("New cfl plane, 0.0x + 1.0y + 0.0z + 0.0, vzdal 50.0"),
        Info("Back je solid - false"),
    };
    EXPECT_EQ(LogRows(), expected);

    StartLog(2);
    // The reference is at x = 50. The root plane -x + 100 splits the line first; the plane finally
    // kept is -x + 200, whose distance is -50 + 200 = 150, as the row before the last says.
    EXPECT_FALSE(tree.LineOfSight(0, {50, 80, 50}, {50, 80, 50}, {250, 80, 50}, true));
    std::vector<std::string> rows = LogRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[2], Info("New clip plane -1.0x + 0.0y + 0.0z + 100.0, back 6, front 1, isleaf 0"));
    EXPECT_EQ(rows[rows.size() - 2], Info("New cfl plane from clipplane, -1.0x + 0.0y + 0.0z + 200.0, vzdal 150.0"));
    EXPECT_EQ(rows.back(), Info("Obe sou za rovinou, back je solid - false"));

    StartLog(1);                                      // the trace rows are details
    EXPECT_FALSE(tree.LineOfSight(0, {50, 50, 50}, {50, 50, 50}, {50, -50, 50}, true));
    EXPECT_TRUE(LogRows().empty());
}

// An index past the end has to be caught before the node is read. The tree has 16 nodes, so 16 is
// the first bad index; 100001 lies beyond even the largest tree the loader takes. Both give the
// same warning and a blocked line.
TEST_F(BspTreeTest, LineOfSightRefusesNodeIndicesOfABrokenTree)
{
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    StartLog(1);
    EXPECT_FALSE(tree.LineOfSight(100001, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false));
    EXPECT_FALSE(tree.LineOfSight(16, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false));
    const std::string row = Warning("Chyba - pravdepodobne zacykleni ve volani funkce LineOfSight");
    std::vector<std::string> expected = {row, row};
    EXPECT_EQ(LogRows(), expected);
}

// The eye is at 50, 50, 50 and looks along +x with +y up, which puts +z on the left. At x = 100,
// 50 units ahead, the view reaches about 31 up and down and about 63 to each side, so an offset of
// 150 is outside either way.
TEST_F(BspTreeTest, FrustumFromTheDeviceTransforms)
{
    Recorder rec;
    rec.dev->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH({50, 50, 50}, {150, 50, 50}, {0, 1, 0}));
    rec.dev->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(rec.dev);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    tree.ExtractFrustum();

    EXPECT_TRUE(tree.PointInFrustum(100, 50, 50));
    EXPECT_TRUE(tree.PointInFrustum(9000, 50, 50));
    EXPECT_FALSE(tree.PointInFrustum(20, 50, 50));    // behind the eye
    // The near test is z + w >= 0 although this projection puts the near plane at z = 0. With z
    // about d - 5 and w = d the boundary falls at d = 2.5, so a point 2 ahead fails while one 3
    // ahead would pass.
    EXPECT_FALSE(tree.PointInFrustum(52, 50, 50));    // nearer than the near plane (z = -w: about half of 5)
    EXPECT_FALSE(tree.PointInFrustum(11000, 50, 50)); // beyond the far plane
    EXPECT_FALSE(tree.PointInFrustum(100, 50, 200));  // far to the left
    EXPECT_FALSE(tree.PointInFrustum(100, 200, 50));  // far above

    EXPECT_TRUE(tree.BoxInFrustum(80, 40, 40, 120, 60, 60));    // wholly inside
    EXPECT_TRUE(tree.BoxInFrustum(0, 0, 0, 100, 100, 100));     // straddles the near plane
    // At x = 100 the box begins 50 to the left, inside the limit of about 63, and runs far past
    // it. A box is rejected only when it lies wholly outside.
    EXPECT_TRUE(tree.BoxInFrustum(100, 40, 100, 110, 60, 500)); // straddles the left plane
    EXPECT_FALSE(tree.BoxInFrustum(0, 0, 0, 40, 100, 100));     // wholly behind
    EXPECT_FALSE(tree.BoxInFrustum(100, 40, 300, 110, 60, 500));// wholly left of it
    EXPECT_TRUE(tree.LeafInFrustum(2));
    EXPECT_TRUE(tree.LeafInFrustum(0));
    EXPECT_FALSE(tree.LeafInFrustum(3));                        // no such leaf

    // The planes face outwards: the eye's view direction points away from the near plane's normal.
    EXPECT_LT(tree.frustum[4].a, 0.0f);
    EXPECT_GT(tree.frustum[5].a, 0.0f);
}

// The stream holds one bit for each unordered pair, lowest bit first: (0,1), (0,2), (1,2). The
// diagonal is not stored and is always visible.
TEST_F(BspTreeTest, ThreeLeavesUseExactlyThreePvsBits)
{
    Stage s = TwoRooms();
    fmt::Bytes b = BspBytes(s.bsp);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    for (int bits = 0; bits < 8; ++bits) {
        // Bits 3 to 7 and a second byte are noise that must change nothing.
        for (uint8_t noise : {uint8_t(0x00), uint8_t(0xF8), uint8_t(0xA8)}) {
            // With bits = 5 and noise 0xF8 the byte is 0xFD: pairs (0,1) and (1,2) are visible,
            // (0,2) is not, and the five upper bits belong to no pair.
            uint8_t data[2] = {uint8_t(bits | noise), 0x5A};
            tree.ReadPvs(data, sizeof data);
            bool v01 = bits & 1, v02 = bits & 2, v12 = bits & 4;
            EXPECT_EQ(tree.Pvs(0, 1), v01);
            EXPECT_EQ(tree.Pvs(1, 0), v01);
            EXPECT_EQ(tree.Pvs(0, 2), v02);
            EXPECT_EQ(tree.Pvs(2, 0), v02);
            EXPECT_EQ(tree.Pvs(1, 2), v12);
            EXPECT_EQ(tree.Pvs(2, 1), v12);
            for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(tree.Pvs(i, i));
        }
    }
}

// Leaf counts on both sides of one and two 64-leaf words, each with a whole stream of mixed
// bytes and then, into the same tree, one cut short; the whole matrix against the stream.
TEST_F(BspTreeTest, PvsMatrixMatchesItsBitStreamWhole)
{
    for (uint32_t leaves : {1u, 2u, 9u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
        fmt::BspFile f;
        for (uint32_t i = 0; i < leaves; ++i) {
            // Node i tests x >= i, with leaf i in front and the next node behind, so every leaf
            // has its own node. At 200 nodes the chain stays well below the loader's depth limit
            // of 1000.
            f.nodes.push_back(Node(1, 0, 0, -float(i), int32_t(i), i + 1 < leaves ? int32_t(i + 1) : -1, true));
            f.leaves.push_back({{0, 0, 0}, {1, 1, 1}, {0, 0, 0}});
        }
        fmt::Bytes b = BspBytes(f);
        BspTree tree(nullptr);
        ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x")) << leaves;
        // For 9 leaves this is 36 bits, stored in 5 bytes. For a single leaf there are no pairs
        // and the stream is empty.
        const size_t bits = size_t(leaves) * (leaves - 1) / 2;
        std::vector<uint8_t> stream((bits + 7) / 8);
        uint32_t seed = 12345u + leaves;
        // A fixed generator seeded by the leaf count, so a failing size fails again with the same
        // bytes. The unsigned arithmetic wraps by definition.
        for (uint8_t& v : stream) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        // The order matters: the short read comes second, so any zero bit left over from the full
        // read shows up where the cut stream must count as visible.
        for (size_t given : {stream.size(), stream.size() / 3}) {
            tree.ReadPvs(stream.data(), given);
            std::vector<uint8_t> expected(size_t(leaves) * leaves), got(size_t(leaves) * leaves);
            size_t bit = 0;
            for (uint32_t i = 0; i < leaves; ++i) {
                expected[size_t(i) * leaves + i] = 1;
                // The bit index runs on across rows without padding. With 9 leaves row 0 uses bits
                // 0 to 7 and pair (1,2) is bit 8. Bits past the given bytes are expected to be 1.
                for (uint32_t j = i + 1; j < leaves; ++j, ++bit) {
                    const uint8_t v = bit / 8 < given ? (stream[bit / 8] >> (bit % 8)) & 1 : 1;
                    expected[size_t(i) * leaves + j] = expected[size_t(j) * leaves + i] = v;
                }
            }
            // Reads both triangles and the diagonal, so an entry set in one direction only is
            // noticed.
            for (uint32_t i = 0; i < leaves; ++i)
                for (uint32_t j = 0; j < leaves; ++j) got[size_t(i) * leaves + j] = tree.Pvs(i, j);
            EXPECT_EQ(got, expected) << leaves << " leaves, " << given << " bytes";
        }
    }
}

TEST_F(BspTreeTest, MissingPvsBytesCountAsVisible)
{
    // Leaf 4 hangs on no node, yet the tree loads and the leaf takes part in the matrix, because
    // the PVS is sized by the leaf count and not by what the nodes reach.
    fmt::BspFile f;
    for (int i = 0; i < 4; ++i) f.nodes.push_back(Node(1, 0, 0, float(-i), i, i + 1 < 4 ? i + 1 : -1, true));
    for (int i = 0; i < 5; ++i) f.leaves.push_back({{0, 0, 0}, {1, 1, 1}, {0, 0, 0}});
    f.nodes[3].back = -1;
    fmt::Bytes b = BspBytes(f);
    BspTree tree(nullptr);
    ASSERT_TRUE(tree.ReadBsp(b.data(), b.size(), "x"));
    // Ten pairs: (0,1) (0,2) (0,3) (0,4) (1,2) (1,3) (1,4) (2,3) in byte 0, (2,4) (3,4) missing.
    uint8_t data[1] = {0x00};
    tree.ReadPvs(data, 1);
    EXPECT_FALSE(tree.Pvs(0, 1));
    EXPECT_FALSE(tree.Pvs(2, 3));
    EXPECT_TRUE(tree.Pvs(2, 4));
    EXPECT_TRUE(tree.Pvs(4, 3));
    tree.ReadPvs(nullptr, 0);
    for (uint32_t i = 0; i < 5; ++i)
        for (uint32_t j = 0; j < 5; ++j) EXPECT_TRUE(tree.Pvs(i, j));
    // Missing data counts as visible, but an index past the last leaf does not.
    EXPECT_FALSE(tree.Pvs(5, 0));
}

// Each case damages one thing in a good file and expects the matching error as the last row.
TEST_F(BspTreeTest, BadTreesAreRefusedWithTheirRow)
{
    Stage s = TwoRooms();
    const fmt::Bytes good = BspBytes(s.bsp);
    // Overwrites a little-endian 32-bit value. The bytes are taken by value, so the good file
    // stays intact for the other cases.
    auto patch32 = [](fmt::Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    // The header is 8 bytes, the node count at 0 and the leaf count at 4. Node records of 28 bytes
    // follow, with front at +4 and back at +8; node 5 starts at 148.
    auto node = [](int i) { return size_t(8 + 28 * i); };
    fmt::Bytes truncated(good.begin(), good.end() - 1);
    fmt::Bytes deep = BspBytes(Chain(1001));
    // The oversized counts are patched into a short file and still expect the count message, so
    // the counts have to be checked before the length. A back of -1 means solid and is valid,
    // which makes -2 the first bad value. The last cases require each node to have one parent at
    // most, or a walk could run in circles.
    struct Case { const char* what; fmt::Bytes bytes; std::string row; } cases[] = {
        {"header cut", fmt::Bytes(good.begin(), good.begin() + 6), "Chyba - soubor x je zkraceny."},
        {"records cut", truncated, "Chyba - soubor x je zkraceny."},
        {"no nodes", patch32(good, 0, 0), "Chyba - soubor x: strom nema zadny node."},
        {"too many nodes", patch32(good, 0, 100001), "Chyba - soubor x: prilis mnoho nodu (100001, nejvic 100000)."},
        {"too many leaves", patch32(good, 4, 8193), "Chyba - soubor x: prilis mnoho leafu (8193, nejvic 8192)."},
        {"front leaf out of range", patch32(good, node(5) + 4, 3),
         "Chyba - soubor x: node 5 odkazuje mimo strom (front 3, back -1)."},
        {"front node out of range", patch32(good, node(0) + 4, 16),
         "Chyba - soubor x: node 0 odkazuje mimo strom (front 16, back 6)."},
        {"back below -1", patch32(good, node(2) + 8, uint32_t(-2)),
         "Chyba - soubor x: node 2 odkazuje mimo strom (front 3, back -2)."},
        {"back to itself", patch32(good, node(3) + 8, 3), "Chyba - soubor x: node 3 je ve stromu vicekrat (zacykleni)."},
        {"back to the root", patch32(good, node(9) + 8, 0), "Chyba - soubor x: node 0 je ve stromu vicekrat (zacykleni)."},
        {"two parents", patch32(good, node(12) + 8, 8), "Chyba - soubor x: node 8 je ve stromu vicekrat (zacykleni)."},
        {"too deep", deep, "Chyba - soubor x: strom je hlubsi nez 1000."},
    };
    for (const Case& c : cases) {
        StartLog(1);
        BspTree tree(nullptr);
        EXPECT_FALSE(tree.ReadBsp(c.bytes.data(), c.bytes.size(), "x")) << c.what;
        std::vector<std::string> rows = LogRows();
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(rows.empty()) << c.what;
        EXPECT_EQ(rows.back(), Error(c.row)) << c.what;
        // A refused file must leave nothing half loaded: both counts are 0 and the queries answer
        // as for an empty tree, even at 50, 50, 50, which is in leaf 0 of the good one.
        EXPECT_EQ(tree.NodeCount(), 0u) << c.what;
        EXPECT_EQ(tree.LeafCount(), 0u) << c.what;
        EXPECT_EQ(tree.LocateLeaf(50, 50, 50), -1) << c.what;
        EXPECT_FALSE(tree.LeafInFrustum(0)) << c.what;
    }
}

TEST_F(BspTreeTest, FrustumPlanesAreTheSixSumsOfViewTimesProjection)
{
    // View scales the rows of the product, so V × P and P × V differ in every plane.
    Recorder rec;
    gfx::Matrix p;
    // The magnitudes are 1 to 16, each used once, so an entry taken from the wrong row or column
    // changes the sums.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p.m[i][j] = float(4 * i + j + 1) * (j == 2 ? -1.0f : 1.0f);
    rec.dev->SetTransform(gfx::TransformType::View, gfx::MatrixScaling(2, 3, 4));
    rec.dev->SetTransform(gfx::TransformType::Projection, p);
    BspTree tree(rec.dev);
    tree.ExtractFrustum();
    const float s[4] = {2, 3, 4, 1};
    // Indices start at 1, as in the usual matrix notation. Scaling on the left multiplies row i of
    // the projection by s[i], and the fourth row keeps its values.
    auto M = [&](int i, int j) { return s[i - 1] * p.m[i - 1][j - 1]; };
    // Vectors are rows, so each plane combines a column with column 4: left, right, top, bottom,
    // near, far. The minus sign turns the normals outwards.
    const BspPlane want[6] = {
        {-(M(1, 1) + M(1, 4)), -(M(2, 1) + M(2, 4)), -(M(3, 1) + M(3, 4)), -(M(4, 1) + M(4, 4))},
        {-(M(1, 4) - M(1, 1)), -(M(2, 4) - M(2, 1)), -(M(3, 4) - M(3, 1)), -(M(4, 4) - M(4, 1))},
        {-(M(1, 4) - M(1, 2)), -(M(2, 4) - M(2, 2)), -(M(3, 4) - M(3, 2)), -(M(4, 4) - M(4, 2))},
        {-(M(1, 2) + M(1, 4)), -(M(2, 2) + M(2, 4)), -(M(3, 2) + M(3, 4)), -(M(4, 2) + M(4, 4))},
        {-(M(1, 3) + M(1, 4)), -(M(2, 3) + M(2, 4)), -(M(3, 3) + M(3, 4)), -(M(4, 3) + M(4, 4))},
        {-(M(1, 4) - M(1, 3)), -(M(2, 4) - M(2, 3)), -(M(3, 4) - M(3, 3)), -(M(4, 4) - M(4, 3))},
    };
    for (int k = 0; k < 6; ++k) {
        // Compared exactly: the inputs are small whole numbers, and the planes are kept as plain
        // sums, not scaled to unit length.
        EXPECT_EQ(tree.frustum[k].a, want[k].a) << k;
        EXPECT_EQ(tree.frustum[k].b, want[k].b) << k;
        EXPECT_EQ(tree.frustum[k].c, want[k].c) << k;
        EXPECT_EQ(tree.frustum[k].d, want[k].d) << k;
    }
    EXPECT_EQ(tree.frustum[0].a, -(2.0f * 1 + 2.0f * 4));  // one worked entry: -(M11 + M14)
}
