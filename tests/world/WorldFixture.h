// Fixtures of the world tests: a small stage of two rooms joined by a corridor with its BSP tree,
// PVS, lightmaps and textures, written with the tools' writers into a temporary folder; a
// recording device; and the log rows a test wrote, whole.
#pragma once
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "platform/gfx/recorder/Recorder.h"
#include "tests/core/TestDir.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Stage.h"

namespace worldtest {

// ---- log rows ------------------------------------------------------------------------------
inline const std::string Indent = "&nbsp;&nbsp;&nbsp;&nbsp;";

inline std::string RowHead(const char* cell)
{
    return std::string("<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">T&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\"") +
           cell + ">&nbsp;&nbsp;";
}
inline std::string Info(const std::string& text) { return RowHead("") + text + "</TD><TR>"; }
inline std::string Error(const std::string& text) { return RowHead(" BGCOLOR=\"#AA0000\"") + "<B>Error: " + text + "</B></TD><TR>"; }
inline std::string Warning(const std::string& text) { return RowHead(" BGCOLOR=\"#008000\"") + "<B>Warning: " + text + "</B></TD><TR>"; }

// Rows after the title row, time cells blanked to "T".
inline std::vector<std::string> LogRows()
{
    std::ifstream in("gamelog.html", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string titleEnd = "<TD><BR><BR></TD><TR>";
    size_t at = text.rfind(titleEnd);
    text = at == std::string::npos ? std::string() : text.substr(at + titleEnd.size());
    const std::string cell = "<FONT COLOR=\"#000000\">";
    for (size_t p = text.find(cell); p != std::string::npos; p = text.find(cell, p + 1)) {
        size_t from = p + cell.size(), to = from;
        while (to < text.size() && (text[to] == '-' || (text[to] >= '0' && text[to] <= '9'))) ++to;
        text.replace(from, to - from, "T");
    }
    std::vector<std::string> rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = text.find("\n<TD BGCOLOR", pos + 1);
        std::string row = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!row.empty() && row[0] == '\n') row.erase(0, 1);
        if (!row.empty()) rows.push_back(row);
        if (next == std::string::npos) break;
        pos = next;
    }
    return rows;
}

// Starts a fresh log at the given level in the current folder.
inline void StartLog(uint8_t level)
{
    std::remove("gamelog.html");
    gSettings.logging = level;
    LogStart();
}
inline void StopLog()
{
    gSettings.logging = 0;
    LogStart();
}

// ---- the stage -----------------------------------------------------------------------------
// Room A [0,100]³ and room B [200,300]×[0,100]×[0,100], joined by corridor C
// [100,200]×[0,50]×[25,75] through openings in their walls. Leaves: 0 = A, 1 = C, 2 = B.
// Polygons (quads of 4 vertices, 6 indices) face inwards and are sorted by texture (A 0, C 1,
// B 2) and lightmap (A 0, C and B 1): polygons 0-7 A, 8-11 C, 12-19 B.
struct Stage {
    fmt::MapFile              map;
    std::vector<fmt::Lightmap> lightmaps;
    fmt::BspFile              bsp;
    std::vector<uint8_t>      pvs;                   // leaves² matrix
    bool                      writePvs = true;
};

inline fmt::BspNode Node(float a, float b, float c, float d, int32_t front, int32_t back, bool leaf = false)
{
    fmt::BspNode n;
    n.frontIsLeaf = leaf;
    n.front = front;
    n.back = back;
    n.plane[0] = a; n.plane[1] = b; n.plane[2] = c; n.plane[3] = d;
    return n;
}

// A quad facing along normal n, corners in order; two triangles (0,1,2) and (0,2,3).
inline fmt::MapPolygon Quad(const float (&p)[4][3], const float (&n)[3], uint16_t leaf, uint8_t tex, uint8_t lm)
{
    fmt::MapPolygon q;
    q.normal[0] = n[0]; q.normal[1] = n[1]; q.normal[2] = n[2];
    q.leaf = leaf;
    q.texture = tex;
    q.lightmap = lm;
    q.flags = 0;
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        q.vertices.push_back({p[i][0], p[i][1], p[i][2], uv[i][0], uv[i][1], 0.25f + 0.5f * uv[i][0], 0.25f + 0.5f * uv[i][1]});
    q.indices = {0, 1, 2, 0, 2, 3};
    return q;
}

