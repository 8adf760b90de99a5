/*
 * Builds the platform pieces a test asks for, points Platform at them and moves the process into a
 * fresh temporary folder; the destructor undoes this in a fixed order. Platform holds plain
 * pointers to objects the harness owns, so whatever uses it has to end first. The current
 * directory belongs to the whole process, so relative paths anywhere in the test change meaning
 * while a harness lives.
 */
#include "tests/harness/Harness.h"
#include "platform/window/SdlWindow.h"
#include "platform/gfx/gl/GlApi.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace harness {

Harness::Harness(const Options& opts)
    : options(opts), clock(opts.startMs), script(&clock, &input)
{
    std::error_code ec;
    previousDirectory = std::filesystem::current_path(ec).string();
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (base.empty())
        base = "/tmp";
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards. On failure
    // directory stays empty, which makes ready false below.
    std::string pattern = base + "/torv-harness-XXXXXX";
    if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0)
        directory = pattern;
    else
        fprintf(stderr, "harness: no temporary folder: %s\n", pattern.c_str());

    if (opts.sdlWindow)
        window.reset(window::CreateSdlWindow());
    else {
        // window owns this object; headless is a second, non-owning pointer to it for tests that
        // need the concrete type.
        headless = new window::HeadlessWindow();
        window.reset(headless);
    }
    bool graphicsOk = true;
    if (opts.graphics && opts.openGl) {
        gl.reset(gfx::CreateGlApi({.keepEveryPicture = opts.keepEveryPicture}));
        // OpenGL without the SDL window counts as a failure, while graphics switched off leaves
        // this true and platform.graphics null.
        graphicsOk = gl && opts.sdlWindow;
    } else if (opts.graphics) {
        recorder = std::make_unique<gfx::RecordingApi>();
    }
    if (opts.sound)
        sound = std::make_unique<sound::SilentApi>();
    if (opts.music)
        music = std::make_unique<music::SilentApi>(&clock);

    platform.clock    = &clock;
    platform.system   = opts.realSystem ? sys::RealSystem() : static_cast<sys::System*>(&system);
    platform.window   = window.get();
    platform.graphics = gl ? gl.get() : static_cast<gfx::Api*>(recorder.get());
    platform.input    = &input;
    platform.sound    = sound.get();
    platform.music    = music.get();
    ready = !directory.empty() && window && graphicsOk;
}

Harness::~Harness()
{
    // The graphics api goes before the window, and the window before the folder, so a window
    // procedure handling Destroy still runs in the temporary directory but must not touch sound,
    // music or graphics.
    music.reset();
    sound.reset();
    recorder.reset();
    gl.reset();
    headless = nullptr;
    window.reset();                                  // delivers Destroy to the window procedure
    // Leaves the folder before it is removed, so the process does not stay in a deleted directory.
    if (!previousDirectory.empty() && chdir(previousDirectory.c_str()) != 0)
        fprintf(stderr, "harness: cannot return to %s\n", previousDirectory.c_str());
    if (!directory.empty()) {
        std::error_code ec;
        if (options.keepDirectory)
            fprintf(stderr, "harness: kept %s\n", directory.c_str());
        else
            std::filesystem::remove_all(directory, ec);
    }
}

std::string Harness::Path(const char* name) const { return directory + "/" + (name ? name : ""); }

bool Harness::WriteFile(const char* name, const void* data, size_t size) const
{
    std::filesystem::path path(Path(name));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

bool Harness::WriteFile(const char* name, const std::string& bytes) const
{
    return WriteFile(name, bytes.data(), bytes.size());
}

std::string Harness::ReadFile(const char* name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    // A missing file and an empty one both give an empty string; Exists tells them apart.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Harness::Exists(const char* name) const
{
    std::error_code ec;
    return std::filesystem::exists(Path(name), ec);
}

// A relative from is resolved in the temporary folder, as the constructor has already changed
// directory; previousDirectory holds the old one. Files already there are overwritten.
bool Harness::CopyIn(const std::string& from, const char* name) const
{
    std::error_code ec;
    std::filesystem::path to(Path(name));
    std::filesystem::create_directories(to.parent_path(), ec);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    return !ec;
}

} // namespace harness
