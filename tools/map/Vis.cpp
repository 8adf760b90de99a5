// The potentially visible set: leaves seen through chains of portals. The fast mode keeps every
// leaf a portal might see; the full mode clips each chain by the planes that separate the
// source portal from the last one passed.
#include <algorithm>
#include <cstdint>

#include "tools/map/Pipeline.h"
#include "tools/map/Threads.h"

namespace mapc {

namespace {

struct Directed {
    int from, to;                                // leaves
    Plane plane;                                 // faces into `to`
    Winding w;
};

using Bits = std::vector<uint64_t>;
inline bool Has(const Bits& b, size_t i) { return (b[i >> 6] >> (i & 63)) & 1; }
inline void Set(Bits& b, size_t i) { b[i >> 6] |= uint64_t(1) << (i & 63); }

// The planes through an edge of one winding and a corner of the other that have the source
// wholly behind and the pass wholly in front: a line through both stays in front of each.
void Separators(const Winding& source, const Winding& pass, std::vector<Plane>* out) {
    out->clear();
    for (int flip = 0; flip < 2; ++flip) {
        const Winding& a = flip ? pass : source;
        const Winding& b = flip ? source : pass;
        for (size_t i = 0; i < a.size(); ++i) {
            Vec3 v1 = a[i], v2 = a[(i + 1) % a.size()];
            for (const Vec3& w : b) {
                Vec3 n = Cross(v2 - v1, w - v1);
                double len = Length(n);
                if (len < 1e-6) continue;
                Plane pl{n * (1.0 / len), 0};
                pl.d = Dot(pl.n, v1);
                int side = 0;
                for (const Vec3& s : source) {
                    double d = pl.Dist(s);
                    if (d < -kOnPlane) { side = -1; break; }
                    if (d > kOnPlane) { side = 1; break; }
                }
                if (side == 0) continue;
                if (side > 0) pl = pl.Flipped();
                bool separates = true;
                for (const Vec3& s : source) separates = separates && pl.Dist(s) <= kOnPlane;
                for (const Vec3& q : pass) separates = separates && pl.Dist(q) >= -kOnPlane;
                if (separates) out->push_back(pl);
            }
        }
    }
}

struct Flow {
    const std::vector<Directed>& portals;
    const std::vector<std::vector<int>>& leaving;
    const std::vector<Bits>& might;
    size_t leaves;

    // Marks in vis what source portal p sees; budget bounds the work of one source.
    void Run(size_t p, Bits* vis) const {
        std::vector<uint8_t> onPath(leaves, 0);
        long budget = 20000;
        const Directed& src = portals[p];
        onPath[size_t(src.from)] = 1;
        Set(*vis, size_t(src.to));
        Step(src, src.to, src.w, might[p], true, &onPath, vis, &budget);
        if (budget < 0)                              // too long a search: keep all it might see
            for (size_t k = 0; k < vis->size(); ++k) (*vis)[k] |= might[p][k];
    }

    void Step(const Directed& src, int leaf, const Winding& pass, const Bits& mightHere, bool first,
              std::vector<uint8_t>* onPath, Bits* vis, long* budget) const {
        if (--*budget < 0) return;
        (*onPath)[size_t(leaf)] = 1;
        std::vector<Plane> seps;
        if (!first) Separators(src.w, pass, &seps);
        Bits next(mightHere.size());
        for (int qi : leaving[size_t(leaf)]) {
            const Directed& q = portals[size_t(qi)];
            if ((*onPath)[size_t(q.to)] || !Has(mightHere, size_t(q.to))) continue;
            bool more = false;
            for (size_t k = 0; k < next.size(); ++k) {
                next[k] = mightHere[k] & might[size_t(qi)][k];
                more |= (next[k] & ~(*vis)[k]) != 0;
            }
            if (!more && Has(*vis, size_t(q.to))) continue;
            Winding target = q.w;
            ClipWinding(&target, src.plane, -kOnPlane);
            for (size_t k = 0; k < seps.size() && !target.empty(); ++k) ClipWinding(&target, seps[k], -kOnPlane);
            if (target.empty()) continue;
            Set(*vis, size_t(q.to));
            if (more) Step(src, q.to, target, next, false, onPath, vis, budget);
            if (*budget < 0) break;
        }
        (*onPath)[size_t(leaf)] = 0;
    }
};

} // namespace

void BuildPvs(const Tree& tree, size_t leaves, bool full, std::vector<uint8_t>* pvs, VisStats* stats) {
    std::vector<Directed> portals;
    for (const Portal& p : tree.portals) {
        const TreeNode& a = tree.nodes[size_t(p.nodes[0])];
        const TreeNode& b = tree.nodes[size_t(p.nodes[1])];
        if (a.leaf < 0 || b.leaf < 0 || a.solid || b.solid) continue;
        portals.push_back({a.leaf, b.leaf, p.plane.Flipped(), p.w});
        Winding r(p.w.rbegin(), p.w.rend());
        portals.push_back({b.leaf, a.leaf, p.plane, r});
    }
    std::vector<std::vector<int>> leaving(leaves);
    for (size_t i = 0; i < portals.size(); ++i) leaving[size_t(portals[i].from)].push_back(int(i));
    size_t words = (leaves + 63) / 64;
    // What each portal might see: leaves through portals partly in front of it that have it
    // partly behind them.
    std::vector<Bits> might(portals.size(), Bits(words, 0));
    ParallelFor(portals.size(), 0, [&](size_t pi) {
        const Directed& p = portals[pi];
        Bits& m = might[pi];
        std::vector<int> stack{p.to};
        Set(m, size_t(p.to));
        while (!stack.empty()) {
            int leaf = stack.back();
            stack.pop_back();
            for (int qi : leaving[size_t(leaf)]) {
                const Directed& q = portals[size_t(qi)];
                if (Has(m, size_t(q.to)) || q.to == p.from) continue;
                bool ahead = false, behind = false;
                for (const Vec3& v : q.w) ahead |= p.plane.Dist(v) > kOnPlane;
                for (const Vec3& v : p.w) behind |= q.plane.Dist(v) < -kOnPlane;
                if (!ahead || !behind) continue;
                Set(m, size_t(q.to));
                stack.push_back(q.to);
            }
        }
    });
    pvs->assign(leaves * leaves, 0);
    Flow flow{portals, leaving, might, leaves};
    ParallelFor(leaves, 0, [&](size_t i) {
        Bits vis(words, 0);
        Set(vis, i);
        for (int pi : leaving[i]) {
            if (full) flow.Run(size_t(pi), &vis);
            else
                for (size_t k = 0; k < words; ++k) vis[k] |= might[size_t(pi)][k];
        }
        for (size_t j = 0; j < leaves; ++j) (*pvs)[i * leaves + j] = Has(vis, j);
    });
    size_t ones = 0;
    for (size_t i = 0; i < leaves; ++i)
        for (size_t j = i; j < leaves; ++j) {
            uint8_t v = (*pvs)[i * leaves + j] | (*pvs)[j * leaves + i];
            (*pvs)[i * leaves + j] = (*pvs)[j * leaves + i] = v;
            ones += v * (i == j ? 1 : 2);
        }
    stats->portals = portals.size() / 2;
    stats->share = leaves ? double(ones) / double(leaves * leaves) : 0;
}

} // namespace mapc
