// Portals between the leaves of the tree, the leak flood from the point entities, the fill.
#include <algorithm>
#include <cstdio>
#include <deque>

#include "tools/map/Pipeline.h"

namespace mapc {

namespace {

// Cuts the space inside the tree into portals, the windings through which two leaves touch, and
// floods through them from the seeds. MakePortals boxes the tree with six portals to the outside
// node, then walks down: each inner node gets a portal on its plane and hands the portals it held
// to its children. FloodAndFill needs the finished lists; it marks each leaf with the portal it
// was entered by, so a leak can be traced back, and turns unreached leaves solid. LeafBounds reads
// the same windings, and WritePointFile puts a path of points into a text file.
struct PortalMaker {
    const Scene& s;
    Tree& t;

    void Add(int p, int n) { t.nodes[size_t(n)].portals.push_back(p); }
    // The portal must be in the node's list: find would otherwise give end(), which erase may not
    // be given.
    void Remove(int p, int n) {
        auto& v = t.nodes[size_t(n)].portals;
        v.erase(std::find(v.begin(), v.end(), p));
    }
    // The plane's normal points into `front`, which is nodes[0]; the clipping and the leak path
    // rely on that. The push_back may move the array, so no reference to a Portal may be held
    // across a call.
    int New(const Plane& pl, int front, int back, Winding w) {
        Portal p;
        p.plane = pl;
        p.nodes[0] = front;
        p.nodes[1] = back;
        p.w = std::move(w);
        t.portals.push_back(std::move(p));
        int id = int(t.portals.size() - 1);
        Add(id, front);
        Add(id, back);
        return id;
    }

    void Head() {
        Vec3 lo = t.mins - Vec3{8, 8, 8}, hi = t.maxs + Vec3{8, 8, 8};
        Plane box[6];
        for (int a = 0; a < 3; ++a) {
            // The planes face into the box, where Dist is positive. With t.mins.x = -64 and
            // t.maxs.x = 64 the walls stand at -72 and 72, and the second plane gets n.x = -1, d =
            // -72.
            box[a * 2].n[a] = 1;
            box[a * 2].d = lo[a];
            box[a * 2 + 1].n[a] = -1;
            box[a * 2 + 1].d = -hi[a];
        }
        for (int i = 0; i < 6; ++i) {
            Winding w = BaseWinding(box[i]);
            for (int j = 0; j < 6; ++j)
                if (j != i) ClipWinding(&w, box[j], 0);
            New(box[i], t.root, t.outside, std::move(w));
        }
    }

    // Must run while the node still holds the portals round its region, as they are what cuts the
    // endless plane down to size.
    void NodePortal(int node) {
        const TreeNode& n = t.nodes[size_t(node)];
        Winding w = BaseWinding(s.planes[n.plane]);
        for (int pid : n.portals) {
            const Portal& p = t.portals[size_t(pid)];
            // Flipped when the node lies behind the portal, so that the node's own side is the one
            // kept.
            ClipWinding(&w, p.nodes[0] == node ? p.plane : p.plane.Flipped(), 0.001);
            if (w.empty()) return;
        }
        // A sliver makes no portal, so the two children do not touch through this plane.
        if (w.size() < 3 || WindingArea(w) < 0.01) return;
        New(s.planes[n.plane], n.child[0], n.child[1], std::move(w));
    }

    void SplitPortals(int node) {
        const TreeNode& n = t.nodes[size_t(node)];
        const Plane& pl = s.planes[n.plane];
        int kids[2] = {n.child[0], n.child[1]};
        // A copy, since Remove edits the node's own list during the loop.
        std::vector<int> list = n.portals;
        for (int pid : list) {
            int side = t.portals[size_t(pid)].nodes[0] == node ? 0 : 1;
            int other = t.portals[size_t(pid)].nodes[side ^ 1];
            Remove(pid, node);
            Remove(pid, other);
            Winding f, b;
            Side cls = SplitWinding(t.portals[size_t(pid)].w, pl, &f, &b, 0.001);
            // The winding lies in the splitting plane and has no part on either side. It has just
            // left both lists and stays out of them.
            if (cls == Side::On) continue;
            if (cls == Side::Front || cls == Side::Back) {
                int kid = kids[cls == Side::Front ? 0 : 1];
                t.portals[size_t(pid)].nodes[side] = kid;
                Add(pid, kid);
                Add(pid, other);
                continue;
            }
            // The front piece keeps the id, the back piece becomes a new portal. Both keep the
            // plane and the neighbour; just the end at this node changes, to child 0 or child 1.
            Portal copy = t.portals[size_t(pid)];
            t.portals[size_t(pid)].w = std::move(f);
            t.portals[size_t(pid)].nodes[side] = kids[0];
            Add(pid, kids[0]);
            Add(pid, other);
            copy.w = std::move(b);
            copy.nodes[side] = kids[1];
            t.portals.push_back(std::move(copy));
            int q = int(t.portals.size() - 1);
            Add(q, kids[1]);
            Add(q, other);
        }
    }