enum class XWall { Whole, Hole, Open };           // a room's wall across x: whole, with the corridor's opening, none

// The opening of the corridor in a wall at x: y in [0, 50], z in [25, 75].
inline void WallWithHole(std::vector<fmt::MapPolygon>* out, float x, bool facingPlusX, uint16_t leaf, uint8_t tex, uint8_t lm)
{
    const float n[3] = {facingPlusX ? 1.0f : -1.0f, 0, 0};
    const float pieces[3][4] = {{50, 100, 0, 100}, {0, 50, 0, 25}, {0, 50, 75, 100}};   // y0 y1 z0 z1
    for (const auto& r : pieces) {
        float y0 = r[0], y1 = r[1], z0 = r[2], z1 = r[3];
        if (facingPlusX) {
            const float q[4][3] = {{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}};
            out->push_back(Quad(q, n, leaf, tex, lm));
        } else {
            const float q[4][3] = {{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}};
            out->push_back(Quad(q, n, leaf, tex, lm));
        }
    }
}

// The inner faces of a box, wound clockwise seen from inside.
inline void BoxFaces(std::vector<fmt::MapPolygon>* out, const float (&lo)[3], const float (&hi)[3], uint16_t leaf,
                     uint8_t tex, uint8_t lm, XWall lowXWall, XWall highXWall)
{
    float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    const float floorP[4][3] = {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}};
    const float ceilP[4][3] = {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
    const float lowZ[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
    const float highZ[4][3] = {{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}};
    const float lowX[4][3] = {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}};
    const float highX[4][3] = {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}};
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0}, pz[3] = {0, 0, 1}, nz[3] = {0, 0, -1};
    const float px[3] = {1, 0, 0}, nx[3] = {-1, 0, 0};
    out->push_back(Quad(floorP, up, leaf, tex, lm));
    out->push_back(Quad(ceilP, down, leaf, tex, lm));
    out->push_back(Quad(lowZ, pz, leaf, tex, lm));
    out->push_back(Quad(highZ, nz, leaf, tex, lm));
    if (lowXWall == XWall::Whole) out->push_back(Quad(lowX, px, leaf, tex, lm));
    if (lowXWall == XWall::Hole) WallWithHole(out, x0, true, leaf, tex, lm);
    if (highXWall == XWall::Whole) out->push_back(Quad(highX, nx, leaf, tex, lm));
    if (highXWall == XWall::Hole) WallWithHole(out, x1, false, leaf, tex, lm);
}

