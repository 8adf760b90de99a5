// Light: lightmaps baked from the map's lights, with shadows from the tree and from detail
// brushes, supersampled, and a touch of ambient occlusion in corners.
#include <algorithm>
#include <cmath>

#include "tools/map/Pipeline.h"
#include "tools/map/Threads.h"

namespace mapc {

namespace {

// True when the segment from a to b meets empty leaves only. A node with a negative plane is a
// leaf; otherwise child 0 lies in front of the plane and child 1 behind. Only the half nearer to a
// costs a recursion, the other half goes round the loop.
bool TraceTree(const Scene& s, const Tree& t, int node, Vec3 a, Vec3 b) {
    for (;;) {
        const TreeNode& n = t.nodes[size_t(node)];
        if (n.plane < 0) return !n.solid;
        const Plane& pl = s.planes[n.plane];
        double da = pl.Dist(a), db = pl.Dist(b);
        // Tested before the back side, so a segment lying within kOnPlane of the plane counts as
        // in front.
        if (da >= -kOnPlane && db >= -kOnPlane) { node = n.child[0]; continue; }
        if (da < kOnPlane && db < kOnPlane) { node = n.child[1]; continue; }
        // Here one end is at least kOnPlane in front and the other more than kOnPlane behind, so
        // the divisor cannot be zero. With da = 3 and db = -1, f is 0.75 and m lies three quarters
        // of the way to b.
        double f = da / (da - db);
        Vec3 m = a + (b - a) * f;
        int near = da >= 0 ? 0 : 1;
        if (!TraceTree(s, t, n.child[near], a, m)) return false;
        node = n.child[near ^ 1];
        a = m;
    }
}

// Clips the segment against each side in turn and keeps the span from enter to exit that is still
// behind all of them, as fractions of the way from a to b. The box test first spares most of the
// plane work for brushes far off.
bool HitsBrush(const Scene& s, const Brush& br, Vec3 a, Vec3 b) {
    for (int k = 0; k < 3; ++k)
        if (std::min(a[k], b[k]) > br.maxs[k] || std::max(a[k], b[k]) < br.mins[k]) return false;
    double enter = 0, exit = 1;
    for (const BrushSide& side : br.sides) {
        const Plane& pl = s.planes[side.plane];
        double da = pl.Dist(a), db = pl.Dist(b);
        if (da > 0 && db > 0) return false;
        if (da <= 0 && db <= 0) continue;
        double f = da / (da - db);
        // Coming from the front the segment enters the brush here, otherwise it leaves. With da =
        // 2 and db = -2 it cannot be inside before f = 0.5.
        if (da > 0) enter = std::max(enter, f);
        else exit = std::min(exit, f);
        if (enter >= exit) return false;
    }
    // A segment that only grazes an edge or corner leaves a span of almost nothing and does not
    // count as a hit.
    return exit - enter > 1e-6;
}

} // namespace

bool Lighting::Clear(Vec3 a, Vec3 b) const {
    if (!TraceTree(scene, tree, tree.root, a, b)) return false;
    for (int i : detail)
        if (HitsBrush(scene, scene.brushes[size_t(i)], a, b)) return false;
    return true;
}

// On the lightmap's 0..255 scale; the game adds it signed and doubled to the texture.
void Lighting::At(Vec3 p, const Vec3* normal, double out[3]) const {
    // Starts from the ambient light and adds to it, without an upper bound: several lights can
    // take out past 255, and BakeLightmaps clamps.
    for (int c = 0; c < 3; ++c) out[c] = scene.ambient[c];
    for (const LightSource& l : scene.lights) {
        Vec3 d = l.pos - p;
        double dist = Length(d);
        // Also keeps the division by the radius below away from zero, as dist is never negative.
        if (dist >= l.radius) continue;
        double lambert = 1.0;
        if (normal) {
            double cosine = dist > 0 ? Dot(d, *normal) / dist : 1.0;
            if (cosine <= 0) continue;
            // Light at a grazing angle still gives 0.35 of its strength; a cosine of 0.5 gives
            // 0.675. Without a normal the factor stays 1.
            lambert = 0.35 + 0.65 * cosine;
        }
        // The shadow test costs most, so it comes after the cheap reasons to skip a light.
        if (!Clear(p, l.pos)) continue;
        // Falls off in a straight line to zero at the radius. Head on at half the radius k is 0.2,
        // so a channel of 255 adds 51.
        double k = (1.0 - dist / l.radius) * lambert * 0.4;
        for (int c = 0; c < 3; ++c) out[c] += l.rgb[c] * k;
    }
}

namespace {

// Drops the axis the normal leans to most and returns the other two: x gives (2, 1), y gives (0,
// 2), z gives (0, 1). PatchPoint divides by the normal's part along the dropped axis, which is
// therefore the largest one.
void Axes(const Plane& pl, int axis[2]) {
    int a = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(pl.n[k]) > std::fabs(pl.n[a])) a = k;
    axis[0] = a == 0 ? 2 : 0;
    axis[1] = a == 1 ? 2 : 1;
}

void Extent(const Face& f, const int axis[2], double lo[2], double hi[2]) {
    for (int k = 0; k < 2; ++k) {
        lo[k] = 1e30;
        hi[k] = -1e30;
        for (const Vec3& v : f.w) {
            lo[k] = std::min(lo[k], v[axis[k]]);
            hi[k] = std::max(hi[k], v[axis[k]]);
        }
    }
}

constexpr double kMaxLuxels = 124;               // samples along a side: four patches fit a page

// Inside the face, in its lightmap axes.
bool Inside(const Face& f, const Plane& pl, Vec3 p) {
    // The winding may turn either way about the normal; the sign from its first three points makes
    // the edge test work for both.
    double turn = Dot(Cross(f.w[1] - f.w[0], f.w[2] - f.w[0]), pl.n) > 0 ? 1 : -1;
    for (size_t i = 0; i < f.w.size(); ++i) {
        Vec3 a = f.w[i], b = f.w[(i + 1) % f.w.size()];
        Vec3 e = b - a;
        // The cross product grows with the edge's length, so the tolerance does too: a point may
        // lie 0.01 units outside, however long the edge.
        if (Dot(Cross(e, p - a), pl.n) * turn < -0.01 * Length(e)) return false;
    }
    return true;
}

} // namespace

