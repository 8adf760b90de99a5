// Stages and level placements of the demo campaign. Each level is a chain of rooms joined by
// corridors; stages of one level share the room where one ends and the next begins, because the
// player keeps his position across a stage change. Rooms are peopled by role: patrols round the
// room, lurkers beside the way in, a heavy guarding the way out, a patrol through the corridor on;
// crates stand as cover beside the way through, pick-ups in the corners, and nothing in the band
// along the walls, which is the architecture's.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "tools/demo/Demo.h"
#include "tools/formats/Texts.h"
#include "tools/map/BrushCompiler.h"
#include "tools/map/MapCompiler.h"

namespace demo {

namespace {

enum Model {
    Soldier = 1, Heavy = 2, Medkit = 3, Door = 4, Lift = 5, Gem = 6, Barrel = 7, DoorZ = 8, Crate = 9, Lurker = 10,
    CrateStack = 11, Boss = 15
};

struct RoomDef {
    int x0, z0, w, d, h, y = 0;
    const char* floor; const char* ceil; const char* wall;
    int soldiers = 0, heavies = 0;                     // patrols round the room; heavies pacing its middle
    int lurkers = 0;                                   // still soldiers beside the way in, watching it
    int hard = 0;                                      // more patrols on Hardcore only
    bool guard = false;                                // a heavy pacing in front of the way out
    bool link = false;                                 // a soldier patrolling the corridor on to the next room
    int crates = 0;                                    // cover beside the way through
    // alt reaches soldiers with an odd index only, so a room needs at least two soldiers for it to
    // matter.
    bool medkit = false, gem = false, barrel = false, alt = false;
    bool north = false;                                // the way on runs along +z instead of +x
};

// rgb colours the main light of each room; flare shifts the cycle from which that light's last
// number is taken.
struct Palette { int rgb[3]; int flare; };

struct LevelDef {
    int number;
    std::vector<RoomDef> rooms;
    std::vector<std::pair<int, int>> stages;          // first and last room of each stage
    std::vector<int> doors;                            // corridors (after room i) that hold a door
    Palette light;
    int time;                                          // bonus time, s: eight times the walker's slowest run
    std::string extra;                                 // more source lines for the first stage
};

// Stage numbers count from 1. The sources are split by stage, while one set of placements serves
// the whole level and names the stages of each object.
struct Built {
    std::map<int, std::string> sources;                // stage -> source text
    fmt::LevelText placements;
};

// Adds no newline, so that callers can append texture names or end the line themselves.
std::string Line(std::initializer_list<int> v, const char* head) {
    std::string s = head;
    for (int x : v) s += " " + std::to_string(x);
    return s;
}

// Takes two opposite corners, low one first. BuildAll searches for the start of such a line, so a
// change of spacing or field order here must be repeated there.
std::string RoomLine(int x0, int y0, int z0, int x1, int y1, int z1, const char* f, const char* c, const char* w) {
    return Line({x0, y0, z0, x1, y1, z1}, "room") + " " + f + " " + c + " " + w + "\n";
}

// Where the corridor after room a runs: its centre across the way on, inside both rooms.
int CorridorCentre(const RoomDef& a, const RoomDef& b) {
    // The result is the middle of the x range the two rooms share. Level 2 rooms 1 and 2 span 1152
    // to 2176 and 1280 to 2048, giving lo 1400, hi 1928 and centre 1664. The corridor reaches 96
    // to each side, so the shared range must be at least 192 wide.
    if (a.north) {
        int lo = std::max(a.x0, b.x0) + 120, hi = std::min(a.x0 + a.w, b.x0 + b.w) - 120;
        return (lo + hi) / 2;
    }
    // The same along z: level 1 rooms 0 and 1 share 0 to 768, so lo is 120, hi is 648 and the
    // centre is 384.
    int lo = std::max(a.z0, b.z0) + 120, hi = std::min(a.z0 + a.d, b.z0 + b.d) - 120;
    return (lo + hi) / 2;
}

// Appends one object. Several keys give it a path and a single key a fixed spot; s2 is 0 when the
// object belongs to one stage.
void Place(fmt::LevelText* lv, int model, int s1, int s2, bool alt, std::vector<std::array<int, 3>> keys, bool filter = false,
           std::array<int, 3> diff = {1, 1, 1}) {
    fmt::PlacedObjectText o;
    o.model = model; o.stage1 = s1; o.stage2 = s2; o.alt = alt; o.keys = std::move(keys);
    o.filtered = filter;
    for (int i = 0; i < 3; ++i) o.difficulty[i] = diff[size_t(i)];
    lv->objects.push_back(o);
}

// Something scenery keeps clear of: a segment (or a point) and the distance to keep from it.
struct Clear { double ax, az, bx, bz, r; };
Clear Spot(double x, double z, double r) { return {x, z, x, z, r}; }

double Distance(double px, double pz, const Clear& c) {
    const double dx = c.bx - c.ax, dz = c.bz - c.az, q = dx * dx + dz * dz;
    double t = q > 0 ? ((px - c.ax) * dx + (pz - c.az) * dz) / q : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (c.ax + t * dx), pz - (c.az + t * dz));
}

// The nearest point to (tx, tz) on a 16-unit grid inside the room, 200 units from its walls (the
// band along them is the architecture's) and clear of everything in keep.
bool FreeSpot(const RoomDef& r, double tx, double tz, const std::vector<Clear>& keep, int* x, int* z) {
    double best = 1e18;
    for (int gx = r.x0 + 200; gx <= r.x0 + r.w - 200; gx += 16)
        for (int gz = r.z0 + 200; gz <= r.z0 + r.d - 200; gz += 16) {
            const double q = (gx - tx) * (gx - tx) + (gz - tz) * (gz - tz);
            if (q >= best) continue;
            bool free = true;
            for (const Clear& c : keep) free = free && Distance(gx, gz, c) >= c.r;
            if (!free) continue;
            best = q;
            *x = gx;
            *z = gz;
        }
    return best < 1e18;
}

// How a room is crossed: the middle of the opening it is entered by and the direction into the
// room, the opening it is left by (or the exit) and the direction out.
struct Way { int in[2], inward[2], out[2], outward[2]; };

std::vector<Way> WaysIn(const LevelDef& L) {
    std::vector<Way> ways(L.rooms.size());
    for (size_t i = 0; i < L.rooms.size(); ++i) {
        const RoomDef& r = L.rooms[i];
        Way& w = ways[i];
        w = {{r.x0, r.z0 + r.d / 2}, {1, 0}, {r.x0 + r.w - 200, r.z0 + r.d / 2}, {1, 0}};
        if (i > 0) {
            const RoomDef& p = L.rooms[i - 1];
            const int c = CorridorCentre(p, r);
            if (p.north) w.in[0] = c, w.in[1] = r.z0, w.inward[0] = 0, w.inward[1] = 1;
            else w.in[0] = r.x0, w.in[1] = c;
        }
        if (i + 1 < L.rooms.size()) {
            const int c = CorridorCentre(r, L.rooms[i + 1]);
            if (r.north) w.out[0] = c, w.out[1] = r.z0 + r.d, w.outward[0] = 0, w.outward[1] = 1;
            else w.out[0] = r.x0 + r.w, w.out[1] = c;
        }
    }
    if (L.number == 3) {
        // The ledge room is entered from the north, down the ledge; the tall hall is left by the
        // stairs at its north wall.
        ways[2].in[0] = 2496, ways[2].in[1] = 800, ways[2].inward[0] = 0, ways[2].inward[1] = -1;
        ways[1].out[0] = 1796, ways[1].out[1] = 800, ways[1].outward[0] = 0, ways[1].outward[1] = 1;
    }
    return ways;
}

// The boss's round in its arena.
std::vector<std::array<int, 3>> BossLoop(const RoomDef& arena) {
    const int y = 4;
    return {{arena.x0 + arena.w - 400, y, arena.z0 + 500}, {arena.x0 + arena.w - 400, y, arena.z0 + arena.d - 500},
            {arena.x0 + 500, y, arena.z0 + arena.d - 500}, {arena.x0 + 500, y, arena.z0 + 500}};
}

Built BuildLevel(const LevelDef& L) {
    Built b;
    b.placements.time = L.time;
    std::vector<Clear> route;                          // the way a player walks through each stage
    for (size_t s = 0; s < L.stages.size(); ++s) {
        int stage = int(s) + 1;
        auto [first, last] = L.stages[s];
        std::string src = "# level " + std::to_string(L.number) + ", stage " + std::to_string(stage) + "\n";
        for (int i = first; i <= last; ++i) {
            const RoomDef& r = L.rooms[size_t(i)];
            src += RoomLine(r.x0, r.y, r.z0, r.x0 + r.w, r.y + r.h, r.z0 + r.d, r.floor, r.ceil, r.wall);
            int radius = std::max(r.w, r.d) + 100;
            src += Line({r.x0 + r.w / 2, r.y + r.h - 40, r.z0 + r.d / 2, L.light.rgb[0], L.light.rgb[1], L.light.rgb[2], radius,
                         1 + (i + L.light.flare) % 4}, "light") + "\n";
            src += Line({r.x0 + 60, r.y + 120, r.z0 + 60, 255, 150, 60, 420, 3}, "light") + "\n";
            if (i < last) {
                const RoomDef& n = L.rooms[size_t(i) + 1];
                int c = CorridorCentre(r, n);
                if (r.north) {
                    int z0 = r.z0 + r.d, z1 = n.z0;
                    src += RoomLine(c - 96, 0, z0, c + 96, 224, z1, "floor_metal", "ceil_plate", "wall_panel");
                    src += Line({c, 200, (z0 + z1) / 2, 200, 210, 255, 520, 0}, "light") + "\n";
                } else {
                    int x0 = r.x0 + r.w, x1 = n.x0;
                    src += RoomLine(x0, 0, c - 96, x1, 224, c + 96, "floor_metal", "ceil_plate", "wall_panel");
                    src += Line({(x0 + x1) / 2, 200, c, 200, 210, 255, 520, 0}, "light") + "\n";
                }
            }
        }
        if (stage == 1) src += L.extra;
        const RoomDef& a = L.rooms[size_t(first)];
        const RoomDef& z = L.rooms[size_t(last)];
        int startX = a.x0 + 150, startZ = a.z0 + a.d / 2;
        if (s > 0) {
            // The player arrives where the previous stage's goal was and keeps that position; the
            // start point of a later stage marks the way back, which the game closes with a box
            // 300 units around it, so it sits at the entrance side of the shared room.
            const RoomDef& prev = L.rooms[size_t(first)];
            startX = prev.x0 + 60;
            startZ = prev.z0 + prev.d / 2;
        }
        src += Line({startX, a.y, startZ}, "start") + "\n";
        src += Line({z.x0 + z.w - 200, z.y + 60, z.z0 + z.d / 2}, "goal") + "\n";
        b.sources[stage] = src;
        // Start, the middle of every room, both ends of every corridor, the goal.
        std::vector<std::array<double, 2>> way = {{double(startX), double(startZ)}};
        for (int i = first; i <= last; ++i) {
            const RoomDef& r = L.rooms[size_t(i)];
            if (L.number == 3 && i == 2) {
                for (auto p : {std::array<double, 2>{1796, 700}, {1796, 1536}, {2496, 1536}, {2496, 900}, {2600, 400}}) way.push_back(p);
                continue;
            }
            way.push_back({r.x0 + r.w / 2.0, r.z0 + r.d / 2.0});
            if (i == last || (L.number == 3 && i == 1)) continue;
            const RoomDef& n = L.rooms[size_t(i) + 1];
            const double c = CorridorCentre(r, n);
            if (r.north) way.insert(way.end(), {{c, r.z0 + r.d + 40.0}, {c, n.z0 - 40.0}});
            else way.insert(way.end(), {{r.x0 + r.w + 40.0, c}, {n.x0 - 40.0, c}});
        }
        way.push_back({z.x0 + z.w - 200.0, z.z0 + z.d / 2.0});
        for (size_t k = 0; k + 1 < way.size(); ++k) route.push_back({way[k][0], way[k][1], way[k + 1][0], way[k + 1][1], 130});
    }

    // Objects. A room shared by two stages holds its objects in both. Enemies come first, so
    // that the fifteen objects drawn a frame are the ones that shoot; doors next, scenery last.
    auto stagesOf = [&](int room) {
        std::vector<int> st;
        for (size_t s = 0; s < L.stages.size(); ++s)
            if (room >= L.stages[s].first && room <= L.stages[s].second) st.push_back(int(s) + 1);
        return std::pair<int, int>{st[0], st.size() > 1 ? st[1] : 0};
    };
    const std::vector<Way> ways = WaysIn(L);
    std::vector<Clear> keep;                           // what scenery must leave room for
    for (const Clear& c : route) keep.push_back(c);
    for (const RoomDef& r : L.rooms)
        if (r.w >= 1024 && r.d >= 1024)                // the big halls' pillars
            for (int fx : {1, 2})
                for (int fz : {1, 2}) keep.push_back(Spot(r.x0 + r.w * fx / 3, r.z0 + r.d * fz / 3, 110));
    if (L.number == 3) keep.push_back(Spot(2110, 400, 190));          // the lift's shaft
    if (L.number == 7) {
        const std::vector<std::array<int, 3>> loop = BossLoop(L.rooms[3]);
        for (size_t k = 0; k < loop.size(); ++k) {
            const auto& a = loop[k];
            const auto& c = loop[(k + 1) % loop.size()];
            keep.push_back({double(a[0]), double(a[2]), double(c[0]), double(c[2]), 140});
        }
    }
    auto pathClear = [&](const std::vector<std::array<int, 3>>& keys, double r) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const auto& a = keys[k];
            const auto& c = keys[(k + 1) % keys.size()];
            keep.push_back({double(a[0]), double(a[2]), double(c[0]), double(c[2]), r});
        }
    };
    const std::array<int, 3> all = {1, 1, 1}, notEasy = {0, 1, 1}, hardOnly = {0, 0, 1}, easyOnly = {1, 0, 0};
    auto put = [&](int model, int s1, int s2, bool alt, std::vector<std::array<int, 3>> keys, std::array<int, 3> diff) {
        Place(&b.placements, model, s1, s2, alt, std::move(keys), diff != all, diff);
    };
    for (size_t i = 0; i < L.rooms.size(); ++i) {
        const RoomDef& r = L.rooms[i];
        const Way& way = ways[i];
        auto [s1, s2] = stagesOf(int(i));
        int y = r.y + 4, x0 = r.x0 + 170, x1 = r.x0 + r.w - 170, z0 = r.z0 + 170, z1 = r.z0 + r.d - 170;
        // Patrols: each walks the room's square, starting at a different corner; the last one of
        // several only on Normal and Hardcore, the extra ones only on Hardcore.
        for (int k = 0; k < r.soldiers + r.hard; ++k) {
            std::vector<std::array<int, 3>> sq = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
            std::rotate(sq.begin(), sq.begin() + (k % 4), sq.end());
            const bool last = k == r.soldiers - 1 && r.soldiers > 1;
            pathClear(sq, 70);
            put(Soldier, s1, s2, r.alt && k % 2 == 1, sq, k >= r.soldiers ? hardOnly : last ? notEasy : all);
        }
        for (int k = 0; k < r.heavies; ++k) {
            const int cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
            std::vector<std::array<int, 3>> line = {{cx, y, cz + 100 * k}, {cx + 200, y, cz + 100 * k}};
            if (r.guard) {
                // The guard holds the far side, so the heavies pace the near half of the middle.
                const int ix = way.inward[0], iz = way.inward[1];
                line = {{cx - ix * 260 + iz * 100 * k, y, cz - iz * 260 + ix * 100 * k},
                        {cx - ix * 60 + iz * 100 * k, y, cz - iz * 60 + ix * 100 * k}};
            }
            pathClear(line, 80);
            put(Heavy, s1, s2, false, line, k > 0 ? notEasy : all);
        }
        // Lurkers stand beside the way in, between the wall and the patrols' round, and watch the
        // opening: whoever comes through is in front of them. The first on every difficulty, the
        // second not on Easy.
        int sidesTaken = 0;
        for (int k = 0; k < r.lurkers; ++k)
            for (int side : {1, -1}) {
                const int px = way.in[0] + way.inward[0] * 100 + way.inward[1] * 210 * side;
                const int pz = way.in[1] + way.inward[1] * 100 + way.inward[0] * 210 * side;
                const bool inRoom = px >= r.x0 + 90 && px <= r.x0 + r.w - 90 && pz >= r.z0 + 90 && pz <= r.z0 + r.d - 90;
                bool free = true;
                for (const Clear& c : keep) free = free && Distance(px, pz, c) >= 60;
                const int bit = side > 0 ? 1 : 2;
                if ((sidesTaken & bit) || !inRoom || !free) continue;
                sidesTaken |= bit;
                std::vector<std::array<int, 3>> keys = {{px, y, pz}, {way.in[0] + way.inward[0] * 40, y, way.in[1] + way.inward[1] * 40}};
                keep.push_back(Spot(px, pz, 110));
                put(Lurker, s1, s2, false, keys, k == 0 ? all : notEasy);
                break;
            }
        // The guard paces across the way out, or just in front of the exit in the last room.
        if (r.guard) {
            const int back = i + 1 < L.rooms.size() ? 230 : 130;
            const int gx = way.out[0] - way.outward[0] * back, gz = way.out[1] - way.outward[1] * back;
            std::vector<std::array<int, 3>> keys = {{gx + way.outward[1] * 120, y, gz + way.outward[0] * 120},
                                                    {gx - way.outward[1] * 120, y, gz - way.outward[0] * 120}};
            pathClear(keys, 90);
            put(Heavy, s1, s2, false, keys, all);
        }
        // The corridor patrol walks from this room into the next and back.
        if (r.link && i + 1 < L.rooms.size()) {
            const Way& next = ways[i + 1];
            std::vector<std::array<int, 3>> keys = {
                {way.out[0] - way.outward[0] * 260, y, way.out[1] - way.outward[1] * 260},
                {way.out[0] + way.outward[0] * 60, 4, way.out[1] + way.outward[1] * 60},
                {next.in[0] - next.inward[0] * 60, 4, next.in[1] - next.inward[1] * 60},
                {next.in[0] + next.inward[0] * 260, L.rooms[i + 1].y + 4, next.in[1] + next.inward[1] * 260},
                {next.in[0] - next.inward[0] * 60, 4, next.in[1] - next.inward[1] * 60},
                {way.out[0] + way.outward[0] * 60, 4, way.out[1] + way.outward[1] * 60}};
            pathClear(keys, 80);
            put(Soldier, stagesOf(int(i + 1)).first, 0, true, keys, notEasy);
        }
    }
    for (int after : L.doors) {
        const RoomDef& r = L.rooms[size_t(after)];
        const RoomDef& n = L.rooms[size_t(after) + 1];
        int c = CorridorCentre(r, n);
        int s1 = stagesOf(after).first;
        if (r.north) {
            int z = (r.z0 + r.d + n.z0) / 2;
            Place(&b.placements, DoorZ, s1, 0, false, {{c, 4, z}, {c, 224, z}});
        } else {
            int x = (r.x0 + r.w + n.x0) / 2;
            Place(&b.placements, Door, s1, 0, false, {{x, 4, c}, {x, 224, c}});
        }
    }
    for (size_t i = 0; i < L.rooms.size(); ++i) {
        const RoomDef& r = L.rooms[i];
        auto [s1, s2] = stagesOf(int(i));
        const int y = r.y + 4, x1 = r.x0 + r.w, z1 = r.z0 + r.d;
        // Pick-ups in the corners, out of the way: health where the fight was, the gem across.
        if (r.medkit) Place(&b.placements, Medkit, s1, s2, false, {{r.x0 + 80, y, z1 - 80}});
        if (r.heavies + r.guard > 0) put(Medkit, s1, s2, false, {{r.x0 + 110, y, r.z0 + 130}}, easyOnly);
        if (r.gem) Place(&b.placements, Gem, s1, s2, false, {{x1 - 80, y + 20, r.z0 + 80}});
        if (r.barrel) {
            Place(&b.placements, Barrel, s1, s2, false, {{x1 - 90, y, z1 - 110}});
            Place(&b.placements, Barrel, s1, s2, false, {{x1 - 125, y, z1 - 68}});
        }
        // Crates as cover beside the way through: the first on the near side before the middle,
        // the next across the way beyond it; the big rooms' second one a tall stack.
        const Way& way = ways[i];
        for (int k = 0; k < r.crates; ++k) {
            const double t = k % 2 == 0 ? 0.55 : 1.4;
            const double side = k == 0 || k == 3 ? 1 : -1;
            const double ax = way.in[0], az = way.in[1], cx = r.x0 + r.w / 2.0, cz = r.z0 + r.d / 2.0;
            double dx = cx - ax, dz = cz - az;
            const double len = std::max(1.0, std::sqrt(dx * dx + dz * dz));
            dx /= len;
            dz /= len;
            const double tx = ax + (cx - ax) * t - dz * 190 * side, tz = az + (cz - az) * t + dx * 190 * side;
            int fx = 0, fz = 0;
            if (!FreeSpot(r, tx, tz, keep, &fx, &fz)) continue;
            keep.push_back(Spot(fx, fz, 120));
            const bool tall = k == 1 && r.w >= 896 && r.d >= 896;
            Place(&b.placements, tall ? CrateStack : Crate, s1, s2, false, {{fx, y, fz}});
        }
        // A torch in one corner. Placed effects never stop and the game has twenty emitters for
        // everything, so a stage keeps most of them for the fighting: one torch a room, and
        // steam only in rooms with a barrel.
        for (int s : {s1, s2})
            if (s) {
                b.placements.effects.push_back({13, r.x0 + 60, r.y + 100, r.z0 + 60, s});
                if (r.barrel) b.placements.effects.push_back({14, x1 - 60, r.y + 10, z1 - 60, s});
            }
    }
    return b;
}

