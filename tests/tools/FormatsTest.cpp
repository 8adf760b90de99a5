// Byte layouts of every writer in tools/formats, and round trips through the readers beside them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "tests/core/KillHarness.h"
#include "tools/formats/Media.h"
#include "tools/formats/Model.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Records.h"
#include "tools/formats/Stage.h"
#include "tools/formats/Texts.h"

using namespace fmt;

namespace {

// Checks writers by building small values by hand, encoding them and comparing the total size and
// chosen bytes with offsets worked out on paper, so a writer and reader that share the same
// mistake still fail. The same bytes then usually go back through the reader, and damaged or
// out-of-range variants must be refused. The map tests start from one valid triangle and edit it.
// The small helpers here assemble little-endian fields byte by byte without checking bounds, so
// tests assert the buffer size before reading offsets. The last test forks two writers on one path
// while the parent keeps reading.
uint32_t U32At(const Bytes& b, size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; }
// The two bytes are combined as int, at most 0xFFFF, so the cast back loses nothing. Signed fields
// need a further int16_t cast at the call, as for the sample -1 stored as FF FF.
uint16_t U16At(const Bytes& b, size_t o) { return uint16_t(b[o] | b[o + 1] << 8); }
// Rebuilds the 32-bit pattern first and copies it into the float, so the offset needs no alignment
// and no pointer of the wrong type is read through.
float F32At(const Bytes& b, size_t o) { uint32_t u = U32At(b, o); float f; std::memcpy(&f, &u, 4); return f; }
// Takes the characters up to the terminating NUL and leaves the NUL out, so B("abc") is three
// bytes. Contents with a zero byte inside cannot be built this way.
Bytes B(const char* s) { return Bytes(s, s + std::strlen(s)); }

} // namespace

TEST(Pak, ByteLayoutOfTwoEntries) {
    Bytes out;
    ASSERT_TRUE(WritePak({{"jump.wav", B("abc")}, {"particles.txt", B("xy")}}, &out, nullptr));
    // A 4-byte count, then 34 bytes per entry (4 for the size, 30 for the name), then the
    // contents: 4 + 68 + 5 = 77. The contents therefore start at 72.
    ASSERT_EQ(out.size(), 4u + 2 * 34 + 5);
    EXPECT_EQ(U32At(out, 0), 2u);
    EXPECT_EQ(U32At(out, 4), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[8])), "jump.wav");
    // The name field spans offsets 8 to 37 and "jump.wav" fills eight bytes, so the other 22 must
    // be zero rather than leftover memory.
    for (size_t i = 8 + 8; i < 8 + 30; ++i) EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(U32At(out, 38), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[42])), "particles.txt");
    // The contents follow each other in table order with no padding or separator, so 3 and 2 bytes
    // read back as one string.
    EXPECT_EQ(std::string(out.begin() + 72, out.end()), "abcxy");
}

TEST(Pak, NameLengthLimit) {
    Bytes out;
    std::string error;
    // 25 letters plus ".txt" make 29 characters, the longest name that leaves room for the NUL in
    // a 30-byte field. One more letter makes the shortest name that has to fail.
    std::string n29(25, 'a'); n29 += ".txt";
    std::string n30 = "a" + n29;
    ASSERT_TRUE(WritePak({{n29, B("1")}}, &out, &error));
    EXPECT_EQ(out[8 + 29], 0);                       // the 30th byte is the terminating NUL
    std::vector<PakEntry> back;
    ASSERT_TRUE(ReadPak(out, &back, nullptr));
    EXPECT_EQ(back[0].name, n29);
    EXPECT_FALSE(WritePak({{n30, B("1")}}, &out, &error));
    EXPECT_NE(error.find(n30), std::string::npos);
    // Only 14 characters long, so it is the directory part that gets this name refused and not its
    // length.
    EXPECT_FALSE(WritePak({{"maps/11map.dat", B("1")}}, &out, &error));
    EXPECT_FALSE(WritePak({{"", B("1")}}, &out, &error));
}

TEST(Pak, LookupIgnoresCaseAndTakesTheFirst) {
    // Two names that differ only in case, with different contents, show which one a lookup
    // returns. The query is spelled like neither of them, so an exact match cannot help.
    std::vector<PakEntry> e = {{"Object1.JPG", B("first")}, {"object1.jpg", B("second")}, {"empty.wav", {}}};
    ASSERT_NE(PakLookup(e, "OBJECT1.jpg"), nullptr);
    EXPECT_EQ(PakLookup(e, "OBJECT1.jpg")->data, B("first"));
    EXPECT_EQ(PakLookup(e, "object2.jpg"), nullptr);
    // Putting a name that matches without regard to case replaces the contents of the first match
    // and adds nothing, so the size stays at 3. A name with no match is appended.
    PakPut(&e, "OBJECT1.jpg", B("new"));
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].data, B("new"));
    PakPut(&e, "added.txt", B("z"));
    EXPECT_EQ(e.back().name, "added.txt");
}

