// The Platform bundle for tests: a manual clock, a recording or real System, a headless or SDL
// window, the recording or OpenGL graphics api, scripted input, silent sound and music, and a fresh
// temporary folder as the current directory for the harness's lifetime.
//
//     harness::Harness h;                        // cwd is now an empty temporary folder
//     h.WriteFile("setup.dat", bytes);
//     Game* game = new Game(h.platform);
//     ...
//     delete game;                               // before the harness goes
#pragma once
#include "platform/Platform.h"
#include "platform/gfx/recorder/Recorder.h"
#include "platform/input/ScriptedInput.h"
#include "platform/music/SilentMusic.h"
#include "platform/sound/SilentSound.h"
#include "platform/system/ManualClock.h"
#include "platform/window/HeadlessWindow.h"
#include "tests/harness/FrameScript.h"
#include "tests/harness/RecordingSystem.h"

#include <memory>
#include <string>

namespace harness {

struct Options {
    bool     realSystem = false;                     // RealSystem() instead of the RecordingSystem
    bool     sdlWindow  = false;                     // an SDL window (needs a display) instead of headless
    bool     graphics   = true;                      // false: platform.graphics is null (no display)
    bool     openGl     = false;                     // the OpenGL api instead of the recorder; needs
                                                     // sdlWindow and a display (Ready() false otherwise)
    bool     keepEveryPicture = true;                // OpenGL: a copy of every picture for GetFrontBuffer
    bool     sound      = true;                      // false: platform.sound is null (no audio device)
    bool     music      = true;                      // false: platform.music is null
    uint64_t startMs    = 10000;                     // the manual clock's first reading
    bool     keepDirectory = false;                  // leave the temporary folder for a look afterwards
};

struct Harness {
    explicit Harness(const Options& options = Options());
    ~Harness();                                      // back to the old cwd, temporary folder removed
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    bool        Ready() const { return ready; }      // every requested piece was made
    std::string Path(const char* name) const;        // directory + "/" + name
    bool        WriteFile(const char* name, const std::string& bytes) const;  // makes folders on the way
    bool        WriteFile(const char* name, const void* data, size_t size) const;
    std::string ReadFile(const char* name) const;    // whole file, empty when missing
    bool        Exists(const char* name) const;
    bool        CopyIn(const std::string& from, const char* name) const;  // a file or a whole folder

    Options                          options;
    sys::ManualClock                 clock;
    RecordingSystem                  system;
    input::ScriptedInput             input;
    std::unique_ptr<window::Window>  window;         // headless unless options.sdlWindow
    window::HeadlessWindow*          headless = nullptr;   // the same window when headless
    std::unique_ptr<gfx::RecordingApi> recorder;     // platform.graphics when graphics is on
    std::unique_ptr<gfx::Api>          gl;           // platform.graphics with openGl
    std::unique_ptr<sound::SilentApi>  sound;
    std::unique_ptr<music::SilentApi>  music;
    FrameScript                      script;         // drives clock and input
    Platform                         platform;       // what Game receives
    std::string                      directory;      // the temporary current directory
    std::string                      previousDirectory;
    bool                             ready = false;
};

} // namespace harness