// Fills in only place, size and textures. The empty braces zero the rest, so y is 0, the room
// holds nothing and the way on runs along x.
RoomDef R(int x0, int z0, int w, int d, int h, const char* f, const char* c, const char* wall) {
    RoomDef r{};
    r.x0 = x0; r.z0 = z0; r.w = w; r.d = d; r.h = h; r.floor = f; r.ceil = c; r.wall = wall;
    return r;
}

std::vector<LevelDef> Levels() {
    std::vector<LevelDef> out;
    auto with = [](RoomDef r, int soldiers, int heavies, bool medkit, bool gem, bool barrel, bool alt = false) {
        r.soldiers = soldiers; r.heavies = heavies; r.medkit = medkit; r.gem = gem; r.barrel = barrel; r.alt = alt;
        return r;
    };
    // Lurkers, the guard, the corridor patrol, crates and Hardcore's extra patrols of a room.
    auto cast = [](RoomDef* r, int lurkers, bool guard, bool link, int crates, int hard) {
        r->lurkers = lurkers; r->guard = guard; r->link = link; r->crates = crates; r->hard = hard;
    };
    {
        LevelDef L{1, {}, {{0, 1}, {1, 3}}, {0}, {{255, 230, 190}, 0}, 120, ""};
        L.rooms = {with(R(0, 0, 768, 768, 288, "floor_tiles", "ceil_plate", "brick_grey"), 0, 0, false, true, false),
                   with(R(1280, -128, 896, 1024, 320, "floor_wood", "ceil_plate", "brick_red"), 2, 0, true, false, false, true),
                   with(R(2560, 0, 768, 768, 288, "floor_tiles", "ceil_plate", "wall_panel"), 2, 0, false, true, true),
                   with(R(3712, -256, 1024, 1024, 352, "floor_metal", "ceil_plate", "brick_grey"), 3, 0, true, false, false, true)};
        // The first fight stays gentle: two patrols; the lurker waits in the last hall.
        cast(&L.rooms[1], 0, false, false, 1, 0);
        cast(&L.rooms[2], 0, false, false, 1, 1);
        L.rooms[3].soldiers = 2;
        cast(&L.rooms[3], 1, false, false, 2, 0);
        out.push_back(L);
    }
    {
        LevelDef L{2, {}, {{0, 3}}, {1}, {{200, 220, 255}, 1}, 110, ""};
        L.rooms = {with(R(0, 0, 768, 640, 288, "floor_metal", "ceil_plate", "wall_panel"), 0, 0, false, true, false),
                   with(R(1152, -192, 1024, 1024, 384, "grate", "ceil_plate", "wall_rust"), 2, 0, true, false, true),
                   with(R(1280, 1216, 768, 768, 320, "floor_metal", "ceil_plate", "wall_panel"), 1, 1, false, true, false),
                   with(R(2432, 1088, 896, 896, 352, "hazard", "ceil_plate", "wall_rust"), 3, 0, true, false, true, true)};
        L.rooms[1].north = true;
        cast(&L.rooms[1], 1, false, false, 2, 0);
        cast(&L.rooms[2], 0, false, true, 1, 0);
        cast(&L.rooms[3], 1, true, false, 2, 1);
        out.push_back(L);
    }
    {
        // The lift level: room 1 is tall, room 2 sits on a ledge above its east wall; the lift
        // rides up beside that wall, and a staircase north of room 1 climbs to the same ledge.
        LevelDef L{3, {}, {{0, 2}}, {}, {{255, 210, 170}, 2}, 130, ""};
        RoomDef r0 = with(R(0, 0, 768, 800, 288, "floor_tiles", "ceil_rock", "wall_stone"), 1, 0, false, true, false);
        RoomDef r1 = with(R(1400, 0, 800, 800, 640, "floor_wood", "ceil_rock", "wall_stone"), 2, 0, true, false, false);
        RoomDef r2 = with(R(2200, 0, 800, 800, 320, "floor_tiles", "ceil_rock", "brick_red"), 2, 1, true, true, false, true);
        r2.y = 320;
        L.rooms = {r0, r1, r2};
        // Rooms 1 and 2 touch directly; the chain corridor between them is replaced by these lines.
        std::string extra;
        for (int i = 0; i < 20; ++i) extra += RoomLine(1700, 16 * i, 800 + 32 * i, 1892, 16 * i + 224, 832 + 32 * i, "wall_stone", "ceil_rock", "wall_stone");
        extra += RoomLine(1700, 320, 1440, 2600, 544, 1632, "floor_tiles", "ceil_rock", "wall_stone");
        extra += RoomLine(2400, 320, 800, 2592, 544, 1440, "floor_tiles", "ceil_rock", "wall_stone");
        extra += "light 1796 330 1120 255 200 150 700 0\nlight 2150 500 1536 255 200 150 700 3\n";
        L.extra = extra;
        cast(&L.rooms[0], 0, false, false, 1, 0);
        cast(&L.rooms[1], 1, true, false, 1, 0);
        cast(&L.rooms[2], 1, false, false, 1, 1);
        out.push_back(L);
    }
    {
        LevelDef L{4, {}, {{0, 4}}, {2}, {{255, 180, 120}, 3}, 140, ""};
        L.rooms = {with(R(0, 0, 640, 640, 256, "ceil_rock", "ceil_rock", "wall_stone"), 0, 0, false, false, true),
                   with(R(1024, -320, 640, 1280, 288, "ceil_rock", "ceil_rock", "wall_stone"), 2, 0, false, true, false),
                   with(R(960, 1344, 896, 640, 256, "floor_wood", "ceil_rock", "wall_stone"), 2, 0, true, false, true, true),
                   with(R(2240, 1088, 768, 768, 320, "ceil_rock", "ceil_rock", "wall_stone"), 1, 1, false, true, false),
                   with(R(2240, 2240, 768, 768, 288, "floor_wood", "ceil_rock", "wall_stone"), 3, 0, true, false, false)};
        L.rooms[1].north = true;
        L.rooms[3].north = true;
        cast(&L.rooms[1], 1, false, true, 1, 0);
        cast(&L.rooms[2], 0, false, false, 1, 1);
        cast(&L.rooms[3], 1, false, true, 1, 0);
        cast(&L.rooms[4], 1, true, false, 2, 1);
        out.push_back(L);
    }
    {
        LevelDef L{5, {}, {{0, 3}}, {0, 2}, {{255, 140, 80}, 0}, 170, ""};
        L.rooms = {with(R(0, 0, 768, 768, 320, "floor_metal", "ceil_plate", "wall_rust"), 0, 0, false, true, true),
                   with(R(1152, -256, 1280, 1280, 448, "lava_rock", "ceil_plate", "wall_rust"), 2, 1, true, false, true),
                   with(R(2816, 0, 768, 768, 320, "floor_metal", "ceil_plate", "hazard"), 2, 0, false, true, true, true),
                   with(R(3968, -128, 1024, 1024, 384, "lava_rock", "ceil_plate", "wall_rust"), 2, 2, true, false, false)};
        cast(&L.rooms[1], 2, false, true, 2, 0);
        cast(&L.rooms[2], 1, true, false, 1, 1);
        cast(&L.rooms[3], 1, true, false, 2, 1);
        out.push_back(L);
    }
    {
        LevelDef L{6, {}, {{0, 4}}, {0, 1, 3}, {{210, 255, 210}, 1}, 200, ""};
        L.rooms = {with(R(0, 0, 640, 640, 288, "floor_wood", "ceil_plate", "wall_panel"), 0, 0, false, true, false),
                   with(R(1024, 0, 640, 640, 288, "floor_wood", "ceil_plate", "brick_red"), 2, 0, true, false, false, true),
                   with(R(960, 1024, 896, 1152, 320, "floor_tiles", "ceil_plate", "wall_panel"), 2, 1, false, true, true),
                   with(R(2240, 1280, 640, 640, 288, "floor_wood", "ceil_plate", "brick_red"), 2, 0, true, false, false),
                   with(R(3264, 1088, 896, 1024, 320, "floor_tiles", "ceil_plate", "wall_panel"), 3, 1, true, true, false, true)};
        L.rooms[1].north = true;
        cast(&L.rooms[1], 1, false, false, 1, 0);
        cast(&L.rooms[2], 1, false, true, 2, 0);
        L.rooms[3].heavies = 1;
        cast(&L.rooms[3], 1, false, false, 1, 1);
        cast(&L.rooms[4], 1, true, false, 2, 1);
        out.push_back(L);
    }
    {
        LevelDef L{7, {}, {{0, 2}, {2, 3}}, {1}, {{255, 120, 100}, 2}, 250, ""};
        L.rooms = {with(R(0, 0, 768, 768, 320, "wall_rust", "ceil_rock", "brick_grey"), 0, 0, false, true, false),
                   with(R(1152, -128, 896, 1024, 352, "hazard", "ceil_rock", "wall_rust"), 3, 0, true, false, true, true),
                   // Wide enough that stage 1's exit opens outside the 300-unit box stage 2 puts
                   // round its start at this room's entrance.
                   with(R(2432, 0, 960, 768, 320, "floor_metal", "ceil_rock", "brick_grey"), 1, 1, true, true, false),
                   with(R(3584, -512, 1536, 1792, 640, "lava_rock", "ceil_rock", "wall_rust"), 2, 0, true, true, true)};
        cast(&L.rooms[1], 2, true, false, 2, 0);
        cast(&L.rooms[2], 1, false, false, 1, 1);
        cast(&L.rooms[3], 1, false, false, 3, 2);
        out.push_back(L);
    }
    return out;
}

