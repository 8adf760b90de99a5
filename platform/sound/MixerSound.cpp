/*
 * Plays each secondary buffer as one voice on its own SDL_mixer channel. Bytes written between
 * Lock and Unlock land in core, Unlock converts them into mix, and Start points a chunk at mix or
 * at a rotated copy and registers Effect, which scales the samples and counts them on the audio
 * thread. Positions are kept in mix frames and turned into source bytes only at the interface.
 * Device and buffers each hold their own reference to the shared output, so a buffer can outlive
 * its device.
 */
#include "platform/sound/MixerSound.h"

#include "platform/sound/BufferCore.h"
#include "platform/sound/MixerOutput.h"
#include "platform/sound/Pcm.h"

#include <SDL_mixer.h>

#include <atomic>
#include <vector>

namespace sound {

namespace {

// Effect runs on the audio thread and touches only the three atomics of this object.
class MixerBuffer : public Buffer {
public:
    explicit MixerBuffer(const BufferDesc& desc) : core(desc) {}
    ~MixerBuffer() override;

    Result Init();                                       // channel and mix storage; secondary only

    Result Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                void** ptr2, uint32_t* bytes2, uint32_t flags) override;
    Result Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) override;
    Result Play(bool looping) override;
    Result Stop() override;
    Result SetCurrentPosition(uint32_t byte) override;
    Result GetCurrentPosition(uint32_t* play, uint32_t* write) override;
    Result SetVolume(int32_t hundredthsDb) override;
    Result GetVolume(int32_t* hundredthsDb) override;
    Result SetPan(int32_t pan) override;
    Result GetPan(int32_t* pan) override;
    Result SetFormat(const WaveFormat& format) override;
    Result GetStatus(uint32_t* status) override;

private:
    static void SDLCALL Effect(int channel, void* stream, int len, void* self);

    uint32_t MixFrames() const { return static_cast<uint32_t>(mix.size() / 2); }
    void     Sync();                                     // notices a one-shot that ran out
    uint32_t PlayingFrame() const;                       // mix frame the voice has reached
    Result   Start(uint32_t frame, bool loop);
    void     UpdateGains();

    BufferCore            core;
    bool                  holdsOutput = false;
    int                   channel     = -1;
    std::vector<int16_t>  mix;                           // the buffer in the mix format
    std::vector<int16_t>  turned;                        // mix rotated to start at a loop's first frame
    // Its abuf points into mix or turned, and SDL_mixer reads from there while the voice plays, so
    // neither may be resized before the channel is halted.
    Mix_Chunk             chunk{};
    bool                  playing     = false;
    // Keeps its last value after the voice ends, so it counts only together with playing.
    bool                  looping     = false;
    bool                  primaryOn   = false;
    uint32_t              startFrame  = 0;               // where the voice began
    uint32_t              frame       = 0;               // position while stopped, in mix frames
    std::atomic<uint32_t> mixedBytes{0};                 // written by the audio thread
    std::atomic<float>    gainLeft{1.0f}, gainRight{1.0f};
};

MixerBuffer::~MixerBuffer()
{
    if (channel >= 0) output::FreeChannel(channel);      // halts: the effect is gone after this
    // Comes after FreeChannel, since the last Release closes the mixer that the halt needs.
    if (holdsOutput) output::Release();
}

// On failure the caller deletes the buffer, and the destructor gives back what channel and
// holdsOutput say was obtained.
Result MixerBuffer::Init()
{
    if (!output::Acquire()) return Result::NoDriver;
    holdsOutput = true;
    if (core.IsPrimary()) return Result::Ok;
    channel = output::AllocateChannel();
    if (channel < 0) return Result::OutOfMemory;
    // 11025 source frames at 11025 Hz become 11024 * 2 + 1 = 22049 frames at 22050 Hz, two samples
    // each. The channel taken above makes Reopen refuse a new rate, so this size stays right for
    // the buffer's life.
    mix.assign(static_cast<size_t>(ConvertedFrames(core.Frames(), core.format.samplesPerSec,
                                                   static_cast<uint32_t>(output::Rate()))) * 2, 0);
    if (mix.empty()) return Result::InvalidParam;
    return Result::Ok;
}

void SDLCALL MixerBuffer::Effect(int, void* stream, int len, void* self)
{
    MixerBuffer* b = static_cast<MixerBuffer*>(self);
    // The gains are loaded once a block, so a volume or pan change is heard from the next block
    // on.
    const float left = b->gainLeft.load(std::memory_order_relaxed);
    const float right = b->gainRight.load(std::memory_order_relaxed);
    int16_t* s = static_cast<int16_t*>(stream);
    for (int i = 0; i + 1 < len / 2; i += 2) {
        s[i]     = ApplyGain(s[i], left);
        s[i + 1] = ApplyGain(s[i + 1], right);
    }
    b->mixedBytes.fetch_add(static_cast<uint32_t>(len), std::memory_order_relaxed);
}

