// The headless music backend. RenderFile probes the file like the real one (so missing and
// non-media files give the same results) but decodes and plays nothing. A running graph's
// position moves only by Advance, or by the clock it was given, and stops at the duration.
#pragma once
#include "platform/music/Music.h"

#include <string>

namespace sys { class Clock; }

namespace music {

class SilentGraph : public Graph {
public:
    explicit SilentGraph(sys::Clock* clock) : clock(clock) {}

    Result RenderFile(const char* path) override;
    Result Run() override;
    Result Stop() override;                              // keeps the position
    Result SetPosition(double seconds) override;         // clamped to the duration; negative is InvalidArg
    Result GetPosition(double* seconds) override;
    Result GetDuration(double* seconds) override;        // Fail and 0 before a file is rendered
    Result SetVolume(int32_t hundredthsDb) override;     // -10000..0, else InvalidArg
    Result GetVolume(int32_t* hundredthsDb) override;

    void               Advance(double seconds);         // plays on by seconds while running
    bool               IsRunning() const { return running; }
    bool               IsRendered() const { return rendered; }
    const std::string& File() const { return file; }     // the path last rendered
    int                RunCount() const { return runs; } // successful Run calls

private:
    void        FollowClock();

    sys::Clock* clock;
    std::string file;
    bool        rendered = false;
    bool        running  = false;
    double      position = 0.0;
    double      duration = 0.0;
    int32_t     volume   = 0;
    uint32_t    stamp    = 0;                            // clock ms at the last update
    int         runs     = 0;
};

class SilentApi : public Api {
public:
    explicit SilentApi(sys::Clock* clock = nullptr) : clock(clock) {}
    Result CreateGraph(Graph** out) override;            // out is a SilentGraph

    Result failCreateGraph = Result::Ok;                 // set to act as a machine without the player

private:
    sys::Clock* clock;
};

Api* CreateSilentApi(sys::Clock* clock = nullptr);       // graphs follow clock's TimeGetTime when given

} // namespace music