std::map<int, Built> BuildAll() {
    std::map<int, Built> all;
    for (const LevelDef& L : Levels()) {
        Built b = BuildLevel(L);
        if (L.number == 3) {
            // Rooms 1 and 2 are joined by the ledge and the stairs, not by a chain corridor.
            std::string& s = b.sources[1];
            size_t at = s.find("room 2200 0 ");
            if (at != std::string::npos) s.erase(at, s.find('\n', at) - at + 1);
            at = s.find("light 2200 200");
            if (at != std::string::npos) s.erase(at, s.find('\n', at) - at + 1);
            Place(&b.placements, Lift, 1, 0, false, {{2116, 4, 400}, {2116, 308, 400}});
        }
        if (L.number == 7) {
            Place(&b.placements, Boss, 2, 0, false, BossLoop(L.rooms[3]));
        }
        all[L.number] = std::move(b);
    }
    return all;
}

} // namespace

// Needs the level table only and builds no text. Pairs come in table order: (1, 1), (1, 2), (2, 1)
// and so on.
std::vector<std::pair<int, int>> StageList() {
    std::vector<std::pair<int, int>> list;
    for (const LevelDef& L : Levels())
        for (size_t s = 0; s < L.stages.size(); ++s) list.push_back({L.number, int(s) + 1});
    return list;
}