    // The order matters: NodePortal clips by the lists that SplitPortals empties, and a child must
    // have its full list before it is walked.
    void Walk(int node) {
        if (t.IsLeaf(node)) return;
        NodePortal(node);
        SplitPortals(node);
        Walk(t.nodes[size_t(node)].child[0]);
        Walk(t.nodes[size_t(node)].child[1]);
    }
};

int LeafOf(const Scene& s, const Tree& t, Vec3 p) {
    int n = t.root;
    while (!t.IsLeaf(n)) {
        const TreeNode& node = t.nodes[size_t(n)];
        // A point exactly on the plane goes to the front child.
        n = node.child[s.planes[node.plane].Dist(p) >= 0 ? 0 : 1];
    }
    return n;
}

} // namespace

void MakePortals(const Scene& scene, Tree* tree) {
    PortalMaker m{scene, *tree};
    m.Head();
    m.Walk(tree->root);
}

// Expects flood to be -1 in every node. Afterwards -2 marks a leaf with a seed, and 0 or more is
// the portal the flood came in by. leakPath is filled just for a leak.
bool FloodAndFill(const Scene& scene, Tree* tree, std::vector<Vec3>* leakPath, std::string* error) {
    Tree& t = *tree;
    std::deque<int> queue;
    std::vector<int> seedOf(t.nodes.size(), -1);
    for (size_t i = 0; i < scene.seeds.size(); ++i) {
        int leaf = LeafOf(scene, t, scene.seeds[i].pos);
        if (t.nodes[size_t(leaf)].solid) {
            // Only the first seed has to stand in the open; a later one in solid is passed over.
            if (i == 0) {
                *error = scene.seeds[i].what + " stands in solid";
                return false;
            }
            continue;
        }
        if (t.nodes[size_t(leaf)].flood != -1) continue;
        t.nodes[size_t(leaf)].flood = -2;
        seedOf[size_t(leaf)] = int(i);
        queue.push_back(leaf);
    }
    while (!queue.empty()) {
        int n = queue.front();
        queue.pop_front();
        for (int pid : t.nodes[size_t(n)].portals) {
            const Portal& p = t.portals[size_t(pid)];
            int other = p.nodes[0] == n ? p.nodes[1] : p.nodes[0];
            TreeNode& o = t.nodes[size_t(other)];
            if (o.solid || o.flood != -1) continue;
            o.flood = pid;
            seedOf[size_t(other)] = seedOf[size_t(n)];
            if (other == t.outside) {
                // The way back from the void to the entity.
                leakPath->clear();
                int at = other;
                Vec3 last = WindingCentre(p.w);
                // The end of the path lies 32 units past the last portal, on the outside's side of
                // it: along the normal if the outside is nodes[0], against it if not.
                leakPath->push_back(last + (p.nodes[0] == other ? p.plane.n : -p.plane.n) * 32.0);
                // Steps back portal by portal until the seed leaf, whose -2 ends the loop.
                while (t.nodes[size_t(at)].flood >= 0) {
                    const Portal& via = t.portals[size_t(t.nodes[size_t(at)].flood)];
                    leakPath->push_back(WindingCentre(via.w));
                    at = via.nodes[0] == at ? via.nodes[1] : via.nodes[0];
                }
                const Seed& seed = scene.seeds[size_t(seedOf[size_t(other)])];
                leakPath->push_back(seed.pos);
                std::reverse(leakPath->begin(), leakPath->end());
                *error = "leak: the inside of the map reaches the void from " + seed.what;
                return false;
            }
            queue.push_back(other);
        }
    }
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        TreeNode& n = t.nodes[i];
        // The outside is left out, because after a flood without a leak it too is still at -1.
        if (int(i) != t.outside && n.plane < 0 && !n.solid && n.flood == -1) n.solid = true;
    }
    return true;
}

void LeafBounds(Tree* tree) {
    for (TreeNode& n : tree->nodes) {
        // A leaf without portals keeps the bounds it had.
        if (n.plane >= 0 || n.portals.empty()) continue;
        n.mins = {1e30, 1e30, 1e30};
        n.maxs = {-1e30, -1e30, -1e30};
        for (int pid : n.portals)
            for (const Vec3& v : tree->portals[size_t(pid)].w)
                for (int a = 0; a < 3; ++a) {
                    n.mins[a] = std::min(n.mins[a], v[a]);
                    n.maxs[a] = std::max(n.maxs[a], v[a]);
                }
    }
}

bool WritePointFile(const std::string& path, const std::vector<Vec3>& points) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    // Densely along each leg, in the editor's axes.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Vec3 a = points[i], b = points[i + 1];
        // A leg of 100 units gives 12 steps of about 8.3; one shorter than 8 still gives one. The
        // leg's end is not written here, as it opens the next leg, and the very last point follows
        // the loop.
        int steps = std::max(1, int(Length(b - a) / 8));
        for (int k = 0; k < steps; ++k) {
            Vec3 p = a + (b - a) * (double(k) / steps);
            std::fprintf(f, "%.1f %.1f %.1f\n", p.x, p.z, p.y);
        }
    }
    if (!points.empty()) std::fprintf(f, "%.1f %.1f %.1f\n", points.back().x, points.back().z, points.back().y);
    return std::fclose(f) == 0;
}

} // namespace mapc
