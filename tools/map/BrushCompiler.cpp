/*
 * Turns the text of a brush map into a finished stage held in memory, together with its placement
 * text, warnings and figures. One Scene, one face list and one Tree run through the steps in a
 * fixed order, and a step works on what the earlier ones left in them. Once detail is cut in there
 * are two trees: the copy taken before it serves visibility and light, while the full one gives
 * the game's nodes, face places and polygons. A broken limit stops the run with a message, and out
 * then keeps what was gathered so far.
 */
#include "tools/map/BrushCompiler.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <numeric>

namespace mapc {

namespace {

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

bool CompileBrushMap(const std::string& text, const BrushOptions& opt, BrushResult* out, std::string* error,
                     const std::function<void(const std::string&)>& progress) {
    *out = BrushResult{};
    auto say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    auto t0 = std::chrono::steady_clock::now();
    MapSource src;
    if (!ParseMap(text, &src, error)) return false;
    Scene scene;
    bool ok = BuildScene(src, opt, &scene, error);
    // Copied before ok is tested, so a scene that fails still delivers its warnings. The list is a
    // copy, so later steps here add to out->warnings directly.
    out->warnings = scene.warnings;
    if (!ok) return false;
    BrushStats& st = out->stats;
    st.brushes = scene.brushes.size();
    if (scene.textures.size() > fmt::MapMaxTextures) {
        *error = "the map uses " + std::to_string(scene.textures.size()) + " textures; the game holds at most 100";
        return false;
    }
    for (const std::string& t : scene.textures)
        if (t.size() >= fmt::MapTextureNameField) {
            *error = "texture name \"" + t + "\" is longer than 49 characters";
            return false;
        }
    // Texture numbers in name order.
    std::vector<int> order(scene.textures.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return scene.textures[size_t(a)] < scene.textures[size_t(b)]; });
    // rank is the inverse of order: order gives the old number at each new place, rank the new
    // number of each old one. With wall, brick, floor in first-use order, order is 1, 2, 0 and
    // rank 2, 0, 1, so a side on wall changes from 0 to 2. From here on side numbers index names,
    // not scene.textures.
    std::vector<int> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i) rank[size_t(order[i])] = int(i);
    for (Brush& b : scene.brushes)
        for (BrushSide& s : b.sides)
            if (s.texture >= 0) s.texture = rank[size_t(s.texture)];
    std::vector<std::string> names;
    for (int i : order) names.push_back(scene.textures[size_t(i)]);

    std::vector<Face> faces = CsgFaces(scene);
    Tree tree;
    BuildTree(scene, &tree);
    st.seconds[0] = Since(t0);
    say("geometry: " + std::to_string(st.brushes) + " brushes, " + std::to_string(faces.size()) + " faces");

    auto t1 = std::chrono::steady_clock::now();
    MakePortals(scene, &tree);
    if (!FloodAndFill(scene, &tree, &out->leak, error)) return false;
    LeafBounds(&tree);
    // Visibility and light run on the structural leaves; the detail is cut in after them.
    st.clusters = NumberClusters(&tree);
    // Faces are cut by the structural tree alone, so detail does not chop the walls around it.
    FilterFaces(scene, tree, &faces);
    MergeFaces(scene, &faces);
    // InsertDetail rewrites empty leaves in place, so the copy has to be taken first. Other nodes
    // are only appended, so a node number that a face got from FilterFaces means the same spot in
    // both trees: a leaf here, perhaps the root of a subtree there.
    const Tree structural = tree;
    InsertDetail(scene, &tree);
    st.cells = WriteGameTree(scene, tree, &out->stage.bsp, &st.depth);
    st.leaves = out->stage.bsp.leaves.size();
    st.nodes = out->stage.bsp.nodes.size();
    st.seconds[1] = Since(t1);
    say("tree: " + std::to_string(st.nodes) + " nodes, " + std::to_string(st.leaves) + " leaves of " + std::to_string(st.cells) +
        " cells, depth " + std::to_string(st.depth));
    if (st.leaves == 0) {
        *error = "the map has no empty space";
        return false;
    }
    if (st.leaves > 8192) {
        *error = "the map needs " + std::to_string(st.leaves) + " leaves; the game's visibility matrix holds at most 8192";
        return false;
    }
    if (st.depth > 100) {
        *error = "the tree is " + std::to_string(st.depth) + " nodes deep; the game walks at most 100";
        return false;
    }
    // Both points are looked up in the tree written for the game, which has the detail in it, so a
    // start or goal inside a detail brush is caught too.
    if (fmt::BspLocateLeaf(out->stage.bsp, float(scene.start.x), float(scene.start.y) + 40, float(scene.start.z)) < 0) {
        *error = std::to_string(scene.startLine) + ": info_player_start is not in empty space";
        return false;
    }
    if (fmt::BspLocateLeaf(out->stage.bsp, float(scene.goal.x), float(scene.goal.y), float(scene.goal.z)) < 0) {
        *error = std::to_string(scene.goalLine) + ": torv_exit is not in empty space";
        return false;
    }

    auto t2 = std::chrono::steady_clock::now();
    VisStats vs;
    std::vector<uint8_t> clusterPvs;
    BuildPvs(structural, st.clusters, opt.fullVis, opt.threads, &clusterPvs, &vs);
    // Has to run before PlaceFaces: up to here a face's node is a leaf of structural, afterwards
    // it can be a cell that only the detailed tree has.
    MergeAcrossClusters(scene, structural, st.clusters, clusterPvs, &faces);
    PlaceFaces(tree, &faces, &out->stage.bsp);
    st.portals = vs.portals;
    st.visShare = ExpandPvs(tree, st.leaves, st.clusters, clusterPvs, &out->stage.pvs);
    st.seconds[2] = Since(t2);
    char line[160];
    std::snprintf(line, sizeof line, "visibility (%s): %zu portals, %.1f%% visible on average", opt.fullVis ? "full" : "fast",
                  st.portals, st.visShare * 100);
    say(line);