inline Stage TwoRooms()
{
    Stage s;
    s.map.textures = {"stena", "chodba", "stenab"};
    const float aLo[3] = {0, 0, 0}, aHi[3] = {100, 100, 100};
    const float cLo[3] = {100, 0, 25}, cHi[3] = {200, 50, 75};
    const float bLo[3] = {200, 0, 0}, bHi[3] = {300, 100, 100};
    BoxFaces(&s.map.polygons, aLo, aHi, 0, 0, 0, XWall::Whole, XWall::Hole);   // 8 polygons
    BoxFaces(&s.map.polygons, cLo, cHi, 1, 1, 1, XWall::Open, XWall::Open);    // 4 polygons
    BoxFaces(&s.map.polygons, bLo, bHi, 2, 2, 1, XWall::Hole, XWall::Whole);   // 8 polygons
    s.map.start[0] = 50; s.map.start[1] = 0; s.map.start[2] = 50;
    s.map.goal[0] = 250; s.map.goal[1] = 0; s.map.goal[2] = 50;

    s.lightmaps.resize(2);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            uint8_t* a = s.lightmaps[0].At(x, y);
            a[0] = 200; a[1] = 200; a[2] = 200;
            uint8_t* b = s.lightmaps[1].At(x, y);
            b[0] = 100; b[1] = 160; b[2] = 220;
        }

    auto& n = s.bsp.nodes;
    n.push_back(Node(-1, 0, 0, 100, 1, 6));            // 0: x <= 100: A, else the rest
    n.push_back(Node(1, 0, 0, 0, 2, -1));              // 1: x >= 0
    n.push_back(Node(0, 1, 0, 0, 3, -1));              // 2: y >= 0
    n.push_back(Node(0, -1, 0, 100, 4, -1));           // 3: y <= 100
    n.push_back(Node(0, 0, 1, 0, 5, -1));              // 4: z >= 0
    n.push_back(Node(0, 0, -1, 100, 0, -1, true));     // 5: z <= 100 -> leaf A
    n.push_back(Node(-1, 0, 0, 200, 7, 11));           // 6: x <= 200: corridor, else B
    n.push_back(Node(0, 1, 0, 0, 8, -1));              // 7: y >= 0
    n.push_back(Node(0, -1, 0, 50, 9, -1));            // 8: y <= 50
    n.push_back(Node(0, 0, 1, -25, 10, -1));           // 9: z >= 25
    n.push_back(Node(0, 0, -1, 75, 1, -1, true));      // 10: z <= 75 -> leaf C
    n.push_back(Node(-1, 0, 0, 300, 12, -1));          // 11: x <= 300
    n.push_back(Node(0, 1, 0, 0, 13, -1));             // 12: y >= 0
    n.push_back(Node(0, -1, 0, 100, 14, -1));          // 13: y <= 100
    n.push_back(Node(0, 0, 1, 0, 15, -1));             // 14: z >= 0
    n.push_back(Node(0, 0, -1, 100, 2, -1, true));     // 15: z <= 100 -> leaf B
    fmt::BspLeaf a = {{0, 0, 0}, {100, 100, 100}, {10, 20, 100}};
    fmt::BspLeaf c = {{100, 0, 25}, {200, 50, 75}, {0, 0, 0}};
    fmt::BspLeaf b = {{200, 0, 0}, {300, 100, 100}, {200, 88, 87}};
    s.bsp.leaves = {a, c, b};
    s.pvs.assign(9, 1);                                 // every leaf sees every leaf
    return s;
}

inline void WriteBytes(const std::string& path, const fmt::Bytes& bytes)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline fmt::Bytes MapBytes(const Stage& s)
{
    fmt::Bytes b;
    std::string error;
    if (!fmt::WriteMap(s.map, &b, &error)) ADD_FAILURE() << error;
    return b;
}

// map.dat bytes without any check, for files that break the limits; vertexCount < 0 writes the sum.
inline fmt::Bytes RawMapBytes(const fmt::MapFile& map, int64_t vertexCount = -1)
{
    fmt::ByteWriter w;
    size_t vertices = 0;
    for (const fmt::MapPolygon& p : map.polygons) vertices += p.vertices.size();
    w.U32(uint32_t(map.polygons.size()));
    w.U32(uint32_t(vertexCount >= 0 ? uint64_t(vertexCount) : vertices));
    w.U32(uint32_t(map.textures.size()));
    for (const std::string& t : map.textures) w.Field(t, fmt::MapTextureNameField);
    for (const fmt::MapPolygon& p : map.polygons) {
        for (float c : p.normal) w.U16(fmt::EncodeNormal(c));
        w.U16(p.leaf);
        w.U8(p.texture);
        w.U8(p.lightmap);
        w.U8(uint8_t(p.vertices.size()));
        for (const fmt::MapVertex& v : p.vertices) {
            w.F32(v.x); w.F32(v.y); w.F32(v.z); w.F32(v.u); w.F32(v.v); w.F32(v.lu); w.F32(v.lv);
        }
        w.U8(uint8_t(p.indices.size()));
        w.Raw(p.indices.data(), p.indices.size());
        w.U32(p.flags);
    }
    for (int32_t c : map.start) w.I32(c);
    for (int32_t c : map.goal) w.I32(c);
    return w.Take();
}