void MixerBuffer::UpdateGains()
{
    float left = 1.0f, right = 1.0f;
    PanToGains(core.pan, &left, &right);
    const float gain = VolumeToGain(core.volume);
    gainLeft.store(gain * left, std::memory_order_relaxed);
    gainRight.store(gain * right, std::memory_order_relaxed);
}

// Derives the position from the bytes Effect has counted since Start. A loop of 1000 frames
// started at 300 with 900 done stands at 1200 % 1000 = 200.
uint32_t MixerBuffer::PlayingFrame() const
{
    const uint32_t done = mixedBytes.load(std::memory_order_relaxed) / 4;
    if (looping) return static_cast<uint32_t>((static_cast<uint64_t>(startFrame) + done) % MixFrames());
    const uint32_t at = startFrame + done;
    return at < MixFrames() ? at : 0;                    // a finished one-shot stands at 0
}

// SDL_mixer ends a one-shot without telling this class, so Play, SetCurrentPosition,
// GetCurrentPosition and GetStatus call this before they trust playing.
void MixerBuffer::Sync()
{
    if (playing && Mix_Playing(channel) == 0) {
        playing = false;
        frame = PlayingFrame();
    }
}

// The halt has to come first: the code below rewrites turned, chunk and mixedBytes, which the old
// voice would still be using on the audio thread.
Result MixerBuffer::Start(uint32_t from, bool loop)
{
    Mix_HaltChannel(channel);                            // also drops the previous voice's effect
    if (from >= MixFrames()) from = 0;
    int16_t* data = mix.data();
    uint32_t frames = MixFrames() - from;
    if (loop && from > 0) {
        // SDL_mixer loops a chunk from its start, so a loop entered midway plays a turned copy.
        turned.resize(mix.size());
        // With 10 frames entered at 4, turned holds frames 4 to 9 and then 0 to 3. Frame n of the
        // copy is thus startFrame + n, wrapped, which is what PlayingFrame computes.
        std::copy(mix.begin() + from * 2, mix.end(), turned.begin());
        std::copy(mix.begin(), mix.begin() + from * 2, turned.begin() + (MixFrames() - from) * 2);
        data = turned.data();
        frames = MixFrames();
    } else {
        // A one-shot plays just the tail from here; a loop from 0 plays the whole mix.
        data += from * 2;
    }
    // Zero marks the samples as not owned by SDL_mixer; the vectors own them.
    chunk.allocated = 0;
    chunk.abuf      = reinterpret_cast<Uint8*>(data);
    chunk.alen      = frames * 4;
    // Full volume, because Effect does all the scaling.
    chunk.volume    = MIX_MAX_VOLUME;
    startFrame = from;
    mixedBytes.store(0, std::memory_order_relaxed);
    looping = loop;
    UpdateGains();
    // Registered before playing so that the first block is already scaled and counted.
    if (Mix_RegisterEffect(channel, Effect, nullptr, this) == 0) return Result::Fail;
    if (Mix_PlayChannel(channel, &chunk, loop ? -1 : 0) < 0) {
        // No voice began, so none will end and take the effect with it; left behind, it would
        // scale and count a second time on the next Start.
        Mix_UnregisterAllEffects(channel);
        playing = false;
        return Result::Fail;
    }
    playing = true;
    return Result::Ok;
}

Result MixerBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                         void** ptr2, uint32_t* bytes2, uint32_t flags)
{
    uint32_t play = 0;
    // The play position doubles as the write cursor. For the primary it is 0, and core.Lock then
    // refuses the call.
    GetCurrentPosition(&play, nullptr);
    return core.Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, flags, play);
}

Result MixerBuffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2)
{
    const Result r = core.CheckUnlock(ptr1, bytes1, ptr2, bytes2);
    if (r != Result::Ok) return r;
    // Sounds are written once at load, so converting the whole buffer keeps this simple.
    ConvertToMix(core.data.data(), core.Frames(), core.format, mix.data(), static_cast<uint32_t>(output::Rate()));
    // A loop entered midway plays turned, which the conversion did not touch, so it is restarted
    // at its present frame to rebuild the copy. Other voices read mix directly.
    if (!turned.empty() && playing && looping && startFrame > 0) Start(PlayingFrame(), true);
    return Result::Ok;
}

Result MixerBuffer::Play(bool loop)
{
    if (core.IsPrimary()) {
        if (!loop) return Result::InvalidParam;
        primaryOn = true;
        return Result::Ok;
    }
    Sync();
    // A stopped buffer goes on from where Stop or SetCurrentPosition left it.
    return Start(playing ? 0 : frame, loop);             // one voice per buffer: a playing one restarts
}

