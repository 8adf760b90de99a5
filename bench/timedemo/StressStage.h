// The worst legal stage: level 1 of the demo campaign replaced by one stage at the data model's
// limits, for the timedemo's --stress flight. One box-shaped room whose walls are 21,845
// triangles (65,535 vertices and as many indices, what the buffers hold) over 100 textures and
// 100 lightmap pages in 199 runs; 150 patrolling enemies, 70 torches whose particles all emit at
// the highest rate, and 99 lights with coronas of every flare type.
#pragma once
#include <string>
#include <vector>

#include "bench/timedemo/Route.h"

namespace demo { struct Output; }

namespace timedemo {

constexpr int StressLevel = 1;

struct StressCounts {
    size_t vertices = 0, indices = 0, polygons = 0, textures = 0, lightmaps = 0;
    size_t objects = 0, effectPlacements = 0, coronas = 0;
};

// Rewrites the campaign in memory; the route circles the room twice at two heights. False with
// a message when a writer refuses the data.
bool MakeStressLevel(demo::Output* campaign, std::vector<Waypoint>* route, StressCounts* counts, std::string* error);

} // namespace timedemo
