// The world's hot paths on the recording device: a frame of the largest demo stage (cull, fill,
// draw) in each buffer mode, and the point and segment queries of the BSP tree. Counters per
// frame: polygons tested and drawn, bytes streamed, heap allocations (must stay 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/CountingAllocator.h"
#include "game/core/Settings.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "platform/gfx/recorder/Recorder.h"
#include "tools/demo/Demo.h"
#include "tools/map/MapCompiler.h"


namespace {

// Rooms of 384 × 256 × 384 every 512 units, joined by corridors east and north; a texture per row.
std::string GridSource(int n)
{
    std::string text = "ambient 60 60 64\n";
    const char* tex[] = {"brick", "panel", "rock", "metal"};
    char line[160];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int x = i * 512, z = j * 512;
            // The texture follows j, and a corridor takes that of the room it leaves, so row 5 is
            // all "panel" (5 % 4 = 1).
            const char* t = tex[j % 4];
            std::snprintf(line, sizeof line, "room %d 0 %d %d 256 %d floor ceil %s\n", x, z, x + 384, z + 384, t);
            text += line;
            // A corridor is written only towards a neighbour that exists, so none leads out of the
            // grid's edge. For i = 0 it fills the gap x 384 to 512 between two rooms. With n = 8
            // that makes 64 rooms and 112 corridors.
            if (i + 1 < n) {
                std::snprintf(line, sizeof line, "room %d 0 %d %d 160 %d floor ceil %s\n", x + 384, z + 128, x + 512, z + 256, t);
                text += line;
            }
            if (j + 1 < n) {
                std::snprintf(line, sizeof line, "room %d 0 %d %d 160 %d floor ceil %s\n", x + 128, z + 384, x + 256, z + 512, t);
                text += line;
            }
            std::snprintf(line, sizeof line, "light %d 200 %d 255 230 200 600 0\n", x + 192, z + 192);
            text += line;
        }
    text += "start 192 0 192\ngoal 192 0 192\n";
    return text;
}

// A compiled stage on disk, loaded on the recording device, with a camera path through it.
// Building one changes state of the whole process: gSettings, gCard and the working directory.
struct World {
    std::filesystem::path dir;
    gfx::RecordingApi api;
    gfx::Device* device = nullptr;
    std::unique_ptr<LevelMap> map;
    std::vector<gfx::Vec3> path;                     // eye points: the middle of every room
    int level = 0, stage = 0;
    size_t polygons = 0;

    // The largest stage of the demo campaign, or with grid a stage of grid × grid rooms.
    explicit World(int grid)
    {
        gSettings = SettingsDefaults();
        gSettings.logging = 0;
        gCard.multitexture = true;
        gCard.addsigned2x = true;
        mapc::CompiledStage best;
        mapc::StageSource bestSource;
        std::vector<std::pair<std::pair<int, int>, std::string>> sources;
        if (grid) {
            // The grid borrows the number 9, 9, which then names its files and is passed to
            // LoadLevelMap like a campaign stage's.
            sources.push_back({{9, 9}, GridSource(grid)});
        } else {
            for (auto [l, s] : demo::StageList()) sources.push_back({{l, s}, demo::StageSourceText(l, s)});
        }
        for (const auto& [ls, text] : sources) {
            mapc::StageSource src;
            mapc::CompiledStage st;
            std::string error;
            // A stage that fails to parse or compile is reported and passed over; the others still
            // compete.
            if (!mapc::ParseStageSource(text, &src, &error) || !mapc::CompileStage(src, &st, &error)) {
                std::fprintf(stderr, "stage %d%d: %s\n", ls.first, ls.second, error.c_str());
                continue;
            }
            // The comparison is strict, so the first of two equally large stages stays.
            if (st.map.polygons.size() > polygons) {
                polygons = st.map.polygons.size();
                best = std::move(st);
                // The source is kept with the compiled stage because its rooms give the camera
                // path below.
                bestSource = src;
                level = ls.first;
                stage = ls.second;
            }
        }
        // The random suffix keeps benchmarks running at the same time out of each other's
        // directories.
        dir = std::filesystem::temp_directory_path() / ("torv-bench-world-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir / "maps");
        std::string error;
        mapc::WriteStageFiles(best, (dir / "maps").string(), level, stage, &error);
        // LoadLevelMap gets numbers and no path, so the working directory has to be the one that
        // holds maps before it is called.
        std::filesystem::current_path(dir);
        gfx::PresentParams pp;
        pp.backBufferWidth = 1024;
        pp.backBufferHeight = 768;
        api.CreateDevice(0, gfx::DeviceType::Hardware, nullptr, gfx::CreateFlags::HardwareVertexProcessing, &pp, &device);
        map.reset(LoadLevelMap(device, uint32_t(level), uint32_t(stage)));
        // Corridors are rooms in the source too, so they also give eye points. The eye is 90 above
        // the floor: the grid's first room gives (192, 90, 192).
        for (const mapc::Room& r : bestSource.rooms)
            path.push_back({(r.min[0] + r.max[0]) * 0.5f, r.min[1] + 90.0f, (r.min[2] + r.max[2]) * 0.5f});
        // Scene and projection are set up once for the World's lifetime; Look changes only the
        // view.
        device->BeginScene();
        device->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));
    }
    ~World()
    {
        // The map was loaded on this device, so it goes before the device does.
        map.reset();
        delete device;
        // Step out of the directory first: some systems refuse to remove a process's working
        // directory.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        // With an error code remove_all reports a failure instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Camera at path point i, turning a little every frame; the eye, for the culling.
    const gfx::Vec3& Look(size_t frame)
    {
        // The eye stays 64 frames at each point, then moves on and wraps at the end: frame 130 is
        // at point 2, turned by 0.2. The angle runs from 0 to 6.3 radians, about one full turn.
        const gfx::Vec3& e = path[(frame / 64) % path.size()];
        float a = float(frame % 64) * 0.1f;
        gfx::Vec3 at = {e.x + std::cos(a), e.y, e.z + std::sin(a)};
        device->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH(e, at, {0, 1, 0}));
        // Leaf and frustum belong to this eye and view, so both are renewed before RenderLevelMap
        // culls with them.
        map->currentLeaf = map->bsp->LocateLeaf(e.x, e.y, e.z);
        map->bsp->ExtractFrustum();
        return e;
    }
};

