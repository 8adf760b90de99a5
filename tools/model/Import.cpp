// Import: Assimp reads the file; the meshes of every node are merged into one triangle list, the
// phases come from vertex frames (MD2), morph targets, or an animation sampled at chosen times,
// and the figure is turned into the game's axes, stood on its base point and scaled.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "tools/model/ModelTool.h"

namespace mdl {

bool FindSourceTexture(const aiScene* scene, const std::string& path, const std::string& skin, Imported* out,
                       std::string* error);

namespace {

constexpr unsigned ImportFlags = aiProcess_Triangulate | aiProcess_FlipUVs;
constexpr float Pi = 3.14159265358979f;

bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Frame names of an MD2 file, read from its header: the one thing Assimp does not tell.
bool Md2FrameNames(const std::string& path, std::vector<std::string>* names)
{
    std::ifstream f(path, std::ios::binary);
    int32_t h[17] = {};
    if (!f.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, "IDP2", 4) != 0) return false;
    const int32_t frameSize = h[4], frames = h[10], offset = h[14];
    if (frames <= 0 || frames > 4096 || frameSize < 40 || offset < 68) return false;
    for (int32_t i = 0; i < frames; ++i) {
        char name[17] = {};
        f.seekg(std::streamoff(offset) + std::streamoff(i) * frameSize + 24);
        if (!f.read(name, 16)) return false;
        names->push_back(name);
    }
    return true;
}

std::string GroupOf(const std::string& frame)
{
    size_t n = frame.size();
    while (n > 0 && frame[n - 1] >= '0' && frame[n - 1] <= '9') --n;
    return frame.substr(0, n);
}

// One phase as asked for: a whole frame of the file, or an animation at a time in ticks.
struct PhaseSpec {
    int         frame = 0;                           // MD2 frame, or morph target (0 = base shape)
    int         animation = -1;                      // >= 0: sample this animation at `ticks`
    double      ticks = 0;
    std::string label;
};

std::string AnimationName(const aiScene* s, unsigned a)
{
    std::string n = s->mAnimations[a]->mName.C_Str();
    return n.empty() ? "anim" + std::to_string(a) : n;
}

double TicksPerSecond(const aiAnimation* a) { return a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0; }

// Key times of an animation: those of its busiest channel.
std::vector<double> KeyTimes(const aiAnimation* a)
{
    std::vector<double> t;
    for (unsigned c = 0; c < a->mNumChannels; ++c) {
        const aiNodeAnim* ch = a->mChannels[c];
        std::vector<double> k;
        for (unsigned i = 0; i < ch->mNumPositionKeys; ++i) k.push_back(ch->mPositionKeys[i].mTime);
        for (unsigned i = 0; i < ch->mNumRotationKeys; ++i) k.push_back(ch->mRotationKeys[i].mTime);
        std::sort(k.begin(), k.end());
        k.erase(std::unique(k.begin(), k.end()), k.end());
        if (k.size() > t.size()) t = k;
    }
    for (unsigned c = 0; c < a->mNumMorphMeshChannels; ++c) {
        const aiMeshMorphAnim* ch = a->mMorphMeshChannels[c];
        if (ch->mNumKeys > t.size()) {
            t.clear();
            for (unsigned i = 0; i < ch->mNumKeys; ++i) t.push_back(ch->mKeys[i].mTime);
        }
    }
    return t;
}

// What the file offers as phases: frames (MD2), shapes (base + morph targets), animations.
struct Offer {
    std::vector<std::string> md2Frames;              // names, when the file is MD2
    int                      shapes = 1;             // base + morph targets of the first morphing mesh
};

bool ParsePhases(const std::string& list, const aiScene* s, const Offer& offer, std::vector<PhaseSpec>* specs,
                 std::string* error)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        PhaseSpec p;
        p.label = item;
        char* stop = nullptr;
        const size_t colon = item.rfind(':'), at = item.rfind('@');
        if (item.empty()) return Fail(error, "--phases: an empty item in \"" + list + "\"");
        if (item.find_first_not_of("0123456789") == std::string::npos) {
            long k = std::strtol(item.c_str(), nullptr, 10);
            const long count = offer.md2Frames.empty() ? offer.shapes : long(offer.md2Frames.size());
            if (item.size() > 6 || k >= count)
                return Fail(error, "--phases: no frame " + item + " in the file (it has " + std::to_string(count) +
                                       (offer.md2Frames.empty() ? " shapes: 0 is the base, then the morph targets)"
                                                                : " frames, 0 to " + std::to_string(count - 1) + ")"));
            p.frame = int(k);
            if (!offer.md2Frames.empty()) p.label += " (" + offer.md2Frames[size_t(k)] + ")";
        } else if (colon != std::string::npos && (at == std::string::npos || colon > at)) {
            const std::string name = item.substr(0, colon), number = item.substr(colon + 1);
            if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
                return Fail(error, "--phases: \"" + item + "\" needs a frame number after the colon");
            const long k = std::strtol(number.c_str(), nullptr, 10);
            if (!offer.md2Frames.empty()) {
                long seen = 0, found = -1;
                for (size_t f = 0; f < offer.md2Frames.size(); ++f)
                    if (GroupOf(offer.md2Frames[f]) == name && seen++ == k) found = long(f);
                if (found < 0)
                    return Fail(error, "--phases: no frame " + item + " in the file (" + name + " has " +
                                           std::to_string(seen) + " frames)");
                p.frame = int(found);
                p.label += " (frame " + std::to_string(found) + ")";
            } else {
                unsigned a = 0;
                while (a < s->mNumAnimations && AnimationName(s, a) != name) ++a;
                if (a == s->mNumAnimations) return Fail(error, "--phases: no animation " + name + " in the file");
                const std::vector<double> keys = KeyTimes(s->mAnimations[a]);
                if (size_t(k) >= keys.size())
                    return Fail(error, "--phases: no frame " + item + " in the file (" + name + " has " +
                                           std::to_string(keys.size()) + " keys)");
                p.animation = int(a);
                p.ticks = keys[size_t(k)];
                p.label += " (" + Num(p.ticks / TicksPerSecond(s->mAnimations[a])) + " s)";
            }
        } else if (at != std::string::npos) {
            const std::string name = item.substr(0, at), time = item.substr(at + 1);
            const double seconds = std::strtod(time.c_str(), &stop);
            if (time.empty() || *stop || !(seconds >= 0) || seconds > 1e6)
                return Fail(error, "--phases: \"" + item + "\" needs a time in seconds after the @");
            unsigned a = 0;
            while (a < s->mNumAnimations && AnimationName(s, a) != name) ++a;
            if (a == s->mNumAnimations) return Fail(error, "--phases: no animation " + name + " in the file");
            const aiAnimation* anim = s->mAnimations[a];
            p.animation = int(a);
            p.ticks = seconds * TicksPerSecond(anim);
            if (p.ticks > anim->mDuration)
                return Fail(error, "--phases: " + item + " is past the end of " + name + " (" +
                                       Num(anim->mDuration / TicksPerSecond(anim)) + " s)");
        } else {
            return Fail(error, "--phases: \"" + item + "\" is none of FRAME, NAME:FRAME or NAME@SECONDS");
        }
        specs->push_back(p);
        if (specs->size() > fmt::ModelMaxPhases) return Fail(error, "--phases: the game's models have at most ten phases");
    }
    return true;
}

