// The canonical 44-byte PCM WAV header the sound loader accepts, and the laws that turn the game's
// 0-100 values into buffer volume and pan. Pure functions: no device, no log.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sound/Sound.h"

constexpr uint32_t WavHeaderSize = 44;

struct WavHeader {
    uint16_t channels;
    uint32_t samplesPerSec;
    uint16_t bitsPerSample;
    uint32_t dataSize;                               // bytes of samples right after the header
};

// "RIFF", "WAVE", "fmt " and "data" at their canonical offsets (so the format chunk is 16 bytes);
// the fields the loader uses go to out. False when size < 44 or a tag is not where it belongs.
// Whether the device takes the format is the device's call.
bool ReadWavHeader(const uint8_t* bytes, size_t size, WavHeader* out);

// PCM whatever the file says; block alignment and bytes a second derived from the header.
sound::WaveFormat WavBufferFormat(const WavHeader& header);

// Sound setting s (1-100) and play volume (0-100) to hundredths of a decibel:
// v = trunc((s / 2 + 50) * volume * 0.01) as a byte, buffer volume 100 * v - 10000, at most 0.
int32_t SoundBufferVolume(uint8_t setting, uint8_t volume);
int32_t SoundBufferPan(uint8_t pan);                 // 200 * pan - 10000, at most 10000
int32_t MusicGraphVolume(uint8_t volume);            // 50 * volume - 5000, at most 0
