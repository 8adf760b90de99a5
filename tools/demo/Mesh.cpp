// Solid parts on a bone tree, posed into the phases of a vertex-morph model.
#include "tools/demo/Mesh.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// Turns boxes and tubes, each tied to one bone, into a triangle mesh and then into one vertex list
// per pose. Box and Tube work out corners and pass them to Face, which appends positions, texture
// coordinates and bone numbers in step, so one index reads all three lists. Build leaves those
// lists untouched: it makes a transform per bone, moves each vertex by its own bone's transform
// and writes a phase. Triangles and texture coordinates are thus shared by the phases, and parts
// have to be added before Build is called.
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Mul(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged, which avoids dividing by zero.
Vec3 Unit(Vec3 a) { float l = std::sqrt(Dot(a, a)); return l > 0 ? Mul(a, 1 / l) : a; }

// Applies the matrix first, then adds t. The default is the identity, so Rotation only has to fill
// in the four entries each axis changes.
struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t{0, 0, 0};
    Vec3 Apply(Vec3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + t.x, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + t.y,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + t.z};
    }
};

// a after b.
Affine Then(const Affine& a, const Affine& b) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    // a(b(p)) expands to A·B·p + A·b.t + a.t, so b's offset has to go through the whole of a.
    r.t = a.Apply(b.t);
    return r;
}

Affine Rotation(Vec3 t) {
    const float cr = std::cos(t.x), sr = std::sin(t.x), cp = std::cos(t.y), sp = std::sin(t.y), cy = std::cos(t.z), sy = std::sin(t.z);
    Affine rx, rz, ry;
    rx.m[1][1] = cr; rx.m[1][2] = -sr; rx.m[2][1] = sr; rx.m[2][2] = cr;
    rz.m[0][0] = cp; rz.m[0][1] = -sp; rz.m[1][0] = sp; rz.m[1][1] = cp;
    ry.m[0][0] = cy; ry.m[0][2] = sy; ry.m[2][0] = -sy; ry.m[2][2] = cy;
    // Reads right to left: roll is applied first, then pitch, then yaw. Rotations do not commute,
    // so another order would change the poses.
    return Then(ry, Then(rz, rx));
}

// Turns by rotation r about the point c, then moves by s.
Affine About(Vec3 c, Vec3 r, Vec3 s) {
    Affine a = Rotation(r);
    // Apply(c) runs while a.t is still zero, so it gives the purely rotated c. The difference puts
    // c back where it was: with c = (0, 10, 0) and a quarter turn of pitch, c rotates to (-10, 0,
    // 0) and t becomes (10, 10, 0) before s is added.
    a.t = Add(Sub(c, a.Apply(c)), s);
    return a;
}

} // namespace

Cell GridCell(int c) {
    const float k = 1.0f / 8, e = 1.0f / 256;
    const float u = float(c % 8) * k, v = float(c / 8) * k;
    // Cell 9 is column 1, row 1, so it runs from texel 33 to 63 both ways; the margin keeps
    // texture filtering from blending in the neighbouring cells.
    return {u + e, v + e, u + k - e, v + k - e};
}

void Mesh::Face(int bone, std::initializer_list<Vec3> corners, Cell c, Vec3 inside) {
    // Every face adds its own vertices, even at shared corners, because each face needs its own
    // texture coordinates there. Indices are 16 bits wide, which limits a mesh to 65536 vertices.
    const uint16_t base = uint16_t(pos_.size());
    const size_t n = corners.size();
    size_t k = 0;
    for (Vec3 p : corners) {
        if (n == 4) {
            // Assumes corners in the order bottom, top, top, bottom, with v0 as the cell's upper
            // edge.
            const float uvs[4][2] = {{c.u0, c.v1}, {c.u0, c.v0}, {c.u1, c.v0}, {c.u1, c.v1}};
            uv_.push_back({uvs[k][0], uvs[k][1]});
        } else {
            float a = float(k) / float(n) * 6.2831853f;
            // Other corner counts are spread round the ellipse that fits inside the cell.
            uv_.push_back({(c.u0 + c.u1) / 2 + (c.u1 - c.u0) / 2 * std::cos(a), (c.v0 + c.v1) / 2 + (c.v1 - c.v0) / 2 * std::sin(a)});
        }
        pos_.push_back(p);
        bone_.push_back(bone);
        ++k;
    }
    // A fan; each triangle faces away from the part's inside (clockwise from outside).
    for (size_t i = 1; i + 1 < n; ++i) {
        uint16_t a = base, b = uint16_t(base + i), d = uint16_t(base + i + 1);
        Vec3 pa = pos_[a], pb = pos_[b], pd = pos_[d];
        Vec3 mid = Mul(Add(Add(pa, pb), pd), 1.0f / 3);
        // Makes the cross product point away from inside, so callers may list corners in either
        // direction. Only indices are swapped; vertices and their texture coordinates stay put.
        if (Dot(Cross(Sub(pb, pa), Sub(pd, pa)), Sub(mid, inside)) < 0) std::swap(b, d);
        idx_.insert(idx_.end(), {a, b, d});
    }
}

