// Brushes from their planes: windings, the checks, texture projections.
#include <algorithm>
#include <cmath>

#include "tools/map/Pipeline.h"

namespace mapc {

// Returns the number of an equal plane, or adds the plane and its flip as a pair. Both are pushed
// together, so n ^ 1 is the flip of n.
int PlaneTable::Find(const Plane& p) {
    long long key = std::llround(std::floor(p.d));
    // The buckets go by whole distance, and two planes within tolerance can fall on either side of
    // a whole number: 63.9999 gives key 63 while 64 lies under 64. So the neighbours are searched
    // too.
    for (long long k = key - 1; k <= key + 1; ++k) {
        auto it = byDist.find(k);
        if (it == byDist.end()) continue;
        for (int i : it->second) {
            const Plane& q = planes[size_t(i)];
            if (std::fabs(q.d - p.d) < kOnPlane && std::fabs(q.n.x - p.n.x) < 1e-6 && std::fabs(q.n.y - p.n.y) < 1e-6 &&
                std::fabs(q.n.z - p.n.z) < 1e-6)
                return i;
        }
    }
    // The first of a pair faces the positive way.
    Plane pos = p;
    // The first component that is not about zero decides. A plane (0, -1, 0) with d -64 is stored
    // as (0, 1, 0) with d 64 under the even number, and the caller gets the odd one.
    bool flip = false;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(p.n[a]) < 1e-9) continue;
        flip = p.n[a] < 0;
        break;
    }
    if (flip) pos = p.Flipped();
    int id = int(planes.size());
    planes.push_back(pos);
    planes.push_back(pos.Flipped());
    byDist[std::llround(std::floor(pos.d))].push_back(id);
    byDist[std::llround(std::floor(-pos.d))].push_back(id + 1);
    return flip ? id + 1 : id;
}

void TextureMapping(const MapSide& side, const BrushOptions& opt, TexMapping* out) {
    Vec3 vecs[2];
    if (side.valve) {
        vecs[0] = side.axis[0];
        vecs[1] = side.axis[1];
    } else {
        // The nearest of the six axial planes gives the projection, then the rotation.
        static const Vec3 base[18] = {{0, 0, 1},  {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0},
                                      {1, 0, 0},  {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1},
                                      {0, 1, 0},  {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
        Vec3 n = Cross(side.points[0] - side.points[1], side.points[2] - side.points[1]);
        int best = 0;
        double bestDot = -2;
        // n is not of unit length, hence the division. The margin lets the earlier entry win a
        // tie, so a 45 degree slope between floor and wall is mapped like the floor.
        for (int i = 0; i < 6; ++i) {
            double d = Dot(n, base[i * 3]) / std::max(1e-12, Length(n));
            if (d > bestDot + 1e-9) { bestDot = d; best = i; }
        }
        vecs[0] = base[best * 3 + 1];
        vecs[1] = base[best * 3 + 2];
        double r = side.rotation, s, c;
        // Quarter turns use exact values; the library functions would leave a tiny stray part on
        // the other axis.
        if (r == 0) { s = 0; c = 1; }
        else if (r == 90) { s = 1; c = 0; }
        else if (r == 180) { s = 0; c = -1; }
        else if (r == 270) { s = -1; c = 0; }
        else { s = std::sin(r * M_PI / 180); c = std::cos(r * M_PI / 180); }
        // Each base axis has a single non-zero component, and sv and tv find them. The turn stays
        // in that plane: at 90 degrees u (1, 0, 0) becomes (0, 1, 0) and v (0, -1, 0) becomes (1,
        // 0, 0).
        int sv = vecs[0].x != 0 ? 0 : vecs[0].y != 0 ? 1 : 2;
        int tv = vecs[1].x != 0 ? 0 : vecs[1].y != 0 ? 1 : 2;
        for (Vec3& v : vecs) {
            double ns = c * v[sv] - s * v[tv], nt = s * v[sv] + c * v[tv];
            v[sv] = ns;
            v[tv] = nt;
        }
    }
    for (int i = 0; i < 2; ++i) {
        double scale = side.scale[i] == 0 ? 1 : side.scale[i];
        out->axis[i] = FromMap(vecs[i] * (1.0 / scale));
        out->offset[i] = side.offset[i];
        out->size[i] = opt.textureSize[i];
    }
}

// Adds the brush to the scene, or warns and returns false. Planes and texture names entered before
// a failure stay in the scene's tables.
bool MakeBrush(const MapBrush& in, bool detail, const BrushOptions& opt, Scene* scene) {
    auto warn = [&](const std::string& text) {
        scene->warnings.push_back(std::to_string(in.line) + ": " + text + "; the brush is skipped");
        return false;
    };
    if (in.sides.size() < 4) return warn("a brush has fewer than four planes");
    Brush b;
    b.detail = detail;
    b.line = in.line;
    for (const MapSide& ms : in.sides) {
        Plane p;
        if (!PlaneFromMapPoints(ms.points, &p)) return warn("a brush plane has its three points in a line");
        BrushSide s;
        s.plane = scene->planes.Find(p);
        for (const BrushSide& o : b.sides)
            if (o.plane == s.plane) return warn("a brush plane repeats");
        TextureMapping(ms, opt, &s.tex);
        if (ms.texture == scene->skyTexture) {
            s.texture = -1;
        } else {
            auto it = std::find(scene->textures.begin(), scene->textures.end(), ms.texture);
            s.texture = int(it - scene->textures.begin());
            if (it == scene->textures.end()) scene->textures.push_back(ms.texture);
        }
        b.sides.push_back(s);
    }
    for (size_t i = 0; i < b.sides.size(); ++i) {
        const Plane& p = scene->planes[b.sides[i].plane];
        Winding w = BaseWinding(p);
        // Side planes face out of the brush, so the flipped ones keep what lies inside.
        for (size_t j = 0; j < b.sides.size() && !w.empty(); ++j)
            if (j != i) ClipWinding(&w, scene->planes[b.sides[j].plane].Flipped(), 0);
        b.sides[i].w = std::move(w);
    }
    // Planes that do not touch the brush are dropped.
    b.sides.erase(std::remove_if(b.sides.begin(), b.sides.end(), [](const BrushSide& s) { return s.w.size() < 3; }), b.sides.end());
    if (b.sides.size() < 4) return warn("a brush has no volume");
    b.mins = {1e30, 1e30, 1e30};
    b.maxs = {-1e30, -1e30, -1e30};
    double volume = 0;
    Vec3 corner = b.sides[0].w[0];
    for (const BrushSide& s : b.sides) {
        const Plane& p = scene->planes[s.plane];
        // The brush is summed as pyramids from one corner to each side, area times height over 3.
        // In a cube of 64 the three sides at the corner add 0 and the others 87381.33 each, 262144
        // in all.
        volume += WindingArea(s.w) * -p.Dist(corner) / 3.0;
        for (const Vec3& v : s.w)
            for (int a = 0; a < 3; ++a) {
                b.mins[a] = std::min(b.mins[a], v[a]);
                b.maxs[a] = std::max(b.maxs[a], v[a]);
            }
    }
    if (volume < 1.0) return warn("a brush has no volume");
    for (int a = 0; a < 3; ++a)
        if (b.mins[a] < -MapMaxCoordinate || b.maxs[a] > MapMaxCoordinate) return warn("a brush reaches past 32768 units");
    scene->brushes.push_back(std::move(b));
    return true;
}

} // namespace mapc
