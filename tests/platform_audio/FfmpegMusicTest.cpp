/*
 * Drives the FFmpeg music graph from file to playback. Most tests encode a short tone to a WMA
 * file in the working directory, render it into a graph and then watch its position, duration,
 * volume and result codes. The fixture selects SDL's dummy driver, so playback moves on without
 * hardware while the test sleeps, and progress is polled with limits instead of exact times. The
 * remaining tests take away the audio device, share the output with a sound device, or call the
 * decoder directly.
 */
#include "MusicTestUtil.h"

#include "platform/music/FfmpegMusic.h"
#include "platform/music/MediaFile.h"
#include "platform/music/WmaWriter.h"
#include "platform/sound/MixerOutput.h"
#include "platform/sound/MixerSound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using music::Result;
using namespace musictest;

namespace {

struct FfmpegFixture : ::testing::Test {
    void SetUp() override
    {
        // Has to be set before the audio output is opened, as SDL looks the driver up then.
        // Overwriting also replaces the unusable name that the no-device test leaves in the
        // environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        api.reset(music::CreateFfmpegApi());
        music::Graph* g = nullptr;
        ASSERT_EQ(api->CreateGraph(&g), Result::Ok);
        graph.reset(g);
    }
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void; on failure the
    // caller sees -1.
    double Position()
    {
        double p = -1;
        EXPECT_EQ(graph->GetPosition(&p), Result::Ok);
        return p;
    }
    // Members are destroyed in reverse order, so the graph goes before the api that made it. Keep
    // this order.
    std::unique_ptr<music::Api>   api;
    std::unique_ptr<music::Graph> graph;
};

} // namespace

TEST_F(FfmpegFixture, AWmaTrackRendersRunsAndPlaysToItsDuration)
{
    // 22050 * 3 / 10 is 6615 frames, or 0.3 s. The samples are interleaved, hence size() / 2 where
    // WriteWma wants frames.
    const auto pcm = Tone(22050 * 3 / 10, 2, 22050, 440, 0.4);
    ASSERT_TRUE(music::WriteWma("ffmpeg_track.wma", pcm.data(), pcm.size() / 2, 2, 22050));
    ASSERT_EQ(graph->RenderFile("ffmpeg_track.wma"), Result::Ok);
    double d = 0;
    ASSERT_EQ(graph->GetDuration(&d), Result::Ok);
    EXPECT_GE(d, 0.3);                                   // never shorter than what was encoded
    // The codec may pad the track, and two blocks of 2048 frames are allowed for it: 4096 / 22050
    // is about 0.19 s, so d may reach about 0.49.
    EXPECT_LE(d, 0.3 + 2 * 2048 / 22050.0);
    EXPECT_EQ(Position(), 0.0);
    EXPECT_EQ(graph->SetVolume(-2500), Result::Ok);
    ASSERT_EQ(graph->Run(), Result::Ok);
    SDL_Delay(100);
    const double mid = Position();
    EXPECT_GT(mid, 0.0);
    double p = mid;
    // At most 300 waits of 10 ms, so a stalled stream fails after about 3 s and does not hang the
    // run.
    for (int t = 0; t < 300 && p < d; ++t) {
        SDL_Delay(10);
        p = Position();
    }
    EXPECT_GE(p, d) << "played out";
    SDL_Delay(50);
    EXPECT_GE(Position(), d);                            // stays at the end

    ASSERT_EQ(graph->SetPosition(0.0), Result::Ok);      // what the game does to loop a track
    // The graph is still running and may have moved on already, so the position is only required
    // to be before the end, not to be 0.
    EXPECT_LT(Position(), d);
    ASSERT_EQ(graph->Stop(), Result::Ok);
    const double stopped = Position();
    SDL_Delay(60);
    EXPECT_EQ(Position(), stopped);
    // A seek past the end is accepted and held at the duration, while a negative one is refused.
    EXPECT_EQ(graph->SetPosition(100.0), Result::Ok);
    EXPECT_EQ(Position(), d);
    EXPECT_EQ(graph->SetPosition(-1.0), Result::InvalidArg);
}

TEST_F(FfmpegFixture, FilesThatCannotPlayGiveTheirResults)
{
    ASSERT_TRUE(WriteBytes("ffmpeg_words.wma", "plain words, no sound here\n", 27));
    ASSERT_TRUE(WriteBmp("ffmpeg_picture.bmp"));
    // A file left by an earlier run would hide the missing-file case.
    std::remove("ffmpeg_missing.wma");
    // The cases fail at different stages: no file, no format that can be recognised, a picture
    // with no sound in it, and no path at all.
    struct Case { const char* path; const char* name; } cases[] = {
        {"ffmpeg_missing.wma", "VFW_E_NOT_FOUND"},
        {"ffmpeg_words.wma", "VFW_E_UNKNOWN_FILE_TYPE"},
        {"ffmpeg_picture.bmp", "VFW_E_UNSUPPORTED_STREAM"},
        {nullptr, "E_POINTER"},
    };
    // One graph serves all the cases, so a failed render has to leave it empty and usable for the
    // next. GetDuration reports failure but still writes 0 over the -1.
    for (const Case& c : cases) {
        EXPECT_STREQ(music::ResultName(graph->RenderFile(c.path)), c.name) << (c.path ? c.path : "null");
        double d = -1;
        EXPECT_EQ(graph->GetDuration(&d), Result::Fail);
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(graph->Run(), Result::Ok);             // an empty graph runs and never plays
        EXPECT_EQ(Position(), 0.0);
    }
}