Result MixerBuffer::Stop()
{
    if (core.IsPrimary()) {
        primaryOn = false;
        return Result::Ok;
    }
    if (!playing) return Result::Ok;
    // Halting before PlayingFrame is read keeps the count from moving on in between.
    Mix_HaltChannel(channel);
    frame = PlayingFrame();
    playing = false;
    return Result::Ok;
}

Result MixerBuffer::SetCurrentPosition(uint32_t byte)
{
    const Result r = core.CheckPosition(byte);
    if (r != Result::Ok) return r;
    // For 16-bit mono at 11025 Hz, byte 2001 is in source frame 1000, which is mix frame 2000 at
    // 22050 Hz. The division drops a part frame.
    const uint32_t to = MixFrame(byte / core.BlockAlign(), core.format.samplesPerSec,
                                 static_cast<uint32_t>(output::Rate()));
    Sync();
    if (playing) return Start(to, looping);              // the voice goes on from there
    frame = to;
    return Result::Ok;
}

Result MixerBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write)
{
    uint32_t at = 0;
    if (!core.IsPrimary()) {
        Sync();
        const uint32_t mixFrame = playing ? PlayingFrame() : frame;
        at = SourceFrame(mixFrame, core.format.samplesPerSec, static_cast<uint32_t>(output::Rate())) *
             core.BlockAlign();
        // Keeps the result a position that SetCurrentPosition accepts.
        if (at >= core.Size()) at = 0;
    }
    if (play) *play = at;
    if (write) *write = at;
    return Result::Ok;
}

Result MixerBuffer::SetVolume(int32_t hundredthsDb)
{
    const Result r = core.CheckVolume(hundredthsDb);
    if (r != Result::Ok) return r;
    core.volume = hundredthsDb;
    UpdateGains();
    return Result::Ok;
}

Result MixerBuffer::GetVolume(int32_t* hundredthsDb)
{
    if (!hundredthsDb) return Result::InvalidParam;
    *hundredthsDb = core.volume;
    return Result::Ok;
}

Result MixerBuffer::SetPan(int32_t pan)
{
    const Result r = core.CheckPan(pan);
    if (r != Result::Ok) return r;
    core.pan = pan;
    UpdateGains();
    return Result::Ok;
}

Result MixerBuffer::GetPan(int32_t* pan)
{
    if (!pan) return Result::InvalidParam;
    *pan = core.pan;
    return Result::Ok;
}

Result MixerBuffer::SetFormat(const WaveFormat& format)
{
    if (!core.IsPrimary()) return Result::InvalidCall;
    if (!IsPcmFormat(format)) return Result::InvalidParam;
    core.format = format;
    // The call succeeds even if the output keeps its rate. Buffers created later size their mix by
    // output::Rate(), not by this format.
    output::Reopen(static_cast<int>(format.samplesPerSec));   // kept as it is while in use
    return Result::Ok;
}

Result MixerBuffer::GetStatus(uint32_t* status)
{
    if (!status) return Result::InvalidParam;
    if (core.IsPrimary()) {
        *status = primaryOn ? Status::Playing | Status::Looping : 0u;
        return Result::Ok;
    }
    Sync();
    *status = (playing ? Status::Playing : 0u) | (playing && looping ? Status::Looping : 0u);
    return Result::Ok;
}

// Owns the output reference that CreateDevice acquired and gives it back when deleted.
class MixerDevice : public Device {
public:
    ~MixerDevice() override { output::Release(); }
    Result SetCooperativeLevel(window::Window*, uint32_t level) override
    {
        // The level is only checked, and the window is not used.
        return level < Coop::Normal || level > Coop::Exclusive ? Result::InvalidParam : Result::Ok;
    }
    Result CreateSoundBuffer(const BufferDesc& desc, Buffer** out) override
    {
        if (!out) return Result::InvalidParam;
        *out = nullptr;
        Result r = CheckBufferDesc(desc);
        if (r != Result::Ok) return r;
        MixerBuffer* b = new MixerBuffer(desc);
        r = b->Init();
        if (r != Result::Ok) {
            // Deleting also releases the channel and output reference that a partly finished Init
            // obtained.
            delete b;
            return r;
        }
        *out = b;
        return Result::Ok;
    }
};

class MixerApi : public Api {
public:
    Result CreateDevice(Device** out) override
    {
        if (!out) return Result::InvalidParam;
        *out = nullptr;
        if (!output::Acquire()) return Result::NoDriver;
        *out = new MixerDevice;
        return Result::Ok;
    }
    const char* FailureReason() const override { return output::LastError(); }
};

} // namespace

Api* CreateMixerApi() { return new MixerApi; }

} // namespace sound
