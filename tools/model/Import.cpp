// Import: Assimp reads the file; the phases come from vertex frames (MD2), morph targets, or an
// animation sampled at chosen times; corners alike in every phase are welded, and the figure is
// turned into the game's axes, stood on its base point, scaled and stored in cylindrical form.
#include <algorithm>
#include <cmath>
#include <map>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>

#include "tools/model/ImportParts.h"

namespace mdl {

namespace {

// Both reads below must use the same flags, or an MD2 frame's triangles could differ from the
// other frames'. Triangulate splits polygons but leaves points and lines, and FlipUVs puts the
// texture origin at the top.
constexpr unsigned ImportFlags = aiProcess_Triangulate | aiProcess_FlipUVs;
constexpr float Pi = 3.14159265358979f;

// Returns false so that a refusal can be a single return statement; the error pointer may be null.
bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

} // namespace

// Surveys the scene, settles the phases, poses each one, checks and welds the vertices, and only
// then writes the model. Refusals before the model is reset leave out untouched; after that point
// a false return can leave it partly filled.
bool ImportModel(const std::string& path, const ImportOptions& options, Imported* out, std::string* error)
{
    // The importer owns the scene, so it has to live until the texture search in the last line has
    // used it.
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(path, ImportFlags);
    if (!s || !s->mRootNode) return Fail(error, "cannot read " + path + ": " + importer.GetErrorString());
    size_t meshVertices = 0;
    bool uv2 = false, colours = false;
    Offer offer;
    for (unsigned i = 0; i < s->mNumMeshes; ++i) {
        const aiMesh* m = s->mMeshes[i];
        meshVertices += m->mNumVertices;
        uv2 = uv2 || m->HasTextureCoords(1);
        colours = colours || m->HasVertexColors(0);
        // Only the first morphing mesh sets the count, with one added for the base: three morph
        // targets make four shapes.
        if (offer.shapes == 1 && m->mNumAnimMeshes > 0) offer.shapes = int(m->mNumAnimMeshes) + 1;
    }
    if (s->mNumMeshes == 0 || meshVertices == 0) return Fail(error, path + " holds no mesh");
    const bool md2 = Md2FrameNames(path, &offer.md2Frames);

    std::vector<PhaseSpec> specs;
    if (options.phases.empty()) specs = DefaultPhases(s, offer);
    else if (!ParsePhases(options.phases, s, offer, &specs, error)) return false;

    // Each phase in the source's axes; MD2 frames are read one import each.
    std::vector<Merged> phases;
    // Only the first phase counts towards the warning. Later phases meet the same points and lines
    // again, and adding them would multiply the number by the phases.
    size_t dropped = 0, droppedLater = 0;
    for (const PhaseSpec& spec : specs) {
        if (md2) {
            Assimp::Importer frame;
            // A single import yields one MD2 keyframe, already as the scene's plain shape, hence
            // the default PhaseSpec. The merged result holds its own values, so this importer may
            // go at the end of the block.
            frame.SetPropertyInteger(AI_CONFIG_IMPORT_MD2_KEYFRAME, spec.frame);
            const aiScene* f = frame.ReadFile(path, ImportFlags);
            if (!f || !f->mRootNode) return Fail(error, "cannot read frame " + spec.label + ": " + frame.GetErrorString());
            phases.push_back(Pose(f, PhaseSpec{}, phases.empty() ? &dropped : &droppedLater));
        } else {
            phases.push_back(Pose(s, spec, phases.empty() ? &dropped : &droppedLater));
        }
        // The model keeps one index list and one set of texture coordinates for all phases, so
        // each phase must match the first in vertex count and indices.
        if (phases.back().positions.size() != phases.front().positions.size() ||
            phases.back().indices != phases.front().indices)
            return Fail(error, "phase " + spec.label + " does not share the first phase's triangles");
    }
    const Merged& first = phases.front();
    if (first.indices.empty()) return Fail(error, path + " holds no triangle");
    // This has to come before the welding, because a NaN in a key would break the ordering the map
    // depends on.
    for (size_t p = 0; p < phases.size(); ++p)
        for (const aiVector3D& v : phases[p].positions)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                return Fail(error, "phase " + specs[p].label + " has a vertex at no finite place");
    for (const aiVector2D& t : first.uv)
        if (!std::isfinite(t.x) || !std::isfinite(t.y)) return Fail(error, path + " has texture coordinates that are no numbers");

    // MD2 and OBJ give every triangle its own corners, other files split vertices by normals the
    // game has no use for: corners alike in texture place and in every phase become one vertex.
    std::vector<uint32_t> remap(first.positions.size());
    std::vector<uint32_t> keep;                      // merged vertex -> source vertex
    std::map<std::vector<float>, uint32_t> seen;
    for (size_t v = 0; v < remap.size(); ++v) {
        // The key is the texture place followed by the position in each phase, 32 floats for ten
        // phases. Two corners that meet in phase 0 but part in a later one therefore stay
        // separate. The comparison is exact, with no tolerance.
        std::vector<float> key = {first.uv[v].x, first.uv[v].y};
        for (const Merged& p : phases) key.insert(key.end(), {p.positions[v].x, p.positions[v].y, p.positions[v].z});
        // A new key gets the next vertex number and a known one returns its old number. Corners A,
        // B, A give keep 0, 1 and remap 0, 1, 0.
        auto [it, added] = seen.emplace(std::move(key), uint32_t(keep.size()));
        if (added) keep.push_back(uint32_t(v));
        remap[v] = it->second;
    }
    // Counted after welding, and before the indices are narrowed to 16 bits below, where a larger
    // number would wrap.
    if (keep.size() > MaxVertices)
        return Fail(error, path + " has " + std::to_string(keep.size()) + " vertices; the game's models hold at most 65535");
    if (first.indices.size() > MaxIndices)
        return Fail(error, path + " has " + std::to_string(first.indices.size() / 3) +
                               " triangles; the game's models hold at most 21845 (65535 indices)");

    // Assimp's axes (right-handed, y up) to the game's (left-handed, x the front, z the left), so
    // the winding turns too. MD2 figures face +x, the rest, as glTF, +z.
    const float turn = options.facing * Pi / 180.0f, c = std::cos(turn), sn = std::sin(turn);
    // Either choice of axes mirrors the figure, so one reversed winding suits both. The rotation
    // then takes the facing back to 0: with facing 90, a point at x 0, z 1 lands at x 1, z 0.
    auto toGame = [&](const aiVector3D& p) {
        const float x = md2 ? p.x : p.z, y = p.y, z = md2 ? -p.z : p.x;
        return aiVector3D(x * c + z * sn, y, -x * sn + z * c);
    };
    std::vector<std::vector<aiVector3D>> game(phases.size());
    for (size_t p = 0; p < phases.size(); ++p)
        for (uint32_t v : keep) game[p].push_back(toGame(phases[p].positions[v]));
    // Base and height come from phase 0 alone and serve every phase, so a crouch or a jump keeps
    // its place relative to the first pose.
    float low = game[0][0].y, high = low;
    for (const aiVector3D& v : game[0]) { low = std::min(low, v.y); high = std::max(high, v.y); }
    if (options.height > 0 && !(high > low)) return Fail(error, path + " is flat: it has no height to scale");
    // With phase 0 from -4 to 36 and a height of 60 asked for, the scale is 1.5, and a vertex at 6
    // is stored at height 15.
    const float scale = options.height > 0 ? options.height / (high - low) : 1.0f;

    fmt::ModelFile& model = out->model;
    model = {};
    for (size_t t = 0; t < first.indices.size(); t += 3)
        for (int k : {0, 2, 1}) model.indices.push_back(uint16_t(remap[first.indices[t + size_t(k)]]));
    for (size_t p = 0; p < game.size(); ++p) {
        std::vector<fmt::ModelVertex> phase;
        for (size_t v = 0; v < keep.size(); ++v) {
            const aiVector3D& g = game[p][v];
            const aiVector2D& uv = first.uv[keep[v]];
            phase.push_back(fmt::ToModelVertex(g.x * scale, (g.y - low) * scale, g.z * scale, uv.x, uv.y));
            // Finite input can still overflow here, when a tiny figure gets an enormous scale.
            if (!std::isfinite(phase.back().height) || !std::isfinite(phase.back().radius))
                return Fail(error, path + " is too small to scale to that height");
        }
        model.phases.push_back(std::move(phase));
    }
    out->triangles = model.indices.size() / 3;
    out->labels.clear();
    for (const PhaseSpec& spec : specs) out->labels.push_back(spec.label);

    std::vector<std::string>& w = out->warnings;
    w.clear();
    if (dropped) w.push_back(std::to_string(dropped) + " points and lines dropped: only triangles are kept");
    if (uv2) w.push_back("a second set of texture coordinates dropped");
    if (colours) w.push_back("vertex colours dropped");
    if (s->mNumMaterials > 1) {
        unsigned used = 0;
        // Counts the materials that meshes really use, since a file may list some that no mesh
        // refers to.
        std::vector<bool> seen(s->mNumMaterials);
        for (unsigned i = 0; i < s->mNumMeshes; ++i)
            if (s->mMeshes[i]->mMaterialIndex < seen.size() && !seen[s->mMeshes[i]->mMaterialIndex]) {
                seen[s->mMeshes[i]->mMaterialIndex] = true;
                ++used;
            }
        if (used > 1) w.push_back(std::to_string(used) + " materials: only the first one's texture is used");
    }
    bool anyUv = false;
    for (unsigned i = 0; i < s->mNumMeshes; ++i) anyUv = anyUv || s->mMeshes[i]->HasTextureCoords(0);
    if (!anyUv) w.push_back("no texture coordinates: every vertex takes the texture's corner");
    return FindSourceTexture(s, path, options.skin, out, error);
}

} // namespace mdl
