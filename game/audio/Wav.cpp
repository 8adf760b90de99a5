/*
 * Walks a WAV header field by field, derives the buffer format from it, and maps the game's volume
 * and pan values linearly to device units, keeping no state between calls.
 */
#include "game/audio/Wav.h"

#include <cstring>

#include "game/core/Reader.h"

namespace {

bool Tag(Reader& r, const char (&tag)[5])
{
    // Peek does not advance, so the reader moves on only once the four letters match; the
    // terminator in tag is not compared.
    const uint8_t* at = r.Peek(4);
    return at && std::memcmp(at, tag, 4) == 0 && r.Skip(4);
}

} // namespace

bool ReadWavHeader(const uint8_t* bytes, size_t size, WavHeader* out)
{
    Reader r(bytes, size);
    WavHeader h{};
    // The chunk sizes and the format tag are not looked at: only the canonical layout is accepted.
    bool ok = Tag(r, "RIFF") && r.Skip(4) && Tag(r, "WAVE") && Tag(r, "fmt ") && r.Skip(4 + 2) &&
              r.Read(&h.channels) && r.Read(&h.samplesPerSec) && r.Skip(4 + 2) && r.Read(&h.bitsPerSample) &&
              Tag(r, "data") && r.Read(&h.dataSize);
    // On failure out keeps its old contents.
    if (ok) *out = h;
    return ok;
}

sound::WaveFormat WavBufferFormat(const WavHeader& header)
{
    sound::WaveFormat f{};
    f.formatTag = 1;
    f.channels = header.channels;
    f.samplesPerSec = header.samplesPerSec;
    f.bitsPerSample = header.bitsPerSample;
    f.blockAlign = uint16_t(header.channels * (header.bitsPerSample / 8));
    f.avgBytesPerSec = header.samplesPerSec * f.blockAlign;
    f.extraSize = 0;
    return f;
}

int32_t SoundBufferVolume(uint8_t setting, uint8_t volume)
{
    // The setting scales every sound between 50 % and 100 %.
    uint8_t v = uint8_t(int((setting / 2 + 50) * volume * 0.01));
    int32_t db = 100 * v - 10000;
    return db > sound::VolumeMax ? sound::VolumeMax : db;
}

int32_t SoundBufferPan(uint8_t pan)
{
    // 50 gives 0, the centre, and 0 gives -10000, fully left.
    int32_t p = 200 * pan - 10000;
    return p > sound::PanRight ? sound::PanRight : p;
}

int32_t MusicGraphVolume(uint8_t volume)
{
    // 60 gives 3000 - 5000 = -2000; values above 100 are cut to 0.
    int32_t db = 50 * volume - 5000;
    return db > 0 ? 0 : db;
}
