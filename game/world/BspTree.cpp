/*
 * Turns a stage's stored tree and leaf-to-leaf visibility bits into checked tables and answers
 * point, segment and frustum queries from them. ReadBsp validates the child indices and the depth
 * before it fills the members, so LocateLeaf can follow those indices without range tests. It also
 * allocates the PVS table without filling it, so ReadPvs or SetAllVisible has to run before a PVS
 * bit is read. Segment queries report through collisionPlane and clipPlane, which a query from
 * node 0 resets first. The frustum tests use the planes of the last ExtractFrustum call.
 */
#include "game/world/BspTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#include "game/core/Log.h"
#include "game/core/Reader.h"
#include "game/world/StageFile.h"
#include "platform/gfx/Device.h"

namespace {

// Slack that Trace allows behind a plane, so an end resting on a wall still counts as in front of
// it. It is compared with the raw plane value, so it is a true length only where the plane's
// normal has unit length.
constexpr float Epsilon = 0.01f;

// Works in int so the sum can't wrap: 0 gives 80, 87 gives 254, and from 88 on the result is held
// at 255.
uint8_t LeafColor(uint8_t v)
{
    int c = 2 * v + 80;
    return uint8_t(c > 255 ? 255 : c);
}

} // namespace

BspTree::BspTree(gfx::Device* device) : device_(device) {}

BspTree::BspTree(gfx::Device* device, uint32_t level, uint32_t stage) : device_(device)
{
    LogInfo("Laduju BSP strom...");
    // Set before any file is read, so a failed load gets its release rows from the destructor too.
    // Queries recognise a failed load by the zero counts, not by this flag.
    loaded_ = true;
    nodeCount_ = 0;
    leafCount_ = 0;

    char path[64];
    std::snprintf(path, sizeof path, "maps\\%u%ubsp.dat", level, stage);
    std::vector<uint8_t> bytes;
    // Header plus the largest node and leaf tables.
    const size_t maxBytes = 8 + 28 * size_t(MaxNodes) + 28 * size_t(MaxLeaves);
    world::FileRead r = world::ReadWholeFile(path, maxBytes, &bytes);
    if (r != world::FileRead::Ok) {
        if (r == world::FileRead::Missing)
            LogError("Chyba - nelze otevrit soubor %s.", path);
        else if (r == world::FileRead::TooBig)
            LogError("Chyba - soubor %s je prilis velky.", path);
        else
            LogError("Chyba - nelze precist soubor %s.", path);
        return;
    }
    // Has to come before the PVS: it sets leafCount_, which gives the stream's length, and
    // allocates the table the stream goes into.
    if (!ReadBsp(bytes.data(), bytes.size(), path)) return;

    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Nahravam PVS...");
    std::snprintf(path, sizeof path, "maps\\%u%upvs.dat", level, stage);
    // The stream needs at most L(L-1)/2 bits; anything beyond is never looked at.
    const size_t pvsBytes = (size_t(leafCount_) * (leafCount_ ? leafCount_ - 1 : 0) / 2 + 7) / 8;
    // With 100 leaves the stream has 100 * 99 / 2 = 4950 bits, so pvsBytes is 619. A PVS that is
    // missing or can't be read does not fail the load; the tree stays usable and every leaf counts
    // as visible.
    r = world::ReadWholeFile(path, pvsBytes, &bytes, true);
    if (r == world::FileRead::Missing) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Chybi soubor PVS.");
        SetAllVisible();
    } else if (r != world::FileRead::Ok) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Chyba - nelze precist soubor %s, vse bude viditelne.", path);
        SetAllVisible();
    } else {
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Nacitam ze souboru PVS...");
        ReadPvs(bytes.data(), bytes.size());
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;PVS nactena.");
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;BSP strom naladovan... Pocet nodes: %d leaves: %d", int(nodeCount_), int(leafCount_));
}

BspTree::~BspTree()
{
    if (!loaded_) return;
    LogInfo("Uvolnuju BSP strom...");
    Clear();
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;BSP strom uvolnen.");
}