TEST(Pak, ListingOffsetsAndDamagedArchives) {
    Bytes out;
    ASSERT_TRUE(WritePak({{"a", B("1234")}, {"b", {}}, {"c", B("xy")}}, &out, nullptr));
    std::vector<PakListing> l;
    ASSERT_TRUE(ListPak(out, &l, nullptr));
    ASSERT_EQ(l.size(), 3u);
    // 4 + 102 + 4 = 110: the count, three table rows and the four bytes of "a". The empty entry
    // "b" takes a table row but moves no offset.
    EXPECT_EQ(l[2].offset, 4u + 34 * 3 + 4);         // the last entry sits after all the others
    EXPECT_EQ(l[1].size, 0u);
    // One byte short of what the table promises: "c" claims two bytes and only one is left.
    Bytes cut(out.begin(), out.end() - 1);
    std::string error;
    EXPECT_FALSE(ListPak(cut, &l, &error));
    // Read as little-endian, this is a count of 2,147,483,647 with no table behind it. Multiplied
    // by 34 it no longer fits 32 bits, so the size check must not wrap.
    Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_FALSE(ListPak(huge, &l, &error));
    // A count of zero is a valid archive, not damage. The list held three entries earlier, so
    // finding it empty also shows that old results do not stay.
    Bytes none = {0, 0, 0, 0};
    ASSERT_TRUE(ListPak(none, &l, nullptr));
    EXPECT_TRUE(l.empty());
}

namespace {

// The smallest map the writer accepts, used as the base for both map tests. Leaf, texture and
// lightmap have different values so that swapped fields show up, and the texture index 1 needs the
// second name in the table.
MapFile Triangle() {
    MapFile m{};
    m.textures = {"floor", "wall"};
    MapPolygon p{};
    p.normal[0] = 0; p.normal[1] = 1; p.normal[2] = 0;
    p.leaf = 7; p.texture = 1; p.lightmap = 2; p.flags = MapFlagHidden;
    // Seven floats a vertex, 28 bytes: the position, the texture pair, then the lightmap pair.
    p.vertices = {{0, 0, 0, 0, 0, 0.1f, 0.2f}, {0, 0, 64, 0, 1, 0.1f, 0.3f}, {64, 0, 0, 1, 0, 0.2f, 0.2f}};
    p.indices = {0, 1, 2};
    m.polygons = {p};
    m.start[0] = 1; m.start[1] = -2; m.start[2] = 3;
    m.goal[0] = 100; m.goal[1] = 0; m.goal[2] = -100;
    return m;
}

} // namespace

TEST(Map, ByteLayoutOfOneTriangle) {
    Bytes out;
    ASSERT_TRUE(WriteMap(Triangle(), &out, nullptr));
    // Three 4-byte counts (polygons, vertices, textures) and two 50-byte names put the first
    // polygon at 112. The whole file comes to 112 + 127 = 239 bytes.
    size_t poly = 12 + 2 * 50;
    ASSERT_EQ(out.size(), poly + 8 + 2 + 1 + 3 * 28 + 1 + 3 + 4 + 24);
    EXPECT_EQ(U32At(out, 0), 1u);
    EXPECT_EQ(U32At(out, 4), 3u);
    EXPECT_EQ(U32At(out, 8), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[12 + 50])), "wall");
    // Normals are stored as unsigned 16-bit numbers. Both values checked fit (n + 1) * 10000,
    // which keeps negative components above zero.
    EXPECT_EQ(U16At(out, poly), 10000);              // normal x 0
    EXPECT_EQ(U16At(out, poly + 2), 20000);          // normal y 1
    EXPECT_EQ(U16At(out, poly + 6), 7);              // leaf
    EXPECT_EQ(out[poly + 8], 1);                     // texture
    EXPECT_EQ(out[poly + 9], 2);                     // lightmap
    EXPECT_EQ(out[poly + 10], 3);                    // vertex count
    EXPECT_EQ(F32At(out, poly + 11 + 28 + 8), 64.0f);    // z of the second vertex
    EXPECT_FLOAT_EQ(F32At(out, poly + 11 + 24), 0.2f);   // lv of the first vertex
    // 112 + 11 + 84 = 207, just past the three vertices. The index count stands here, one byte for
    // each index follows, then the flags at +4, the start at +8 and the goal at +20.
    size_t ix = poly + 11 + 84;
    EXPECT_EQ(out[ix], 3);
    EXPECT_EQ(out[ix + 3], 2);
    EXPECT_EQ(U32At(out, ix + 4), 2u);               // flags
    EXPECT_EQ(int32_t(U32At(out, ix + 8 + 4)), -2);  // start y
    EXPECT_EQ(int32_t(U32At(out, ix + 8 + 20)), -100);
    MapFile back;
    ASSERT_TRUE(ReadMap(out, &back, nullptr));
    EXPECT_EQ(back.textures, Triangle().textures);
    EXPECT_EQ(back.polygons[0].vertices[2].x, 64.0f);
    EXPECT_FLOAT_EQ(back.polygons[0].normal[1], 1.0f);
    EXPECT_EQ(back.goal[2], -100);
}