TEST_F(FfmpegFixture, VolumeIsKeptInHundredthsOfADecibel)
{
    // 1 lies outside the accepted range, so the 0 read back must come from the graph.
    int32_t v = 1;
    EXPECT_EQ(graph->GetVolume(&v), Result::Ok);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(graph->SetVolume(-5000), Result::Ok);
    EXPECT_EQ(graph->SetVolume(-10001), Result::InvalidArg);
    EXPECT_EQ(graph->SetVolume(1), Result::InvalidArg);
    // The two refused values must not have replaced the -5000 set before them.
    graph->GetVolume(&v);
    EXPECT_EQ(v, -5000);
}

TEST(FfmpegMusic, NoAudioDeviceCannotRender)
{
    // No SDL driver has this name, so the output cannot open. CreateGraph still succeeds, and the
    // failure appears only when a file is rendered.
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    const auto pcm = Tone(2205, 1, 22050, 440, 0.4);
    ASSERT_TRUE(music::WriteWma("ffmpeg_nodevice.wma", pcm.data(), pcm.size(), 1, 22050));
    std::unique_ptr<music::Api> api(music::CreateFfmpegApi());
    music::Graph* g = nullptr;
    ASSERT_EQ(api->CreateGraph(&g), Result::Ok);
    std::unique_ptr<music::Graph> graph(g);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(graph->RenderFile("ffmpeg_nodevice.wma"), Result::CannotRender);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("sound: "), std::string::npos);
    // The missing file is reported in preference to the missing device.
    EXPECT_EQ(graph->RenderFile("ffmpeg_not_there.wma"), Result::NotFound);
}

TEST_F(FfmpegFixture, SoundAndMusicShareTheOneOutput)
{
    const auto pcm = Tone(2205, 1, 22050, 440, 0.4);
    ASSERT_TRUE(music::WriteWma("ffmpeg_shared.wma", pcm.data(), pcm.size(), 1, 22050));
    std::unique_ptr<sound::Api> sounds(sound::CreateMixerApi());
    sound::Device* d = nullptr;
    ASSERT_EQ(sounds->CreateDevice(&d), sound::Result::Ok);
    std::unique_ptr<sound::Device> device(d);
    sound::Buffer* p = nullptr;
    // The primary buffer has no size and no format of its own here; SetFormat on it asks for the
    // output rate.
    ASSERT_EQ(device->CreateSoundBuffer({36, sound::BufferFlag::PrimaryBuffer, 0, nullptr}, &p), sound::Result::Ok);
    std::unique_ptr<sound::Buffer> primary(p);
    ASSERT_EQ(graph->RenderFile("ffmpeg_shared.wma"), Result::Ok);
    EXPECT_EQ(sound::output::Rate(), 22050);
    // A rendered track was decoded at this rate, so the output must not change under it.
    EXPECT_EQ(primary->SetFormat({1, 2, 44100, 176400, 4, 16, 0}), sound::Result::Ok);
    EXPECT_EQ(sound::output::Rate(), 22050);
    // Destroying the graph gives up its hold on the rate, so the same request now takes effect.
    graph.reset();
    EXPECT_EQ(primary->SetFormat({1, 2, 44100, 176400, 4, 16, 0}), sound::Result::Ok);
    EXPECT_EQ(sound::output::Rate(), 44100);
    EXPECT_EQ(primary->SetFormat({1, 2, 22050, 88200, 4, 16, 0}), sound::Result::Ok);
}

// A mono track plays at its own level on both channels, not 3 dB down as a centre speaker would.
TEST(FfmpegDecode, AMonoTrackKeepsItsLevelOnBothChannels)
{
    const int rate = 22050;
    const std::vector<int16_t> tone = Tone(rate, 1, rate, 441.0, 0.5);
    ASSERT_TRUE(music::WriteWma("mono_level.wma", tone.data(), tone.size(), 1, rate));
    std::vector<int16_t> pcm;
    ASSERT_EQ(music::DecodeMedia("mono_level.wma", rate, &pcm), Result::Ok);
    // WMA is lossy and samples cannot be matched one by one, so the test compares root mean square
    // levels.
    double source = 0, left = 0, right = 0;
    for (int16_t s : tone) source += double(s) * s;
    // The decoder returns interleaved stereo even for a mono file. Only the middle half is
    // measured, roughly frames 5500 to 16500 of 22050.
    const size_t frames = pcm.size() / 2, from = frames / 4, to = frames * 3 / 4;   // past the codec's edges
    for (size_t i = from; i < to; ++i) {
        left  += double(pcm[2 * i]) * pcm[2 * i];
        right += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
    }
    // A 3 dB drop would scale the level by about 0.71, far outside the 5 percent allowed.
    const double want = std::sqrt(source / double(tone.size()));
    EXPECT_NEAR(std::sqrt(left / double(to - from)), want, want * 0.05);
    EXPECT_NEAR(std::sqrt(right / double(to - from)), want, want * 0.05);
}