// The file's own choice without --phases: the first frame of each MD2 group, the shapes of a
// morphing mesh, ten times across the first animation, or the one still shape.
std::vector<PhaseSpec> DefaultPhases(const aiScene* s, const Offer& offer)
{
    std::vector<PhaseSpec> specs;
    if (!offer.md2Frames.empty()) {
        std::map<std::string, int> seen;
        for (size_t f = 0; f < offer.md2Frames.size() && specs.size() < fmt::ModelMaxPhases; ++f)
            if (seen[GroupOf(offer.md2Frames[f])]++ == 0)
                specs.push_back({int(f), -1, 0, GroupOf(offer.md2Frames[f]) + ":0 (frame " + std::to_string(f) + ")"});
    } else if (offer.shapes > 1) {
        for (int k = 0; k < offer.shapes && specs.size() < fmt::ModelMaxPhases; ++k) specs.push_back({k, -1, 0, std::to_string(k)});
    } else if (s->mNumAnimations > 0) {
        const aiAnimation* a = s->mAnimations[0];
        for (int i = 0; i < int(fmt::ModelMaxPhases); ++i) {
            const double t = a->mDuration * i / (fmt::ModelMaxPhases - 1);
            specs.push_back({0, 0, t, AnimationName(s, 0) + "@" + Num(t / TicksPerSecond(a))});
        }
    } else {
        specs.push_back({0, -1, 0, "0"});
    }
    return specs;
}

