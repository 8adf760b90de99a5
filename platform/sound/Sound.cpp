/*
 * Names result codes and turns volume and pan into linear channel gains; PanToGains reuses
 * VolumeToGain, so pan is attenuation in hundredths of a decibel too.
 */
#include "platform/sound/Sound.h"

#include <cmath>
#include <cstdlib>

namespace sound {

const char* ResultName(Result r)
{
    switch (r) {
    case Result::Ok:           return "DS_OK";
    case Result::Fail:         return "DSERR_GENERIC";
    case Result::InvalidParam: return "DSERR_INVALIDPARAM";
    case Result::OutOfMemory:  return "DSERR_OUTOFMEMORY";
    case Result::NoDriver:     return "DSERR_NODRIVER";
    case Result::BufferLost:   return "DSERR_BUFFERLOST";
    case Result::InvalidCall:  return "DSERR_INVALIDCALL";
    }
    return "Unknown";
}

float VolumeToGain(int32_t hundredthsDb)
{
    // Exact silence at the floor, where the formula would still give 0.00001.
    if (hundredthsDb <= VolumeMin) return 0.0f;
    if (hundredthsDb >= VolumeMax) return 1.0f;
    // For example -2000, which is -20 dB, gives 10^-1 = 0.1.
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

void PanToGains(int32_t pan, float* left, float* right)
{
    // Clamping first also keeps std::abs from overflowing on INT32_MIN.
    if (pan < PanLeft) pan = PanLeft;
    if (pan > PanRight) pan = PanRight;
    // Only the far side is attenuated; the near side keeps full level.
    const float far = VolumeToGain(-std::abs(pan));
    *left  = pan > 0 ? far : 1.0f;
    *right = pan < 0 ? far : 1.0f;
}

} // namespace sound
