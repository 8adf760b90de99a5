// What the stage fuzz targets share: one recording device for every run (creating a device costs
// far more than a small input does, so each run resets the same one) and a small fixed tree.
#pragma once
#include <cstdlib>
#include <cstring>

#include "game/world/BspTree.h"
#include "platform/gfx/recorder/Recorder.h"

namespace fuzzing {

// The device in its default state with an empty call log. A run must release whatever it
// created; the next call aborts when a resource of the previous run is still alive.
inline gfx::RecordingDevice* StageDevice()
{
    static gfx::RecordingApi api;
    static gfx::PresentParams pp = [] {
        gfx::PresentParams p;
        p.backBufferWidth = 640;
        p.backBufferHeight = 480;
        return p;
    }();
    static gfx::Device* device = nullptr;
    if (!device && api.CreateDevice(0, gfx::DeviceType::Hardware, nullptr, gfx::CreateFlags::HardwareVertexProcessing,
                                    &pp, &device) != gfx::Result::Ok)
        std::abort();
    auto* rec = static_cast<gfx::RecordingDevice*>(device);
    if (rec->LiveResources() != 0) std::abort();    // the last run leaked a buffer or texture
    gfx::PresentParams again = pp;
    if (rec->Reset(&again) != gfx::Result::Ok) std::abort();
    rec->ClearCalls();
    return rec;
}

// Two nodes and three leaves that all see each other: x <= 0 is leaf 0, x > 0 leaf 1, and only a
// point that compares with nothing (NaN) is solid. Any polygon leaf below 3 is kept.
inline void FixedTree(BspTree* tree)
{
    BspNode nodes[2] = {{1, {0, 0, 0}, 0, 1, {-1, 0, 0, 0}}, {1, {0, 0, 0}, 1, -1, {1, 0, 0, 0}}};
    BspLeaf leaves[3] = {};
    uint8_t bytes[8 + sizeof nodes + sizeof leaves] = {2, 0, 0, 0, 3, 0, 0, 0};
    std::memcpy(bytes + 8, nodes, sizeof nodes);
    std::memcpy(bytes + 8 + sizeof nodes, leaves, sizeof leaves);
    if (!tree->ReadBsp(bytes, sizeof bytes, "fuzz")) std::abort();
    tree->SetAllVisible();
}

} // namespace fuzzing
