// Figures from solid parts on a bone tree: each phase is a pose of the bones, and every phase
// keeps the same vertices in the same order, as the game's vertex-morph models need.
#pragma once
#include <array>
#include <vector>

#include "tools/formats/Model.h"

namespace demo {

struct Vec3 { float x, y, z; };

// A texture region, in texture coordinates.
struct Cell { float u0, v0, u1, v1; };
// Cell c of an 8 x 8 grid over the texture, a texel inside its edges at 256 x 256.
Cell GridCell(int c);

struct Bone {
    int  parent;                                     // -1 for the root
    Vec3 pivot;                                      // joint at rest, model space (x forward, y up)
};

// Per bone: roll about x (sideways), pitch about z (positive swings a hanging limb forward),
// yaw about y; then a shift. The whole figure turns by body about bodyPivot last.
struct Pose {
    std::vector<Vec3> turn;                          // (roll, pitch, yaw) per bone
    std::vector<Vec3> shift;
    float body = 0;                                  // pitch of the whole figure, positive falls back
    Vec3  bodyPivot{0, 0, 0};
};

class Mesh {
public:
    explicit Mesh(std::vector<Bone> bones) : bones_(std::move(bones)) {}
    // A box lo..hi whose top face is scaled by (top[0], top[1]) in x and z about its centre;
    // front is the +x face's cell, top the +y face's, side every other face's.
    void Box(int bone, Vec3 lo, Vec3 hi, Cell side, Cell front, Cell top, std::array<float, 2> topScale = {1, 1});
    void Box(int bone, Vec3 lo, Vec3 hi, Cell all, std::array<float, 2> topScale = {1, 1}) { Box(bone, lo, hi, all, all, all, topScale); }
    // A closed n-sided tube of radius r from a to b, the sides on one cell, the caps on another.
    void Tube(int bone, Vec3 a, Vec3 b, float r, int n, Cell side, Cell cap);

    Pose Rest() const;
    // One phase per pose, scaled by (width, height, width), each set on the ground (its lowest
    // vertex at height 0).
    fmt::ModelFile Build(const std::vector<Pose>& poses, float width, float height) const;
    size_t VertexCount() const { return pos_.size(); }

private:
    void Face(int bone, std::initializer_list<Vec3> corners, Cell c, Vec3 inside);
    std::vector<Bone> bones_;
    std::vector<Vec3> pos_;
    std::vector<std::array<float, 2>> uv_;
    std::vector<int> bone_;
    std::vector<uint16_t> idx_;
};

} // namespace demo
