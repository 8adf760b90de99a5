// PCM conversion into the mix format: interleaved signed 16-bit stereo at the device rate.
// Resampling is linear interpolation in exact integer steps; equal rates copy sample for sample.
#pragma once
#include "platform/sound/Sound.h"

#include <cstdint>

namespace sound {

uint32_t ConvertedFrames(uint32_t srcFrames, uint32_t srcRate, uint32_t dstRate);   // frames after resampling
// src holds srcFrames frames of format (8-bit unsigned or 16-bit signed, mono or stereo);
// dst receives ConvertedFrames(...) stereo frames. Mono feeds both channels.
void     ConvertToMix(const uint8_t* src, uint32_t srcFrames, const WaveFormat& format,
                      int16_t* dst, uint32_t dstRate);
uint32_t SourceFrame(uint32_t dstFrame, uint32_t srcRate, uint32_t dstRate);         // rounds down
uint32_t MixFrame(uint32_t srcFrame, uint32_t srcRate, uint32_t dstRate);            // rounds down
int16_t  ApplyGain(int16_t sample, float gain);                                      // rounded, saturated

} // namespace sound