// The zero counts are what make the tree empty to callers: the point and segment queries test
// nodeCount_, the leaf and PVS lookups test leafCount_.
void BspTree::Clear()
{
    pvs_.reset();
    pvsWords_ = 0;
    leaves_.reset();
    nodes_.reset();
    nodeCount_ = 0;
    leafCount_ = 0;
}

// Everything is parsed and checked in local arrays and moved into the members at the very end, so
// each early return leaves the tree as Clear left it.
bool BspTree::ReadBsp(const uint8_t* data, size_t size, const char* name)
{
    Clear();
    Reader in(data, size);
    uint32_t n = 0, l = 0;
    if (!in.Read(&n) || !in.Read(&l)) {
        LogError("Chyba - soubor %s je zkraceny.", name);
        return false;
    }
    // Queries start at node 0, so a tree without nodes has nothing to walk.
    if (n == 0) {
        LogError("Chyba - soubor %s: strom nema zadny node.", name);
        return false;
    }
    if (n > MaxNodes) {
        LogError("Chyba - soubor %s: prilis mnoho nodu (%u, nejvic %u).", name, n, MaxNodes);
        return false;
    }
    if (l > MaxLeaves) {
        LogError("Chyba - soubor %s: prilis mnoho leafu (%u, nejvic %u).", name, l, MaxLeaves);
        return false;
    }
    // This one test covers both tables, which is why the read loops below ignore the results of
    // Read. The limits checked above keep the products small.
    if (in.Remaining() < 28 * size_t(n) + 28 * size_t(l)) {
        LogError("Chyba - soubor %s je zkraceny.", name);
        return false;
    }

    // The arrays start uninitialised. The loops below fill the nodes and leaves, while the PVS
    // words stay indeterminate until ReadPvs or SetAllVisible writes them.
    std::unique_ptr<BspNode[]> nodes(new (std::nothrow) BspNode[n]);
    std::unique_ptr<BspLeaf[]> leaves(new (std::nothrow) BspLeaf[l ? l : 1]);
    // Rounded up so that each row starts on a word of its own: 64 leaves take 1 word, 65 take 2.
    const uint32_t words = (l + 63) / 64;
    std::unique_ptr<uint64_t[]> pvs(new (std::nothrow) uint64_t[l ? size_t(l) * words : 1]);
    if (!nodes || !leaves || !pvs) {
        LogError("Chyba - nedostatek pameti pro BSP strom (soubor %s).", name);
        return false;
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Alokace pameti (%0.3f KB) probehla uspesne.",
            (double(l) * (double(l) + 32.0) + 28.0 * double(n)) / 1024.0);

    for (uint32_t i = 0; i < n; ++i) {
        BspNode& nd = nodes[i];
        in.Read(&nd.frontIsLeaf);
        in.Take(nd.unused, 3);
        in.Read(&nd.front);
        in.Read(&nd.back);
        in.Read(&nd.plane.a);
        in.Read(&nd.plane.b);
        in.Read(&nd.plane.c);
        in.Read(&nd.plane.d);
    }
    for (uint32_t i = 0; i < l; ++i) {
        BspLeaf& lf = leaves[i];
        for (float& v : lf.min) in.Read(&v);
        for (float& v : lf.max) in.Read(&v);
        for (uint8_t& c : lf.color) { in.Read(&c); c = LeafColor(c); }
        in.Read(&lf.unused);
    }

    // Children in range, and a proper tree below node 0: no node has two parents and the root
    // none, so no walk can come back to a node it passed.
    std::vector<uint8_t> parents(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const BspNode& nd = nodes[i];
        // A front child must exist, as a leaf or as a node; only the back may be -1, for solid
        // space.
        bool frontOk = nd.frontIsLeaf ? (nd.front >= 0 && uint32_t(nd.front) < l)
                                      : (nd.front >= 0 && uint32_t(nd.front) < n);
        bool backOk = nd.back == -1 || (nd.back >= 0 && uint32_t(nd.back) < n);
        if (!frontOk || !backOk) {
            LogError("Chyba - soubor %s: node %u odkazuje mimo strom (front %d, back %d).",
                     name, i, int(nd.front), int(nd.back));
            return false;
        }
        // A leaf in front is entered as -1 and skipped, so several nodes may share a leaf while a
        // node may have one parent only.
        int32_t kids[2] = {nd.frontIsLeaf ? -1 : nd.front, nd.back};
        for (int32_t k : kids) {
            if (k < 0) continue;
            if (k == 0 || ++parents[k] > 1) {
                LogError("Chyba - soubor %s: node %d je ve stromu vicekrat (zacykleni).", name, int(k));
                return false;
            }
        }
    }
    // Depth, by an explicit walk from the root.
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    // The root has depth 1, so a chain of exactly MaxDepth nodes passes. The stack is on the heap,
    // so measuring a very deep tree can't exhaust the call stack, and the parent check above
    // guarantees that the walk ends.
    stack.push_back({0, 1});
    while (!stack.empty()) {
        auto [i, depth] = stack.back();
        stack.pop_back();
        if (depth > MaxDepth) {
            LogError("Chyba - soubor %s: strom je hlubsi nez %u.", name, MaxDepth);
            return false;
        }
        const BspNode& nd = nodes[i];
        if (!nd.frontIsLeaf) stack.push_back({uint32_t(nd.front), depth + 1});
        if (nd.back >= 0) stack.push_back({uint32_t(nd.back), depth + 1});
    }

    nodes_ = std::move(nodes);
    leaves_ = std::move(leaves);
    pvs_ = std::move(pvs);
    pvsWords_ = words;
    nodeCount_ = n;
    leafCount_ = l;
    return true;
}

