// Brush map fixtures of the compiler tests: reading them and compiling them in memory.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/map/BrushCompiler.h"

namespace brushtest {

inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TORV_SOURCE_DIR) + "/tests/tools/maps/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mapc::BrushOptions Options(bool full = true) {
    mapc::BrushOptions o;
    o.fullVis = full;
    o.threads = 2;
    return o;
}

// Compiles and expects success; the summary line is printed for the record.
inline mapc::BrushResult Compile(const std::string& text, const mapc::BrushOptions& opt = Options()) {
    mapc::BrushResult r;
    std::string error;
    EXPECT_TRUE(mapc::CompileBrushMap(text, opt, &r, &error)) << error;
    const mapc::BrushStats& s = r.stats;
    std::printf("brushes %zu, faces %zu, polygons %zu, vertices %zu, leaves %zu, portals %zu, lightmap pages %zu, visible %.1f%%\n",
                s.brushes, s.faces, s.polygons, s.vertices, s.leaves, s.portals, s.pages, s.visShare * 100);
    return r;
}

// The error of a compile that must fail.
inline std::string Refused(const std::string& text, mapc::BrushResult* r = nullptr) {
    mapc::BrushResult local;
    std::string error;
    EXPECT_FALSE(mapc::CompileBrushMap(text, Options(false), r ? r : &local, &error));
    return error;
}

// An axis box brush in the Standard format, as the editor writes one.
inline std::string Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& tex) {
    auto p = [](int x, int y, int z) { return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " ) "; };
    std::string t = tex + " 0 0 0 1 1\n";
    return "{\n" + p(x0, y0, z0) + p(x0, y0 + 1, z0) + p(x0, y0, z0 + 1) + t + p(x0, y0, z0) + p(x0, y0, z0 + 1) + p(x0 + 1, y0, z0) + t +
           p(x0, y0, z0) + p(x0 + 1, y0, z0) + p(x0, y0 + 1, z0) + t + p(x1, y1, z1) + p(x1, y1 + 1, z1) + p(x1 + 1, y1, z1) + t +
           p(x1, y1, z1) + p(x1 + 1, y1, z1) + p(x1, y1, z1 + 1) + t + p(x1, y1, z1) + p(x1, y1, z1 + 1) + p(x1, y1 + 1, z1) + t + "}\n";
}

} // namespace brushtest
