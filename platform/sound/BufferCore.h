// What every sound backend keeps for one buffer: the description checks, the PCM bytes, the
// two-region lock, volume and pan with their ranges. Backends add the playing on top.
#pragma once
#include "platform/sound/Sound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound {

constexpr uint32_t BufferBytesMin = 4, BufferBytesMax = 0x0FFFFFFF;
constexpr uint32_t RateMin = 100, RateMax = 200000;

bool   IsPcmFormat(const WaveFormat& f);                       // PCM, 1-2 channels, 8/16 bits, rate in range
Result CheckBufferDesc(const BufferDesc& desc);                // Ok for a valid primary or secondary description

class BufferCore {
public:
    explicit BufferCore(const BufferDesc& desc);               // desc passed CheckBufferDesc

    bool            IsPrimary() const    { return (flags & BufferFlag::PrimaryBuffer) != 0; }
    uint32_t        Size() const         { return static_cast<uint32_t>(data.size()); }
    uint32_t        BlockAlign() const   { return format.blockAlign ? format.blockAlign : 1; }
    uint32_t        Frames() const       { return Size() / BlockAlign(); }

    Result          Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                         void** ptr2, uint32_t* bytes2, uint32_t lockFlags, uint32_t writeCursor);
    Result          CheckUnlock(const void* ptr1, uint32_t bytes1, const void* ptr2, uint32_t bytes2);
    Result          CheckVolume(int32_t hundredthsDb) const;   // InvalidCall without CtrlVolume, InvalidParam out of range
    Result          CheckPan(int32_t pan) const;
    Result          CheckPosition(uint32_t byte) const;        // InvalidCall on the primary, InvalidParam past the end
    uint32_t        AlignDown(uint32_t byte) const { return byte - byte % BlockAlign(); }

    uint32_t             flags;
    WaveFormat           format{};                             // the primary's is the last SetFormat
    std::vector<uint8_t> data;                                 // secondary only; sized once
    int32_t              volume = VolumeMax;
    int32_t              pan    = PanCenter;
    bool                 locked = false;
};

} // namespace sound
