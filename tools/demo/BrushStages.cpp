// The stages as brush maps for the editor: the rooms of a stage's box-room source are its air, the
// solid round them is cut from a grid over their edges, and the rooms get architecture: angled
// corners, pilasters, door frames, ceiling beams, pillars in the large halls, windows onto the
// sky, a courtyard under the open sky, the lift's shaft.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "tools/demo/Demo.h"

namespace demo {

namespace {

// Game axes here (y up); the writer turns them into the map's (x, z, y).
struct P3 { int x, y, z; };

struct Air {
    int lo[3], hi[3];                                  // game x, y, z
    std::string floor, ceil, wall;
    bool sky = false;                                  // faces round it are the sky
    bool openTop = false;                              // its ceiling is the sky
    bool hall = false;                                 // a room (not a corridor, a step or a window)
};

bool Inside(const Air& a, double x, double y, double z) {
    return x > a.lo[0] && x < a.hi[0] && y > a.lo[1] && y < a.hi[1] && z > a.lo[2] && z < a.hi[2];
}

class MapText {
public:
    // A convex solid from its faces (corner loops, game axes); each face's three points are
    // ordered so that the plane faces away from the solid's centre.
    void Solid(const std::vector<std::vector<P3>>& faces, const std::vector<std::string>& textures) {
        double c[3] = {0, 0, 0};
        int n = 0;
        for (const auto& f : faces)
            for (const P3& p : f) { c[0] += p.x; c[1] += p.y; c[2] += p.z; ++n; }
        for (double& v : c) v /= n;
        out_ << "{\n";
        for (size_t i = 0; i < faces.size(); ++i) {
            P3 a = faces[i][0], b = faces[i][1], d = faces[i][2];
            // Map points (x, z, y); the plane's normal there is (d - a) x (b - a), outwards.
            auto M = [](P3 p) { return std::array<double, 3>{double(p.x), double(p.z), double(p.y)}; };
            auto ma = M(a), mb = M(b), md = M(d);
            double e1[3] = {md[0] - ma[0], md[1] - ma[1], md[2] - ma[2]}, e2[3] = {mb[0] - ma[0], mb[1] - ma[1], mb[2] - ma[2]};
            double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            double fc[3] = {0, 0, 0};
            for (const P3& p : faces[i]) { auto m = M(p); fc[0] += m[0]; fc[1] += m[1]; fc[2] += m[2]; }
            const double k = double(faces[i].size());
            const double mc[3] = {c[0], c[2], c[1]};
            const double out = nrm[0] * (fc[0] / k - mc[0]) + nrm[1] * (fc[1] / k - mc[1]) + nrm[2] * (fc[2] / k - mc[2]);
            if (out < 0) std::swap(b, d);
            for (P3 p : {a, b, d}) out_ << "( " << p.x << " " << p.z << " " << p.y << " ) ";
            out_ << textures[i] << " 0 0 0 1 1\n";
        }
        out_ << "}\n";
    }
    // Faces in the order -x, +x, -y, +y, -z, +z.
    void Box(P3 l, P3 h, const std::array<std::string, 6>& t) {
        Solid({{{l.x, l.y, l.z}, {l.x, h.y, l.z}, {l.x, h.y, h.z}, {l.x, l.y, h.z}},
               {{h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}},
               {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z}},
               {{l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}},
               {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z}},
               {{l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}}},
              {t[0], t[1], t[2], t[3], t[4], t[5]});
    }
    void Box(P3 l, P3 h, const std::string& t) { Box(l, h, {t, t, t, t, t, t}); }
    // An upright prism over a convex polygon in the x-z plane, from y0 to y1.
    void Prism(const std::vector<std::array<int, 2>>& poly, int y0, int y1, const std::string& side, const std::string& cap) {
        std::vector<std::vector<P3>> faces;
        std::vector<std::string> tex;
        std::vector<P3> bottom, top;
        for (auto [x, z] : poly) { bottom.push_back({x, y0, z}); top.push_back({x, y1, z}); }
        faces.push_back(bottom); tex.push_back(cap);
        faces.push_back(top); tex.push_back(cap);
        for (size_t i = 0; i < poly.size(); ++i) {
            auto [ax, az] = poly[i];
            auto [bx, bz] = poly[(i + 1) % poly.size()];
            faces.push_back({{ax, y0, az}, {bx, y0, bz}, {bx, y1, bz}, {ax, y1, az}});
            tex.push_back(side);
        }
        Solid(faces, tex);
    }
    std::string Text() const { return out_.str(); }
    std::ostringstream& Stream() { return out_; }
private:
    std::ostringstream out_;
};

// Corridor openings in a hall's walls, to keep the architecture clear of them.
struct Opening { int wall; int u0, u1; int top; };   // wall 0 -x, 1 +x, 4 -z, 5 +z; u along the wall

// What a hall is for, from its level; the lift level alternates a goods depot and pumps.
enum class Purpose { Depot, Pumps, Mine, Foundry, Archive, Core };

Purpose HallPurpose(int level, int ordinal) {
    switch (level) {
    case 1: return Purpose::Depot;
    case 2: return Purpose::Pumps;
    case 3: return ordinal % 2 ? Purpose::Pumps : Purpose::Depot;
    case 4: return Purpose::Mine;
    case 5: return Purpose::Foundry;
    case 6: return Purpose::Archive;
    default: return Purpose::Core;
    }
}

struct Lamp { int x, y, z, r, g, b, radius, flare; };

