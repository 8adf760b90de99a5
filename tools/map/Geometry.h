// Vectors, planes and windings in double precision, in the game's axes (y up).
#pragma once
#include <cmath>
#include <vector>

namespace mapc {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A map point (x, y, z), z up, as the game's (x, z, y).
inline Vec3 FromMap(Vec3 m) { return {m.x, m.z, m.y}; }

constexpr double kOnPlane = 0.01;        // points this close to a plane lie on it
constexpr double kWorldExtent = 65536;   // half the side of the largest winding

struct Plane {
    Vec3 n;                              // unit normal
    double d = 0;                        // Dot(n, p) == d on the plane
    double Dist(Vec3 p) const { return Dot(n, p) - d; }
    Plane Flipped() const { return {-n, -d}; }
};

using Winding = std::vector<Vec3>;

// Plane of three points, normal by the brush map's rule (outward), converted to game axes.
// False when the points are in a line.
bool PlaneFromMapPoints(const Vec3 m[3], Plane* out);
Winding BaseWinding(const Plane& p);
// Keeps the part in front of (or on) the plane.
void ClipWinding(Winding* w, const Plane& p, double eps = kOnPlane);
// Splits by the plane; a winding on the plane goes wholly to neither side (both come back empty).
enum class Side { Front, Back, On, Cross };
Side SplitWinding(const Winding& w, const Plane& p, Winding* front, Winding* back, double eps = kOnPlane);
Side Classify(const Winding& w, const Plane& p, double eps = kOnPlane);
double WindingArea(const Winding& w);
Vec3 WindingCentre(const Winding& w);
// Drops points closer than eps to the previous one.
void CleanWinding(Winding* w, double eps = 0.02);

} // namespace mapc
