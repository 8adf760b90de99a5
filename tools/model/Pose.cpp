// A phase's pose: node transforms with an animation's channels at a time, morph targets and
// blended morph weights, bones skinned; every mesh of every node merged into one list.
#include <algorithm>
#include <map>

#include "tools/model/ImportParts.h"

namespace mdl {

namespace {

// Turns one phase of a loaded scene into flat lists of positions, texture coordinates and triangle
// indices in root space. Pose first fills a map with every node's global transform, the animation
// applied if there is one, and then Gather walks the same tree and reads that map. The map has to
// be complete before any mesh is touched, because a skinned mesh looks up bones anywhere in the
// tree. Gather shapes a mesh by morphing first and skinning second, and appends it to the one
// Merged result.
aiVector3D Sample(const aiVectorKey* k, unsigned n, double t, aiVector3D rest)
{
    // No keys means the channel says nothing about this part, so the node's own value stays.
    if (n == 0) return rest;
    if (t <= k[0].mTime || n == 1) return k[0].mValue;
    // Finds the first key at or after t, which needs keys in rising time order. Here t lies past
    // k[i - 1], or an earlier pass would have returned, so keys at 10 and 20 with t 15 give f 0.5.
    for (unsigned i = 1; i < n; ++i)
        if (t <= k[i].mTime) {
            const double span = k[i].mTime - k[i - 1].mTime;
            const float f = span > 0 ? float((t - k[i - 1].mTime) / span) : 0.0f;
            return k[i - 1].mValue + (k[i].mValue - k[i - 1].mValue) * f;
        }
    return k[n - 1].mValue;
}
// Same key search as for vectors, but the blend is spherical and its result is normalised, so it
// stays a pure rotation.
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
        // The node's own parts serve as rest values: a channel with rotation keys alone keeps the
        // node's scale and position.
        local.Decompose(scale, rotation, position);
        position = Sample(ch->mPositionKeys, ch->mNumPositionKeys, ticks, position);
        rotation = Sample(ch->mRotationKeys, ch->mNumRotationKeys, ticks, rotation);
        scale = Sample(ch->mScalingKeys, ch->mNumScalingKeys, ticks, scale);
        local = aiMatrix4x4(scale, rotation, position);
        // The first channel naming the node wins; later ones are ignored.
        break;
    }
    // The local transform applies first, then the parent's, so a moved parent carries its whole
    // subtree along.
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
        // Stops at the last key not after ticks. Before the first key i stays 0, and the clamp
        // below then holds f at 0.
        unsigned i = 0;
        while (i + 1 < ch->mNumKeys && ch->mKeys[i + 1].mTime <= ticks) ++i;
        const aiMeshMorphKey& a = ch->mKeys[i];
        // On the last key b is a itself: span is 0, f is 0 and a counts in full.
        const aiMeshMorphKey& b = ch->mKeys[i + 1 < ch->mNumKeys ? i + 1 : i];
        const double span = b.mTime - a.mTime;
        const float f = span > 0 ? float(std::clamp((ticks - a.mTime) / span, 0.0, 1.0)) : 0.0f;
        // One weight per morph target, zero unless a key names it. With f 0.4, a target weighing
        // 1.0 in a and 0.5 in b gets 0.6 + 0.2 = 0.8.
        w.assign(mesh->mNumAnimMeshes, 0.0f);
        for (unsigned k = 0; k < a.mNumValuesAndWeights; ++k)
            if (a.mValues[k] < w.size()) w[a.mValues[k]] += float(a.mWeights[k]) * (1 - f);
        for (unsigned k = 0; k < b.mNumValuesAndWeights; ++k)
            if (b.mValues[k] < w.size()) w[b.mValues[k]] += float(b.mWeights[k]) * f;
        break;
    }
    return w;
}

