// The import's parts, for tools/model only: which phases a file offers and which are asked for,
// and each phase's geometry in the pose it asks for.
#pragma once
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "tools/model/ModelTool.h"

namespace mdl {

// One phase as asked for: a whole frame of the file, or an animation at a time in ticks.
struct PhaseSpec {
    int         frame = 0;                           // MD2 frame, or morph target (0 = base shape)
    int         animation = -1;                      // >= 0: sample this animation at `ticks`
    double      ticks = 0;
    std::string label;
};

// What the file offers as phases: frames (MD2), shapes (base + morph targets), animations.
struct Offer {
    std::vector<std::string> md2Frames;              // names, when the file is MD2
    int                      shapes = 1;             // base + morph targets of the first morphing mesh
};

// One phase of the file: every mesh of every node, in its pose, in the source's axes.
struct Merged {
    std::vector<aiVector3D>   positions;             // source axes
    std::vector<aiVector2D>   uv;
    std::vector<uint32_t>     indices;
};

bool Md2FrameNames(const std::string& path, std::vector<std::string>* names);   // false: not MD2
// --phases against what the file offers; false with the reason.
bool ParsePhases(const std::string& list, const aiScene* s, const Offer& offer, std::vector<PhaseSpec>* specs,
                 std::string* error);
// The file's own choice without --phases: the first frame of each MD2 group, the shapes of a
// morphing mesh, ten times across the first animation, or the one still shape.
std::vector<PhaseSpec> DefaultPhases(const aiScene* s, const Offer& offer);
// The merged meshes in a phase's pose; faces that are no triangles are counted in dropped.
Merged Pose(const aiScene* s, const PhaseSpec& spec, size_t* dropped);
// The base texture into out->texture, with out->textureFrom and warnings.
bool FindSourceTexture(const aiScene* scene, const std::string& path, const std::string& skin, Imported* out,
                       std::string* error);

} // namespace mdl
