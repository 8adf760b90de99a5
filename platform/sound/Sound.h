// A sound device with a primary format and secondary buffers, one voice per buffer.
// Volume is in hundredths of a decibel (-10000..0), pan likewise (-10000 left .. 10000 right).
#pragma once
#include <cstdint>

namespace window { class Window; }

namespace sound {

enum class Result : int32_t { Ok = 0, Fail, InvalidParam, OutOfMemory, NoDriver, BufferLost, InvalidCall };
const char* ResultName(Result r);

constexpr int32_t VolumeMax = 0, VolumeMin = -10000;
constexpr int32_t PanLeft = -10000, PanCenter = 0, PanRight = 10000;

struct WaveFormat {
    uint16_t formatTag;                              // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

namespace BufferFlag {                               // bit set
constexpr uint32_t PrimaryBuffer   = 0x01;
constexpr uint32_t CtrlFrequency   = 0x20;
constexpr uint32_t CtrlPan         = 0x40;
constexpr uint32_t CtrlVolume      = 0x80;
constexpr uint32_t CtrlPositionNotify = 0x100;
}

struct BufferDesc {
    uint32_t          size;                          // 36, as the record was
    uint32_t          flags;
    uint32_t          bufferBytes;                   // 0 for the primary buffer
    const WaveFormat* format;                        // null for the primary buffer
};

namespace Status {                                   // bit set
constexpr uint32_t Playing = 0x1;
constexpr uint32_t Looping = 0x4;
}

namespace Coop { constexpr uint32_t Normal = 1, Priority = 2, Exclusive = 3; }

namespace LockFlag {                                 // bit set
constexpr uint32_t FromWriteCursor = 0x1;            // offset is ignored, the write cursor is used
constexpr uint32_t EntireBuffer    = 0x2;            // bytes is ignored, the whole buffer is locked
}

class Buffer {
public:
    virtual ~Buffer() = default;
    // Two regions: the part from offset to the end, then the wrapped part from the start (ptr2
    // may be null when the caller takes no wrap). The samples count once Unlock returns.
    virtual Result Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                        void** ptr2, uint32_t* bytes2, uint32_t flags) = 0;
    virtual Result Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) = 0;
    virtual Result Play(bool looping) = 0;           // from the current position; a playing buffer restarts from 0
    virtual Result Stop() = 0;                       // keeps the position
    virtual Result SetCurrentPosition(uint32_t byte) = 0;     // InvalidParam past the end; block aligned
    virtual Result GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;   // either may be null
    virtual Result SetVolume(int32_t hundredthsDb) = 0;       // needs CtrlVolume; -10000..0
    virtual Result GetVolume(int32_t* hundredthsDb) = 0;
    virtual Result SetPan(int32_t pan) = 0;                   // needs CtrlPan; -10000..10000
    virtual Result GetPan(int32_t* pan) = 0;
    virtual Result SetFormat(const WaveFormat& format) = 0;   // primary buffer only: PCM, 1-2 channels, 8/16 bits
    virtual Result GetStatus(uint32_t* status) = 0;           // a one-shot that reached its end is stopped at 0
};

class Device {
public:
    virtual ~Device() = default;
    virtual Result SetCooperativeLevel(window::Window* window, uint32_t level) = 0;
    virtual Result CreateSoundBuffer(const BufferDesc& desc, Buffer** out) = 0;   // caller deletes
};

class Api {
public:
    virtual ~Api() = default;
    virtual Result CreateDevice(Device** out) = 0;   // the default output; caller deletes
    virtual const char* FailureReason() const = 0;   // why the last CreateDevice failed, in words
};

// The exact laws the backends use to turn the two values into channel gains.
float VolumeToGain(int32_t hundredthsDb);                                       // 10^(v/2000), 0 at -10000
void  PanToGains(int32_t pan, float* left, float* right);                        // attenuates the far channel

} // namespace sound
