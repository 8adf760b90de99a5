// The headless sound backend: accepts everything a real device does and keeps each buffer's
// bytes, status, position, volume and pan so a test can read them. Nothing is heard and no time
// passes: a playing buffer stays playing at its position until Stop, Play or Finish.
#pragma once
#include "platform/sound/BufferCore.h"
#include "platform/sound/Sound.h"

#include <vector>

namespace sound {

class SilentDevice;
class SilentApi;

class SilentBuffer : public Buffer {
public:
    SilentBuffer(const BufferDesc& desc, SilentDevice* owner) : core(desc), owner(owner) {}
    ~SilentBuffer() override;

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

    void              Finish();                          // a one-shot reached its end: stopped, position 0
    const BufferCore& Core() const { return core; }       // bytes, format, volume, pan as last set
    uint32_t          PlayCount() const { return plays; } // successful Play calls
    bool              IsPlaying() const { return playing; }
    bool              IsLooping() const { return looping; }
    uint32_t          Position() const { return position; }

    Result            failLock = Result::Ok;              // set to make the next locks fail

private:
    friend class SilentDevice;
    BufferCore    core;
    SilentDevice* owner;                                 // null once the device is gone
    bool       playing  = false;
    bool       looping  = false;
    uint32_t   position = 0;
    uint32_t   plays    = 0;
};

class SilentDevice : public Device {
public:
    explicit SilentDevice(SilentApi* owner = nullptr) : owner(owner) {}
    ~SilentDevice() override;
    Result SetCooperativeLevel(window::Window* window, uint32_t level) override;
    Result CreateSoundBuffer(const BufferDesc& desc, Buffer** out) override;   // out is a SilentBuffer

    const std::vector<SilentBuffer*>& Buffers() const { return live; }     // not yet deleted, in creation order

    uint32_t cooperativeLevel = 0;                       // last level set
    Result   failCreateBuffer = Result::Ok;              // set to make buffer creation fail

private:
    friend class SilentBuffer;
    friend class SilentApi;
    SilentApi*                 owner;
    std::vector<SilentBuffer*> live;
};

class SilentApi : public Api {
public:
    ~SilentApi() override;
    Result CreateDevice(Device** out) override;          // out is a SilentDevice

    SilentDevice* Current() const { return current; }   // the last device created, null once deleted
    int           DevicesCreated() const { return created; }

    const char* FailureReason() const override { return failReason; }

    Result      failCreateDevice = Result::Ok;           // set to act as a machine without sound
    const char* failReason = "no audio device";          // what FailureReason says then

private:
    friend class SilentDevice;
    SilentDevice* current = nullptr;
    int           created = 0;
};

Api* CreateSilentApi();                                  // a new SilentApi; caller deletes

} // namespace sound