// A hall wall's own axes: u along the wall, t from its face into the hall, y up from the floor.
struct Frame {
    int wall, face, in, floor;
    P3 At(int u, int t, int y) const {
        const int n = face + in * t;
        return wall >= 4 ? P3{u, floor + y, n} : P3{n, floor + y, u};
    }
};

using Poly = std::vector<std::array<int, 2>>;

Poly Octagon(int a, int b, int r) {
    const int s = r * 41 / 100;
    return {{a + r, b - s}, {a + r, b + s}, {a + s, b + r}, {a - s, b + r}, {a - r, b + s}, {a - r, b - s}, {a - s, b - r}, {a + s, b - r}};
}

// Props along the walls of the halls, each built of detail brushes in a wall's frame.
class Furnisher {
public:
    Furnisher(MapText& map, std::vector<Lamp>& lamps, std::vector<PropBounds>* bounds) : map_(map), lamps_(lamps), bounds_(bounds) {}

    // A convex prism: the polygon lies in two of (u, t, y), in that order, and runs along the third.
    void Extrude(const Frame& f, int along, const Poly& poly, int lo, int hi, const std::string& side, const std::string& cap) {
        const int a = along == 0 ? 1 : 0, b = along == 2 ? 1 : 2;
        auto pt = [&](std::array<int, 2> q, int e) {
            int v[3];
            v[along] = e;
            v[a] = q[0];
            v[b] = q[1];
            return f.At(v[0], v[1], v[2]);
        };
        std::vector<std::vector<P3>> faces(2);
        std::vector<std::string> tex{cap, cap};
        for (const auto& q : poly) { faces[0].push_back(pt(q, lo)); faces[1].push_back(pt(q, hi)); }
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& q0 = poly[i];
            const auto& q1 = poly[(i + 1) % poly.size()];
            faces.push_back({pt(q0, lo), pt(q1, lo), pt(q1, hi), pt(q0, hi)});
            tex.push_back(side);
        }
        Solid(faces, tex);
    }
    // A box; its face towards the hall may have a texture of its own.
    void Box(const Frame& f, int u0, int u1, int t0, int t1, int y0, int y1, const std::string& tex, const std::string& front = "") {
        const P3 a = f.At(u0, t0, y0), b = f.At(u1, t1, y1);
        const P3 l{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}, h{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
        std::array<std::string, 6> t{tex, tex, tex, tex, tex, tex};
        if (!front.empty()) t[size_t(f.wall == 0 ? 1 : f.wall == 1 ? 0 : f.wall == 4 ? 5 : 4)] = front;
        Keep(l, h);
        map_.Box(l, h, t);
    }
    void Solid(const std::vector<std::vector<P3>>& faces, const std::vector<std::string>& tex) {
        P3 l{1 << 30, 1 << 30, 1 << 30}, h{-(1 << 30), -(1 << 30), -(1 << 30)};
        for (const auto& f : faces)
            for (const P3& p : f) {
                l = {std::min(l.x, p.x), std::min(l.y, p.y), std::min(l.z, p.z)};
                h = {std::max(h.x, p.x), std::max(h.y, p.y), std::max(h.z, p.z)};
            }
        Keep(l, h);
        map_.Solid(faces, tex);
    }
    void Keep(P3 l, P3 h) {
        if (bounds_) bounds_->push_back({{l.x, l.y, l.z}, {h.x, h.y, h.z}});
    }
    void Light(const Frame& f, int u, int t, int y, std::array<int, 3> rgb, int radius, int flare) {
        const P3 p = f.At(u, t, y);
        lamps_.push_back({p.x, p.y, p.z, rgb[0], rgb[1], rgb[2], radius, flare});
    }

    void Turn(int first) { turn_ = first; }
    // Fills the stretch [u0, u1] of a wall with the purpose's props; returns what it covers.
    std::array<int, 2> Stretch(Purpose p, const Frame& f, int u0, int u1, int h, bool channel) {
        u0 += 8;                                     // room for headers and cornices that stand out
        u1 -= 8;
        if (p == Purpose::Foundry && channel && u1 - u0 >= 560) {
            // The channel runs along the longest stretch, a vat at its end.
            Channel(f, u0 + 24, u1 - 240);
            Vat(f, u1 - 176, h);
            return {u0, u1};
        }
        if (p == Purpose::Pumps) {
            Extrude(f, 0, Octagon(20, 40, 12), u0, u1, "pipe", "pipe");
            Extrude(f, 0, Octagon(18, h - 48, 9), u0, u1, "pipe", "pipe");
        }
        // Widths of the props, taken in turn.
        static const std::vector<int> kinds[6] = {{224, 152, 320}, {176, 160}, {176, 160}, {176}, {192, 192, 136}, {200, 160, 160}};
        const std::vector<int>& w = kinds[int(p)];
        const int gap = 40;
        std::vector<std::pair<int, int>> row;        // kind, width
        int used = 0;
        for (size_t k = size_t(turn_++);; ++k) {
            const int width = w[k % w.size()];
            if (used + (row.empty() ? 0 : gap) + width > u1 - u0) break;
            used += (row.empty() ? 0 : gap) + width;
            row.push_back({int(k % w.size()), width});
        }
        if (row.empty()) return p == Purpose::Pumps ? std::array<int, 2>{u0, u1} : std::array<int, 2>{u1, u0};
        int u = u0 + (u1 - u0 - used) / 2;
        const int first = u;
        for (auto [kind, width] : row) {
            Prop(p, kind, f, u, h);
            u += width + gap;
        }
        if (p == Purpose::Pumps) return {u0, u1};
        return {first, u - gap};
    }

private:
    void Prop(Purpose p, int kind, const Frame& f, int u, int h) {
        switch (p) {
        case Purpose::Depot: kind == 0 ? Rack(f, u) : kind == 1 ? Crates(f, u, kind) : Dock(f, u); break;
        case Purpose::Pumps: kind == 0 ? Tank(f, u, h) : Pump(f, u, h); break;
        case Purpose::Mine: kind == 0 ? Timber(f, u, h) : Rocks(f, u); break;
        case Purpose::Foundry: Vat(f, u, h); break;
        case Purpose::Archive: kind < 2 ? Bookcase(f, u, h) : Cabinets(f, u); break;
        case Purpose::Core: kind == 0 ? Reactor(f, u, h) : Console(f, u); break;
        }
    }
    // Shelving: two end frames, three shelves, crates on them and a lamp above.
    void Rack(const Frame& f, int u) {
        Box(f, u, u + 8, 8, 104, 0, 208, "floor_metal");
        Box(f, u + 216, u + 224, 8, 104, 0, 208, "floor_metal");
        for (int y : {72, 144, 208}) Box(f, u + 8, u + 216, 8, 104, y - 6, y, "floor_metal");
        Box(f, u + 120, u + 196, 14, 90, 0, 64, "crate");
        Box(f, u + 18, u + 82, 18, 82, 72, 128, "crate");
        Box(f, u + 110, u + 160, 24, 74, 144, 194, "crate");
        Box(f, u + 80, u + 144, 0, 10, 222, 238, "floor_metal", "lamp");
        Light(f, u + 112, 24, 216, {255, 220, 160}, 380, 1);
    }
    // A stack of crates, the top one turned.
    void Crates(const Frame& f, int u, int kind) {
        Box(f, u, u + 72, 6, 78, 0, 72, "crate");
        Box(f, u + 78, u + 150, 4, 76, 0, 64, "crate");
        const int cu = u + 36, ct = 42;
        const Poly turned = kind == 1 ? Poly{{cu + 27, ct - 13}, {cu + 13, ct + 27}, {cu - 27, ct + 13}, {cu - 13, ct - 27}}
                                      : Poly{{cu + 30, ct - 6}, {cu + 6, ct + 30}, {cu - 30, ct + 6}, {cu - 6, ct - 30}};
        Extrude(f, 2, turned, 72, 128, "crate", "crate");
        Box(f, u + 90, u + 134, 14, 58, 64, 108, "crate");
    }
    // A loading dock: a raised platform with a ramp up to it and goods on it.
    void Dock(const Frame& f, int u) {
        Extrude(f, 1, {{u, 0}, {u + 64, 0}, {u + 64, 24}}, 0, 120, "floor_metal", "hazard");
        Box(f, u + 64, u + 320, 0, 120, 0, 24, "floor_metal", "hazard");
        Box(f, u + 100, u + 172, 10, 82, 24, 96, "crate");
        Box(f, u + 180, u + 300, 6, 70, 24, 80, "crate");
        Extrude(f, 2, {{u + 226, 14}, {u + 268, 24}, {u + 258, 66}, {u + 216, 56}}, 80, 122, "crate", "crate");
    }
    // A tank with its dome and riser, a valve wheel on its front; the wall pipes run behind it.
    void Tank(const Frame& f, int u, int h) {
        const int c = u + 88;
        Extrude(f, 2, Octagon(c, 86, 52), 0, 176, "tank", "floor_metal");
        Extrude(f, 2, Octagon(c, 86, 36), 176, 196, "floor_metal", "floor_metal");
        Extrude(f, 2, Octagon(c, 86, 9), 196, h, "pipe", "pipe");
        Extrude(f, 1, Octagon(c, 96, 20), 134, 140, "valve", "valve");
        Box(f, c - 24, c + 24, 0, 8, h - 110, h - 98, "floor_metal", "lamp");
        Light(f, c, 24, h - 124, {170, 215, 255}, 360, 2);
    }
    // A pump: its housing, the motor lying on it and a riser to the ceiling.
    void Pump(const Frame& f, int u, int h) {
        Box(f, u + 16, u + 144, 36, 120, 0, 64, "floor_metal", "panel_lit");
        Extrude(f, 0, Octagon(78, 92, 28), u + 30, u + 130, "pipe", "floor_metal");
        Extrude(f, 2, Octagon(u + 40, 56, 10), 120, h, "pipe", "pipe");
        Extrude(f, 1, Octagon(u + 112, 140 - 36, 14), 120, 126, "valve", "valve");
    }
    // Timber supports: two posts, a header under the ceiling, braces and a lamp hung from it.
    void Timber(const Frame& f, int u, int h) {
        Box(f, u, u + 24, 4, 28, 0, h - 28, "timber");
        Box(f, u + 152, u + 176, 4, 28, 0, h - 28, "timber");
        Box(f, u - 8, u + 184, 0, 32, h - 28, h, "timber");
        Extrude(f, 1, {{u + 24, h - 104}, {u + 80, h - 28}, {u + 56, h - 28}, {u + 24, h - 60}}, 8, 24, "timber", "timber");
        Extrude(f, 1, {{u + 152, h - 104}, {u + 152, h - 60}, {u + 120, h - 28}, {u + 96, h - 28}}, 8, 24, "timber", "timber");
        Box(f, u + 80, u + 96, 30, 46, h - 60, h - 44, "lamp");
        Light(f, u + 88, 56, h - 70, {255, 190, 120}, 340, 3);
    }
    // Fallen rock heaped against the wall.
    void Rocks(const Frame& f, int u) {
        Extrude(f, 0, {{0, 0}, {120, 0}, {40, 90}, {0, 110}}, u, u + 60, "ceil_rock", "ceil_rock");
        Extrude(f, 0, {{0, 0}, {96, 0}, {30, 140}, {0, 150}}, u + 60, u + 112, "ceil_rock", "ceil_rock");
        Extrude(f, 0, {{0, 0}, {70, 0}, {0, 64}}, u + 112, u + 160, "ceil_rock", "ceil_rock");
    }
    // A trough of molten metal along the wall, kerbed, glowing.
    void Channel(const Frame& f, int u0, int u1) {
        Box(f, u0, u1, 0, 100, 0, 10, "lava");
        Box(f, u0, u1, 100, 124, 0, 24, "concrete");
        Box(f, u0 - 24, u0, 0, 124, 0, 24, "concrete");
        Box(f, u1, u1 + 24, 0, 124, 0, 24, "concrete");
        const int n = std::max(1, (u1 - u0) / 192);
        for (int k = 0; k < n; ++k) Light(f, u0 + (u1 - u0) * (2 * k + 1) / (2 * n), 50, 44, {255, 100, 30}, 300, 0);
    }
    // A vat of molten metal under a hood and its chimney.
    void Vat(const Frame& f, int u, int h) {
        const int c = u + 88;
        Extrude(f, 2, Octagon(c, 76, 60), 0, 108, "vat", "vat");
        Extrude(f, 2, Octagon(c, 76, 64), 108, 124, "floor_metal", "lava");
        const int hood = std::min(h - 150, 200);
        Solid({{f.At(u + 8, 0, hood), f.At(u + 168, 0, hood), f.At(u + 168, 136, hood), f.At(u + 8, 136, hood)},
                    {f.At(u + 56, 0, hood + 50), f.At(u + 120, 0, hood + 50), f.At(u + 120, 56, hood + 50), f.At(u + 56, 56, hood + 50)},
                    {f.At(u + 8, 0, hood), f.At(u + 168, 0, hood), f.At(u + 120, 0, hood + 50), f.At(u + 56, 0, hood + 50)},
                    {f.At(u + 168, 0, hood), f.At(u + 168, 136, hood), f.At(u + 120, 56, hood + 50), f.At(u + 120, 0, hood + 50)},
                    {f.At(u + 168, 136, hood), f.At(u + 8, 136, hood), f.At(u + 56, 56, hood + 50), f.At(u + 120, 56, hood + 50)},
                    {f.At(u + 8, 136, hood), f.At(u + 8, 0, hood), f.At(u + 56, 0, hood + 50), f.At(u + 56, 56, hood + 50)}},
                   {"wall_rust", "wall_rust", "wall_rust", "wall_rust", "wall_rust", "wall_rust"});
        Box(f, u + 56, u + 120, 0, 56, hood + 50, h, "brick_red");
        Light(f, c, 76, 150, {255, 120, 40}, 320, 3);
    }
    void Bookcase(const Frame& f, int u, int h) {
        const int top = std::min(232, h - 48);
        Box(f, u, u + 192, 0, 56, 0, top, "floor_wood", "books");
        Box(f, u - 6, u + 198, 0, 64, top, top + 12, "floor_wood");
    }
    // Filing cabinets under a reading lamp.
    void Cabinets(const Frame& f, int u) {
        Box(f, u, u + 64, 0, 52, 0, 132, "floor_metal", "cabinet");
        Box(f, u + 72, u + 136, 0, 52, 0, 132, "floor_metal", "cabinet");
        Box(f, u + 44, u + 92, 0, 8, 184, 194, "floor_metal", "lamp");
        Light(f, u + 68, 26, 174, {255, 230, 180}, 320, 1);
    }
    // A reactor column on its plinth, ringed with light, with conduits beside it.
    void Reactor(const Frame& f, int u, int h) {
        const int c = u + 100;
        Extrude(f, 2, Octagon(c, 76, 64), 0, 24, "floor_metal", "floor_metal");
        Extrude(f, 2, Octagon(c, 76, 46), 24, h, "pipe", "pipe");
        for (int y : {96, 200}) Extrude(f, 2, Octagon(c, 76, 58), y, y + 16, "core_glow", "core_glow");
        Light(f, c, 150, 152, {120, 190, 255}, 460, 2);
    }
    // A control desk with its sloped panel and a screen on the wall.
    void Console(const Frame& f, int u) {
        Box(f, u, u + 160, 0, 72, 0, 72, "floor_metal");
        Extrude(f, 0, {{0, 72}, {100, 72}, {100, 84}, {20, 120}, {0, 120}}, u, u + 160, "panel_lit", "floor_metal");
        Box(f, u + 30, u + 130, 0, 6, 150, 204, "floor_metal", "panel_lit");
        Light(f, u + 80, 60, 140, {140, 220, 255}, 300, 0);
    }

    MapText& map_;
    std::vector<Lamp>& lamps_;
    std::vector<PropBounds>* bounds_;
    int turn_ = 0;                                   // each stretch begins with the next kind
};