// Works through a stack, halving a face across its longer side until both sides are at most
// kMaxLuxels. Such a side covers at most 125 whole luxels when it starts off the grid, so its
// patch is at most 128 texels with the 3 PlanLightmaps adds.
void SplitLargeFaces(const Scene& scene, double luxel, std::vector<Face>* faces) {
    std::vector<Face> out, todo = std::move(*faces);
    while (!todo.empty()) {
        Face f = std::move(todo.back());
        todo.pop_back();
        int axis[2];
        Axes(scene.planes[f.plane], axis);
        double lo[2], hi[2];
        Extent(f, axis, lo, hi);
        int k = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
        if ((hi[k] - lo[k]) / luxel <= kMaxLuxels) {
            out.push_back(std::move(f));
            continue;
        }
        Plane cut;
        cut.n[axis[k]] = 1;
        // The cut is rounded down to a whole luxel, so both parts have samples on the seam. A side
        // from 0 to 3000 with luxels of 16 is cut at 1488, not 1500.
        cut.d = std::floor((lo[k] + hi[k]) * 0.5 / luxel) * luxel;
        Winding a, b;
        SplitWinding(f.w, cut, &a, &b);
        Face g = f;
        f.w = std::move(a);
        g.w = std::move(b);
        if (f.w.size() >= 3) todo.push_back(std::move(f));
        if (g.w.size() >= 3) todo.push_back(std::move(g));
    }
    // Keep the order the faces came in, for builds that repeat.
    std::reverse(out.begin(), out.end());
    *faces = std::move(out);
}

// Reorders the list itself, so that patch i belongs to face i afterwards. Faces must have been
// through SplitLargeFaces with the same luxel size, since nothing here checks that a single patch
// fits a page.
bool PlanLightmaps(const Scene& scene, std::vector<Face>* list, double luxel, std::vector<Patch>* patches, int* pages) {
    // Within a texture the tallest first, so the shelves fill.
    std::vector<double> tall(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        int axis[2];
        Axes(scene.planes[(*list)[i].plane], axis);
        double lo[2], hi[2];
        Extent((*list)[i], axis, lo, hi);
        tall[i] = std::ceil(hi[1] / luxel) - std::floor(lo[1] / luxel);
    }
    std::vector<size_t> order(list->size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if ((*list)[a].texture != (*list)[b].texture) return (*list)[a].texture < (*list)[b].texture;
        return tall[a] > tall[b];
    });
    std::vector<Face> sorted;
    for (size_t i : order) sorted.push_back(std::move((*list)[i]));
    *list = std::move(sorted);
    const std::vector<Face>& faces = *list;
    patches->assign(faces.size(), Patch{});
    int page = 0, x = 0, y = 0, shelf = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        Patch& p = (*patches)[i];
        Axes(scene.planes[faces[i].plane], p.axis);
        double lo[2], hi[2];
        Extent(faces[i], p.axis, lo, hi);
        p.s0 = std::floor(lo[0] / luxel);
        p.t0 = std::floor(lo[1] / luxel);
        // One of the 3 is for the sample at the far end, two are for the border. From 10 to 100
        // with luxels of 16 the samples run from 0 to 7, which makes 8 and a width of 10.
        p.w = int(std::ceil(hi[0] / luxel) - p.s0) + 3;
        p.h = int(std::ceil(hi[1] / luxel) - p.t0) + 3;
        // A full row starts a new shelf below the tallest patch of the last one. The height is
        // tested after that, because the new shelf may be what runs off the page.
        if (x + p.w > fmt::LightmapSize) { x = 0; y += shelf; shelf = 0; }
        if (y + p.h > fmt::LightmapSize) { ++page; x = 0; y = 0; shelf = 0; }
        p.page = page;
        p.x = x;
        p.y = y;
        x += p.w;
        shelf = std::max(shelf, p.h);
    }
    *pages = faces.empty() ? 0 : page + 1;
    return *pages <= int(fmt::MapMaxLightmaps);
}

