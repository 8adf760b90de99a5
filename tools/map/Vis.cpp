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

// Keeps the part of w in front of pl (within eps), into out, without allocating once warm.
void ClipInto(const Winding& w, const Plane& pl, double eps, Winding* out) {
    out->clear();
    size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3& a = w[i];
        const Vec3& b = w[(i + 1) % n];
        double da = pl.Dist(a) + eps, db = pl.Dist(b) + eps;
        if (da >= 0) out->push_back(a);
        if ((da >= 0) != (db >= 0)) out->push_back(a + (b - a) * (da / (da - db)));
    }
    if (out->size() < 3) out->clear();
}

struct Flow {
    const std::vector<Directed>& portals;
    const std::vector<std::vector<int>>& leaving;
    const std::vector<Bits>& might;
    const std::vector<Bits>& seen;               // the flow of portals finished in earlier rounds
    const std::vector<uint8_t>& done;
    size_t leaves;

    // Scratch of one run, a set for each depth of the search.
    struct Level {
        std::vector<Plane> seps;
        Bits next;
        Winding target, spare;
    };
    struct Run_ {
        std::vector<uint8_t> onPath;
        std::vector<Level> levels;
        long budget;
    };

    const Bits& Beyond(size_t q) const { return done[q] ? seen[q] : might[q]; }

    // What portal p sees; the budget bounds the work of one portal.
    void Run(size_t p, Bits* vis) const {
        thread_local Run_ r;
        r.onPath.assign(leaves, 0);
        if (r.levels.size() < leaves + 1) r.levels.resize(leaves + 1);   // never moves during a search
        r.budget = 1000;
        const Directed& src = portals[p];
        r.onPath[size_t(src.from)] = 1;
        Set(*vis, size_t(src.to));
        Step(src, src.to, src.w, might[p], 0, &r, vis);
        if (r.budget < 0)                            // too long a search: keep all it might see
            for (size_t k = 0; k < vis->size(); ++k) (*vis)[k] |= might[p][k];
    }

    void Step(const Directed& src, int leaf, const Winding& pass, const Bits& mightHere, size_t depth, Run_* r, Bits* vis) const {
        if (--r->budget < 0) return;
        Level& L = r->levels[depth];
        r->onPath[size_t(leaf)] = 1;
        bool sepsMade = depth == 0;
        L.seps.clear();
        L.next.resize(mightHere.size());
        for (int qi : leaving[size_t(leaf)]) {
            const Directed& q = portals[size_t(qi)];
            if (r->onPath[size_t(q.to)] || !Has(mightHere, size_t(q.to))) continue;
            const Bits& beyond = Beyond(size_t(qi));
            bool more = false;
            for (size_t k = 0; k < L.next.size(); ++k) {
                L.next[k] = mightHere[k] & beyond[k];
                more |= (L.next[k] & ~(*vis)[k]) != 0;
            }
            if (!more && Has(*vis, size_t(q.to))) continue;
            if (!sepsMade) {
                Separators(src.w, pass, &L.seps);
                sepsMade = true;
            }
            ClipInto(q.w, src.plane, kOnPlane, &L.target);
            for (size_t k = 0; k < L.seps.size() && !L.target.empty(); ++k) {
                ClipInto(L.target, L.seps[k], kOnPlane, &L.spare);
                std::swap(L.target, L.spare);
            }
            if (L.target.empty()) continue;
            Set(*vis, size_t(q.to));
            if (more) {
                Step(src, q.to, L.target, L.next, depth + 1, r, vis);
                if (r->budget < 0) break;
            }
        }
        r->onPath[size_t(leaf)] = 0;
    }
};

} // namespace

void BuildPvs(const Tree& tree, size_t leaves, bool full, int threads, std::vector<uint8_t>* pvs, VisStats* stats) {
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
    ParallelFor(portals.size(), threads, [&](size_t pi) {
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
    // Portals that might see least go first; each round uses the flows of the rounds before, so
    // the result does not hang on the threads' timing.
    std::vector<Bits> seen(portals.size(), Bits(words, 0));
    std::vector<uint8_t> done(portals.size(), 0);
    if (full) {
        std::vector<size_t> order(portals.size()), count(portals.size(), 0);
        for (size_t i = 0; i < portals.size(); ++i) {
            order[i] = i;
            for (uint64_t w : might[i]) count[i] += size_t(__builtin_popcountll(w));
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return count[a] < count[b]; });
        Flow flow{portals, leaving, might, seen, done, leaves};
        const size_t round = 256;
        for (size_t start = 0; start < order.size(); start += round) {
            size_t n = std::min(round, order.size() - start);
            ParallelFor(n, threads, [&](size_t k) { flow.Run(order[start + k], &seen[order[start + k]]); });
            for (size_t k = 0; k < n; ++k) done[order[start + k]] = 1;
        }
    }
    pvs->assign(leaves * leaves, 0);
    ParallelFor(leaves, threads, [&](size_t i) {
        Bits vis(words, 0);
        Set(vis, i);
        for (int pi : leaving[i]) {
            const Bits& from = full ? seen[size_t(pi)] : might[size_t(pi)];
            for (size_t k = 0; k < words; ++k) vis[k] |= from[k];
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

namespace {

void LeafClusters(const Tree& t, int node, std::vector<int>* out) {
    const TreeNode& n = t.nodes[size_t(node)];
    if (n.plane < 0) {
        if (!n.solid && n.leaf >= 0) (*out)[size_t(n.leaf)] = n.cluster;
        return;
    }
    LeafClusters(t, n.child[0], out);
    LeafClusters(t, n.child[1], out);
}

} // namespace

std::vector<int> LeafClusterTable(const Tree& tree, size_t leaves) {
    std::vector<int> cluster(leaves, -1);
    if (leaves) LeafClusters(tree, tree.root, &cluster);
    return cluster;
}

double ExpandPvs(const Tree& tree, size_t leaves, size_t clusters, const std::vector<uint8_t>& clusterPvs,
                 std::vector<uint8_t>* pvs) {
    const std::vector<int> cluster = LeafClusterTable(tree, leaves);
    pvs->assign(leaves * leaves, 0);
    size_t ones = 0;
    for (size_t i = 0; i < leaves; ++i) {
        const int ci = cluster[i];
        for (size_t j = 0; j < leaves; ++j) {
            const int cj = cluster[j];
            uint8_t v = i == j || (ci >= 0 && cj >= 0 && size_t(ci) < clusters && size_t(cj) < clusters &&
                                   clusterPvs[size_t(ci) * clusters + size_t(cj)]);
            (*pvs)[i * leaves + j] = v;
            ones += v;
        }
    }
    return leaves ? double(ones) / double(leaves * leaves) : 0;
}

} // namespace mapc
