/*
 * Implements the sound interface without playing anything: calls are checked through BufferCore
 * and recorded in fields. Position does not advance with time; it changes through
 * SetCurrentPosition, a restart or Finish. Api, device and buffers point at each other without
 * owning, and each destructor clears the links to itself, so they can be deleted in any order. The
 * fail fields, when not Ok, are returned in place of doing the work.
 */
#include "platform/sound/SilentSound.h"

#include <algorithm>

namespace sound {

SilentBuffer::~SilentBuffer()
{
    // A null owner means the device went first. Otherwise CreateSoundBuffer has put this buffer in
    // live, so find succeeds.
    if (owner) owner->live.erase(std::find(owner->live.begin(), owner->live.end(), this));
}

SilentDevice::~SilentDevice()
{
    // The buffers belong to whoever created them, so they are detached and not deleted; their
    // destructors then skip the list that is gone.
    for (SilentBuffer* b : live) b->owner = nullptr;
    if (owner && owner->current == this) owner->current = nullptr;
}

SilentApi::~SilentApi()
{
    if (current) current->owner = nullptr;
}

Result SilentBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                          void** ptr2, uint32_t* bytes2, uint32_t flags)
{
    // Comes before any check, so the output pointers stay untouched.
    if (failLock != Result::Ok) return failLock;
    return core.Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, flags, position);
}

Result SilentBuffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2)
{
    return core.CheckUnlock(ptr1, bytes1, ptr2, bytes2);
}

Result SilentBuffer::Play(bool loop)
{
    if (core.IsPrimary() && !loop) return Result::InvalidParam;
    // A stopped buffer keeps its position and goes on from there.
    if (playing) position = 0;                           // one voice per buffer: restart
    playing = true;
    looping = loop;
    // Counts restarts too, but not refused calls.
    ++plays;
    return Result::Ok;
}

Result SilentBuffer::Stop()
{
    playing = false;
    looping = false;
    return Result::Ok;
}

Result SilentBuffer::SetCurrentPosition(uint32_t byte)
{
    const Result r = core.CheckPosition(byte);
    // With 4-byte frames, byte 7 becomes 4, so the position stays on a frame boundary.
    if (r == Result::Ok) position = core.AlignDown(byte);
    return r;
}

Result SilentBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write)
{
    if (play) *play = position;
    if (write) *write = position;
    return Result::Ok;
}

Result SilentBuffer::SetVolume(int32_t hundredthsDb)
{
    const Result r = core.CheckVolume(hundredthsDb);
    if (r == Result::Ok) core.volume = hundredthsDb;
    return r;
}

Result SilentBuffer::GetVolume(int32_t* hundredthsDb)
{
    if (!hundredthsDb) return Result::InvalidParam;
    *hundredthsDb = core.volume;
    return Result::Ok;
}

Result SilentBuffer::SetPan(int32_t pan)
{
    const Result r = core.CheckPan(pan);
    if (r == Result::Ok) core.pan = pan;
    return r;
}

Result SilentBuffer::GetPan(int32_t* pan)
{
    if (!pan) return Result::InvalidParam;
    *pan = core.pan;
    return Result::Ok;
}

Result SilentBuffer::SetFormat(const WaveFormat& format)
{
    if (!core.IsPrimary()) return Result::InvalidCall;
    if (!IsPcmFormat(format)) return Result::InvalidParam;
    core.format = format;
    return Result::Ok;
}

Result SilentBuffer::GetStatus(uint32_t* status)
{
    if (!status) return Result::InvalidParam;
    *status = (playing ? Status::Playing : 0u) | (playing && looping ? Status::Looping : 0u);
    return Result::Ok;
}

// Ends a one-shot as if it had run out, back at position 0. A looping buffer has no end and is
// left as it is.
void SilentBuffer::Finish()
{
    if (looping) return;
    playing  = false;
    position = 0;
}

Result SilentDevice::SetCooperativeLevel(window::Window*, uint32_t level)
{
    if (level < Coop::Normal || level > Coop::Exclusive) return Result::InvalidParam;
    cooperativeLevel = level;
    return Result::Ok;
}

Result SilentDevice::CreateSoundBuffer(const BufferDesc& desc, Buffer** out)
{
    if (!out) return Result::InvalidParam;
    *out = nullptr;
    // Takes precedence over the description check, with out already null.
    if (failCreateBuffer != Result::Ok) return failCreateBuffer;
    const Result r = CheckBufferDesc(desc);
    if (r != Result::Ok) return r;
    SilentBuffer* b = new SilentBuffer(desc, this);
    live.push_back(b);
    *out = b;
    return Result::Ok;
}

Result SilentApi::CreateDevice(Device** out)
{
    if (!out) return Result::InvalidParam;
    *out = nullptr;
    if (failCreateDevice != Result::Ok) return failCreateDevice;
    // The earlier device stays alive with its holder but loses its link, so deleting it later
    // cannot clear current, which by then names the new one.
    if (current) current->owner = nullptr;
    current = new SilentDevice(this);
    ++created;
    *out = current;
    return Result::Ok;
}

Api* CreateSilentApi() { return new SilentApi; }

} // namespace sound
