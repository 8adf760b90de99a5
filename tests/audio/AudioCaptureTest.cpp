// Audible for real: the game's own sound and music code on the SDL backends, with SDL's disk
// audio driver writing what reaches the "speakers" to a file that the test reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "game/audio/Audio.h"
#include "game/core/Settings.h"
#include "platform/sound/MixerSound.h"
#include "tests/audio/AudioFixtures.h"
#if __has_include("platform/music/MediaMusic.h")
#include "platform/music/MediaMusic.h"
#include "platform/music/WmaWriter.h"
#define TORV_CAPTURE_MUSIC 1
#endif

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

constexpr int Rate = 22050;

std::vector<int16_t> ReadRaw(const std::string& path)
{
    Bytes b = [&] {
        std::string t = ReadText(path);
        return Bytes(t.begin(), t.end());
    }();
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(b[2 * i] | b[2 * i + 1] << 8);
    return s;
}

long FirstSound(const std::vector<int16_t>& s)
{
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        if (s[i] != 0 || s[i + 1] != 0) return long(i / 2);
    return -1;
}

// Starts at its peak so that the first frame is never silent.
std::vector<int16_t> Tone(int frames, int channels, double hz, double amplitude)
{
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(std::lrint(amplitude * std::cos(2 * M_PI * hz * (c + 1) * i / Rate)));
    return s;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class AudioCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        dir = fs::temp_directory_path() / ("torv-capture-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "music");
        fs::current_path(dir);
        capture = (dir / "capture.raw").string();
        // Before anything opens audio.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        gSettings = SettingsDefaults();
        gSettings.logging = 0;
    }
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path previous, dir;
    std::string capture;
};

TEST_F(AudioCapture, APlayedSoundIsHeardAtTheSettingsGainAndPan)
{
    struct Case { uint8_t setting, pan; };
    for (const Case c : {Case{50, 50}, Case{100, 0}}) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << " pan " << int(c.pan));
        const int frames = Rate / 4;
        const std::vector<int16_t> tone = Tone(frames, 1, 440, 20000);
        ASSERT_TRUE(WriteFile("data/sounds.pak", MakePak({{"jump.wav", MakeWav(1, Rate, 16, Pcm16(tone))}})));
        fs::remove(capture);
        gSettings.sound = c.setting;
        {
            std::unique_ptr<sound::Api> api(sound::CreateMixerApi());
            AudioState audio;
            audio.soundApi = api.get();
            ASSERT_TRUE(InitSound(audio));
            LoadSounds(audio);
            ASSERT_NE(audio.jump, nullptr);
            ASSERT_NE(audio.jump->buffer, nullptr);
            PlayIfOn(audio.jump, false, 100, c.pan);
            for (int t = 0; t < 3000 && audio.jump->IsSoundPlaying(); t += 5) Sleep(5);
            EXPECT_FALSE(audio.jump->IsSoundPlaying());
            Sleep(80);                               // the last blocks reach the file
            FreeSounds(audio);
        }
        const std::vector<int16_t> cap = ReadRaw(capture);
        const long at = FirstSound(cap);
        ASSERT_GE(at, 0) << "nothing was heard";
        ASSERT_GE(cap.size() / 2, size_t(at + frames));
        const float gain = sound::VolumeToGain(SoundBufferVolume(c.setting, 100));
        float left = 0, right = 0;
        sound::PanToGains(SoundBufferPan(c.pan), &left, &right);
        int worst = 0;
        for (int i = 0; i < frames; ++i) {
            worst = std::max(worst, std::abs(cap[size_t(at + i) * 2] - int(std::lrint(tone[i] * gain * left))));
            worst = std::max(worst, std::abs(cap[size_t(at + i) * 2 + 1] - int(std::lrint(tone[i] * gain * right))));
        }
        EXPECT_LE(worst, 1);
        for (size_t i = size_t(at + frames) * 2; i < cap.size(); ++i) ASSERT_EQ(cap[i], 0) << "after the end, " << i;
    }
}

} // namespace