// The meshes of every node into one list, in the pose a phase asks for.
void Gather(const aiScene* s, const aiNode* node, const std::map<const aiNode*, aiMatrix4x4>& transforms,
            const PhaseSpec& spec, Merged* out, size_t* dropped)
{
    const aiAnimation* anim = spec.animation >= 0 ? s->mAnimations[spec.animation] : nullptr;
    const aiMatrix4x4& toRoot = transforms.at(node);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = s->mMeshes[node->mMeshes[i]];
        // Face indices count from the mesh's own first vertex. After 100 merged vertices, index 3
        // must become 103.
        const uint32_t base = uint32_t(out->positions.size());
        std::vector<aiVector3D> p(mesh->mVertices, mesh->mVertices + mesh->mNumVertices);
        // Without an animation, frame 0 is the mesh as stored and frame 1 is mAnimMeshes[0]. A
        // frame beyond the targets leaves the stored shape.
        if (!anim && spec.frame > 0 && unsigned(spec.frame) <= mesh->mNumAnimMeshes) {
            const aiAnimMesh* target = mesh->mAnimMeshes[spec.frame - 1];
            if (target->mVertices && target->mNumVertices == mesh->mNumVertices)
                std::copy(target->mVertices, target->mVertices + target->mNumVertices, p.begin());
        }
        const std::vector<float> weights = MorphWeights(anim, node, mesh, spec.ticks);
        for (size_t k = 0; k < weights.size(); ++k) {
            const aiAnimMesh* target = mesh->mAnimMeshes[k];
            if (!target->mVertices || target->mNumVertices != mesh->mNumVertices || weights[k] == 0) continue;
            // Targets hold whole positions, so the offset from the unmorphed mesh is weighted.
            // Measuring from mVertices and not from p lets several targets add up independently of
            // their order.
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) p[v] += (target->mVertices[v] - mesh->mVertices[v]) * weights[k];
        }
        if (mesh->mNumBones > 0) {
            std::vector<aiVector3D> skinned(p.size(), aiVector3D());
            std::vector<float> total(p.size(), 0.0f);
            for (unsigned b = 0; b < mesh->mNumBones; ++b) {
                const aiBone* bone = mesh->mBones[b];
                const aiNode* boneNode = s->mRootNode->FindNode(bone->mName);
                if (!boneNode) continue;
                // The offset matrix takes a vertex from mesh space to the bone's space, and the
                // bone's transform takes it on to the root. That is why toRoot is not applied to
                // skinned vertices as well.
                const aiMatrix4x4 m = transforms.at(boneNode) * bone->mOffsetMatrix;
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    const aiVertexWeight& vw = bone->mWeights[w];
                    if (vw.mVertexId >= p.size()) continue;
                    skinned[vw.mVertexId] += (m * p[vw.mVertexId]) * vw.mWeight;
                    total[vw.mVertexId] += vw.mWeight;
                }
            }
            // Dividing by the sum makes up for weights that do not add up to one, such as 0.5 +
            // 0.3. A vertex no bone holds follows the mesh's node.
            for (size_t v = 0; v < p.size(); ++v) p[v] = total[v] > 0 ? skinned[v] / total[v] : toRoot * p[v];
        } else {
            for (aiVector3D& v : p) v = toRoot * v;
        }
        out->positions.insert(out->positions.end(), p.begin(), p.end());
        // One pair per vertex even without texture coordinates, so uv stays parallel to positions.
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            out->uv.push_back(mesh->HasTextureCoords(0) ? aiVector2D(mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y)
                                                        : aiVector2D(0, 0));
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // Points, lines and larger polygons are counted and left out; dropped is only added to
            // here, so the caller sets its start value.
            if (face.mNumIndices != 3) { ++*dropped; continue; }
            for (int k = 0; k < 3; ++k) out->indices.push_back(base + face.mIndices[k]);
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) Gather(s, node->mChildren[c], transforms, spec, out, dropped);
}

} // namespace

Merged Pose(const aiScene* s, const PhaseSpec& spec, size_t* dropped)
{
    std::map<const aiNode*, aiMatrix4x4> transforms;
    NodeTransforms(s->mRootNode, aiMatrix4x4(), spec.animation >= 0 ? s->mAnimations[spec.animation] : nullptr,
                   spec.ticks, &transforms);
    Merged m;
    Gather(s, s->mRootNode, transforms, spec, &m, dropped);
    return m;
}

} // namespace mdl