// Stretches of a wall where props may stand: 260 clear of its corners and of every opening in it.
std::vector<std::array<int, 2>> Stretches(int from, int to, int wall, const std::vector<std::array<int, 3>>& holes) {
    std::vector<std::array<int, 2>> out{{from + 260, to - 260}};
    for (const auto& hole : holes) {
        if (hole[0] != wall) continue;
        std::vector<std::array<int, 2>> next;
        for (auto s : out) {
            if (hole[1] > s[0]) next.push_back({s[0], std::min(s[1], hole[1])});
            if (hole[2] < s[1]) next.push_back({std::max(s[0], hole[2]), s[1]});
        }
        out = std::move(next);
    }
    std::vector<std::array<int, 2>> kept;
    for (auto s : out)
        if (s[1] - s[0] >= 120) kept.push_back(s);
    return kept;
}

} // namespace

namespace {

struct Light { int x, y, z, r, g, b, radius, flare; };

// The boxes of air, lights, start and goal of a stage's source text.
struct Source {
    std::vector<Air> air;
    std::vector<Light> lights;
    P3 start{0, 0, 0}, goal{0, 0, 0};
};

Source ReadSource(const std::string& src) {
    Source s;
    std::vector<Air>& air = s.air;
    std::vector<Light>& lights = s.lights;
    P3& start = s.start;
    P3& goal = s.goal;
    std::istringstream in(src);
    std::string word;
    while (in >> word) {
        if (word == "room") {
            Air a;
            in >> a.lo[0] >> a.lo[1] >> a.lo[2] >> a.hi[0] >> a.hi[1] >> a.hi[2] >> a.floor >> a.ceil >> a.wall;
            const int w = a.hi[0] - a.lo[0], d = a.hi[2] - a.lo[2], h = a.hi[1] - a.lo[1];
            a.hall = w >= 512 && d >= 512 && h >= 256;
            air.push_back(a);
        } else if (word == "light") {
            Light l;
            in >> l.x >> l.y >> l.z >> l.r >> l.g >> l.b >> l.radius >> l.flare;
            lights.push_back(l);
        } else if (word == "start") {
            in >> start.x >> start.y >> start.z;
        } else if (word == "goal") {
            in >> goal.x >> goal.y >> goal.z;
        } else if (word[0] == '#') {
            std::getline(in, word);
        }
    }
    return s;
}

// Where each hall's air meets another box's air, among the first rooms boxes.
std::vector<std::vector<Opening>> Openings(const std::vector<Air>& air, size_t rooms) {
    std::vector<std::vector<Opening>> openings(rooms);
    for (size_t i = 0; i < rooms; ++i)
        for (size_t j = 0; j < rooms; ++j) {
            if (i == j || !air[i].hall) continue;
            const Air& a = air[i];
            const Air& b = air[j];
            const int top = std::min(a.hi[1], b.hi[1]);
            if (std::max(a.lo[1], b.lo[1]) >= top) continue;
            for (int axis : {0, 2}) {
                const int other = 2 - axis;
                const int u0 = std::max(a.lo[other], b.lo[other]), u1 = std::min(a.hi[other], b.hi[other]);
                if (u0 >= u1) continue;
                if (b.lo[axis] <= a.lo[axis] && b.hi[axis] >= a.lo[axis]) openings[i].push_back({axis == 0 ? 0 : 4, u0, u1, top});
                if (b.hi[axis] >= a.hi[axis] && b.lo[axis] <= a.hi[axis]) openings[i].push_back({axis == 0 ? 1 : 5, u0, u1, top});
            }
        }
    return openings;
}

} // namespace