aiVector3D Sample(const aiVectorKey* k, unsigned n, double t, aiVector3D rest)
{
    if (n == 0) return rest;
    if (t <= k[0].mTime || n == 1) return k[0].mValue;
    for (unsigned i = 1; i < n; ++i)
        if (t <= k[i].mTime) {
            const double span = k[i].mTime - k[i - 1].mTime;
            const float f = span > 0 ? float((t - k[i - 1].mTime) / span) : 0.0f;
            return k[i - 1].mValue + (k[i].mValue - k[i - 1].mValue) * f;
        }
    return k[n - 1].mValue;
}
aiQuaternion Sample(const aiQuatKey* k, unsigned n, double t, aiQuaternion rest)
{
    if (n == 0) return rest;
    if (t <= k[0].mTime || n == 1) return k[0].mValue;
    for (unsigned i = 1; i < n; ++i)
        if (t <= k[i].mTime) {
            const double span = k[i].mTime - k[i - 1].mTime;
            aiQuaternion q;
            aiQuaternion::Interpolate(q, k[i - 1].mValue, k[i].mValue, span > 0 ? float((t - k[i - 1].mTime) / span) : 0.0f);
            return q.Normalize();
        }
    return k[n - 1].mValue;
}

// Every node's transform from the root, with the animation's channels at `ticks` when one is given.
void NodeTransforms(const aiNode* node, const aiMatrix4x4& parent, const aiAnimation* anim, double ticks,
                    std::map<const aiNode*, aiMatrix4x4>* out)
{
    aiMatrix4x4 local = node->mTransformation;
    for (unsigned c = 0; anim && c < anim->mNumChannels; ++c) {
        const aiNodeAnim* ch = anim->mChannels[c];
        if (ch->mNodeName != node->mName) continue;
        aiVector3D scale, position;
        aiQuaternion rotation;
        local.Decompose(scale, rotation, position);
        position = Sample(ch->mPositionKeys, ch->mNumPositionKeys, ticks, position);
        rotation = Sample(ch->mRotationKeys, ch->mNumRotationKeys, ticks, rotation);
        scale = Sample(ch->mScalingKeys, ch->mNumScalingKeys, ticks, scale);
        local = aiMatrix4x4(scale, rotation, position);
        break;
    }
    const aiMatrix4x4 global = parent * local;
    (*out)[node] = global;
    for (unsigned i = 0; i < node->mNumChildren; ++i) NodeTransforms(node->mChildren[i], global, anim, ticks, out);
}