TEST(Map, WriterRefusesWhatBreaksTheLimits) {
    // The edits capture nothing, so each lambda converts to a plain function pointer and the cases
    // can sit in a constant array.
    struct Case { const char* what; void (*edit)(MapFile&); };
    // Each case goes just past one limit. With three vertices the last valid index is 2, with two
    // textures the last valid texture is 1, 21,846 triangles give 65,538 vertices, and a
    // 50-character name leaves no room for the NUL.
    const Case cases[] = {
        {"16 vertices", [](MapFile& m) { m.polygons[0].vertices.resize(16); }},
        {"index past the vertices", [](MapFile& m) { m.polygons[0].indices[2] = 3; }},
        {"indices not in threes", [](MapFile& m) { m.polygons[0].indices.push_back(0); }},
        {"texture past the table", [](MapFile& m) { m.polygons[0].texture = 2; }},
        {"lightmap 100", [](MapFile& m) { m.polygons[0].lightmap = 100; }},
        {"101 textures", [](MapFile& m) { m.textures.resize(101, "t"); }},
        {"65538 vertices", [](MapFile& m) { m.polygons.resize(21846, m.polygons[0]); }},
        {"long texture name", [](MapFile& m) { m.textures[0] = std::string(50, 'x'); }},
    };
    for (const Case& c : cases) {
        // A fresh triangle each round keeps the edits from piling up, so a refusal can only come
        // from the edit under test.
        MapFile m = Triangle();
        c.edit(m);
        Bytes out;
        std::string error;
        EXPECT_FALSE(WriteMap(m, &out, &error)) << c.what;
    }
    MapFile ok = Triangle();
    // The counterpart of the 65,538 case: 21,845 * 3 = 65,535 is the largest count that fits 16
    // bits and must still be written.
    ok.polygons.resize(21845, ok.polygons[0]);       // exactly 65,535 vertices
    Bytes out;
    EXPECT_TRUE(WriteMap(ok, &out, nullptr));
}

TEST(Lightmap, RunLengthBytes) {
    Lightmap black;
    Bytes out;
    EncodeLightmap(black, &out);
    // A run is three bytes: the marker 0x64, a count and the value. A count byte of 0 stands for
    // 256, so 256 * 256 * 3 = 196,608 bytes need 768 runs, 2,304 bytes in total.
    ASSERT_EQ(out.size(), 768u * 3);                 // 196,608 zeros in runs of 256
    EXPECT_EQ(out[0], 0x64);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);

    Lightmap p;
    // Consecutive bytes differ by 7 modulo 251, so no two neighbours are equal and the page has no
    // natural runs. That leaves the values set by hand below to decide the first output bytes.
    for (size_t i = 0; i < LightmapBytes; ++i) p.rgb[i] = uint8_t(i * 7 % 251);
    p.At(0, 0)[0] = 0x64;                            // a literal "d"
    p.At(0, 1)[0] = 9;                               // column order: (0,1) follows (0,0)
    p.At(0, 0)[1] = 1; p.At(0, 0)[2] = 2;
    out.clear();
    EncodeLightmap(p, &out);
    // The marker value cannot stand as a literal, because the decoder would take it for the start
    // of a run. It is written as a run of one, 64 01 64, and the plain bytes 1, 2 and 9 follow.
    EXPECT_EQ(out[0], 0x64);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0x64);
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[4], 2);
    EXPECT_EQ(out[5], 9);
    std::vector<Lightmap> back;
    // The stream carries no page count. The reader finds out how many pages there are from the
    // decoded length, here exactly one page.
    ASSERT_TRUE(ReadLightmaps(out, &back, nullptr));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].rgb, p.rgb);
}

TEST(Lightmap, DecoderRulesAndDamage) {
    // A run of count 0 is 256 copies; a run may end inside a texel.
    Bytes one;
    // Run i fills bytes 256 * i to 256 * i + 255 with the low byte of i. Any decoded byte
    // therefore tells which run it came from.
    for (int i = 0; i < 768; ++i) { one.push_back(0x64); one.push_back(0); one.push_back(uint8_t(i)); }
    std::vector<Lightmap> pages;
    ASSERT_TRUE(ReadLightmaps(one, &pages, nullptr));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].At(0, 0)[0], 0);
    EXPECT_EQ(pages[0].At(0, 85)[0], 0);             // byte 255 ends run 0 inside texel (0, 85)
    EXPECT_EQ(pages[0].At(0, 85)[1], 1);
    EXPECT_EQ(pages[0].At(1, 0)[0], 3);              // column 1 starts at byte 768
    std::string error;
    // Dropping the last run leaves 196,352 decoded bytes, a page that is 256 short and has to be
    // refused.
    Bytes cut(one.begin(), one.end() - 3);
    EXPECT_FALSE(ReadLightmaps(cut, &pages, &error));
    Bytes over = one;
    over[over.size() - 2] = 0;                       // fine: still 256
    // 767 full runs plus the literal give 196,353 bytes, so the last run of 256 would end at
    // 196,609, one past the page. The error text is checked so that another failure does not pass
    // for this one.
    over.insert(over.end() - 3, {5});                // one extra literal makes the last run cross the end
    EXPECT_FALSE(ReadLightmaps(over, &pages, &error));
    EXPECT_NE(error.find("crosses"), std::string::npos);
}

