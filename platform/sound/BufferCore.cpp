/*
 * Validates buffer descriptions and calls, and holds the bytes and settings of one buffer. A
 * backend runs CheckBufferDesc before constructing, since the constructor reads desc.format
 * unchecked for a secondary buffer. InvalidCall means the kind of buffer or its flags rule the
 * call out, InvalidParam that a value is bad. The volume, pan and position checks store nothing;
 * the caller does that after Ok.
 */
#include "platform/sound/BufferCore.h"

namespace sound {

bool IsPcmFormat(const WaveFormat& f)
{
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.samplesPerSec >= RateMin && f.samplesPerSec <= RateMax &&
           f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

Result CheckBufferDesc(const BufferDesc& desc)
{
    if (desc.size != 36 && desc.size != 20) return Result::InvalidParam;
    if (desc.flags & BufferFlag::PrimaryBuffer)
        return desc.bufferBytes == 0 && desc.format == nullptr ? Result::Ok : Result::InvalidParam;
    if (!desc.format || !IsPcmFormat(*desc.format)) return Result::InvalidParam;
    if (desc.bufferBytes < BufferBytesMin || desc.bufferBytes > BufferBytesMax) return Result::InvalidParam;
    return Result::Ok;
}

BufferCore::BufferCore(const BufferDesc& desc) : flags(desc.flags)
{
    if (IsPrimary()) {
        // Stereo 16-bit at 22050 Hz takes 4 bytes a frame, hence 88200 bytes a second. The primary
        // gets no data, so its Size is 0.
        format = {1, 2, 22050, 88200, 4, 16, 0};
        return;
    }
    format = *desc.format;
    format.extraSize = 0;
    // 8-bit samples are unsigned around 128, so their silence is 0x80 and not zero.
    data.assign(desc.bufferBytes, format.bitsPerSample == 8 ? 0x80 : 0x00);
}

Result BufferCore::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                        void** ptr2, uint32_t* bytes2, uint32_t lockFlags, uint32_t writeCursor)
{
    if (IsPrimary()) return Result::InvalidCall;
    if (!ptr1 || !bytes1) return Result::InvalidParam;
    // Both flags override arguments, so they are applied before the range check.
    if (lockFlags & LockFlag::FromWriteCursor) offset = writeCursor;
    if (lockFlags & LockFlag::EntireBuffer) bytes = Size();
    if (offset >= Size() || bytes == 0 || bytes > Size()) return Result::InvalidParam;

    // In a 1000-byte buffer, 300 bytes from offset 800 give a first region of 200 bytes and a
    // second of 100 at the start.
    const uint32_t first = bytes <= Size() - offset ? bytes : Size() - offset;
    *ptr1   = data.data() + offset;
    *bytes1 = first;
    if (ptr2) *ptr2 = first < bytes ? data.data() : nullptr;
    if (bytes2) *bytes2 = ptr2 ? bytes - first : 0;
    locked = true;
    return Result::Ok;
}

Result BufferCore::CheckUnlock(const void* ptr1, uint32_t bytes1, const void* ptr2, uint32_t bytes2)
{
    if (IsPrimary()) return Result::InvalidCall;
    const uint8_t* begin = data.data();
    const uint8_t* end   = begin + data.size();
    auto inside = [&](const void* p, uint32_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        // Compares n with the bytes left instead of computing b + n, which could pass the end of
        // the address range.
        return n == 0 || (b >= begin && b <= end && n <= static_cast<size_t>(end - b));
    };
    if (!ptr1 || !inside(ptr1, bytes1) || (ptr2 && !inside(ptr2, bytes2))) return Result::InvalidParam;
    locked = false;
    return Result::Ok;
}

Result BufferCore::CheckVolume(int32_t hundredthsDb) const
{
    if (!(flags & BufferFlag::CtrlVolume) && !IsPrimary()) return Result::InvalidCall;
    return hundredthsDb < VolumeMin || hundredthsDb > VolumeMax ? Result::InvalidParam : Result::Ok;
}

Result BufferCore::CheckPan(int32_t p) const
{
    if (!(flags & BufferFlag::CtrlPan) && !IsPrimary()) return Result::InvalidCall;
    return p < PanLeft || p > PanRight ? Result::InvalidParam : Result::Ok;
}

Result BufferCore::CheckPosition(uint32_t byte) const
{
    if (IsPrimary()) return Result::InvalidCall;
    return byte >= Size() ? Result::InvalidParam : Result::Ok;
}

} // namespace sound