// Morph weights of a node's meshes at `ticks`; empty when the animation does not morph it.
std::vector<float> MorphWeights(const aiAnimation* anim, const aiNode* node, const aiMesh* mesh, double ticks)
{
    std::vector<float> w;
    for (unsigned c = 0; anim && c < anim->mNumMorphMeshChannels; ++c) {
        const aiMeshMorphAnim* ch = anim->mMorphMeshChannels[c];
        std::string name = ch->mName.C_Str();
        const size_t star = name.find('*');                          // "node*mesh" in some importers
        if (star != std::string::npos) name.resize(star);
        if (ch->mNumKeys == 0 || (name != node->mName.C_Str() && name != mesh->mName.C_Str())) continue;
        unsigned i = 0;
        while (i + 1 < ch->mNumKeys && ch->mKeys[i + 1].mTime <= ticks) ++i;
        const aiMeshMorphKey& a = ch->mKeys[i];
        const aiMeshMorphKey& b = ch->mKeys[i + 1 < ch->mNumKeys ? i + 1 : i];
        const double span = b.mTime - a.mTime;
        const float f = span > 0 ? float(std::clamp((ticks - a.mTime) / span, 0.0, 1.0)) : 0.0f;
        w.assign(mesh->mNumAnimMeshes, 0.0f);
        for (unsigned k = 0; k < a.mNumValuesAndWeights; ++k)
            if (a.mValues[k] < w.size()) w[a.mValues[k]] += float(a.mWeights[k]) * (1 - f);
        for (unsigned k = 0; k < b.mNumValuesAndWeights; ++k)
            if (b.mValues[k] < w.size()) w[b.mValues[k]] += float(b.mWeights[k]) * f;
        break;
    }
    return w;
}

struct Merged {
    std::vector<aiVector3D>   positions;             // source axes
    std::vector<aiVector2D>   uv;
    std::vector<uint32_t>     indices;
};

// The meshes of every node into one list, in the pose a phase asks for.
void Gather(const aiScene* s, const aiNode* node, const std::map<const aiNode*, aiMatrix4x4>& transforms,
            const PhaseSpec& spec, Merged* out, size_t* dropped)
{
    const aiAnimation* anim = spec.animation >= 0 ? s->mAnimations[spec.animation] : nullptr;
    const aiMatrix4x4& toRoot = transforms.at(node);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = s->mMeshes[node->mMeshes[i]];
        const uint32_t base = uint32_t(out->positions.size());
        std::vector<aiVector3D> p(mesh->mVertices, mesh->mVertices + mesh->mNumVertices);
        if (!anim && spec.frame > 0 && unsigned(spec.frame) <= mesh->mNumAnimMeshes) {
            const aiAnimMesh* target = mesh->mAnimMeshes[spec.frame - 1];
            if (target->mVertices && target->mNumVertices == mesh->mNumVertices)
                std::copy(target->mVertices, target->mVertices + target->mNumVertices, p.begin());
        }
        const std::vector<float> weights = MorphWeights(anim, node, mesh, spec.ticks);
        for (size_t k = 0; k < weights.size(); ++k) {
            const aiAnimMesh* target = mesh->mAnimMeshes[k];
            if (!target->mVertices || target->mNumVertices != mesh->mNumVertices || weights[k] == 0) continue;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) p[v] += (target->mVertices[v] - mesh->mVertices[v]) * weights[k];
        }
        if (mesh->mNumBones > 0) {
            std::vector<aiVector3D> skinned(p.size(), aiVector3D());
            std::vector<float> total(p.size(), 0.0f);
            for (unsigned b = 0; b < mesh->mNumBones; ++b) {
                const aiBone* bone = mesh->mBones[b];
                const aiNode* boneNode = s->mRootNode->FindNode(bone->mName);
                if (!boneNode) continue;
                const aiMatrix4x4 m = transforms.at(boneNode) * bone->mOffsetMatrix;
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    const aiVertexWeight& vw = bone->mWeights[w];
                    if (vw.mVertexId >= p.size()) continue;
                    skinned[vw.mVertexId] += (m * p[vw.mVertexId]) * vw.mWeight;
                    total[vw.mVertexId] += vw.mWeight;
                }
            }
            for (size_t v = 0; v < p.size(); ++v) p[v] = total[v] > 0 ? skinned[v] / total[v] : toRoot * p[v];
        } else {
            for (aiVector3D& v : p) v = toRoot * v;
        }
        out->positions.insert(out->positions.end(), p.begin(), p.end());
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            out->uv.push_back(mesh->HasTextureCoords(0) ? aiVector2D(mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y)
                                                        : aiVector2D(0, 0));
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) { ++*dropped; continue; }
            for (int k = 0; k < 3; ++k) out->indices.push_back(base + face.mIndices[k]);
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) Gather(s, node->mChildren[c], transforms, spec, out, dropped);
}

