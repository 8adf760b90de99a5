// A brush map: the reader, the entities and brushes, CSG, the tree, portals and the leak flood.
// Maps of a few kilobytes go through; the stages must end on any of them without a fault.
#include <string>

#include "tools/map/Pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char*>(data), size), error;
    mapc::MapSource src;
    if (!mapc::ParseMap(text, &src, &error)) return 0;
    mapc::BrushOptions opt;
    mapc::Scene scene;
    if (!mapc::BuildScene(src, opt, &scene, &error)) return 0;
    std::vector<mapc::Face> faces = mapc::CsgFaces(scene);
    mapc::Tree tree;
    mapc::BuildTree(scene, &tree);
    mapc::MakePortals(scene, &tree);
    std::vector<mapc::Vec3> leak;
    if (!mapc::FloodAndFill(scene, &tree, &leak, &error)) return 0;
    mapc::FilterFaces(scene, tree, &faces);
    mapc::LeafBounds(&tree);
    fmt::BspFile bsp;
    int depth = 0;
    mapc::WriteGameTree(scene, tree, &bsp, &depth);
    return 0;
}