namespace {

// Transposes a 64 x 64 bit block held as 64 rows, bit c of row r the entry (r, c).
void Transpose64(uint64_t a[64])
{
    // Swaps ever smaller squares across the diagonal, with j = 32, 16, 8, 4, 2, 1; m selects the
    // low j bits of every 2j. Entry (0, 33) goes to (32, 1) in the first pass and to (33, 0) in
    // the last.
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j)
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            // t holds the bits in which the upper half of row k differs from the lower half of row
            // k | j, so XORing it into both rows swaps the halves without a temporary block.
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
}

// The bits of the last word of a row that stand for leaves.
uint64_t LastWordMask(uint32_t l) { return (l & 63) ? (uint64_t(1) << (l & 63)) - 1 : ~uint64_t(0); }

} // namespace

void BspTree::SetAllVisible()
{
    const size_t words = size_t(leafCount_) * pvsWords_;
    // (w + 1) % pvsWords_ is 0 at the last word of a row, which gets the mask so that no bit past
    // the last leaf is set; with 70 leaves it is 0x3F. An empty tree has words = 0 and never
    // reaches the modulo.
    for (size_t w = 0; w < words; ++w) pvs_[w] = (w + 1) % pvsWords_ ? ~uint64_t(0) : LastWordMask(leafCount_);
}

