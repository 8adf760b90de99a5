/*
 * Plays a track that was decoded into memory beforehand by adding its samples to the buffers the
 * audio output hands over. RenderFile fills the graph and registers Mix; after that the control
 * calls only store atomics, which Mix reads on the audio thread. The samples and their count are
 * plain fields, so they must be complete before the stream is registered and stay untouched until
 * it is removed.
 */
#include "platform/music/FfmpegMusic.h"

#include "platform/music/MediaFile.h"
#include "platform/sound/MixerOutput.h"
#include "platform/sound/Pcm.h"
#include "platform/sound/Sound.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace music {

namespace {

class FfmpegGraph : public Graph {
public:
    ~FfmpegGraph() override { Drop(); }

    Result RenderFile(const char* path) override;
    Result Run() override;
    Result Stop() override;
    Result SetPosition(double seconds) override;
    Result GetPosition(double* seconds) override;
    Result GetDuration(double* seconds) override;
    Result SetVolume(int32_t hundredthsDb) override;
    Result GetVolume(int32_t* hundredthsDb) override;

private:
    static void Mix(void* self, int16_t* mix, int frames);
    void        Drop();                                  // back to an empty graph

    std::vector<int16_t>  pcm;                           // the whole track, stereo
    uint32_t              frames      = 0;
    int                   rate        = 0;
    bool                  holdsOutput = false;
    bool                  streaming   = false;           // registered with the output
    int32_t               volume      = 0;
    std::atomic<bool>     running{false};
    std::atomic<uint32_t> position{0};                   // next frame to play; moved by the audio thread
    std::atomic<float>    gain{1.0f};
};

void FfmpegGraph::Drop()
{
    running = false;
    // The stream is removed before the samples are freed, because Mix reads them through a raw
    // pointer. Volume and gain are left alone and carry over to the next file.
    if (streaming) sound::output::RemoveStream(this);
    if (holdsOutput) sound::output::Release();
    streaming = holdsOutput = false;
    pcm.clear();
    pcm.shrink_to_fit();
    frames = 0;
    position = 0;
}

void FfmpegGraph::Mix(void* self, int16_t* mix, int count)
{
    FfmpegGraph* g = static_cast<FfmpegGraph*>(self);
    if (!g->running.load(std::memory_order_relaxed)) return;
    uint32_t at = g->position.load(std::memory_order_relaxed);
    if (at >= g->frames) return;
    // Near the end only the remaining frames are mixed: with 1000 frames, position 900 and a
    // request for 256, n is 100 and the rest of the buffer keeps what it held.
    const uint32_t n = g->frames - at < static_cast<uint32_t>(count) ? g->frames - at : static_cast<uint32_t>(count);
    const float level = g->gain.load(std::memory_order_relaxed);
    const int16_t* src = g->pcm.data() + static_cast<size_t>(at) * 2;
    for (uint32_t i = 0; i < n * 2; ++i) {
        // The sum is made in 32 bits and then clamped, so 30000 + 10000 becomes 32767 instead of
        // wrapping to a negative sample.
        const int32_t v = mix[i] + sound::ApplyGain(src[i], level);
        mix[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    // A SetPosition made meanwhile wins over the frames just played.
    g->position.compare_exchange_strong(at, at + n, std::memory_order_relaxed);
}

Result FfmpegGraph::RenderFile(const char* path)
{
    if (!path) return Result::Pointer;
    Drop();
    const std::string file = MusicFilePath(path);
    // Probing first lets a bad file report its own result before the audio output is acquired.
    Result r = ProbeMedia(file, nullptr);
    if (r != Result::Ok) return r;
    if (!sound::output::Acquire()) return Result::CannotRender;
    holdsOutput = true;
    // The output's rate is the decoding target, so Mix can copy frame for frame without
    // resampling.
    rate = sound::output::Rate();
    r = DecodeMedia(file, rate, &pcm);
    if (r != Result::Ok) {
        Drop();
        return r;
    }
    frames = static_cast<uint32_t>(pcm.size() / 2);
    // Registration comes last, since Mix may be called from here on.
    if (!sound::output::AddStream(this, Mix)) {
        Drop();
        return Result::CannotRender;
    }
    streaming = true;
    return Result::Ok;
}

Result FfmpegGraph::Run()
{
    // Drop clears this flag, so Run has to follow RenderFile. On an empty graph it succeeds and
    // Mix finds nothing to play.
    running = true;
    return Result::Ok;
}

Result FfmpegGraph::Stop()
{
    running = false;
    return Result::Ok;
}

Result FfmpegGraph::SetPosition(double seconds)
{
    // Written as a negation so that NaN is rejected too.
    if (!(seconds >= 0.0)) return Result::InvalidArg;
    const double at = std::floor(seconds * rate + 0.5);
    // The comparison is made in double, before the cast, so a huge time ends at the last frame
    // instead of overflowing. At 48000 Hz, 1.5 seconds gives frame 72000.
    position = at < frames ? static_cast<uint32_t>(at) : frames;
    return Result::Ok;
}

Result FfmpegGraph::GetPosition(double* seconds)
{
    if (!seconds) return Result::Pointer;
    *seconds = rate ? static_cast<double>(position.load()) / rate : 0.0;
    return Result::Ok;
}

Result FfmpegGraph::GetDuration(double* seconds)
{
    if (!seconds) return Result::Pointer;
    *seconds = rate ? static_cast<double>(frames) / rate : 0.0;
    return frames ? Result::Ok : Result::Fail;
}

Result FfmpegGraph::SetVolume(int32_t hundredthsDb)
{
    if (hundredthsDb < -10000 || hundredthsDb > 0) return Result::InvalidArg;
    // The integer is kept beside the gain so GetVolume returns exactly what was set, with no
    // rounding through float.
    volume = hundredthsDb;
    gain = sound::VolumeToGain(hundredthsDb);
    return Result::Ok;
}

Result FfmpegGraph::GetVolume(int32_t* hundredthsDb)
{
    if (!hundredthsDb) return Result::Pointer;
    *hundredthsDb = volume;
    return Result::Ok;
}

class FfmpegApi : public Api {
public:
    Result CreateGraph(Graph** out) override
    {
        if (!out) return Result::Pointer;
        *out = new FfmpegGraph;
        return Result::Ok;
    }
};

} // namespace

Api* CreateFfmpegApi() { return new FfmpegApi; }

} // namespace music
