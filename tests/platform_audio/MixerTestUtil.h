// Helpers for the tests that open the real sound backend.
#pragma once
#include "platform/sound/MixerSound.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace mixertest {

constexpr uint32_t GameFlags = sound::BufferFlag::CtrlFrequency | sound::BufferFlag::CtrlPan |
                               sound::BufferFlag::CtrlVolume | sound::BufferFlag::CtrlPositionNotify;

inline sound::WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {1, channels, rate, rate * align, align, bits, 0};
}

// A buffer filled the way the game loads a WAV: one lock for the whole data, unlock.
inline std::unique_ptr<sound::Buffer> Load(sound::Device* device, const sound::WaveFormat& f,
                                           const void* bytes, uint32_t size)
{
    sound::Buffer* b = nullptr;
    if (device->CreateSoundBuffer({36, GameFlags, size, &f}, &b) != sound::Result::Ok) return nullptr;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (b->Lock(0, size, &p1, &n1, &p2, &n2, 0) == sound::Result::Ok) {
        std::memcpy(p1, bytes, n1);
        if (p2) std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, n2);
        b->Unlock(p1, n1, p2, n2);
    }
    return std::unique_ptr<sound::Buffer>(b);
}

inline bool IsPlaying(sound::Buffer* b)
{
    uint32_t status = 0;
    b->GetStatus(&status);
    return (status & sound::Status::Playing) != 0;
}

// Waits until the buffer has stopped by itself; false after timeoutMs.
inline bool WaitStopped(sound::Buffer* b, uint32_t timeoutMs)
{
    for (uint32_t t = 0; t < timeoutMs; t += 5) {
        if (!IsPlaying(b)) return true;
        SDL_Delay(5);
    }
    return !IsPlaying(b);
}

} // namespace mixertest