TEST(Bsp, ByteLayoutAndLocate) {
    BspFile b;
    // The flag says what the front index means: false leads to another node, true to a leaf. A
    // back index of -1 means there is no leaf on that side. Together the two planes keep x between
    // 0 and 100.
    b.nodes.push_back({false, 1, -1, {1, 0, 0, 0}});     // x >= 0
    b.nodes.push_back({true, 0, -1, {-1, 0, 0, 100}});   // x <= 100
    b.leaves.push_back({{0, 0, 0}, {100, 50, 100}, {10, 20, 250}});
    Bytes out;
    ASSERT_TRUE(WriteBsp(b, &out, nullptr));
    // Nodes and leaves both take 28 bytes. A node has its flag padded to 4, two 4-byte indices and
    // four floats; after the 8-byte header and two nodes the leaf starts at 64.
    ASSERT_EQ(out.size(), 8u + 3 * 28);
    EXPECT_EQ(U32At(out, 0), 2u);
    EXPECT_EQ(U32At(out, 4), 1u);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(U32At(out, 12), 1u);
    EXPECT_EQ(int32_t(U32At(out, 16)), -1);
    EXPECT_EQ(F32At(out, 20), 1.0f);
    EXPECT_EQ(out[36], 1);
    EXPECT_EQ(F32At(out, 36 + 12 + 12), 100.0f);
    EXPECT_EQ(F32At(out, 64 + 16), 50.0f);
    EXPECT_EQ(out[64 + 24], 10);
    EXPECT_EQ(out[64 + 26], 250);
    BspFile back;
    ASSERT_TRUE(ReadBsp(out, &back, nullptr));
    // The plane value at x = 0 is exactly 0 and counts as front, then node 1 gives 100 and leads
    // to leaf 0. At x = 101 node 1 gives -101 + 100 = -1, the back side, and so no leaf.
    EXPECT_EQ(BspLocateLeaf(back, 0, 0, 0), 0);      // on a plane goes to the front
    EXPECT_EQ(BspLocateLeaf(back, 50, 0, 0), 0);
    EXPECT_EQ(BspLocateLeaf(back, -1, 0, 0), -1);
    EXPECT_EQ(BspLocateLeaf(back, 101, 0, 0), -1);
    b.nodes[1].front = 1;                            // leaf 1 does not exist
    EXPECT_FALSE(WriteBsp(b, &out, nullptr));
}

TEST(Pvs, BitsOfThreeLeavesAndMissingBytes) {
    // Visibility runs both ways and a leaf sees itself, so the matrix is symmetric with ones on
    // its diagonal. Only the pairs above the diagonal need storing.
    std::vector<uint8_t> m = {1, 1, 0,
                              1, 1, 1,
                              0, 1, 1};
    Bytes out;
    WritePvs(m, 3, &out);
    ASSERT_EQ(out.size(), 1u);
    // The pairs are 1, 0, 1 in that order, and three bits fit in one byte. The reader has to
    // restore the mirrored half and the diagonal to give back all nine values.
    EXPECT_EQ(out[0], 0b101);                        // pairs 0-1, 0-2, 1-2, lowest bit first
    std::vector<uint8_t> back;
    ReadPvs(out, 3, &back);
    EXPECT_EQ(back, m);
    // Bits beyond the end of the data count as visible, so an empty file hides nothing instead of
    // failing.
    ReadPvs({}, 3, &back);
    EXPECT_EQ(back, std::vector<uint8_t>(9, 1));
}

TEST(Lights, FiftyOneBytesARecord) {
    std::vector<LightDef> l = {{{1, 0.5, 0}, 400, 3, {10, 20, -30}}};
    Bytes out;
    WriteLights(l, &out);
    // Three doubles (24), a 16-bit number (2), one byte and three more doubles (24) make 51 with
    // no padding. The last double begins at the odd offset 43, which is why it is copied out and
    // not read in place.
    ASSERT_EQ(out.size(), 51u);
    EXPECT_EQ(U16At(out, 24), 400);
    EXPECT_EQ(out[26], 3);
    double z;
    std::memcpy(&z, &out[27 + 16], 8);
    EXPECT_EQ(z, -30.0);
    std::vector<LightDef> back;
    ASSERT_TRUE(ReadLights(out, &back, nullptr));
    EXPECT_EQ(back[0].position[1], 20.0);
    // 52 bytes are not a whole number of records, so the reader must refuse them instead of
    // ignoring the tail.
    out.push_back(0);
    EXPECT_FALSE(ReadLights(out, &back, nullptr));
}

TEST(Model, PhaseCountFollowsTheSize) {
    ModelFile m;
    m.indices = {0, 1, 2};
    std::vector<ModelVertex> ph = {ToModelVertex(10, 0, 0, 0, 0), ToModelVertex(0, 5, 10, 1, 0), ToModelVertex(0, 0, -10, 0, 1)};
    m.phases = {ph, ph, ph};
    Bytes out;
    ASSERT_TRUE(WriteModel(m, &out, nullptr));
    // Two 16-bit counts, three 2-byte indices, then three phases of three 20-byte vertices: 4 + 6
    // + 180 = 190. The vertices start at 10.
    ASSERT_EQ(out.size(), 4u + 2 * 3 + 3 * 20 * 3);
    EXPECT_EQ(U16At(out, 0), 3);
    EXPECT_EQ(U16At(out, 2), 3);
    EXPECT_FLOAT_EQ(F32At(out, 10 + 20 + 0), 5.0f);      // height of vertex 1
    EXPECT_FLOAT_EQ(F32At(out, 10 + 20 + 12), 10.0f);    // its radius
    // The vertex was given x = 0 and z = 10, so the radius is 10 and sin a = -1, which makes the
    // angle minus half pi.
    EXPECT_NEAR(F32At(out, 10 + 20 + 16), -1.5707963f, 1e-6);  // z = -r sin a
    ModelFile back;
    ASSERT_TRUE(ReadModel(out, &back, nullptr));
    EXPECT_EQ(back.phases.size(), 3u);
    // Bytes 10 to 69 are one phase of 60 bytes. Nine more copies make twelve phases, and the
    // reader keeps ten without reporting an error.
    Bytes twelve = out;
    for (int i = 0; i < 9; ++i) twelve.insert(twelve.end(), out.begin() + 10, out.begin() + 70);
    ASSERT_TRUE(ReadModel(twelve, &back, nullptr));
    EXPECT_EQ(back.phases.size(), 10u);
    Bytes partial = out;
    // 30 bytes are half a phase. The reader rounds the phase count down, so the file still loads
    // with three.
    partial.insert(partial.end(), 30, 0);
    ASSERT_TRUE(ReadModel(partial, &back, nullptr));
    EXPECT_EQ(back.phases.size(), 3u);
    // The file has one vertex count for the whole model, so phases of different lengths cannot be
    // written.
    m.phases[1].pop_back();
    EXPECT_FALSE(WriteModel(m, &out, nullptr));
}

