/*
 * Imitates playback with a position that advances in time and no sound. Run, Stop, SetPosition and
 * GetPosition first call FollowClock, which books the time since the last stamp under the old
 * state before it changes.
 */
#include "platform/music/SilentMusic.h"

#include "platform/music/MediaFile.h"
#include "platform/system/System.h"

namespace music {

Result SilentGraph::RenderFile(const char* path)
{
    if (!path) return Result::Pointer;
    running  = false;
    rendered = false;
    // Cleared before probing, so a failed file leaves an empty graph with duration 0.
    position = duration = 0.0;
    file = MusicFilePath(path);
    const Result r = ProbeMedia(file, &duration);
    rendered = r == Result::Ok;
    return r;
}

Result SilentGraph::Run()
{
    // Time spent stopped is dropped here: Advance ignores it, but the stamp still moves on.
    FollowClock();
    running = true;
    if (clock) stamp = clock->TimeGetTime();
    ++runs;
    return Result::Ok;
}

Result SilentGraph::Stop()
{
    FollowClock();
    running = false;
    return Result::Ok;
}

Result SilentGraph::SetPosition(double seconds)
{
    // The negated test also rejects NaN.
    if (!(seconds >= 0.0)) return Result::InvalidArg;
    FollowClock();
    position = seconds < duration ? seconds : duration;
    return Result::Ok;
}

Result SilentGraph::GetPosition(double* seconds)
{
    if (!seconds) return Result::Pointer;
    FollowClock();
    *seconds = position;
    return Result::Ok;
}

Result SilentGraph::GetDuration(double* seconds)
{
    if (!seconds) return Result::Pointer;
    *seconds = duration;
    return rendered ? Result::Ok : Result::Fail;
}

Result SilentGraph::SetVolume(int32_t hundredthsDb)
{
    if (hundredthsDb < -10000 || hundredthsDb > 0) return Result::InvalidArg;
    volume = hundredthsDb;
    return Result::Ok;
}

Result SilentGraph::GetVolume(int32_t* hundredthsDb)
{
    if (!hundredthsDb) return Result::Pointer;
    *hundredthsDb = volume;
    return Result::Ok;
}

void SilentGraph::Advance(double seconds)
{
    if (!running || !(seconds > 0.0)) return;
    position = position + seconds < duration ? position + seconds : duration;
}

void SilentGraph::FollowClock()
{
    if (!clock) return;
    const uint32_t now = clock->TimeGetTime();
    // Unsigned subtraction survives the millisecond counter's wrap: from 4294967290 to 10 is 16
    // ms.
    Advance((now - stamp) / 1000.0);
    stamp = now;
}

Result SilentApi::CreateGraph(Graph** out)
{
    if (!out) return Result::Pointer;
    *out = nullptr;
    // The output is already null here, so a simulated failure hands back no graph.
    if (failCreateGraph != Result::Ok) return failCreateGraph;
    *out = new SilentGraph(clock);
    return Result::Ok;
}

Api* CreateSilentApi(sys::Clock* clock) { return new SilentApi(clock); }

} // namespace music
