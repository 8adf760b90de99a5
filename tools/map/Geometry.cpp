/*
 * Builds planes from map points and cuts polygons with them. A polygon starts as the huge quad of
 * BaseWinding and shrinks as ClipWinding keeps its front part on each plane; SplitWinding does the
 * cutting and hands back both halves. Distances within `eps` count as on the plane, so
 * near-touching points do not create slivers. CleanWinding then merges points that nearly
 * coincide.
 */
#include "tools/map/Geometry.h"

#include <algorithm>

namespace mapc {

// Collinear or coinciding points give a cross product near zero and return false, with `out`
// untouched.
bool PlaneFromMapPoints(const Vec3 m[3], Plane* out) {
    Vec3 n = Cross(m[0] - m[1], m[2] - m[1]);
    double len = Length(n);
    if (len < 1e-9) return false;
    n = n * (1.0 / len);
    // Snap normals that are almost axial, so axial brushes give exact planes.
    for (int a = 0; a < 3; ++a)
        if (std::fabs(std::fabs(n[a]) - 1.0) < 1e-9) {
            double sign = n[a] > 0 ? 1 : -1;
            n = Vec3{};
            n[a] = sign;
        }
    Plane p;
    p.n = FromMap(n);
    p.d = Dot(p.n, FromMap(m[1]));
    if (std::fabs(p.d - std::round(p.d)) < 1e-6) p.d = std::round(p.d);
    *out = p;
    return true;
}

// The corners run clockwise seen from the side the normal faces: for normal (0,0,1), up is
// (0,1,0), right is (1,0,0), and the quad starts at top left.
Winding BaseWinding(const Plane& p) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(p.n[a]) > std::fabs(p.n[axis])) axis = a;
    // The helper axis must not be parallel to the normal, or the projection below would leave a
    // zero vector to normalise.
    Vec3 up = axis == 1 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    up = up - p.n * Dot(up, p.n);
    up = up * (1.0 / Length(up));
    Vec3 right = Cross(up, p.n);
    Vec3 org = p.n * p.d;
    up = up * kWorldExtent;
    right = right * kWorldExtent;
    return {org - right + up, org + right + up, org + right - up, org - right - up};
}

Side Classify(const Winding& w, const Plane& p, double eps) {
    bool front = false, back = false;
    for (const Vec3& v : w) {
        double d = p.Dist(v);
        if (d > eps) front = true;
        else if (d < -eps) back = true;
    }
    if (front && back) return Side::Cross;
    if (front) return Side::Front;
    if (back) return Side::Back;
    return Side::On;
}

// On a result of On both outputs stay empty, so the caller must go on with its own `w`. The
// outputs must not alias `w`, as they are cleared first.
Side SplitWinding(const Winding& w, const Plane& p, Winding* front, Winding* back, double eps) {
    front->clear();
    back->clear();
    size_t n = w.size();
    std::vector<double> d(n);
    std::vector<int> s(n);
    bool anyFront = false, anyBack = false;
    for (size_t i = 0; i < n; ++i) {
        d[i] = p.Dist(w[i]);
        s[i] = d[i] > eps ? 1 : d[i] < -eps ? -1 : 0;
        anyFront |= s[i] > 0;
        anyBack |= s[i] < 0;
    }
    if (!anyFront && !anyBack) return Side::On;
    if (!anyBack) { *front = w; return Side::Front; }
    if (!anyFront) { *back = w; return Side::Back; }
    for (size_t i = 0; i < n; ++i) {
        const Vec3& a = w[i];
        // A point on the plane goes to both halves, which is why edges touching one need no
        // crossing point.
        if (s[i] >= 0) front->push_back(a);
        if (s[i] <= 0) back->push_back(a);
        size_t j = (i + 1) % n;
        if (s[i] == 0 || s[j] == 0 || s[i] == s[j]) continue;
        // Distances 3 and -1 give t = 0.75. The signs differ here, so the divisor is never zero.
        double t = d[i] / (d[i] - d[j]);
        Vec3 m = a + (w[j] - a) * t;
        // Keep axial coordinates exact.
        for (int k = 0; k < 3; ++k) {
            if (p.n[k] == 1) m[k] = p.d;
            else if (p.n[k] == -1) m[k] = -p.d;
        }
        front->push_back(m);
        back->push_back(m);
    }
    if (front->size() < 3) front->clear();
    if (back->size() < 3) back->clear();
    return Side::Cross;
}

void ClipWinding(Winding* w, const Plane& p, double eps) {
    Winding f, b;
    Side s = SplitWinding(*w, p, &f, &b, eps);
    if (s == Side::Cross) *w = std::move(f);
    else if (s == Side::Back) w->clear();
}

double WindingArea(const Winding& w) {
    Vec3 sum;
    for (size_t i = 2; i < w.size(); ++i) sum = sum + Cross(w[i - 1] - w[0], w[i] - w[0]);
    return Length(sum) * 0.5;
}

Vec3 WindingCentre(const Winding& w) {
    Vec3 c;
    for (const Vec3& v : w) c = c + v;
    return w.empty() ? c : c * (1.0 / double(w.size()));
}

// Leaves either at least three points or none. The list is closed, so the last points are also
// compared with the first.
void CleanWinding(Winding* w, double eps) {
    Winding out;
    for (const Vec3& v : *w)
        if (out.empty() || Length(v - out.back()) > eps) out.push_back(v);
    while (out.size() > 1 && Length(out.front() - out.back()) <= eps) out.pop_back();
    if (out.size() < 3) out.clear();
    *w = std::move(out);
}

} // namespace mapc