TEST(ObjectState, RecordOffsets) {
    ObjectState s;
    s.bonusTime = 90;
    // Fields get different values, mostly, so a shifted offset reads a wrong number. Arrays are
    // probed at chosen elements: effectParam[19] lies 19 * 2 = 38 bytes after the array's start at
    // 242.
    ObjectRecord o{};
    o.event.turn[0] = 1000; o.event.duration[1] = 600; o.event.actionCount = 2; o.event.effect[0] = 4; o.event.effectParam[19] = -5;
    o.model = 15; o.keyY[0] = 7; o.keyCount = 2; o.targetZ = -9; o.x = 1.5f; o.alt = 1; o.elapsed = 33;
    o.heading = 2.0f; o.stage2 = 2; o.facingKey = 100; o.alertTimer = 10000; o.life = 500;
    s.objects = {o};
    s.effects = {{1, 2, 3, 17, 2}};
    Bytes out;
    ASSERT_TRUE(WriteObjectState(s, &out, nullptr));
    // Three 16-bit values (bonus time, object count, effect count), then 480 bytes an object and
    // 16 an effect: 502 bytes.
    ASSERT_EQ(out.size(), 6u + 480 + 16);
    const size_t b = 6;
    EXPECT_EQ(U16At(out, 0), 90);
    EXPECT_EQ(U16At(out, 2), 1);
    EXPECT_EQ(U16At(out, 4), 1);
    EXPECT_EQ(U32At(out, b + 40), 1000u);
    EXPECT_EQ(U16At(out, b + 122), 600);
    EXPECT_EQ(out[b + 220], 2);
    EXPECT_EQ(out[b + 221], 4);
    EXPECT_EQ(int16_t(U16At(out, b + 242 + 38)), -5);
    EXPECT_EQ(out[b + 284], 15);
    EXPECT_EQ(U32At(out, b + 328), 7u);
    EXPECT_EQ(out[b + 408], 2);
    EXPECT_EQ(int32_t(U32At(out, b + 432)), -9);
    EXPECT_EQ(F32At(out, b + 436), 1.5f);
    EXPECT_EQ(out[b + 448], 1);
    EXPECT_EQ(U16At(out, b + 452), 33);
    EXPECT_EQ(F32At(out, b + 456), 2.0f);
    EXPECT_EQ(out[b + 469], 2);
    EXPECT_EQ(out[b + 470], 100);
    EXPECT_EQ(U16At(out, b + 472), 10000);
    EXPECT_EQ(U32At(out, b + 476), 500u);
    // The effects follow the last object, here at 6 + 480. Three 4-byte coordinates fill the first
    // twelve bytes, and the two byte-sized fields come next.
    EXPECT_EQ(out[b + 480 + 12], 17);
    EXPECT_EQ(out[b + 480 + 13], 2);
    ObjectState back;
    ASSERT_TRUE(ReadObjectState(out, &back, nullptr));
    EXPECT_EQ(back.objects[0].life, 500u);
    EXPECT_EQ(back.objects[0].event.effectParam[19], -5);
    EXPECT_EQ(back.effects[0].z, 3);
    out.pop_back();
    EXPECT_FALSE(ReadObjectState(out, &back, nullptr));
}

TEST(Glyphs, LayoutOf3076Bytes) {
    GlyphTable g;
    g.height = 16;
    g.left[int('A')] = 10; g.right[int('A')] = 20; g.top[int('A')] = 30;
    Bytes out;
    WriteGlyphs(g, &out);
    // A 4-byte height, then 256 groups of left, right and top at 4 bytes each: 4 + 256 * 12 =
    // 3,076. For 'A', code 65, the group starts at 4 + 780 = 784.
    ASSERT_EQ(out.size(), 3076u);
    EXPECT_EQ(U32At(out, 0), 16u);
    EXPECT_EQ(U32At(out, 4 + 12 * 'A'), 10u);
    EXPECT_EQ(U32At(out, 8 + 12 * 'A'), 20u);
    EXPECT_EQ(U32At(out, 12 + 12 * 'A'), 30u);
    GlyphTable back;
    ASSERT_TRUE(ReadGlyphs(out, &back, nullptr));
    EXPECT_EQ(back.top[int('A')], 30);
}

