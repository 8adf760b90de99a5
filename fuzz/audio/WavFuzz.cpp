// The WAV reader on any bytes: the header check alone, then the whole sound load with the bytes
// as an archive entry, into a silent device.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/audio/Audio.h"
#include "game/core/Settings.h"
#include "platform/sound/SilentSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sound::SilentDevice device;
    gSettings.sound = 100;

    WavHeader header{};
    bool canonical = ReadWavHeader(data, size, &header);

    // One entry "x.wav" holding the bytes, then a guard entry the loader must not read into.
    std::vector<uint8_t> pak = {2, 0, 0, 0};
    auto entry = [&pak](uint32_t bytes, const char* name) {
        for (int i = 0; i < 4; ++i) pak.push_back(uint8_t(bytes >> (8 * i)));
        char field[30] = {};
        for (int i = 0; name[i] && i < 29; ++i) field[i] = name[i];
        pak.insert(pak.end(), field, field + 30);
    };
    entry(uint32_t(size), "x.wav");
    entry(4, "guard.wav");
    pak.insert(pak.end(), data, data + size);
    pak.insert(pak.end(), {0xEE, 0xEE, 0xEE, 0xEE});

    FILE* f = std::tmpfile();
    if (!f) return 0;
    std::fwrite(pak.data(), 1, pak.size(), f);
    std::fflush(f);
    Sound s;
    if (s.LoadSoundFrom(f, "x.wav", &device) && s.buffer) {
        // Every sample byte came from the entry, never from the guard.
        auto* b = static_cast<sound::SilentBuffer*>(s.buffer);
        if (!canonical || b->Core().Size() != header.dataSize || header.dataSize + WavHeaderSize > size) __builtin_trap();
        s.PlaySound(false, 100, 50);
    }
    std::fclose(f);
    return 0;
}