inline void WriteStage(const Stage& s, int level = 1, int stage = 1)
{
    std::string prefix = "maps/" + std::to_string(level) + std::to_string(stage);
    std::string error;
    WriteBytes(prefix + "map.dat", MapBytes(s));
    fmt::Bytes b;
    if (!fmt::WriteLightmaps(s.lightmaps, &b, &error)) ADD_FAILURE() << error;
    WriteBytes(prefix + "lightmap.dat", b);
    if (!fmt::WriteBsp(s.bsp, &b, &error)) ADD_FAILURE() << error;
    WriteBytes(prefix + "bsp.dat", b);
    std::filesystem::remove(prefix + "pvs.dat");
    if (s.writePvs) {
        fmt::WritePvs(s.pvs, s.bsp.leaves.size(), &b);
        WriteBytes(prefix + "pvs.dat", b);
    }
}

inline fmt::Bytes SolidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, const char* kind)
{
    fmt::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Set(x, y, r, g, b);
    fmt::Bytes out;
    if (std::strcmp(kind, "tga") == 0) fmt::WriteTga(img, &out);
    else if (std::strcmp(kind, "jpg") == 0) fmt::WriteJpeg(img, 95, &out);
    else fmt::WriteBmp(img, &out);
    return out;
}

// data/textures.pak for the fixture: "stena" as TGA, "chodba" as JPEG, "stenab" as BMP, and the
// replacement "textura.bmp".
inline std::vector<fmt::PakEntry> FixtureTextures()
{
    return {
        {"stena.tga", SolidImage(8, 8, 200, 60, 60, "tga")},
        {"chodba.jpg", SolidImage(8, 8, 60, 200, 60, "jpg")},
        {"stenab.bmp", SolidImage(8, 8, 60, 60, 200, "bmp")},
        {"textura.bmp", SolidImage(4, 4, 128, 128, 128, "bmp")},
    };
}

inline void WriteTextures(const std::vector<fmt::PakEntry>& entries)
{
    fmt::Bytes b;
    std::string error;
    if (!fmt::WritePak(entries, &b, &error)) ADD_FAILURE() << error;
    WriteBytes("data/textures.pak", b);
}

// The stage for pictures: textures a little dark and lightmaps a little over mid-grey, so
// add-signed 2x stays unsaturated: A (245, 125, 125), the corridor (105, 225, 105), B (105, 105, 225).
inline Stage LitStage()
{
    Stage s = TwoRooms();
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            uint8_t* a = s.lightmaps[0].At(x, y);
            a[0] = a[1] = a[2] = 150;
            uint8_t* b = s.lightmaps[1].At(x, y);
            b[0] = b[1] = b[2] = 140;
        }
    return s;
}

inline std::vector<fmt::PakEntry> LitTextures()
{
    return {{"stena.tga", SolidImage(8, 8, 100, 40, 40, "tga")},
            {"chodba.bmp", SolidImage(8, 8, 40, 100, 40, "bmp")},
            {"stenab.bmp", SolidImage(8, 8, 40, 40, 100, "bmp")}};
}

// ---- a recording device --------------------------------------------------------------------
struct Recorder {
    gfx::RecordingApi      api;
    gfx::RecordingDevice*  dev = nullptr;

    explicit Recorder(const gfx::RecordingConfig& cfg = gfx::RecordingConfig()) : api(cfg)
    {
        gfx::PresentParams pp;
        pp.backBufferWidth = 1024;
        pp.backBufferHeight = 768;
        pp.backBufferFormat = gfx::Format::X8R8G8B8;
        gfx::Device* d = nullptr;
        EXPECT_EQ(api.CreateDevice(0, gfx::DeviceType::Hardware, nullptr, gfx::CreateFlags::HardwareVertexProcessing,
                                   &pp, &d),
                  gfx::Result::Ok);
        dev = static_cast<gfx::RecordingDevice*>(d);
    }
    ~Recorder() { delete dev; }
};

// Settings of a test: the setup tool's defaults, log off, a two-stage card.
inline void DefaultWorldSettings()
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    gCard.multitexture = true;
    gCard.addsigned2x = true;
}

} // namespace worldtest