TEST(Wav, CanonicalHeader) {
    Bytes out;
    WriteWav({1, -1, 300}, 1, 22050, &out);
    // 44 header bytes and three 16-bit samples make 50. The size in the RIFF header leaves out its
    // own first eight bytes, giving 42, and the byte rate is 22,050 * 1 channel * 2 bytes =
    // 44,100.
    ASSERT_EQ(out.size(), 50u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(out, 4), 42u);
    EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32At(out, 16), 16u);
    EXPECT_EQ(U16At(out, 20), 1);
    EXPECT_EQ(U16At(out, 22), 1);
    EXPECT_EQ(U32At(out, 24), 22050u);
    EXPECT_EQ(U32At(out, 28), 44100u);
    EXPECT_EQ(U16At(out, 32), 2);
    EXPECT_EQ(U16At(out, 34), 16);
    EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
    EXPECT_EQ(U32At(out, 40), 6u);
    EXPECT_EQ(int16_t(U16At(out, 46)), -1);
    WavInfo info;
    ASSERT_TRUE(ReadWavHeader(out, &info, nullptr));
    EXPECT_EQ(info.dataSize, 6u);
}

TEST(Settings, DefaultsAtTheirOffsets) {
    Bytes out;
    WriteSettings(Settings{}, &out);
    ASSERT_EQ(out.size(), 48u);
    EXPECT_EQ(U32At(out, 0), 1024u);
    EXPECT_EQ(U32At(out, 4), 768u);
    // 25 bytes in the first row and 15 in the second cover offsets 8 to 47, so no byte after the
    // two screen dimensions goes unchecked.
    const uint8_t expect[] = {0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
                              100, 100, 2, 1, 1, 2, 16, 0, 0, 0, 0, 0, 1, 0, 0};
    for (size_t i = 0; i < sizeof expect; ++i) EXPECT_EQ(out[8 + i], expect[i]) << "offset " << 8 + i;
    Settings back;
    ASSERT_TRUE(ReadSettings(out, &back, nullptr));
    EXPECT_EQ(back.colors, 16);
}

TEST(Scores, Md5AndTheCheckField) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // With padding, 100 characters need a second 64-byte block, while the two shorter inputs fit
    // in one. This checks that state carries over between blocks.
    EXPECT_EQ(Md5Hex(std::string(100, 'a')), "36a92cc94a9e0fa21f625f8bfb007adf");
    Scores s;
    s.best[0] = 100; s.best[12] = 7; s.best[29] = 65535;
    std::strcpy(s.name, "hrac");
    // The text joins the first character, best[0], the second character, best[29], the name and
    // best[12], in that order. Writer and reader must be given the same two characters, or the
    // check field will not match.
    EXPECT_EQ(ScoreCheckText(s, 'x', 'y'), "x100y65535hrac7");
    Bytes out;
    WriteScores(s, 'x', 'y', &out);
    // Thirty 16-bit scores fill the first 60 bytes, the name starts at 63 and the check field at
    // 83. The digest takes 32 of its 40 bytes and the rest must be zero.
    ASSERT_EQ(out.size(), 123u);
    EXPECT_EQ(U16At(out, 58), 65535);
    EXPECT_EQ(out[60], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[63])), "hrac");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[83])), Md5Hex("x100y65535hrac7"));
    for (size_t i = 83 + 32; i < 123; ++i) EXPECT_EQ(out[i], 0);
    Scores back;
    ASSERT_TRUE(ReadScores(out, 'x', 'y', &back, nullptr));
    // Flipping the lowest bit turns best[0] from 100 into 101. The stored digest no longer fits
    // the text built from the scores, so the reader refuses the file.
    out[0] ^= 1;
    EXPECT_FALSE(ReadScores(out, 'x', 'y', &back, nullptr));
}

TEST(Texts, WeaponsAndBonusList) {
    std::vector<BonusText> bonuses(12);
    for (int i = 0; i < 12; ++i) bonuses[size_t(i)] = {"Item" + std::to_string(i), {i, i * 2, i * 3}};
    bonuses[1].name = "Extra life";
    std::string t, error;
    ASSERT_TRUE(WriteWeaponsText({{"Pistol", 300, 100, 5000, 0, 0, 0, 3, 5, 1}}, bonuses, &t, &error));
    std::vector<std::string> k = Tokens(t);
    // The first 21 tokens are the whole weapon block and the heading of the bonus list. Comparing
    // tokens leaves blanks and line breaks free to change.
    std::vector<std::string> head(k.begin(), k.begin() + 21);
    EXPECT_EQ(head, (std::vector<std::string>{"zbran", "Pistol", "kadence", "300", "plynula", "0", "damage", "100",
                                              "dosah", "5000", "tolerance", "0", "efekthrac", "0", "efektstopa", "3",
                                              "kickback", "5", "1", "end", "bonusy"}));
    // In the text the three prices come before the name, although the struct holds the name first.
    // A two-word name simply becomes two tokens ahead of "end".
    EXPECT_EQ(std::vector<std::string>(k.begin() + 21, k.begin() + 32),
              (std::vector<std::string>{"0", "0", "0", "Item0", "end", "1", "2", "3", "Extra", "life", "end"}));
    EXPECT_EQ(k.back(), "endoffile");
    // The list must have exactly the expected twelve items, and eleven are refused. The next push
    // brings it back to twelve, so the count cannot be what rejects the three-word name.
    bonuses.pop_back();
    EXPECT_FALSE(WriteWeaponsText({}, bonuses, &t, &error));
    bonuses.push_back({"three word name", {}});
    EXPECT_FALSE(WriteWeaponsText({}, bonuses, &t, &error));
}

