// bench_torvmap [ROOMS]: a generated brush map of ROOMS x ROOMS rooms (13: about 2,000 brushes),
// each with doorways east and north, a pillar, two crates, a ramp and a light, compiled with
// full and with fast visibility on two threads. Prints the seconds of each stage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/map/BrushCompiler.h"

namespace {

// Six faces, each given as three points on its plane plus a texture. The first three planes pass
// through the low corner, the last three through the high one, so x0 < x1, y0 < y1 and z0 < z1
// must hold. Point order matters: the cross product of (second - first) and (third - first) points
// into the box on every face, so swapping two points turns that face round.
std::string Box(int x0, int y0, int z0, int x1, int y1, int z1, const char* tex) {
    char b[1024];
    // snprintf cuts off silently at the buffer size, which would lose the closing brace; a much
    // longer texture name needs a larger buffer.
    std::snprintf(b, sizeof b,
                  "{\n( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n}\n",
                  x0, y0, z0, x0, y0 + 1, z0, x0, y0, z0 + 1, tex, x0, y0, z0, x0, y0, z0 + 1, x0 + 1, y0, z0, tex, x0, y0, z0,
                  x0 + 1, y0, z0, x0, y0 + 1, z0, tex, x1, y1, z1, x1, y1 + 1, z1, x1 + 1, y1, z1, tex, x1, y1, z1, x1 + 1, y1, z1,
                  x1, y1, z1 + 1, tex, x1, y1, z1, x1, y1, z1 + 1, x1, y1 + 1, z1, tex);
    return b;
}

// A wedge of five planes, 48 wide in x and 64 long in y, rising from 0 to 37, about 30 degrees. It
// has no south face because the slope meets the floor plane at y. Points are ordered as in Box,
// facing inward.
std::string Ramp(int x, int y) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "{\n( %d %d 0 ) ( %d %d 37 ) ( %d %d 0 ) floor 0 0 0 1 1\n( %d %d 0 ) ( %d %d 0 ) ( %d %d 1 ) ramp 0 0 0 1 1\n"
                  "( %d %d 0 ) ( %d %d 0 ) ( %d %d 0 ) ramp 0 0 0 1 1\n( %d %d 37 ) ( %d %d 37 ) ( %d %d 38 ) ramp 0 0 0 1 1\n"
                  "( %d %d 37 ) ( %d %d 38 ) ( %d %d 37 ) ramp 0 0 0 1 1\n}\n",
                  x, y, x, y + 64, x + 1, y, x, y, x, y + 1, x, y, x, y, x + 1, y, x, y + 1, x + 48, y + 64, x + 49, y + 64,
                  x + 48, y + 64, x + 48, y + 64, x + 48, y + 64, x + 48, y + 65);
    return b;
}

// An inner room adds 12 brushes: floor, ceiling, three for each of two walls, pillar, two crates
// and ramp. With the outer edges the sum is 12n² - 2n, so 2,002 for n = 13.
std::string Grid(int n) {
    const int cell = 320, wall = 16, height = 192;
    std::string m = "{\n\"classname\" \"worldspawn\"\n";
    const char* tex[4] = {"wall_a", "wall_b", "wall_c", "wall_d"};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int x = i * cell, y = j * cell;
            // Rooms next to each other east or north get different wall textures.
            const char* t = tex[(i + j) % 4];
            m += Box(x, y, -16, x + cell, y + cell, 0, "floor");
            m += Box(x, y, height, x + cell, y + cell, height + 16, "ceiling");
            // The west and south walls, each with a doorway (none on the outside).
            if (i == 0) m += Box(x, y, 0, x + wall, y + cell, height, t);
            else {
                // A shared wall is built once, by the room east or north of it. Two side pieces
                // leave a gap from 128 to 192, and a lintel from 128 up to the ceiling closes it
                // above the door.
                m += Box(x, y, 0, x + wall, y + 128, height, t);
                m += Box(x, y + 192, 0, x + wall, y + cell, height, t);
                m += Box(x, y + 128, 128, x + wall, y + 192, height, t);
            }
            if (j == 0) m += Box(x, y, 0, x + cell, y + wall, height, t);
            else {
                // Starts at x + wall so that it doesn't overlap the west wall in the corner.
                m += Box(x + wall, y, 0, x + 128, y + wall, height, t);
                m += Box(x + 192, y, 0, x + cell, y + wall, height, t);
                m += Box(x + 128, y, 128, x + 192, y + wall, height, t);
            }
            // The last column and row have no neighbour to build these sides, so they close the
            // map here. With n = 1 the room gets four solid walls.
            if (i == n - 1) m += Box(x + cell - wall, y, 0, x + cell, y + cell, height, t);
            if (j == n - 1) m += Box(x, y + cell - wall, 0, x + cell, y + cell, height, t);
            m += Box(x + 200, y + 200, 0, x + 232, y + 232, height, "pillar");
            m += Box(x + 60, y + 220, 0, x + 100, y + 260, 40, "crate");
            m += Box(x + 240, y + 60, 0, x + 272, y + 92, 32, "crate");
            m += Ramp(x + 60, y + 60);
        }
    m += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"160 160 8\"\n}\n";
    // The centre of the far corner room: 4000 4000 for n = 13.
    m += "{\n\"classname\" \"torv_exit\"\n\"origin\" \"" + std::to_string((n - 1) * cell + 160) + " " + std::to_string((n - 1) * cell + 160) +
         " 48\"\n}\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m += "{\n\"classname\" \"light\"\n\"origin\" \"" + std::to_string(i * cell + 150) + " " + std::to_string(j * cell + 150) +
                 " 150\"\n\"radius\" \"400\"\n}\n";
    return m;
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 13;
    // atoi gives 0 for text that isn't a number, so that also falls back to 13.
    if (n < 1 || n > 40) n = 13;
    std::string text = Grid(n);
    // Read only as the second argument, so a room count must come before it.
    bool fastOnly = argc > 2 && std::string(argv[2]) == "fast";
    for (bool full : {true, false}) {
        if (full && fastOnly) continue;
        mapc::BrushOptions opt;
        opt.fullVis = full;
        opt.threads = 2;
        mapc::BrushResult r;
        std::string error;
        // The map text is built before the clock starts, so the total covers compilation alone.
        auto t0 = std::chrono::steady_clock::now();
        if (!mapc::CompileBrushMap(text, opt, &r, &error)) {
            std::fprintf(stderr, "bench_torvmap: %s\n", error.c_str());
            return 1;
        }
        double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const mapc::BrushStats& s = r.stats;
        std::printf("%s visibility: brushes %zu, polygons %zu, leaves %zu, portals %zu, pages %zu, visible %.1f%%, depth %d\n",
                    full ? "full" : "fast", s.brushes, s.polygons, s.leaves, s.portals, s.pages, s.visShare * 100, s.depth);
        std::printf("  seconds: geometry %.2f, portals %.2f, visibility %.2f, light %.2f, write %.2f, total %.2f\n", s.seconds[0],
                    s.seconds[1], s.seconds[2], s.seconds[3], s.seconds[4], total);
    }
    return 0;
}