void UnpackPvsUpperTriangle(const uint8_t* data, size_t size, uint32_t leaves, uint32_t words, uint64_t* table)
{
    if (!data) size = 0;
    auto take = [&](size_t at) -> uint64_t {        // 64 stream bits from bit at; missing bytes are 0xFF
        const size_t b = at >> 3;
        const unsigned s = unsigned(at & 7);
        uint64_t lo, hi;
        // Nine bytes are needed because 64 bits that start inside a byte reach into a ninth. The
        // copy relies on little-endian order, which makes the first stream bit the lowest bit of
        // lo.
        if (b + 9 <= size) {
            std::memcpy(&lo, data + b, 8);
            hi = data[b + 8];
        } else {
            uint8_t bytes[9];
            for (size_t k = 0; k < 9; ++k) bytes[k] = b + k < size ? data[b + k] : 0xFF;
            std::memcpy(&lo, bytes, 8);
            hi = bytes[8];
        }
        // The case s = 0 is kept apart because shifting a 64-bit value by 64 is undefined.
        return s ? lo >> s | hi << (64 - s) : lo;
    };
    // Row i gets the stream's next leaves - i - 1 bits from column i + 1 on.
    size_t at = 0;
    for (uint32_t i = 0; i < leaves; ++i) {
        uint64_t* row = table + size_t(i) * words;
        const uint32_t from = i + 1;
        // The diagonal word must be cleared by itself: in row 63 the stream bits start at column
        // 64, in the next word, so nothing else would overwrite word 0 before the diagonal bit is
        // set.
        row[i >> 6] = 0;
        if (from < leaves) {
            uint32_t w = from >> 6;
            row[w] = take(at) << (from & 63);       // the bits below are the lower triangle's, still zero
            // Word w starts at column 64 * w, which lies 64 * w - from bits into this row's part
            // of the stream. For row 0, from is 1 and word 1 starts at bit 63.
            for (++w; w < words; ++w) row[w] = take(at + 64 * size_t(w) - from);
            at += leaves - from;
        }
        // take always returns 64 bits, so the last word may hold bits that belong to the next row;
        // they are cut off here.
        row[words - 1] &= LastWordMask(leaves);
        row[i >> 6] |= uint64_t(1) << (i & 63);
    }
}

void BspTree::ReadPvs(const uint8_t* data, size_t size)
{
    const uint32_t l = leafCount_;
    if (l == 0) return;
    const uint32_t words = pvsWords_;
    uint64_t* m = pvs_.get();
    UnpackPvsUpperTriangle(data, size, l, words, m);

    // Lower triangle: each 64 x 64 block above the diagonal, transposed, below it; a diagonal
    // block takes its own transpose as well. Rows past the last leaf count as zeros.
    uint64_t block[64];
    // If leaf 3 sees leaf 130, that is bit 2 of word 2 in row 3. Block (0, 2) transposed has bit 3
    // in its row 2, which goes to word 0 of row 2 * 64 + 2 = 130.
    for (uint32_t bi = 0; bi < words; ++bi)
        for (uint32_t bj = bi; bj < words; ++bj) {
            uint64_t any = 0;
            for (uint32_t r = 0; r < 64; ++r) {
                const uint32_t i = bi * 64 + r;
                block[r] = i < l ? m[size_t(i) * words + bj] : 0;
                any |= block[r];
            }
            if (any) Transpose64(block);             // a block that sees nothing stays as it is
            for (uint32_t r = 0; r < 64; ++r) {
                const uint32_t j = bj * 64 + r;
                if (j >= l) break;
                uint64_t& out = m[size_t(j) * words + bi];
                // A diagonal block already holds its upper half, so the mirror is ORed in.
                // Elsewhere the word has not been written yet and must be assigned, not combined.
                out = bj == bi ? out | block[r] : block[r];
            }
        }
}

int32_t BspTree::LocateLeaf(float x, float y, float z) const
{
    if (nodeCount_ == 0) return -1;
    uint32_t node = 0;
    for (int visited = 0; visited < 100; ++visited) {
        const BspNode& nd = nodes_[node];
        // A point exactly on a plane goes to the front, without the tolerance that Trace uses.
        if (nd.plane.Distance(x, y, z) >= 0) {
            if (nd.frontIsLeaf) return nd.front;
            node = uint32_t(nd.front);
        } else {
            if (nd.back == -1) return -1;
            node = uint32_t(nd.back);
        }
    }
    LogWarning("Chyba - zacykleni pri zjistovani aktualniho leafu!");
    return -1;
}

bool BspTree::LineOfSight(uint32_t node, const gfx::Vec3& ref, const gfx::Vec3& s, const gfx::Vec3& e, bool trace)
{
    if (nodeCount_ == 0) return false;
    return Trace(node, ref, s, e, trace, 0);
}

