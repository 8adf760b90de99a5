/*
 * Builds a box-shaped room at the format's limits and puts it in the campaign in place of the
 * level's own stages. Noise textures and lightmap pages are generated, the six faces are cut into
 * triangles until the budget is spent, and the format writers turn the result into stage files.
 * One serial number runs on across the faces and picks each triangle's texture, page and patch of
 * the page. Level text, particle rates and flight route follow. Textures are replaced before the
 * first writer that can fail, so after a false return the campaign is already partly rewritten.
 */
#include "bench/timedemo/StressStage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

#include "tools/demo/Demo.h"
#include "tools/formats/Stage.h"
#include "tools/formats/Texts.h"

namespace timedemo {

namespace {

constexpr int    RoomSize = 6144, RoomHeight = 1024;
constexpr int    Cells = 48;                         // grid cells along each side of a face
constexpr size_t Triangles = fmt::MapMaxVertices / 3;   // 21,845: every vertex and index the buffers hold
constexpr int    Textures = int(fmt::MapMaxTextures), Pages = int(fmt::MapMaxLightmaps);
constexpr int    Objects = 150, Torches = 70, Coronas = 99;
constexpr int    Soldier = 1, Heavy = 2, TorchEffect = 13;

// A face is cut into Cells columns along across and rows along up, two triangles a cell: a wall of
// 34 rows offers 2 * 48 * 34 = 3264.
struct Face {
    float origin[3], across[3], up[3], normal[3];    // corner, the two edges, the inward normal
    int   rows;
};

// Seeded by k alone, so each run makes the same picture and frame times stay comparable.
fmt::Image TextureImage(int k)
{
    fmt::Image img(256, 256);
    demo::Rng rng(uint64_t(k) + 1000);
    const uint8_t r = uint8_t(rng.Next()), g = uint8_t(rng.Next()), b = uint8_t(rng.Next());
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // A checkerboard whose cell size depends on k: texture 30 has cells 14 wide and 22
            // high. The brightest red is 127 + 47 + 40 = 214, below the cap.
            const int n = int(rng.Next() % 48), stripe = ((x / (8 + k % 24)) + (y / (8 + k % 16))) % 2 ? 40 : 0;
            img.Set(x, y, uint8_t(std::min(255, r / 2 + n + stripe)), uint8_t(std::min(255, g / 2 + n)),
                    uint8_t(std::min(255, b / 2 + n + stripe / 2)));
        }
    return img;
}

// A diagonal ramp from 120 to 219 with up to 23 of noise on each channel. Its seeds start at 5000,
// clear of those the textures use.
fmt::Lightmap Page(int k)
{
    fmt::Lightmap page;
    demo::Rng rng(uint64_t(k) + 5000);
    for (int y = 0; y < fmt::LightmapSize; ++y)
        for (int x = 0; x < fmt::LightmapSize; ++x) {
            uint8_t* t = page.At(x, y);
            const int base = 120 + (x + y + k * 7) % 100;
            for (int c = 0; c < 3; ++c) t[c] = uint8_t(std::min(255, base + int(rng.Next() % 24)));
        }
    return page;
}

// One triangle, its vertices ordered clockwise as seen from the side its normal faces.
void AddTriangle(fmt::MapFile* map, const Face& f, const float p[3][3], const float uv[3][2], int serial)
{
    fmt::MapPolygon poly;
    for (int k = 0; k < 3; ++k) poly.normal[k] = f.normal[k];
    poly.leaf = 0;
    // The loader wants both numbers never to decrease; the page changes half way between two
    // textures, so the frame has the most runs the run table takes (199).
    poly.texture = uint8_t(size_t(serial) * Textures / Triangles);
    // The texture first changes at serial 219 and the page at 110, so the two take turns. The half
    // step added here would give page 100 for the last triangles, hence the cap at the last page.
    poly.lightmap = uint8_t(std::min<size_t>(Pages - 1, (size_t(serial) * Pages + Triangles / 2) / Triangles));
    poly.flags = 0;
    const int cell = serial % 64;                    // a 32 x 32 texel patch of the page
    for (int i = 0; i < 3; ++i) {
        fmt::MapVertex v;
        v.x = p[i][0], v.y = p[i][1], v.z = p[i][2];
        v.u = uv[i][0], v.v = uv[i][1];
        // A texel is left free on each side of the patch, so filtering does not mix in its
        // neighbours. Cell 10 is column 2, row 1: lu runs from 65/256 to 95/256.
        v.lu = ((cell % 8) * 32 + 1 + uv[i][0] * 30) / 256.0f;
        v.lv = ((cell / 8) * 32 + 1 + uv[i][1] * 30) / 256.0f;
        poly.vertices.push_back(v);
    }
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) e1[k] = p[1][k] - p[0][k], e2[k] = p[2][k] - p[0][k];
    const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // The cross product tells which way the order 0, 1, 2 faces. On the floor it points down,
    // against the normal, so the last two indices are swapped; the vertices stay in place.
    const bool forward = cross[0] * f.normal[0] + cross[1] * f.normal[1] + cross[2] * f.normal[2] > 0;
    poly.indices = forward ? std::vector<uint8_t>{0, 1, 2} : std::vector<uint8_t>{0, 2, 1};
    map->polygons.push_back(std::move(poly));
}