std::string BrushStageText(int level, int stage, std::vector<PropBounds>* props) {
    Source source = ReadSource(StageSourceText(level, stage));
    std::vector<Air>& air = source.air;
    const std::vector<Light>& lights = source.lights;
    const P3 start = source.start, goal = source.goal;
    const size_t rooms = air.size();
    // The first hall of level 1 is a courtyard under the open sky.
    if (level == 1 && stage == 1 && !air.empty()) air[0].openTop = true;
    std::vector<std::vector<Opening>> openings = Openings(air, rooms);
    // A hall shared with another stage of the level keeps clear of that stage's openings, start
    // and goal too, so that it is furnished alike in both.
    std::vector<Source> others;
    for (auto [l, s] : StageList())
        if (l == level && s != stage) others.push_back(ReadSource(StageSourceText(l, s)));
    auto clear = [&](size_t i, int wall, int u0, int u1) {
        for (const Opening& o : openings[i])
            if (o.wall == wall && u1 > o.u0 - 40 && u0 < o.u1 + 40) return false;
        return true;
    };

    // Windows: a high opening in one closed wall of each hall, with a sky alcove behind it.
    std::vector<std::vector<Opening>> windows(rooms);
    for (size_t i = 0; i < rooms; ++i) {
        Air a = air[i];
        if (!a.hall || a.openTop) continue;
        const int h = a.hi[1] - a.lo[1];
        for (int wall : {4, 5, 0, 1}) {
            const bool alongX = wall >= 4;
            const int lo = alongX ? a.lo[0] : a.lo[2], hi = alongX ? a.hi[0] : a.hi[2];
            const int mid = (lo + hi) / 2, u0 = mid - 96, u1 = mid + 96;
            if (!clear(i, wall, u0, u1)) continue;
            Air win;
            win.floor = win.ceil = win.wall = "sky";
            win.sky = true;
            win.lo[1] = a.lo[1] + h * 55 / 100;
            win.hi[1] = a.hi[1] - 40;
            const int face = wall == 0 ? a.lo[0] : wall == 1 ? a.hi[0] : wall == 4 ? a.lo[2] : a.hi[2];
            const int out = (wall == 0 || wall == 4) ? -1 : 1;
            const int axis = alongX ? 2 : 0, along = alongX ? 0 : 2;
            win.lo[along] = u0;
            win.hi[along] = u1;
            win.lo[axis] = out < 0 ? face - 40 : face;
            win.hi[axis] = out < 0 ? face : face + 40;
            bool free = true;
            for (size_t j = 0; j < air.size() && free; ++j) {
                if (j == i) continue;
                const Air& b = air[j];
                bool apart = false;
                for (int k = 0; k < 3; ++k) apart = apart || win.hi[k] + 24 <= b.lo[k] || win.lo[k] >= b.hi[k] + 24;
                free = apart;
            }
            if (!free) continue;
            air.push_back(win);
            windows[i].push_back({wall, u0, u1, win.hi[1]});
            break;
        }
    }

    // The grid over every edge of the air, one wall's thickness round it.
    const int T = 16;
    std::set<int> cut[3];
    int lo[3] = {1 << 30, 1 << 30, 1 << 30}, hi[3] = {-(1 << 30), -(1 << 30), -(1 << 30)};
    for (const Air& a : air)
        for (int k = 0; k < 3; ++k) {
            cut[k].insert(a.lo[k]);
            cut[k].insert(a.hi[k]);
            cut[k].insert(a.lo[k] - T);
            cut[k].insert(a.hi[k] + T);
            lo[k] = std::min(lo[k], a.lo[k] - T);
            hi[k] = std::max(hi[k], a.hi[k] + T);
        }
    std::vector<int> g[3];
    for (int k = 0; k < 3; ++k) g[k].assign(cut[k].begin(), cut[k].end());
    const size_t nx = g[0].size() - 1, ny = g[1].size() - 1, nz = g[2].size() - 1;
    auto at = [&](size_t x, size_t y, size_t z) { return (z * ny + y) * nx + x; };
    std::vector<int> owner(nx * ny * nz, -1);          // air box holding the cell, -1 for solid
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x) {
                const double cx = (g[0][x] + g[0][x + 1]) / 2.0, cy = (g[1][y] + g[1][y + 1]) / 2.0, cz = (g[2][z] + g[2][z + 1]) / 2.0;
                for (size_t i = 0; i < air.size(); ++i)
                    if (Inside(air[i], cx, cy, cz)) { owner[at(x, y, z)] = int(i); break; }
            }
    // Solid cells that touch air; merged into boxes along x, then z, then y.
    std::vector<char> keep(owner.size(), 0);
    for (size_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < ny; ++y)
            for (size_t x = 0; x < nx; ++x) {
                if (owner[at(x, y, z)] >= 0) continue;
                bool touch = false;
                if (x > 0) touch |= owner[at(x - 1, y, z)] >= 0;
                if (x + 1 < nx) touch |= owner[at(x + 1, y, z)] >= 0;
                if (y > 0) touch |= owner[at(x, y - 1, z)] >= 0;
                if (y + 1 < ny) touch |= owner[at(x, y + 1, z)] >= 0;
                if (z > 0) touch |= owner[at(x, y, z - 1)] >= 0;
                if (z + 1 < nz) touch |= owner[at(x, y, z + 1)] >= 0;
                keep[at(x, y, z)] = touch;
            }

    MapText map;
    map.Stream() << "// Level " << level << ", stage " << stage << " of the demo campaign.\n"
                 << "{\n\"classname\" \"worldspawn\"\n\"ambient\" \"44 44 48\"\n\"skytexture\" \"sky\"\n";
    // The texture of a solid face: the air beyond it decides (floor, ceiling or wall of its room).
    auto faceTexture = [&](const double c[3], int axis, int dir) {
        double p[3] = {c[0], c[1], c[2]};
        p[axis] += dir * 2.0;
        for (const Air& a : air)
            if (Inside(a, p[0], p[1], p[2])) {
                if (a.sky || (a.openTop && axis == 1 && dir < 0)) return std::string("sky");
                if (axis == 1) return dir > 0 ? a.floor : a.ceil;
                return a.wall;
            }
        return std::string("wall_stone");
    };
    std::vector<char> used(keep.size(), 0);
    for (size_t y = 0; y < ny; ++y)
        for (size_t z = 0; z < nz; ++z)
            for (size_t x = 0; x < nx; ++x) {
                if (!keep[at(x, y, z)] || used[at(x, y, z)]) continue;
                size_t x1 = x, z1 = z;
                while (x1 + 1 < nx && keep[at(x1 + 1, y, z)] && !used[at(x1 + 1, y, z)]) ++x1;
                auto rowFree = [&](size_t zz) {
                    for (size_t xx = x; xx <= x1; ++xx)
                        if (!keep[at(xx, y, zz)] || used[at(xx, y, zz)]) return false;
                    return true;
                };
                while (z1 + 1 < nz && rowFree(z1 + 1)) ++z1;
                for (size_t zz = z; zz <= z1; ++zz)
                    for (size_t xx = x; xx <= x1; ++xx) used[at(xx, y, zz)] = 1;
                const P3 l{g[0][x], g[1][y], g[2][z]}, h{g[0][x1 + 1], g[1][y + 1], g[2][z1 + 1]};
                const double c[3] = {(l.x + h.x) / 2.0, (l.y + h.y) / 2.0, (l.z + h.z) / 2.0};
                std::array<std::string, 6> t;
                for (int axis = 0; axis < 3; ++axis)
                    for (int dir : {-1, 1}) {
                        double fc[3] = {c[0], c[1], c[2]};
                        fc[axis] = dir < 0 ? (axis == 0 ? l.x : axis == 1 ? l.y : l.z) : (axis == 0 ? h.x : axis == 1 ? h.y : h.z);
                        // Sample a few points over the face: a long box may meet air only in part of it.
                        std::string tex = "wall_stone";
                        const int other[2] = {(axis + 1) % 3, (axis + 2) % 3};
                        const double span[2][2] = {{other[0] == 0 ? double(l.x) : other[0] == 1 ? double(l.y) : double(l.z),
                                                    other[0] == 0 ? double(h.x) : other[0] == 1 ? double(h.y) : double(h.z)},
                                                   {other[1] == 0 ? double(l.x) : other[1] == 1 ? double(l.y) : double(l.z),
                                                    other[1] == 0 ? double(h.x) : other[1] == 1 ? double(h.y) : double(h.z)}};
                        for (int s = 0; s < 9 && tex == "wall_stone"; ++s) {
                            double q[3] = {fc[0], fc[1], fc[2]};
                            q[other[0]] = span[0][0] + (span[0][1] - span[0][0]) * (0.1 + 0.4 * (s % 3));
                            q[other[1]] = span[1][0] + (span[1][1] - span[1][0]) * (0.1 + 0.4 * (s / 3));
                            tex = faceTexture(q, axis, dir);
                        }
                        t[size_t(axis * 2 + (dir > 0 ? 1 : 0))] = tex;
                    }
                map.Box(l, h, t);
            }

    map.Stream() << "}\n";
    // Architecture in the halls: detail, so it splits neither the tree nor the visibility.
    MapText& world = map;
    MapText detail;
    std::vector<Lamp> lamps;
    Furnisher furnish(detail, lamps, props), frames(detail, lamps, nullptr);
    int ordinal = 0;
    {
    MapText& map = detail;
    for (size_t i = 0; i < rooms; ++i) {
        const Air& a = air[i];
        if (!a.hall) continue;
        const int x0 = a.lo[0], x1 = a.hi[0], y0 = a.lo[1], y1 = a.hi[1], z0 = a.lo[2], z1 = a.hi[2];
        const int w = x1 - x0, d = z1 - z0;
        // Props in the band along the walls, clear of corners, openings and windows; the middle
        // of the -z wall is where the barrels stand.
        const Purpose purpose = HallPurpose(level, ordinal++);
        std::vector<std::array<int, 3>> holes, taken;
        for (const auto* list : {&openings[i], &windows[i]})
            for (const Opening& o : *list) holes.push_back({o.wall, o.u0 - 260, o.u1 + 260});
        holes.push_back({4, (x0 + x1) / 2 - 110, (x0 + x1) / 2 + 160});
        // Nor where the player starts or leaves the stage.
        auto guard = [&](P3 p) {
            if (p.x < x0 || p.x > x1 || p.z < z0 || p.z > z1) return;
            if (p.x - x0 < 300) holes.push_back({0, p.z - 260, p.z + 260});
            if (x1 - p.x < 300) holes.push_back({1, p.z - 260, p.z + 260});
            if (p.z - z0 < 300) holes.push_back({4, p.x - 260, p.x + 260});
            if (z1 - p.z < 300) holes.push_back({5, p.x - 260, p.x + 260});
        };
        guard(start);
        guard(goal);
        for (const Source& o : others)
            for (size_t j = 0; j < o.air.size(); ++j) {
                const Air& b = o.air[j];
                if (!b.hall || !std::equal(b.lo, b.lo + 3, a.lo) || !std::equal(b.hi, b.hi + 3, a.hi)) continue;
                const std::vector<std::vector<Opening>> there = Openings(o.air, o.air.size());
                for (const Opening& op : there[j]) holes.push_back({op.wall, op.u0 - 260, op.u1 + 260});
                guard(o.start);
                guard(o.goal);
            }
        furnish.Turn(std::abs(x0 + z0) / 128);
        std::vector<std::pair<int, std::array<int, 2>>> band;
        size_t longest = 0;
        for (int wall : {0, 1, 4, 5})
            for (auto st : Stretches(wall >= 4 ? x0 : z0, wall >= 4 ? x1 : z1, wall, holes)) {
                if (band.empty() || st[1] - st[0] > band[longest].second[1] - band[longest].second[0]) longest = band.size();
                band.push_back({wall, st});
            }
        for (size_t k = 0; k < band.size(); ++k) {
            const int wall = band[k].first;
            const Frame f{wall, wall == 0 ? x0 : wall == 1 ? x1 : wall == 4 ? z0 : z1, (wall == 0 || wall == 4) ? 1 : -1, y0};
            const auto c = furnish.Stretch(purpose, f, band[k].second[0], band[k].second[1], y1 - y0, k == longest);
            if (c[0] < c[1]) taken.push_back({wall, c[0], c[1]});
        }
        auto covered = [&](int wall, int u0, int u1) {
            for (const auto& t : taken)
                if (t[0] == wall && u1 > t[1] - 8 && u0 < t[2] + 8) return true;
            return false;
        };
        // Angled corners, full height.
        const int c = 64;
        auto corner = [&](int wallA, int wallB, std::vector<std::array<int, 2>> tri) {
            for (const Opening& o : openings[i])
                if ((o.wall == wallA || o.wall == wallB) && (o.u0 < (o.wall < 4 ? z0 : x0) + c + 8 || o.u1 > (o.wall < 4 ? z1 : x1) - c - 8)) return;
            map.Prism(tri, y0 - T, y1 + T, a.wall, a.ceil);
        };
        corner(0, 4, {{x0, z0}, {x0 + c, z0}, {x0, z0 + c}});
        corner(1, 4, {{x1, z0}, {x1, z0 + c}, {x1 - c, z0}});
        corner(1, 5, {{x1, z1}, {x1 - c, z1}, {x1, z1 - c}});
        corner(0, 5, {{x0, z1}, {x0, z1 - c}, {x0 + c, z1}});
        // Pilasters along the walls, clear of the corners and the openings.
        for (int wall : {0, 1, 4, 5}) {
            const bool alongX = wall >= 4;
            const int from = alongX ? x0 : z0, to = alongX ? x1 : z1;
            for (int u = from + 192; u + 160 <= to; u += 256) {
                if (!clear(i, wall, u - 16, u + 16) || covered(wall, u - 16, u + 16)) continue;
                const int face = wall == 0 ? x0 : wall == 1 ? x1 : wall == 4 ? z0 : z1;
                const int inward = (wall == 0 || wall == 4) ? 1 : -1;
                const int e0 = std::min(face, face + 16 * inward), e1 = std::max(face, face + 16 * inward);
                if (alongX) map.Box({u - 16, y0, e0}, {u + 16, y1, e1}, a.wall);
                else map.Box({e0, y0, u - 16}, {e1, y1, u + 16}, a.wall);
            }
        }
        // Beams under the ceiling across the shorter span.
        if (y1 - y0 >= 288 && !a.openTop) {
            if (w >= d) {
                for (int x = x0 + 256; x + 128 < x1; x += 256) map.Box({x - 12, y1 - 24, z0}, {x + 12, y1, z1}, "floor_metal");
            } else {
                for (int z = z0 + 256; z + 128 < z1; z += 256) map.Box({x0, y1 - 24, z - 12}, {x1, y1, z + 12}, "floor_metal");
            }
        }
        // Door frames round the openings of corridors.
        for (const Opening& o : openings[i]) {
            if (o.u1 - o.u0 > 256 || o.top - y0 > 260) continue;
            const int face = o.wall == 0 ? x0 : o.wall == 1 ? x1 : o.wall == 4 ? z0 : z1;
            const int inward = (o.wall == 0 || o.wall == 4) ? 1 : -1;
            const int e0 = std::min(face, face + 10 * inward), e1 = std::max(face, face + 10 * inward);
            auto piece = [&](int u0, int u1, int v0, int v1) {
                if (o.wall < 4) map.Box({e0, v0, u0}, {e1, v1, u1}, "floor_metal");
                else map.Box({u0, v0, e0}, {u1, v1, e1}, "floor_metal");
            };
            piece(o.u0 - 20, o.u0, y0, o.top + 16);
            piece(o.u1, o.u1 + 20, y0, o.top + 16);
            piece(o.u0, o.u1, o.top, o.top + 16);
            // An arch over the lintel where the wall is high enough.
            const int rise = std::min(56, y1 - o.top - 40), base = o.top + 16, mid = (o.u0 + o.u1) / 2;
            if (rise >= 24) {
                const Frame fr{o.wall, face, inward, 0};
                frames.Extrude(fr, 1, {{o.u0 - 20, base}, {o.u0, base}, {mid, base + rise}, {mid, base + rise + 16}}, 0, 10, "floor_metal", "floor_metal");
                frames.Extrude(fr, 1, {{mid, base + rise + 16}, {mid, base + rise}, {o.u1, base}, {o.u1 + 20, base}}, 0, 10, "floor_metal", "floor_metal");
            }
        }
        // Pillars in the large halls, a third of the way in, off the middle lines and the patrols.
        if (w >= 1024 && d >= 1024) {
            for (int fx : {1, 2})
                for (int fz : {1, 2}) {
                    const int px = x0 + w * fx / 3, pz = z0 + d * fz / 3;
                    map.Prism({{px - 32, pz - 13}, {px - 13, pz - 32}, {px + 13, pz - 32}, {px + 32, pz - 13},
                               {px + 32, pz + 13}, {px + 13, pz + 32}, {px - 13, pz + 32}, {px - 32, pz + 13}},
                              y0, y1, "concrete", "concrete");
                }
        }
    }
    // The lift of level 3 rides in a shaft of grates against the east wall of the tall hall.
    if (level == 3) {
        map.Box({2020, 0, 300}, {2200, 310, 316}, "grate_open");
        map.Box({2020, 0, 484}, {2200, 310, 500}, "grate_open");
    }
    }
    world.Stream() << "{\n\"classname\" \"func_detail\"\n" << detail.Text() << "}\n";
    auto entity = [&](const std::string& cls, P3 p, const std::vector<std::pair<std::string, std::string>>& keys) {
        world.Stream() << "{\n\"classname\" \"" << cls << "\"\n\"origin\" \"" << p.x << " " << p.z << " " << p.y << "\"\n";
        for (const auto& [k, v] : keys) world.Stream() << "\"" << k << "\" \"" << v << "\"\n";
        world.Stream() << "}\n";
    };
    entity("info_player_start", start, {{"angle", "0"}});
    entity("torv_exit", goal, {});
    for (Light l : lights) {
        // A hall's middle light hangs below the beams, which would shade the ceiling from it.
        for (size_t i = 0; i < rooms; ++i)
            if (air[i].hall && !air[i].openTop && Inside(air[i], l.x, l.y, l.z) && l.y > air[i].hi[1] - 60)
                l.y = air[i].hi[1] - 110;
        entity("light", {l.x, l.y, l.z}, {{"_color", std::to_string(l.r) + " " + std::to_string(l.g) + " " + std::to_string(l.b)},
                                          {"radius", std::to_string(l.radius)}, {"corona", std::to_string(l.flare)}});
    }
    for (const Lamp& l : lamps)
        entity("light", {l.x, l.y, l.z}, {{"_color", std::to_string(l.r) + " " + std::to_string(l.g) + " " + std::to_string(l.b)},
                                          {"radius", std::to_string(l.radius)}, {"corona", std::to_string(l.flare)}});
    return world.Text();
}

} // namespace demo