// Goes down in the loop while the segment lies on one side of each plane and recurses only where a
// plane splits it. The ends are taken by value because the halves get their own. depth counts loop
// steps as well as calls.
bool BspTree::Trace(uint32_t node, const gfx::Vec3& ref, gfx::Vec3 s, gfx::Vec3 e, bool trace, uint32_t depth)
{
    for (;;) {
        if (node > 100000 || node >= nodeCount_ || depth > MaxDepth) {
            LogWarning("Chyba - pravdepodobne zacykleni ve volani funkce LineOfSight");
            return false;
        }
        if (trace) {
            if (node == 0) LogDetail("test start");
            LogDetail("Testuju %0.2f, %0.2f, %0.2f  --->  %0.2f, %0.2f, %0.2f",
                      double(s.x), double(s.y), double(s.z), double(e.x), double(e.y), double(e.z));
        }
        // ReadBsp rejects node 0 as a child, so this runs only at the start of a query and never
        // in the middle of one. A query started at another node keeps the planes of the call
        // before it.
        if (node == 0) {
            collisionPlane = {};
            clipPlane = {};
        }
        const BspNode& nd = nodes_[node];
        const BspPlane& pl = nd.plane;
        float ds = pl.Distance(s.x, s.y, s.z);
        float de = pl.Distance(e.x, e.y, e.z);

        if (ds > -Epsilon && de > -Epsilon) {
            if (nd.frontIsLeaf) return true;
            node = uint32_t(nd.front);
            ++depth;
            continue;
        }
        if (ds < -Epsilon && de < -Epsilon) {
            if (nd.back >= 0) {
                node = uint32_t(nd.back);
                ++depth;
                continue;
            }
            // The piece lies wholly in solid, so the plane it crossed to get here, clipPlane, is
            // the one to report. In a query from node 0 collisionPlane is still zero at this
            // point, since setting it ends the query; the distance to ref matters only for a start
            // at another node.
            if (collisionPlane.IsZero() ||
                std::fabs(collisionPlane.Distance(ref.x, ref.y, ref.z)) > std::fabs(clipPlane.Distance(ref.x, ref.y, ref.z))) {
                collisionPlane = clipPlane;
                if (trace)
                    LogDetail("New cfl plane from clipplane, %0.1fx + %0.1fy + %0.1fz + %0.1f, vzdal %0.1f",
                              double(collisionPlane.a), double(collisionPlane.b), double(collisionPlane.c),
                              double(collisionPlane.d), double(collisionPlane.Distance(ref.x, ref.y, ref.z)));
            }
            if (trace) LogDetail("Obe sou za rovinou, back je solid - false");
            return false;
        }

        // The segment crosses the plane.
        if (nd.back < 0) {
            // With solid behind, the crossing itself is the hit, and there is no need to compute
            // where it happens.
            collisionPlane = pl;
            if (trace) {
                LogDetail("New cfl plane, %0.1fx + %0.1fy + %0.1fz + %0.1f, vzdal %0.1f", double(pl.a), double(pl.b),
                          double(pl.c), double(pl.d), double(pl.Distance(ref.x, ref.y, ref.z)));
                LogDetail("Back je solid - false");
            }
            return false;
        }
        // Kept so that once both halves are clear, the caller's next half again sees the plane its
        // own path crossed last.
        BspPlane saved = clipPlane;
        clipPlane = pl;
        if (trace)
            LogDetail("New clip plane %0.1fx + %0.1fy + %0.1fz + %0.1f, back %d, front %d, isleaf %d", double(pl.a),
                      double(pl.b), double(pl.c), double(pl.d), int(nd.back), int(nd.front), int(nd.frontIsLeaf));
        // This is -ds / (de - ds): with ds = 3 and de = -1, t is 0.75 and p lies three quarters of
        // the way from s to e.
        float t = -(pl.a * s.x + pl.b * s.y + pl.c * s.z + pl.d) /
                  (pl.a * (e.x - s.x) + pl.b * (e.y - s.y) + pl.c * (e.z - s.z));
        gfx::Vec3 p = {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
        bool frontToBack = ds > -Epsilon && de < -Epsilon;
        uint32_t back = uint32_t(nd.back);
        bool ok;
        // The half inside a front leaf is empty space by definition, so only the half behind the
        // plane is followed.
        if (nd.frontIsLeaf) {
            ok = frontToBack ? Trace(back, ref, p, e, trace, depth + 1) : Trace(back, ref, s, p, trace, depth + 1);
        } else {
            uint32_t front = uint32_t(nd.front);
            // The half that contains s goes first and && stops at the first failure, so the plane
            // reported belongs to the obstacle met first on the way from s to e.
            if (frontToBack)
                ok = Trace(front, ref, s, p, trace, depth + 1) && Trace(back, ref, p, e, trace, depth + 1);
            else
                ok = Trace(back, ref, s, p, trace, depth + 1) && Trace(front, ref, p, e, trace, depth + 1);
        }
        if (!ok) return false;
        clipPlane = saved;
        return true;
    }
}

void BspTree::ExtractFrustum()
{
    // Without a device both matrices stay identity, so the planes are still well defined.
    gfx::Matrix v = gfx::MatrixIdentity(), p = gfx::MatrixIdentity();
    if (device_) {
        device_->GetTransform(gfx::TransformType::View, &v);
        device_->GetTransform(gfx::TransformType::Projection, &p);
    }
    gfx::Matrix m = gfx::MatrixMultiply(v, p);
    auto M = [&m](int i, int j) { return m.m[i - 1][j - 1]; };
    // A point is multiplied as a row vector, so column j of m yields clip coordinate j. Plane 0 is
    // -(x + w) and plane 1 is -(w - x), both at most 0 while -w <= x <= w. With identity matrices
    // the point (2, 0, 0) gives 2 - 1 = 1 on plane 1 and is outside.
    frustum[0] = {-(M(1, 1) + M(1, 4)), -(M(2, 1) + M(2, 4)), -(M(3, 1) + M(3, 4)), -(M(4, 1) + M(4, 4))};
    frustum[1] = {-(M(1, 4) - M(1, 1)), -(M(2, 4) - M(2, 1)), -(M(3, 4) - M(3, 1)), -(M(4, 4) - M(4, 1))};
    frustum[2] = {-(M(1, 4) - M(1, 2)), -(M(2, 4) - M(2, 2)), -(M(3, 4) - M(3, 2)), -(M(4, 4) - M(4, 2))};
    frustum[3] = {-(M(1, 2) + M(1, 4)), -(M(2, 2) + M(2, 4)), -(M(3, 2) + M(3, 4)), -(M(4, 2) + M(4, 4))};
    frustum[4] = {-(M(1, 3) + M(1, 4)), -(M(2, 3) + M(2, 4)), -(M(3, 3) + M(3, 4)), -(M(4, 3) + M(4, 4))};
    frustum[5] = {-(M(1, 4) - M(1, 3)), -(M(2, 4) - M(2, 3)), -(M(3, 4) - M(3, 3)), -(M(4, 4) - M(4, 3))};
}

bool BspTree::PointInFrustum(float x, float y, float z) const
{
    for (const BspPlane& pl : frustum)
        if (pl.Distance(x, y, z) > 0) return false;
    return true;
}

bool BspTree::BoxInFrustum(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) const
{
    for (const BspPlane& pl : frustum) {
        // Picks the corner that lies furthest inside this plane; if even that one is outside, the
        // whole box is. For the plane x - 1, a box from 0.5 to 3 gives -0.5 and stays, one from 2
        // to 3 gives 1 and is rejected.
        float x = pl.a > 0 ? minX : maxX;
        float y = pl.b > 0 ? minY : maxY;
        float z = pl.c > 0 ? minZ : maxZ;
        if (pl.Distance(x, y, z) > 0) return false;
    }
    return true;
}

bool BspTree::LeafInFrustum(uint16_t leaf) const
{
    if (leaf >= leafCount_) return false;
    const BspLeaf& lf = leaves_[leaf];
    return BoxInFrustum(lf.min[0], lf.min[1], lf.min[2], lf.max[0], lf.max[1], lf.max[2]);
}