void Mesh::Box(int bone, Vec3 l, Vec3 h, Cell side, Cell front, Cell top, std::array<float, 2> topScale) {
    const float cx = (l.x + h.x) / 2, cz = (l.z + h.z) / 2;
    auto T = [&](float x, float z) { return Vec3{cx + (x - cx) * topScale[0], h.y, cz + (z - cz) * topScale[1]}; };
    const Vec3 b00{l.x, l.y, l.z}, b01{l.x, l.y, h.z}, b10{h.x, l.y, l.z}, b11{h.x, l.y, h.z};
    const Vec3 t00 = T(l.x, l.z), t01 = T(l.x, h.z), t10 = T(h.x, l.z), t11 = T(h.x, h.z);
    const Vec3 in{cx, (l.y + h.y) / 2, cz};
    Face(bone, {b10, t10, t11, b11}, front, in);         // +x
    Face(bone, {b01, t01, t00, b00}, side, in);          // -x
    Face(bone, {b11, t11, t01, b01}, side, in);          // +z
    Face(bone, {b00, t00, t10, b10}, side, in);          // -z
    Face(bone, {t00, t01, t11, t10}, top, in);           // top
    Face(bone, {b01, b00, b10, b11}, side, in);          // bottom
}

void Mesh::Tube(int bone, Vec3 a, Vec3 b, float r, int n, Cell side, Cell cap) {
    const Vec3 axis = Unit(Sub(b, a));
    // The helper must not be nearly parallel to the axis, or the cross product would shrink
    // towards zero; near-vertical tubes use x instead.
    const Vec3 any = std::fabs(axis.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 e1 = Unit(Cross(axis, any)), e2 = Cross(axis, e1);
    const Vec3 in = Mul(Add(a, b), 0.5f);
    auto ring = [&](Vec3 c, int i) {
        float t = float(i) / float(n) * 6.2831853f;
        return Add(c, Add(Mul(e1, r * std::cos(t)), Mul(e2, r * std::sin(t))));
    };
    for (int i = 0; i < n; ++i) {
        float du = (side.u1 - side.u0) / float(n);
        // Each side takes 1/n of the cell's width, so the picture wraps once round the tube.
        Cell strip{side.u0 + du * float(i), side.v0, side.u0 + du * float(i + 1), side.v1};
        Face(bone, {ring(a, i), ring(b, i), ring(b, i + 1), ring(a, i + 1)}, strip, in);
    }
    // The caps are spelled out because an initializer_list has its length fixed in the source; the
    // last branch suits four sides.
    if (n == 6) {
        Face(bone, {ring(a, 0), ring(a, 1), ring(a, 2), ring(a, 3), ring(a, 4), ring(a, 5)}, cap, in);
        Face(bone, {ring(b, 0), ring(b, 1), ring(b, 2), ring(b, 3), ring(b, 4), ring(b, 5)}, cap, in);
    } else if (n == 8) {
        Face(bone, {ring(a, 0), ring(a, 1), ring(a, 2), ring(a, 3), ring(a, 4), ring(a, 5), ring(a, 6), ring(a, 7)}, cap, in);
        Face(bone, {ring(b, 0), ring(b, 1), ring(b, 2), ring(b, 3), ring(b, 4), ring(b, 5), ring(b, 6), ring(b, 7)}, cap, in);
    } else {
        Face(bone, {ring(a, 0), ring(a, 1), ring(a, 2), ring(a, 3)}, cap, in);
        Face(bone, {ring(b, 0), ring(b, 1), ring(b, 2), ring(b, 3)}, cap, in);
    }
}

// Build reads turn and shift for every bone, so a pose needs both lists at full length; starting
// from this one ensures that.
Pose Mesh::Rest() const {
    Pose p;
    p.turn.assign(bones_.size(), Vec3{0, 0, 0});
    p.shift.assign(bones_.size(), Vec3{0, 0, 0});
    return p;
}

fmt::ModelFile Mesh::Build(const std::vector<Pose>& poses, float width, float height) const {
    fmt::ModelFile m;
    m.indices = idx_;
    // The limbs are posed in the figure's own units, then scaled; the whole body turns last, so
    // one that lies down keeps its own thickness.
    auto scale = [&](Vec3 p) { return Vec3{p.x * width, p.y * height, p.z * width}; };
    std::vector<Affine> world(bones_.size());
    std::vector<Vec3> placed(pos_.size());
    for (const Pose& pose : poses) {
        // Parents come before their children in the bone table.
        for (size_t b = 0; b < bones_.size(); ++b) {
            Affine local = About(bones_[b].pivot, pose.turn[b], pose.shift[b]);
            // Pivots and vertices are both in model space, so the parent's transform simply
            // follows the local one. A child listed before its parent would pick up the parent's
            // transform from the previous pose.
            world[b] = bones_[b].parent < 0 ? local : Then(world[size_t(bones_[b].parent)], local);
        }
        // The pivot is given in unscaled units, so it is scaled like the vertices it turns.
        const Affine body = About(scale(pose.bodyPivot), {0, pose.body, 0}, {0, 0, 0});
        float low = 1e9f;
        for (size_t i = 0; i < pos_.size(); ++i) {
            placed[i] = body.Apply(scale(world[size_t(bone_[i])].Apply(pos_[i])));
            low = std::min(low, placed[i].y);
        }
        std::vector<fmt::ModelVertex> phase;
        phase.reserve(pos_.size());
        for (size_t i = 0; i < pos_.size(); ++i) {
            const Vec3 p = placed[i];
            // Subtracting low needs the finished minimum, hence the second loop. A pose whose
            // lowest point is at -3 is raised by 3.
            phase.push_back(fmt::ToModelVertex(p.x, p.y - low, p.z, uv_[i][0], uv_[i][1]));
        }
        m.phases.push_back(std::move(phase));
    }
    return m;
}

} // namespace demo
