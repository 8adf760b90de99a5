// A flight through every stage of a demo level for the timedemo: waypoints through the stage's
// rooms and corridors, in the order its source lists them, up to the room that holds the exit.
#pragma once
#include <string>
#include <vector>

namespace timedemo {

struct Waypoint {
    double x, y, z;                                  // eye point
};

// Waypoints of one stage from its source text: a room's centre at eye height, a corridor's two
// ends on its axis, then the goal. Empty with a message when the source does not parse.
std::vector<Waypoint> StageRoute(const std::string& source, std::string* error);

// Yaw and pitch that look from the eye point at the waypoint, in the camera's convention: yaw 0
// faces +z, positive yaw turns towards +x, positive pitch looks up.
void AimAt(const double eye[3], const Waypoint& w, double* yaw, double* pitch);

} // namespace timedemo