TEST(Texts, ObjectScriptOfTheExample) {
    ObjectScriptText s;
    s.zivot = 60; s.zmizet = 2; s.nepritel = 1; s.humanoid = 1;
    s.movements = {{"chuze", 800, {{1, 50}, {2, 50}}}};
    ActionText walk; walk.pohyb = 0; walk.key = "hrac"; walk.otoceni = "keyhrac"; walk.maxvzd = 300; walk.rychlost = 4;
    ActionText shoot; shoot.pohyb = 0; shoot.otoceni = "hrac"; shoot.efekt = 3; shoot.doba = 600;
    s.events = {{"vidihrace", {walk, shoot}}};
    std::string t;
    ASSERT_TRUE(WriteObjectScript(s, &t, nullptr));
    // Header fields are written even when they were not set, such as "Lit 1", whereas an action
    // lists only the fields it was given: the second one has no key, the first no efekt or doba.
    EXPECT_EQ(Tokens(t), Tokens("Vyska 0 Rotace 0 Osy 0 Zivot 60 Zmizet 2 Nepritel 1 Humanoid 1 Lit 1 Norotate 0 "
                                "Pohyb chuze doba 800 faze 1 doba 50 faze 2 doba 50 end Event vidihrace "
                                "pohyb 0 key hrac otoceni keyhrac maxvzd 300 rychlost 4 "
                                "pohyb 0 otoceni hrac efekt 3 doba 600 end endoffile"));
    s.events[0].name = "nonsense";
    EXPECT_FALSE(WriteObjectScript(s, &t, nullptr));
}

TEST(Texts, ObjectScriptRefusesWordsItsReaderWouldTakeForSomethingElse) {
    // A movement name the event pass takes for a keyword; key and turn values that are neither
    // the reader's words nor numbers it keeps; separators the reader knows beyond blanks.
    struct Case { const char* movement; const char* key; const char* turn; bool written; };
    // Rows come close to each limit: key 255 is written but 357 and -1 are not, and turn
    // 2147483647 is written but 2147483648 is not. "Pohyb" is accepted as a movement name yet
    // refused as a key or a turn.
    const Case cases[] = {
        {"chuze", "2", "-90", true},          {"Pohyb", "255", "next", true},  {"chuze", "+3", "2147483647", true},
        {"endoffile", "", "", false},         {"Event", "", "", false},         {"a\fb", "", "", false},
        {"chuze", "Pohyb", "", false},        {"chuze", "endoffile", "", false}, {"chuze", "357", "", false},
        {"chuze", "-1", "", false},           {"chuze", "x\vy", "", false},    {"chuze", "", "Pohyb", false},
        {"chuze", "", "Event", false},        {"chuze", "", "2147483648", false}, {"chuze", "", "90deg", false},
    };
    for (const Case& c : cases) {
        ObjectScriptText s;
        s.movements = {{c.movement, 500, {{0, 100}}}};
        ActionText a; a.key = c.key; a.otoceni = c.turn; a.doba = 10;
        s.events = {{"nicnapraci", {a}}};
        std::string t, error;
        EXPECT_EQ(WriteObjectScript(s, &t, &error), c.written) << c.movement << " " << c.key << " " << c.turn;
        // The error text must be filled exactly when the writer refuses, and stay empty when it
        // succeeds.
        EXPECT_EQ(error.empty(), c.written) << error;
    }
}