// Solves the plane's equation for the axis that Axes dropped; the three axis numbers add up to 3,
// so axes 0 and 2 leave 1.
Vec3 PatchPoint(const Scene& scene, const Face& f, const Patch& p, double luxel, double s, double t) {
    const Plane& pl = scene.planes[f.plane];
    int a = 3 - p.axis[0] - p.axis[1];
    Vec3 v;
    v[p.axis[0]] = s * luxel;
    v[p.axis[1]] = t * luxel;
    v[a] = (pl.d - pl.n[p.axis[0]] * v[p.axis[0]] - pl.n[p.axis[1]] * v[p.axis[1]]) / pl.n[a];
    return v;
}

// Pages must already be allocated. Each face writes only the texels of its own patch, and patches
// do not overlap, so the threads need no lock.
void BakeLightmaps(const Lighting& light, const std::vector<Face>& faces, const std::vector<Patch>& patches, double luxel,
                   int threads, std::vector<fmt::Lightmap>* pages) {
    const Scene& scene = light.scene;
    ParallelFor(faces.size(), threads, [&](size_t i) {
        const Face& f = faces[i];
        const Patch& p = patches[i];
        const Plane& pl = scene.planes[f.plane];
        Vec3 centre = WindingCentre(f.w);
        int sw = p.w - 2, sh = p.h - 2;
        std::vector<double> rgb(size_t(sw * sh) * 3, 0);
        // Short rays over the hemisphere for the occlusion of ambient light.
        Vec3 u = std::fabs(pl.n.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        u = Cross(pl.n, u);
        u = u * (1.0 / Length(u));
        Vec3 v = Cross(pl.n, u);
        const Vec3 rays[6] = {pl.n, pl.n + u, pl.n - u, pl.n + v, pl.n - v, pl.n * 0.5};
        for (int ty = 0; ty < sh; ++ty)
            for (int sx = 0; sx < sw; ++sx) {
                double sum[3] = {0, 0, 0};
                static const double sub[4][2] = {{-0.25, -0.25}, {0.25, -0.25}, {-0.25, 0.25}, {0.25, 0.25}};
                for (const auto& o : sub) {
                    Vec3 q = PatchPoint(scene, f, p, luxel, p.s0 + sx + o[0], p.t0 + ty + o[1]);
                    // Samples off the face are pulled in towards its middle.
                    for (int k = 0; k < 6 && !Inside(f, pl, q); ++k) q = q + (centre - q) * 0.5;
                    // Lifted one unit off the face, so that the shadow rays do not start in its
                    // own surface.
                    q = q + pl.n * 1.0;
                    double c[3];
                    light.At(q, &pl.n, c);
                    for (int k = 0; k < 3; ++k) sum[k] += c[k];
                }
                int blocked = 0;
                Vec3 q = PatchPoint(scene, f, p, luxel, p.s0 + sx, p.t0 + ty);
                for (int k = 0; k < 6 && !Inside(f, pl, q); ++k) q = q + (centre - q) * 0.5;
                q = q + pl.n * 1.0;
                for (const Vec3& r : rays) blocked += !light.Clear(q, q + r * (24.0 / Length(r)));
                double ao = 1.0 - 0.5 * blocked / 6.0;
                for (int k = 0; k < 3; ++k) {
                    // The mean of the four samples already holds the full ambient light, so only
                    // the blocked share is taken off. With 3 of 6 rays blocked ao is 0.75, and an
                    // ambient of 48 loses 12; direct light is left alone.
                    double lit = sum[k] * 0.25 - scene.ambient[k] * (1.0 - ao);
                    rgb[size_t(ty * sw + sx) * 3 + size_t(k)] = std::clamp(lit, 0.0, 255.0);
                }
            }
        fmt::Lightmap& page = (*pages)[size_t(p.page)];
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                // Border texels repeat the nearest edge sample. In a patch 10 wide, texels 0 and 1
                // both take sample 0, and 8 and 9 take sample 7.
                int sx = std::clamp(x - 1, 0, sw - 1), sy = std::clamp(y - 1, 0, sh - 1);
                uint8_t* t = page.At(p.x + x, p.y + y);
                for (int k = 0; k < 3; ++k) t[k] = uint8_t(std::lround(rgb[size_t(sy * sw + sx) * 3 + size_t(k)]));
            }
    });
}

} // namespace mapc
