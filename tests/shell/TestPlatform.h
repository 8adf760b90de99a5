// The machine for Game tests: manual clock, the real start-and-wait, a headless window, the
// recording device, scripted input, silent sound and music, in a fresh current directory with
// a setup.dat of the test's choosing.
#pragma once
#include <string>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "platform/Platform.h"
#include "platform/gfx/recorder/Recorder.h"
#include "platform/input/ScriptedInput.h"
#include "platform/music/SilentMusic.h"
#include "platform/sound/SilentSound.h"
#include "platform/system/ManualClock.h"
#include "platform/window/HeadlessWindow.h"
#include "tests/core/LogRows.h"

// A record as the setup tool writes it: sound and music forbidden unless asked, so the rows of a
// test are the spine's own.
inline Settings QuietSettings()
{
    Settings s = SettingsDefaults();
    s.sound = 255;
    s.music = 255;
    return s;
}

inline void WriteSetupDat(const Settings& s, const char* name = "setup.dat")
{
    WriteWholeFile(name, std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
}

struct TestPlatform {
    TestDir                dir;
    sys::ManualClock       clock{0};
    window::HeadlessWindow window;
    gfx::RecordingApi      graphics;
    input::ScriptedInput   input;
    sound::SilentApi       sound;
    music::SilentApi       music{&clock};
    bool                   noGraphics = false;

    TestPlatform()
    {
        gSettings = SettingsDefaults();
        gCard = CardFlags{};
        SetTimeClock(&clock);
        LogMarkProgramStart();
    }
    ~TestPlatform()
    {
        gSettings.logging = 0;
        LogStart();
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
    Platform Bundle()
    {
        Platform p;
        p.clock = &clock;
        p.system = sys::RealSystem();
        p.window = &window;
        p.graphics = noGraphics ? nullptr : &graphics;
        p.input = &input;
        p.sound = &sound;
        p.music = &music;
        return p;
    }
};

// Rows from first up to (not including) the first row equal to end, or to the end of the log.
inline std::vector<std::string> RowsBetween(const std::vector<std::string>& rows, const std::string& first,
                                            const std::string& end)
{
    std::vector<std::string> out;
    bool in = false;
    for (const auto& r : rows) {
        if (!in && r == first) in = true;
        if (in && r == end && !out.empty()) break;
        if (in) out.push_back(r);
    }
    return out;
}
