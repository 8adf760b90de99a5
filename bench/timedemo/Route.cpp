/*
 * Turns a stage's source text into a list of points to fly through, and works out the angles to
 * look from one point at another. StageRoute walks the parsed rooms in order, using EyeHeight for
 * the height and Holds to know where to stop. AimAt stands alone and keeps no state.
 */
#include "bench/timedemo/Route.h"

#include <algorithm>
#include <cmath>

#include "tools/map/MapCompiler.h"

namespace timedemo {

namespace {

constexpr int CorridorWidth = 192;                   // the demo's corridors are this wide across the way

double EyeHeight(const mapc::Room& r)
{
    // Half the height, kept within 100 to 200: 300 gives 150, 600 gives 200.
    double h = r.max[1] - r.min[1];
    return r.min[1] + std::clamp(h / 2, 100.0, 200.0);
}

bool Holds(const mapc::Room& r, const int p[3])
{
    // Bounds are inclusive, so a point on a wall counts as inside.
    for (int a = 0; a < 3; ++a)
        if (p[a] < r.min[a] || p[a] > r.max[a]) return false;
    return true;
}

} // namespace

std::vector<Waypoint> StageRoute(const std::string& source, std::string* error)
{
    mapc::StageSource s;
    if (!mapc::ParseStageSource(source, &s, error)) return {};
    std::vector<Waypoint> route;
    for (const mapc::Room& r : s.rooms) {
        const double cx = (r.min[0] + r.max[0]) / 2.0, cz = (r.min[2] + r.max[2]) / 2.0, y = EyeHeight(r);
        const int wx = r.max[0] - r.min[0], wz = r.max[2] - r.min[2];
        if (wz == CorridorWidth && wx != CorridorWidth) {        // runs along x
            route.push_back({double(r.min[0]), y, cz});
            route.push_back({double(r.max[0]), y, cz});
        } else if (wx == CorridorWidth && wz != CorridorWidth) { // runs along z
            route.push_back({cx, y, double(r.min[2])});
            route.push_back({cx, y, double(r.max[2])});
        } else {
            route.push_back({cx, y, cz});
        }
        // Tested after the room's own points are added, so the last room is still crossed.
        if (Holds(r, s.goal)) break;
    }
    route.push_back({double(s.goal[0]), double(s.goal[1]), double(s.goal[2])});
    return route;
}

void AimAt(const double eye[3], const Waypoint& w, double* yaw, double* pitch)
{
    const double dx = w.x - eye[0], dy = w.y - eye[1], dz = w.z - eye[2];
    *yaw = std::atan2(dx, dz);
    *pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
}

} // namespace timedemo