// Each world is built on first use and shared by later runs, which keeps compiling and loading out
// of the timed loops. The grid size counts only in the first nonzero call; another size later
// would get the same world.
World& TheWorld(int grid)
{
    if (grid) {
        static World g(grid);
        return g;
    }
    static World w(0);
    return w;
}

void Frame(benchmark::State& state)
{
    World& w = TheWorld(int(state.range(2)));
    auto* rec = static_cast<gfx::RecordingDevice*>(w.device);
    gSettings.dynamicvb = uint8_t(state.range(0));
    gSettings.dynamicib = uint8_t(state.range(1));
    // The buffers are made anew so that they match the modes just set.
    w.map->ReleaseMapBuffers();
    w.map->RestoreMapBuffers();
    size_t frame = 0;
    double tested = 0, drawn = 0, bytes = 0, triangles = 0, draws = 0;
    long allocations = 0;
    for (auto _ : state) {
        const gfx::Vec3& eye = w.Look(frame++);
        // Cleared every frame, so the call list does not grow with the iterations and Counters()
        // holds one frame's draws.
        rec->ClearCalls();
        rec->ResetCounters();
        // Only RenderLevelMap is counted for allocations; the measured time also includes Look and
        // the recorder's resets.
        long before = long(AllocationCount());
        uint32_t t = w.map->RenderLevelMap(eye.x, eye.y, eye.z);
        allocations += long(AllocationCount()) - before;
        benchmark::DoNotOptimize(t);
        tested += w.map->polygonsTested;
        drawn += w.map->polygonsDrawn;
        triangles += t;
        draws += rec->Counters().draws;
        // A vertex is 28 bytes, an index 2. For 300 indices over 200 vertices, VertexList streams
        // 8400 bytes, VertexAndIndex 6200 and IndexOnly 600.
        switch (w.map->stream) {
        case MapStream::VertexList: bytes += w.map->frameIndexCount * 28.0; break;
        case MapStream::VertexAndIndex: bytes += w.map->frameVertexCount * 28.0 + w.map->frameIndexCount * 2.0; break;
        case MapStream::IndexOnly: bytes += w.map->frameIndexCount * 2.0; break;
        case MapStream::UserMemory: bytes += w.map->frameIndexCount * 28.0; break;
        default: break;
        }
    }
    // Each run starts at frame 0, so a short one averages over the first eye points only.
    double n = double(frame);
    state.counters["polys_tested"] = tested / n;
    state.counters["polys_drawn"] = drawn / n;
    state.counters["triangles"] = triangles / n;
    state.counters["draw_calls"] = draws / n;
    state.counters["bytes_streamed"] = bytes / n;
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.SetLabel("stage " + std::to_string(w.level) + std::to_string(w.stage) + ", " + std::to_string(w.polygons) +
                   " polygons, " + std::to_string(w.map->bsp->LeafCount()) + " leaves");
}
BENCHMARK(Frame)->ArgNames({"dynamicvb", "dynamicib", "grid"})
    ->Args({0, 1, 0})->Args({1, 1, 0})->Args({1, 0, 0})->Args({0, 0, 0})
    ->Args({0, 1, 8})->Args({1, 1, 8})->Args({1, 0, 8})->Args({0, 0, 8})
    ->Unit(benchmark::kMicrosecond);

void LocateLeaf(benchmark::State& state)
{
    World& w = TheWorld(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const gfx::Vec3& p = w.path[i++ % w.path.size()];
        // i has already advanced here, so the first query is shifted by 1 in x and z. The small
        // shifts vary the point from call to call.
        benchmark::DoNotOptimize(w.map->bsp->LocateLeaf(p.x + float(i % 7), p.y, p.z - float(i % 5)));
    }
}
BENCHMARK(LocateLeaf)->ArgName("grid")->Arg(0)->Arg(8);

void LineOfSight(benchmark::State& state)
{
    World& w = TheWorld(int(state.range(0)));
    size_t i = 0;
    long clear = 0, total = 0;
    for (auto _ : state) {
        const gfx::Vec3& a = w.path[i % w.path.size()];
        // Each point looks at its successor, the last one at the first.
        const gfx::Vec3& b = w.path[(i + 1) % w.path.size()];
        ++i;
        clear += w.map->bsp->LineOfSight(0, a, a, b, false);
        ++total;
    }
    state.counters["clear_share"] = double(clear) / double(total);
}
BENCHMARK(LineOfSight)->ArgName("grid")->Arg(0)->Arg(8);

} // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
