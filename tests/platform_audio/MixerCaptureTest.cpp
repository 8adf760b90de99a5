// Plays through SDL's disk audio driver and reads what reached the "device" back from the file.
#include "MixerTestUtil.h"
#include "MusicTestUtil.h"

#include "platform/music/FfmpegMusic.h"
#include "platform/music/MediaFile.h"
#include "platform/music/WmaWriter.h"
#include "platform/sound/Pcm.h"

#include "platform/sound/Sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using sound::Result;
using namespace mixertest;

namespace {

// A file that cannot be opened gives an empty vector, which FirstSound turns into -1, so the
// calling test fails there. Samples are read in the machine's own byte order.
std::vector<int16_t> ReadRaw(const char* path)
{
    std::vector<int16_t> s;
    FILE* f = std::fopen(path, "rb");
    if (!f) return s;
    int16_t block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 2, 4096, f)) > 0) s.insert(s.end(), block, block + n);
    std::fclose(f);
    return s;
}

// Plays one sound on a fresh device writing to file and returns the whole capture.
std::vector<int16_t> Capture(const char* file, const sound::WaveFormat& f, const std::vector<uint8_t>& bytes,
                             int32_t volume, int32_t pan)
{
    // An old capture must not pass for the result of this run.
    std::remove(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file, 1);
    {
        // This scope ends before the file is read, so the buffer, the primary buffer, the device
        // and the api are destroyed first, in that order.
        std::unique_ptr<sound::Api> api(sound::CreateMixerApi());
        sound::Device* d = nullptr;
        // The function returns a value, so it cannot use ASSERT; it returns an empty capture
        // instead.
        EXPECT_EQ(api->CreateDevice(&d), Result::Ok);
        if (!d) return {};
        std::unique_ptr<sound::Device> device(d);
        sound::Buffer* p = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer({36, sound::BufferFlag::PrimaryBuffer, 0, nullptr}, &p), Result::Ok);
        std::unique_ptr<sound::Buffer> primary(p);
        // The output runs at the rate the tests generate their sounds at, so no resampling comes
        // between the input and the capture.
        primary->SetFormat(Pcm(2, 22050, 16));
        primary->Play(true);
        auto b = Load(device.get(), f, bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_NE(b, nullptr);
        if (!b) return {};
        // Volume and pan first, so no block can be mixed before they hold.
        EXPECT_EQ(b->SetVolume(volume), Result::Ok);
        EXPECT_EQ(b->SetPan(pan), Result::Ok);
        EXPECT_EQ(b->Play(false), Result::Ok);
        EXPECT_TRUE(WaitStopped(b.get(), 3000));
        SDL_Delay(80);                                   // let the last blocks reach the file
    }
    return ReadRaw(file);
}

// First frame with any sound in it, or -1.
long FirstSound(const std::vector<int16_t>& s)
{
    // The capture may open with silence mixed before Play, so tests line up on this frame. The
    // index counts frames, not samples, and the i + 1 bound ignores an unpaired last sample.
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        if (s[i] != 0 || s[i + 1] != 0) return static_cast<long>(i / 2);
    return -1;
}

// Each channel has its own pitch, hz * (c + 1), so 300 gives 300 Hz on the left and 600 Hz on the
// right, and swapped channels would not match.
std::vector<int16_t> Wave(int frames, int channels, double hz)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)   // starts at its peak so the first frame is never silent
            s[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(20000 * std::cos(2 * M_PI * hz * (c + 1) * i / 22050));
    return s;
}

// Writes the low byte first, as WAV data has it: -2 is 0xFFFE and becomes FE, FF.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        b[i * 2]     = static_cast<uint8_t>(s[i] & 0xFF);
        b[i * 2 + 1] = static_cast<uint8_t>((s[i] >> 8) & 0xFF);
    }
    return b;
}

} // namespace

TEST(MixerCapture, AMonoSoundIsHeardAtItsGainOnBothChannels)
{
    const int frames = 22050 * 3 / 10;                   // 0.3 s
    const auto wave = Wave(frames, 1, 440);
    const auto cap = Capture("capture_mono.raw", Pcm(1, 22050, 16), Bytes(wave), -2500, 0);
    const long at = FirstSound(cap);
    ASSERT_GE(at, 0) << "nothing was heard";
    // Without this check a cut-off capture would make the loop below read past the end of the
    // vector.
    ASSERT_GE(cap.size() / 2, static_cast<size_t>(at + frames));
    const float gain = sound::VolumeToGain(-2500);
    int worst = 0;
    for (int i = 0; i < frames; ++i) {
        // The opening peak of 20000 becomes 1125 at this gain, far enough from zero for FirstSound
        // to find the true start.
        const int want = static_cast<int>(std::lrint(wave[i] * gain));
        for (int c = 0; c < 2; ++c) {
            const int got = cap[static_cast<size_t>(at + i) * 2 + c];
            worst = std::max(worst, std::abs(got - want));
        }
    }
    // One step of difference is allowed, because the mixer may round differently from lrint.
    EXPECT_LE(worst, 1) << "gain 0.0562 applied sample by sample";
    // A one-shot must leave silence behind it; a repeat or a leftover block would show up here.
    for (size_t i = static_cast<size_t>(at + frames) * 2; i < cap.size(); ++i) ASSERT_EQ(cap[i], 0) << i;
}