Merged Pose(const aiScene* s, const PhaseSpec& spec, size_t* dropped)
{
    std::map<const aiNode*, aiMatrix4x4> transforms;
    NodeTransforms(s->mRootNode, aiMatrix4x4(), spec.animation >= 0 ? s->mAnimations[spec.animation] : nullptr,
                   spec.ticks, &transforms);
    Merged m;
    Gather(s, s->mRootNode, transforms, spec, &m, dropped);
    return m;
}

} // namespace

bool ImportModel(const std::string& path, const ImportOptions& options, Imported* out, std::string* error)
{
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
        if (offer.shapes == 1 && m->mNumAnimMeshes > 0) offer.shapes = int(m->mNumAnimMeshes) + 1;
    }
    if (s->mNumMeshes == 0 || meshVertices == 0) return Fail(error, path + " holds no mesh");
    const bool md2 = Md2FrameNames(path, &offer.md2Frames);

    std::vector<PhaseSpec> specs;
    if (options.phases.empty()) specs = DefaultPhases(s, offer);
    else if (!ParsePhases(options.phases, s, offer, &specs, error)) return false;

    // Each phase in the source's axes; MD2 frames are read one import each.
    std::vector<Merged> phases;
    size_t dropped = 0, droppedLater = 0;
    for (const PhaseSpec& spec : specs) {
        if (md2) {
            Assimp::Importer frame;
            frame.SetPropertyInteger(AI_CONFIG_IMPORT_MD2_KEYFRAME, spec.frame);
            const aiScene* f = frame.ReadFile(path, ImportFlags);
            if (!f || !f->mRootNode) return Fail(error, "cannot read frame " + spec.label + ": " + frame.GetErrorString());
            phases.push_back(Pose(f, PhaseSpec{}, phases.empty() ? &dropped : &droppedLater));
        } else {
            phases.push_back(Pose(s, spec, phases.empty() ? &dropped : &droppedLater));
        }
        if (phases.back().positions.size() != phases.front().positions.size() ||
            phases.back().indices != phases.front().indices)
            return Fail(error, "phase " + spec.label + " does not share the first phase's triangles");
    }
    const Merged& first = phases.front();
    if (first.indices.empty()) return Fail(error, path + " holds no triangle");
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
        std::vector<float> key = {first.uv[v].x, first.uv[v].y};
        for (const Merged& p : phases) key.insert(key.end(), {p.positions[v].x, p.positions[v].y, p.positions[v].z});
        auto [it, added] = seen.emplace(std::move(key), uint32_t(keep.size()));
        if (added) keep.push_back(uint32_t(v));
        remap[v] = it->second;
    }
    if (keep.size() > MaxVertices)
        return Fail(error, path + " has " + std::to_string(keep.size()) + " vertices; the game's models hold at most 65535");
    if (first.indices.size() > MaxIndices)
        return Fail(error, path + " has " + std::to_string(first.indices.size() / 3) +
                               " triangles; the game's models hold at most 21845 (65535 indices)");

    // Assimp's axes (right-handed, y up) to the game's (left-handed, x the front, z the left), so
    // the winding turns too. MD2 figures face +x, the rest, as glTF, +z.
    const float turn = options.facing * Pi / 180.0f, c = std::cos(turn), sn = std::sin(turn);
    auto toGame = [&](const aiVector3D& p) {
        const float x = md2 ? p.x : p.z, y = p.y, z = md2 ? -p.z : p.x;
        return aiVector3D(x * c + z * sn, y, -x * sn + z * c);
    };
    std::vector<std::vector<aiVector3D>> game(phases.size());
    for (size_t p = 0; p < phases.size(); ++p)
        for (uint32_t v : keep) game[p].push_back(toGame(phases[p].positions[v]));
    float low = game[0][0].y, high = low;
    for (const aiVector3D& v : game[0]) { low = std::min(low, v.y); high = std::max(high, v.y); }
    if (options.height > 0 && !(high > low)) return Fail(error, path + " is flat: it has no height to scale");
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