    auto t3 = std::chrono::steady_clock::now();
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.texture < b.texture; });
    double luxel = scene.luxel;
    std::vector<Patch> patches;
    int pages = 0;
    std::vector<Face> cut;
    // Each try starts again from the uncut faces, because the cuts depend on the texel size. From
    // 16 units the tries are 16, 32, 64, 128 and 256; failing at 256 or above ends the compile.
    for (;;) {
        cut = faces;
        SplitLargeFaces(scene, luxel, &cut);
        if (PlanLightmaps(scene, &cut, luxel, &patches, &pages)) break;
        if (luxel >= 256) {
            *error = "the lightmaps need more than 100 pages even at 256 units a texel";
            return false;
        }
        out->warnings.push_back("0: the lightmaps need more than 100 pages at " + std::to_string(int(luxel)) +
                                " units a texel; " + std::to_string(int(luxel * 2)) + " is used");
        luxel *= 2;
    }
    st.luxel = luxel;
    Lighting light{scene, structural, {}};
    // The structural tree holds no detail brushes, so light gets their indices as a separate list.
    for (size_t i = 0; i < scene.brushes.size(); ++i)
        if (scene.brushes[i].detail) light.detail.push_back(int(i));
    out->stage.pages.assign(size_t(pages), fmt::Lightmap{});
    BakeLightmaps(light, cut, patches, luxel, opt.threads, &out->stage.pages);
    if (opt.bounce) BounceLight(light, cut, patches, opt.threads, &out->stage.pages);
    // Leaf colours from the light at an object's height in the middle of the leaf's cluster, so a
    // figure's tint does not jump where detail cuts the room; the game shows 2 v + 80.
    std::vector<std::array<Vec3, 2>> clusterBox(st.clusters);
    for (const TreeNode& n : structural.nodes)
        if (n.plane < 0 && !n.solid && n.cluster >= 0 && size_t(n.cluster) < st.clusters) clusterBox[size_t(n.cluster)] = {n.mins, n.maxs};
    const std::vector<int> leafCluster = LeafClusterTable(tree, st.leaves);
    for (size_t i = 0; i < st.leaves; ++i) {
        fmt::BspLeaf& l = out->stage.bsp.leaves[i];
        Vec3 lo{l.min[0], l.min[1], l.min[2]}, hi{l.max[0], l.max[1], l.max[2]};
        if (leafCluster[i] >= 0) {
            lo = clusterBox[size_t(leafCluster[i])][0];
            hi = clusterBox[size_t(leafCluster[i])][1];
        }
        // 60 units above the bottom of the box, but at least 1 below its top: a box from 0 to 256
        // is sampled at 60, one from 0 to 40 at 39.
        Vec3 p{(lo.x + hi.x) * 0.5, std::min(hi.y - 1.0, lo.y + 60.0), (lo.z + hi.z) * 0.5};
        double rgb[3];
        light.At(p, nullptr, rgb);
        // Solves 2 v + 80 = 1.6 * light for v. Light 100 gives (160 - 80) / 2 = 40, which the game
        // shows as 160; light of 50 or less gives 0. The cap of 87 keeps the shown value at 254,
        // inside a byte.
        for (int c = 0; c < 3; ++c) l.colour[c] = uint8_t(std::clamp((std::min(rgb[c], 255.0) * 1.6 - 80.0) * 0.5, 0.0, 87.0));
    }
    st.pages = size_t(pages);
    st.seconds[3] = Since(t3);
    say("light: " + std::to_string(pages) + " lightmap pages at " + std::to_string(int(luxel)) + " units a texel");

    auto t4 = std::chrono::steady_clock::now();
    fmt::MapFile& map = out->stage.map;
    map.textures = names;
    EmitPolygons(scene, tree, cut, patches, luxel, &map);
    st.faces = cut.size();
    st.polygons = map.polygons.size();
    for (const fmt::MapPolygon& p : map.polygons) st.vertices += p.vertices.size();
    if (st.vertices > fmt::MapMaxVertices) {
        *error = "the map has " + std::to_string(st.vertices) + " vertices; the game holds at most 65535";
        return false;
    }
    const Vec3 ends[2] = {scene.start, scene.goal};
    for (int a = 0; a < 3; ++a) {
        map.start[a] = int32_t(std::lround(ends[0][a]));
        map.goal[a] = int32_t(std::lround(ends[1][a]));
    }
    for (const LightSource& l : scene.lights) {
        if (!l.game) continue;
        fmt::LightDef d{};
        for (int c = 0; c < 3; ++c) {
            d.colour[c] = l.rgb[c] / 255.0;
            d.position[c] = l.pos[c];
        }
        d.radius = uint16_t(l.radius);
        d.flare = uint8_t(l.corona);
        out->stage.lights.push_back(d);
    }
    if (out->stage.lights.size() > 99)
        out->warnings.push_back("0: more than 99 game lights; the game keeps the first 99 by corona type");
    out->placement = scene.placement;
    Stats& s = out->stage.stats;
    s.polygons = st.polygons;
    s.vertices = st.vertices;
    s.nodes = st.nodes;
    s.leaves = st.leaves;
    s.pages = st.pages;
    s.pvsDensity = st.visShare;
    s.depth = st.depth;
    st.seconds[4] = Since(t4);
    return true;
}

} // namespace mapc