// Cuts one face into cells and each cell into two triangles along the diagonal from corner 0 to
// corner 2. serial is shared by all faces and must not restart.
void Tessellate(fmt::MapFile* map, const Face& f, size_t* serial)
{
    for (int row = 0; row < f.rows; ++row)
        for (int col = 0; col < Cells; ++col) {
            float corner[4][3];
            const float a[4] = {float(col) / Cells, float(col + 1) / Cells, float(col + 1) / Cells, float(col) / Cells};
            const float b[4] = {float(row) / f.rows, float(row) / f.rows, float(row + 1) / f.rows, float(row + 1) / f.rows};
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 3; ++k) corner[i][k] = f.origin[k] + a[i] * f.across[k] + b[i] * f.up[k];
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            // Once the budget is spent the loops run on without adding anything. The first five
            // faces use 19,008 triangles, so the last wall gets 2837 of its 3264 and stays open
            // near the top.
            for (int half = 0; half < 2 && *serial < Triangles; ++half) {
                const int i0 = 0, i1 = half ? 2 : 1, i2 = half ? 3 : 2;
                const float p[3][3] = {{corner[i0][0], corner[i0][1], corner[i0][2]},
                                       {corner[i1][0], corner[i1][1], corner[i1][2]},
                                       {corner[i2][0], corner[i2][1], corner[i2][2]}};
                const float t[3][2] = {{uv[i0][0], uv[i0][1]}, {uv[i1][0], uv[i1][1]}, {uv[i2][0], uv[i2][1]}};
                AddTriangle(map, f, p, t, int(*serial));
                ++*serial;
            }
        }
}

// Overwrites the entry of that name where it stands, or appends a new one, so no second entry of
// the name is added.
void Replace(std::vector<fmt::PakEntry>* entries, const std::string& name, fmt::Bytes bytes)
{
    for (fmt::PakEntry& e : *entries)
        if (e.name == name) {
            e.data = std::move(bytes);
            return;
        }
    entries->push_back({name, std::move(bytes)});
}

} // namespace