// Builds the whole campaign for one text. An unknown level or stage yields an empty string,
// because indexing the local maps creates the missing entry.
std::string StageSourceText(int level, int stage) {
    std::map<int, Built> all = BuildAll();
    return all[level].sources[stage];
}

namespace {

bool WriteStage(Output* out, const std::string& name, const mapc::CompiledStage& st, std::string* error) {
    std::string why;
    fmt::Bytes map, lm, bsp, pvs, lights;
    if (!fmt::WriteMap(st.map, &map, &why) || !fmt::WriteLightmaps(st.pages, &lm, &why) || !fmt::WriteBsp(st.bsp, &bsp, &why)) {
        *error = "stage " + name + ": " + why;
        return false;
    }
    fmt::WritePvs(st.pvs, st.bsp.leaves.size(), &pvs);
    fmt::WriteLights(st.lights, &lights);
    out->maps.push_back({name + "map.dat", std::move(map)});
    out->maps.push_back({name + "lightmap.dat", std::move(lm)});
    out->maps.push_back({name + "bsp.dat", std::move(bsp)});
    out->maps.push_back({name + "pvs.dat", std::move(pvs)});
    out->maps.push_back({name + "lights.dat", std::move(lights)});
    return true;
}

} // namespace

bool MakeStages(Output* out, std::string* error, bool brushMaps) {
    std::map<int, Built> all = BuildAll();
    for (auto& [level, built] : all) {
        for (auto& [stage, text] : built.sources) {
            if (brushMaps) break;
            mapc::StageSource src;
            mapc::CompiledStage st;
            std::string why;
            std::string name = std::to_string(level) + std::to_string(stage);
            if (!mapc::ParseStageSource(text, &src, &why) || !mapc::CompileStage(src, &st, &why)) {
                *error = "stage " + name + ": " + why;
                return false;
            }
            if (!WriteStage(out, name, st, error)) return false;
        }
        std::string text;
        if (!fmt::WriteLevelText(built.placements, &text, error)) return false;
        out->data.push_back({"level" + std::to_string(level) + ".txt", fmt::Bytes(text.begin(), text.end())});
    }
    return !brushMaps || MakeBrushStages(out, error);
}

bool MakeBrushStages(Output* out, std::string* error) {
    for (auto [level, stage] : StageList()) {
        mapc::BrushOptions opt;
        opt.stage = stage;
        mapc::BrushResult compiled;
        std::string why;
        const std::string name = std::to_string(level) + std::to_string(stage);
        if (!mapc::CompileBrushMap(BrushStageText(level, stage), opt, &compiled, &why)) {
            *error = "stage " + name + ": " + why;
            return false;
        }
        if (!WriteStage(out, name, compiled.stage, error)) return false;
    }
    return true;
}

} // namespace demo