TEST(Texts, LevelParticlesEffectsCredits) {
    LevelText l;
    l.time = 90;
    PlacedObjectText o; o.model = 3; o.stage1 = 1; o.stage2 = 2; o.alt = true; o.filtered = true;
    o.difficulty[1] = 0; o.keys = {{10, 4, 20}, {30, 4, 40}};
    l.objects = {o};
    l.effects = {{4, 100, 0, 200, 2}};
    std::string t;
    ASSERT_TRUE(WriteLevelText(l, &t, nullptr));
    // "obt 1 0 1" holds the three difficulty switches, of which only the middle one was cleared
    // above.
    EXPECT_EQ(Tokens(t), Tokens("time 90 objekt 3 1 2 alt obt 1 0 1 key 10 4 20 key 30 4 40 end efekt 4 100 0 200 2 endoffile"));
    // An object needs at least one key.
    l.objects[0].keys.clear();
    EXPECT_FALSE(WriteLevelText(l, &t, nullptr));

    ParticleText p; p.barva1[1] = 200; p.vektor[1] = 0.5f;
    ASSERT_TRUE(WriteParticlesText({p}, &t, nullptr));
    // These two checks look at the raw text, because the commas and the three decimals are part of
    // what is being tested.
    EXPECT_NE(t.find("barva1 255, 200, 255\n"), std::string::npos);
    EXPECT_NE(t.find("vektor 0.000, 0.500, 0.000\n"), std::string::npos);
    EXPECT_EQ(Tokens(t).front(), "particle");
    EXPECT_EQ(Tokens(t).back(), "endoffile");

    EffectText e; e.particles = {1, 2}; e.sounds = {3}; e.damage = -25; e.radius = 0;
    ASSERT_TRUE(WriteEffectsText({e}, &t, nullptr));
    EXPECT_EQ(Tokens(t), Tokens("effect particles 1 2 sounds 3 damage -25 0 end endoffile"));

    // What the game would have to mend is refused.
    for (auto bad : std::vector<void (*)(ParticleText&)>{
             [](ParticleText& q) { q.frekvence = 0; }, [](ParticleText& q) { q.frekvence = 1001; },
             [](ParticleText& q) { q.napovrch = 2; }, [](ParticleText& q) { q.textura = 16; },
             [](ParticleText& q) { q.delka = 300; q.rustpruhlednosti = 300; }}) {
        // The defaults are valid on their own, so the single edit is the only thing that can cause
        // the refusal.
        ParticleText q;
        bad(q);
        std::string error;
        EXPECT_FALSE(WriteParticlesText({q}, &t, &error));
        EXPECT_FALSE(error.empty());
    }
    // Values on the accepted side of the limits: 1000 passes where 1001 failed. With delka at 0,
    // rustpruhlednosti may be as high as 30999, although 300 was refused against a delka of 300.
    ParticleText edge; edge.frekvence = 1000; edge.napovrch = 0; edge.delka = 0; edge.rustpruhlednosti = 30999;
    EXPECT_TRUE(WriteParticlesText({edge}, &t, nullptr));
    std::string error;
    // The last argument is the number of particle definitions, so valid numbers run from 0 to one
    // less. Definition 2 fails with two definitions and passes with three.
    EXPECT_FALSE(WriteEffectsText({e}, &t, &error, 2));
    EXPECT_EQ(error, "effect 0 names particle definition 2 of 2");
    EXPECT_TRUE(WriteEffectsText({e}, &t, nullptr, 3));
    e.sounds = {31};
    EXPECT_FALSE(WriteEffectsText({e}, &t, nullptr, 3));

    ASSERT_TRUE(WriteCreditsText({{"*m", {0, 255, 0}, "Hello world"}, {"*", {0, 0, 0}, ""}}, &t, nullptr));
    EXPECT_EQ(Tokens(t), Tokens("*m 0 255 0 Hello world * 0 0 0 *line * 0 0 0 *end"));
    // A word that starts with an asterisk marks an entry or a command in this format, so it cannot
    // appear inside a text.
    EXPECT_FALSE(WriteCreditsText({{"*", {0, 0, 0}, "a *b"}}, &t, nullptr));
}

TEST(Images, EveryWriterDecodes) {
    Image img(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.Set(x, y, uint8_t(x * 50), uint8_t(y * 100), 7, uint8_t(x == 0 ? 0 : 255));
    Bytes bmp, tga, jpg;
    WriteBmp(img, &bmp);
    WriteTga(img, &tga);
    WriteJpeg(img, 95, &jpg);
    // 5 pixels of 3 bytes are 15, padded to 16, so the file is 54 + 48 = 102 bytes. The TGA keeps
    // 4 bytes a pixel, including alpha, and needs no padding.
    EXPECT_EQ(bmp.size(), 54u + 16 * 3);             // rows padded to 4 bytes
    EXPECT_EQ(tga.size(), 18u + 5 * 3 * 4);
    Image back;
    ASSERT_TRUE(DecodeImage(bmp, &back));
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.At(4, 2)[0], 200);
    EXPECT_EQ(back.At(4, 2)[1], 200);
    ASSERT_TRUE(DecodeImage(tga, &back));
    EXPECT_EQ(back.At(0, 1)[3], 0);
    EXPECT_EQ(back.At(3, 1)[0], 150);
    ASSERT_TRUE(DecodeImage(jpg, &back));
    // JPEG is lossy, so only the size is compared here, not the pixels.
    EXPECT_EQ(back.height, 3);
    Bytes again;
    WriteJpeg(img, 95, &again);
    // The same picture and quality must give identical bytes, so building again changes no output.
    EXPECT_EQ(again, jpg);
}

// Two tools writing the same file at once: a reader sees one whole file or the other, never a mix.
TEST(Files, TwoWritersAtOnceNeverTearAReader) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/torv-formats-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string path = std::string(name) + "/shared.pak";
    // The contents differ in both length and letter, so a truncated file or a mixture equals
    // neither of them.
    const Bytes contents[2] = {Bytes(4096, 'a'), Bytes(6000, 'b')};
    // The file has to exist before the fork, or the first read could find nothing there.
    ASSERT_TRUE(WriteFileAtomic(path, contents[0]));
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // The child never leaves this loop, so it does not return into the test runner. Only
            // the SIGKILL below ends it.
            for (;;) WriteFileAtomic(path, contents[w]);
        }
    }
    int reads = 0, torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        Bytes now;
        ASSERT_TRUE(ReadFile(path, &now));
        // The comparison is 1 when the bytes match neither version, and adding it counts the torn
        // reads.
        torn += now != contents[0] && now != contents[1];
        ++reads;
    }
    // Both children are killed and waited for before the directory goes, so neither can create a
    // file in it during the removal.
    for (pid_t w : writers) {
        kill(w, SIGKILL);
        waitpid(w, nullptr, 0);
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Without a minimum number of reads, a slow run could pass after hardly looking at the file.
    EXPECT_GT(reads, 100);
    std::filesystem::remove_all(name);
}