bool MakeStressLevel(demo::Output* campaign, std::vector<Waypoint>* route, StressCounts* counts, std::string* error)
{
    fmt::MapFile map;
    for (int k = 0; k < Textures; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "stress%02d", k);
        map.textures.push_back(name);
        fmt::Bytes jpg;
        fmt::WriteJpeg(TextureImage(k), 85, &jpg);
        Replace(&campaign->textures, std::string(name) + ".jpg", std::move(jpg));
    }
    const float S = RoomSize, H = RoomHeight;
    // Floor and ceiling, then the four walls; the last wall takes what the vertex budget leaves.
    const Face faces[] = {
        {{0, 0, 0}, {S, 0, 0}, {0, 0, S}, {0, 1, 0}, Cells},
        {{0, H, 0}, {S, 0, 0}, {0, 0, S}, {0, -1, 0}, Cells},
        {{0, 0, 0}, {S, 0, 0}, {0, H, 0}, {0, 0, 1}, 34},
        {{0, 0, S}, {S, 0, 0}, {0, H, 0}, {0, 0, -1}, 34},
        {{0, 0, 0}, {0, 0, S}, {0, H, 0}, {1, 0, 0}, 34},
        {{S, 0, 0}, {0, 0, S}, {0, H, 0}, {-1, 0, 0}, 34},
    };
    size_t serial = 0;
    for (const Face& f : faces) Tessellate(&map, f, &serial);
    map.start[0] = 400, map.start[1] = 120, map.start[2] = 400;
    map.goal[0] = RoomSize - 400, map.goal[1] = 120, map.goal[2] = RoomSize - 400;

    std::vector<fmt::Lightmap> pages;
    for (int k = 0; k < Pages; ++k) pages.push_back(Page(k));

    // One leaf: the room, inside its six walls.
    fmt::BspFile bsp;
    // Each plane is positive inside the room: S - x for the wall at x = S. Passing in front leads
    // to the next node and after the sixth to leaf 0; behind any plane is -1, no leaf.
    const float planes[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, S}, {0, 1, 0, 0}, {0, -1, 0, H}, {0, 0, 1, 0}, {0, 0, -1, S}};
    for (int i = 0; i < 6; ++i) {
        fmt::BspNode n;
        n.frontIsLeaf = i == 5;
        n.front = i == 5 ? 0 : i + 1;
        n.back = -1;
        for (int k = 0; k < 4; ++k) n.plane[k] = planes[i][k];
        bsp.nodes.push_back(n);
    }
    fmt::BspLeaf leaf = {{0, 0, 0}, {S, H, S}, {60, 60, 60}};
    bsp.leaves.push_back(leaf);

    std::vector<fmt::LightDef> lights;
    for (int k = 0; k < Coronas; ++k) {
        fmt::LightDef l = {};
        l.colour[0] = 1, l.colour[1] = 0.8, l.colour[2] = 0.6;
        l.radius = 600;
        l.flare = uint8_t(k % 10 + 1);
        // A grid of 11 by 9 at three heights. The last one, k = 98, is at x 5800 and z 5820, still
        // inside the room.
        l.position[0] = 300 + (k % 11) * 550.0, l.position[1] = 200 + (k % 3) * 250.0, l.position[2] = 300 + (k / 11) * 690.0;
        lights.push_back(l);
    }

    fmt::Bytes mapBytes, lightmapBytes, bspBytes, pvsBytes, lightBytes;
    // These writers can refuse the data, so they run before any map file of the campaign is
    // removed.
    if (!fmt::WriteMap(map, &mapBytes, error) || !fmt::WriteLightmaps(pages, &lightmapBytes, error) ||
        !fmt::WriteBsp(bsp, &bspBytes, error))
        return false;
    fmt::WritePvs({1}, 1, &pvsBytes);
    fmt::WriteLights(lights, &lightBytes);
    const std::string prefix = std::to_string(StressLevel);
    // The level's other stages go: its one stage is the last.
    std::erase_if(campaign->maps, [&](const auto& m) {
        // The second character is the stage: 12map.dat goes, while 11map.dat stays for the loop
        // below to replace. This holds only while the level number has one digit.
        return m.first.size() > 2 && m.first.compare(0, prefix.size(), prefix) == 0 && m.first[1] != '1' &&
               std::isdigit(static_cast<unsigned char>(m.first[1]));
    });
    const std::pair<const char*, fmt::Bytes*> files[] = {
        {"map", &mapBytes}, {"lightmap", &lightmapBytes}, {"bsp", &bspBytes}, {"pvs", &pvsBytes}, {"lights", &lightBytes}};
    for (const auto& [kind, bytes] : files) {
        const std::string name = prefix + "1" + kind + ".dat";
        std::erase_if(campaign->maps, [&](const auto& m) { return m.first == name; });
        campaign->maps.push_back({name, *bytes});
    }

    // 150 enemies patrolling squares across the floor, 70 torches.
    fmt::LevelText level;
    level.time = 600;
    for (int k = 0; k < Objects; ++k) {
        fmt::PlacedObjectText o;
        // Every fifth object is a Heavy, 30 of the 150. They stand in 10 rows of 15, and the
        // farthest patrol corner is x 5660, z 5420.
        o.model = k % 5 == 4 ? Heavy : Soldier;
        const int x = 700 + (k % 15) * 340, z = 900 + (k / 15) * 480;
        o.keys = {{x, 4, z}, {x + 200, 4, z}, {x + 200, 4, z + 200}, {x, 4, z + 200}};
        level.objects.push_back(o);
    }
    for (int k = 0; k < Torches; ++k)
        level.effects.push_back({TorchEffect, 200 + (k % 10) * 600, 100 + (k % 4) * 150, 200 + (k / 10) * 820, 1});
    std::string text;
    if (!fmt::WriteLevelText(level, &text, error)) return false;
    Replace(&campaign->data, "level" + prefix + ".txt", fmt::Bytes(text.begin(), text.end()));

    // Every particle at the highest rate.
    for (fmt::PakEntry& e : campaign->data)
        if (e.name == "particles.txt") {
            const std::string before(e.data.begin(), e.data.end());
            // Only the number after the word changes; the blanks between them shrink to one space.
            const std::string after = std::regex_replace(before, std::regex("frekvence[ \t]+[0-9]+"), "frekvence 1000");
            e.data.assign(after.begin(), after.end());
        }

    // Twice round the room, low then high, and on to the goal.
    route->clear();
    // Four corners at height 250, then the same four at 700, each 700 in from the walls.
    for (int lap = 0; lap < 2; ++lap) {
        const double y = lap ? 700 : 250, a = 700, b = RoomSize - 700;
        for (auto [x, z] : {std::pair{a, a}, {b, a}, {b, b}, {a, b}}) route->push_back({x, y, z});
    }
    // The goal has to come last: the pilot takes the final waypoint for the exit and starts its
    // hunt when that one is next.
    route->push_back({double(map.goal[0]), double(map.goal[1]), double(map.goal[2])});

    // Counted from what was built, so StressHeld can compare it with what the game kept after
    // loading.
    if (counts) {
        *counts = StressCounts{};
        for (const fmt::MapPolygon& p : map.polygons) counts->vertices += p.vertices.size(), counts->indices += p.indices.size();
        counts->polygons = map.polygons.size();
        counts->textures = map.textures.size();
        counts->lightmaps = pages.size();
        counts->objects = level.objects.size();
        counts->effectPlacements = level.effects.size();
        counts->coronas = lights.size();
    }
    return true;
}

} // namespace timedemo
