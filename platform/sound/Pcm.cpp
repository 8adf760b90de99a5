/*
 * Converts source PCM to the stereo mix format and maps frame numbers between the two rates.
 * ConvertedFrames sets the output length, and ConvertToMix computes the same number, so dst must
 * be sized with the same rates. Products of frames and rates are taken in 64 bits, as they can
 * exceed 32.
 */
#include "platform/sound/Pcm.h"

#include <cmath>

namespace sound {

// 100 frames from 11025 to 22050 Hz give 99 * 2 + 1 = 199, because nothing follows the last input
// frame to interpolate towards.
uint32_t ConvertedFrames(uint32_t srcFrames, uint32_t srcRate, uint32_t dstRate)
{
    if (srcFrames == 0 || srcRate == 0) return 0;
    // The last output frame still lies on or before the last input frame.
    return static_cast<uint32_t>(static_cast<uint64_t>(srcFrames - 1) * dstRate / srcRate) + 1;
}

uint32_t SourceFrame(uint32_t dstFrame, uint32_t srcRate, uint32_t dstRate)
{
    return dstRate ? static_cast<uint32_t>(static_cast<uint64_t>(dstFrame) * srcRate / dstRate) : 0;
}

uint32_t MixFrame(uint32_t srcFrame, uint32_t srcRate, uint32_t dstRate)
{
    return srcRate ? static_cast<uint32_t>(static_cast<uint64_t>(srcFrame) * dstRate / srcRate) : 0;
}

static int32_t SampleAt(const uint8_t* src, const WaveFormat& f, uint32_t frame, int channel)
{
    const int c = f.channels == 2 ? channel : 0;
    // Maps 0..255 to -32768..32512, with 128 as silence.
    if (f.bitsPerSample == 8) return (static_cast<int32_t>(src[frame * f.channels + c]) - 128) * 256;
    const uint8_t* p = src + (static_cast<size_t>(frame) * f.channels + c) * 2;
    // Builds the value from little-endian bytes, whatever the host's byte order or the alignment
    // of src.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void ConvertToMix(const uint8_t* src, uint32_t srcFrames, const WaveFormat& f, int16_t* dst, uint32_t dstRate)
{
    const uint32_t srcRate = f.samplesPerSec;
    const uint32_t frames  = ConvertedFrames(srcFrames, srcRate, dstRate);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t at  = static_cast<uint64_t>(i) * srcRate;
        // From 11025 to 22050 Hz, i = 3 gives at = 33075, j = 1 and rem = 11025: halfway between
        // frames 1 and 2.
        const uint32_t j   = static_cast<uint32_t>(at / dstRate);
        const int64_t  rem = static_cast<int64_t>(at % dstRate);
        // The last source frame has no successor and is blended with itself.
        const uint32_t k   = j + 1 < srcFrames ? j + 1 : j;
        for (int c = 0; c < 2; ++c) {
            const int64_t a = SampleAt(src, f, j, c), b = SampleAt(src, f, k, c);
            const int64_t num = a * (static_cast<int64_t>(dstRate) - rem) + b * rem;
            // Round half away from zero so equal rates and exact midpoints stay symmetric.
            const int64_t half = dstRate / 2;
            const int64_t v = num >= 0 ? (num + half) / dstRate : -((-num + half) / dstRate);
            dst[i * 2 + c] = static_cast<int16_t>(v);
        }
    }
}

int16_t ApplyGain(int16_t sample, float gain)
{
    // Clamped while still a long, since narrowing first would wrap a loud sample to the other
    // sign.
    const long v = std::lrint(static_cast<float>(sample) * gain);
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

} // namespace sound