TEST(MixerCapture, FullLeftPanSilencesTheRightChannel)
{
    const int frames = 22050 / 4;
    const auto wave = Wave(frames, 2, 300);
    const auto cap = Capture("capture_left.raw", Pcm(2, 22050, 16), Bytes(wave), 0, sound::PanLeft);
    const long at = FirstSound(cap);
    ASSERT_GE(at, 0) << "nothing was heard";
    ASSERT_GE(cap.size() / 2, static_cast<size_t>(at + frames));
    // At volume 0 the left channel has a gain of 1 and must match sample for sample. The right
    // channel carries a 600 Hz tone in the source, so its zeros prove that pan removed it.
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(cap[static_cast<size_t>(at + i) * 2], wave[static_cast<size_t>(i) * 2]) << i;
        ASSERT_EQ(cap[static_cast<size_t>(at + i) * 2 + 1], 0) << i;
    }
}

TEST(MixerCapture, EightBitSoundsAreWidenedAndPanRightAttenuatesTheLeft)
{
    const int frames = 22050 / 5;
    std::vector<uint8_t> bytes(frames);
    for (int i = 0; i < frames; ++i) bytes[i] = static_cast<uint8_t>(i % 2 ? 28 : 228);   // ±100 around 128
    const auto cap = Capture("capture_8bit.raw", Pcm(1, 22050, 8), bytes, 0, 2000);
    const long at = FirstSound(cap);
    ASSERT_GE(at, 0) << "nothing was heard";
    ASSERT_GE(cap.size() / 2, static_cast<size_t>(at + frames));
    for (int i = 0; i < frames; ++i) {
        // Widening turns 228 into 25600 and 28 into -25600.
        const int full = (bytes[i] - 128) * 256;
        // A pan of 2000 cuts the left to a tenth, 2560 here, with one step allowed for rounding,
        // while the right must be exact.
        ASSERT_NEAR(cap[static_cast<size_t>(at + i) * 2], std::lrint(full * 0.1), 1) << i;
        ASSERT_EQ(cap[static_cast<size_t>(at + i) * 2 + 1], full) << i;
    }
}

TEST(MusicCapture, ATrackIsHeardAsDecodedAtItsVolume)
{
    const auto tone = musictest::Tone(22050 / 4, 2, 22050, 330, 0.5);
    ASSERT_TRUE(music::WriteWma("capture_track.wma", tone.data(), tone.size() / 2, 2, 22050));
    std::vector<int16_t> decoded;
    // The lossy codec changes the tone, so the expected samples come from decoding the same file,
    // at the rate the output will run at.
    ASSERT_EQ(music::DecodeMedia("capture_track.wma", 22050, &decoded), music::Result::Ok);
    const float gain = sound::VolumeToGain(-600);
    std::vector<int16_t> want(decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) want[i] = sound::ApplyGain(decoded[i], gain);

    const char* file = "capture_music.raw";
    std::remove(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file, 1);
    {
        std::unique_ptr<music::Api> api(music::CreateFfmpegApi());
        music::Graph* g = nullptr;
        ASSERT_EQ(api->CreateGraph(&g), music::Result::Ok);
        std::unique_ptr<music::Graph> graph(g);
        ASSERT_EQ(graph->RenderFile("capture_track.wma"), music::Result::Ok);
        // Set before Run, so that no block is played at full volume.
        ASSERT_EQ(graph->SetVolume(-600), music::Result::Ok);
        ASSERT_EQ(graph->Run(), music::Result::Ok);
        double p = 0, d = 0;
        graph->GetDuration(&d);
        for (int t = 0; t < 300 && p < d; ++t) {
            SDL_Delay(10);
            graph->GetPosition(&p);
        }
        EXPECT_GE(p, d);
        // The position can reach the end before the disk driver has written the final blocks.
        SDL_Delay(80);
    }
    const auto cap = ReadRaw(file);
    // Both sides may begin with silence, so each is lined up on its first sound. The search in
    // want runs after the gain is applied, so samples that round to zero are skipped alike on both
    // sides.
    const long at = FirstSound(cap), from = FirstSound(want);
    ASSERT_GE(at, 0) << "nothing was heard";
    ASSERT_GE(from, 0);
    const size_t frames = want.size() / 2 - static_cast<size_t>(from);
    ASSERT_GE(cap.size() / 2, static_cast<size_t>(at) + frames);
    // No tolerance here: playback has to round exactly as ApplyGain does.
    for (size_t i = 0; i < frames * 2; ++i)
        ASSERT_EQ(cap[static_cast<size_t>(at) * 2 + i], want[static_cast<size_t>(from) * 2 + i]) << i;
}
