// torvview FOLDER LEVEL STAGE [--shot FILE]: one stage of a data folder drawn by the game's own
// world code on OpenGL, with a free-flying camera. The folder's setup.dat is read as the game
// reads it, and "gamelog.html" in the folder where torvview was started gets the game's rows for
// everything loaded. Mouse turns, W A S D fly (Shift faster), Q and E go down and up, F12 saves
// Screenshots/shot%d.bmp beside the log, Escape or closing the window ends. With --shot the
// start view is saved to FILE as BMP and the viewer ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/image/Image.h"
#include "platform/input/SdlInput.h"
#include "platform/system/System.h"
#include "platform/window/SdlWindow.h"
#include "tools/formats/Options.h"
#include "tools/view/ViewText.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Usage = "usage: torvview FOLDER LEVEL STAGE [--shot FILE]\n";
constexpr float Pi = 3.14159265f;

// Angles are in radians. The position is held in double and narrowed to float only where the
// device or the leaf search needs it.
struct Camera {
    double x = 0, y = 0, z = 0;
    float  yaw = 0, pitch = 0;                      // yaw 0 looks along +z

    // Turns the unit vector along +z by the two angles. The length stays 1, so flying speed does
    // not depend on where the camera looks.
    gfx::Vec3 Forward() const
    {
        gfx::Matrix r = gfx::MatrixRotationYawPitchRoll(yaw, pitch, 0);
        return gfx::Vec3TransformNormal({0, 0, 1}, r);
    }
};

// Accepts 0 to 99 and requires the text to end where the number does: "07" gives 7, "12a" and
// "100" are refused. Numbers too big for long come back as its limit and fail the range test too.
// On failure *out keeps its value.
bool ParseNumber(const char* text, int* out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 99) return false;
    *out = int(v);
    return true;
}

// Screenshots\shot%d.bmp in dir: the first free number, as the game counts them.
bool SaveFront(gfx::Device* device, uint32_t width, uint32_t height, const fs::path& file)
{
    // The front buffer holds the picture last presented, so callers have to call Present first.
    // The surface is released whether or not the copy or the file succeeded.
    gfx::Surface* s = nullptr;
    if (gfx::Failed(device->CreateImageSurface(width, height, gfx::Format::A8R8G8B8, &s))) return false;
    bool ok = gfx::Succeeded(device->GetFrontBuffer(s)) && gfx::Succeeded(image::SaveSurfaceToBmp(file.string().c_str(), s));
    s->Release();
    return ok;
}

// Returns the lowest unused number, so a deleted shot leaves a gap that is filled first: with
// shot0 and shot2 present the result is shot1. The search ends at 1000, and that name is returned
// even if it is taken.
fs::path NextShot(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir / "Screenshots", ec);
    for (int n = 0;; ++n) {
        fs::path p = dir / "Screenshots" / ("shot" + std::to_string(n) + ".bmp");
        if (!fs::exists(p) || n == 1000) return p;
    }
}

void SetCamera(gfx::Device* device, const Camera& cam)
{
    gfx::Vec3 eye = {float(cam.x), float(cam.y), float(cam.z)};
    gfx::Vec3 f = cam.Forward();
    // Past straight up or down the up vector has to flip, or the picture would turn over. With the
    // pitch limit in main's loop it stays at +1.
    gfx::Vec3 up = {0, std::cos(cam.pitch) < 0 ? -1.0f : 1.0f, 0};
    // These states are set again for each frame because TextLine::Draw left the device in 2D state
    // at the end of the one before.
    device->SetRenderState(gfx::RenderState::ZEnable, 1);
    device->SetRenderState(gfx::RenderState::CullMode, uint32_t(gfx::Cull::Ccw));
    device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    // One and Zero make the source replace the target, so drawing starts out opaque although
    // blending is enabled.
    device->SetRenderState(gfx::RenderState::SrcBlend, uint32_t(gfx::Blend::One));
    device->SetRenderState(gfx::RenderState::DestBlend, uint32_t(gfx::Blend::Zero));
    device->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity());
    device->SetTransform(gfx::TransformType::View, gfx::MatrixLookAtLH(eye, {eye.x + f.x, eye.y + f.y, eye.z + f.z}, up));
    // The vertical field of view is 1.122 radians, about 64 degrees, and the aspect ratio is fixed
    // instead of being taken from the window size. Anything nearer than 5 or farther than 10000
    // units is cut off.
    device->SetTransform(gfx::TransformType::Projection, gfx::MatrixPerspectiveFovLH(1.122f, 1.9946620f, 5, 10000));
}

} // namespace

int main(int argc, char** argv)
{
    if (int code = fmt::HelpOrUnknownOption(argc, argv, Usage, {"--shot"}); code >= 0) return code;
    int level = 0, stage = 0;
    const char* shot = nullptr;
    if (argc == 6 && std::string(argv[4]) == "--shot") shot = argv[5];
    if ((argc != 4 && !shot) || !ParseNumber(argv[2], &level) || !ParseNumber(argv[3], &stage)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    // Relative paths must be resolved before the current folder changes below, or the shot would
    // land in the data folder. The log path is built from start for the same reason.
    const fs::path shotFile = shot ? fs::absolute(shot, ec) : fs::path();
    LogSetFile((start / LogFileName).string().c_str());
    fs::current_path(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "torvview: cannot open the folder %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }

    Platform platform;
    platform.clock = sys::RealClock();
    platform.system = sys::RealSystem();
    window::Window* window = window::CreateSdlWindow();
    platform.window = window;
    platform.graphics = gfx::CreateGlApi();
    platform.input = input::CreateSdlInput(window);
    int code = 0;
    {
        window->RegisterClass(WindowClassName, WndProc);
        gGame = new Game(platform);                  // setup.dat, the log, the settings summary
        Game& game = *gGame;
        // These overrides must follow the Game constructor, which loads the stored settings, and
        // come before the window and device are made.
        gSettings.windowed = 1;                      // the viewer always runs in a window
        gSettings.sound = 0;
        gSettings.music = 0;
        char title[64];
        std::snprintf(title, sizeof title, "torvview %d%d", level, stage);
        window->Create(WindowClassName, title, window::Style::OverlappedWindow, 0, 0, gSettings.width, gSettings.height);
        window->Show();
        window->Update();

        // The graphics pointer is tested first, so Init is not reached without it. A failure still
        // goes through the shared clean-up at the end.
        if (!platform.graphics || !game.Init(window)) {
            std::fputs("torvview: the graphics device could not be started (see gamelog.html)\n", stderr);
            code = 1;
        } else {
            // LoadCurrentMap takes no arguments, so level and stage have to be set before the
            // call.
            game.level = level;
            game.stage = stage;
            game.LoadCurrentMap();
            LevelMap& map = *game.levelMap;
            if (!map.ready) {
                std::fprintf(stderr, "torvview: stage %d%d did not load (see gamelog.html)\n", level, stage);
                code = 1;                            // the empty view is still shown
            }

            Camera cam;
            cam.x = map.start[0];
            cam.y = map.start[1] + double(game.eyeHeight);
            cam.z = map.start[2];
            // x goes first because yaw 0 looks along +z: a goal straight along +x from the start
            // gives Pi / 2. The next line covers a goal directly above, below or at the start,
            // where there is no direction to face.
            cam.yaw = std::atan2(float(map.goal[0] - map.start[0]), float(map.goal[2] - map.start[2]));
            if (map.goal[0] == map.start[0] && map.goal[2] == map.start[2]) cam.yaw = 0;

            // The vertex array is part of the object: 96 * 35 * 6 vertices of 16 bytes take about
            // 320 KB of main's stack.
            view::TextLine text;
            char line[160] = "";
            uint32_t last = platform.clock->TimeGetTime(), second = last;
            int frames = 0, fps = 0, drawnFrames = 0;
            while (!game.quit) {
                window::Msg msg;
                while (window->PeekMessage(&msg, true)) window->DispatchMessage(msg);
                // A dispatched message can set quit, so it is tested again before another frame is
                // drawn.
                if (game.quit) break;
                uint32_t now = platform.clock->TimeGetTime();
                // Unsigned subtraction survives the wrap of the 32-bit millisecond counter: from
                // 4294967290 to 4 gives 10.
                float dt = float(now - last);
                last = now;
                // Limits the jump after a stall: a pause of 2000 ms moves the camera 50 units at
                // normal speed, not 1000.
                if (dt > 100) dt = 100;
                if (now - second >= 1000) {
                    fps = frames;
                    frames = 0;
                    second = now;
                }
                // Waiting keeps the loop from spinning while the device is unusable. last is
                // already updated, so the wait does not pile up into one long step.
                if (!game.CheckDevice()) {
                    platform.clock->Sleep(50);
                    continue;
                }

                Input& in = *game.input;
                in.Poll();
                if (in.KeyPressed(input::Key::Escape)) break;
                // Mouse movement is already an amount per frame, so it is not multiplied by dt.
                // 100 counts turn the view by 0.2 radians, about 11 degrees.
                cam.yaw += float(in.mouseX) * 0.002f;
                cam.pitch += float(in.mouseY) * 0.002f;
                // The limit stays just short of Pi / 2 (1.5708), where the view direction would be
                // parallel to the up vector and the look-at matrix would break down.
                if (cam.pitch > 1.5f) cam.pitch = 1.5f;
                if (cam.pitch < -1.5f) cam.pitch = -1.5f;
                if (cam.yaw > Pi) cam.yaw -= 2 * Pi;
                if (cam.yaw < -Pi) cam.yaw += 2 * Pi;
                // The distance for this frame: 16 ms give 8 units, or 24 with Shift.
                float speed = dt * ((in.KeyDown(input::Key::LShift) || in.KeyDown(input::Key::RShift)) ? 1.5f : 0.5f);
                gfx::Vec3 f = cam.Forward();
                // Opposite keys cancel out, and holding W and Up together still counts as 1.
                float fwd = float(in.KeyDown(input::Key::W) || in.KeyDown(input::Key::Up)) -
                            float(in.KeyDown(input::Key::S) || in.KeyDown(input::Key::Down));
                float side = float(in.KeyDown(input::Key::D) || in.KeyDown(input::Key::Right)) -
                             float(in.KeyDown(input::Key::A) || in.KeyDown(input::Key::Left));
                float rise = float(in.KeyDown(input::Key::E)) - float(in.KeyDown(input::Key::Q));
                // The sideways direction is (cos yaw, 0, -sin yaw), which ignores pitch and so
                // stays level; at yaw 0, D moves along +x. The parts are simply added, so flying
                // level with W and D together is about 1.4 times as fast.
                cam.x += double(speed * (f.x * fwd + std::cos(cam.yaw) * side));
                cam.y += double(speed * (f.y * fwd + rise));
                cam.z += double(speed * (f.z * fwd - std::sin(cam.yaw) * side));

                gfx::Device* dev = game.device;
                // The whole screen is cleared, the bar above the picture with the status line in it too.
                const gfx::Viewport full = game.FullScreenViewport();
                dev->SetViewport(full);
                dev->ClearTarget(gfx::Clear::Target | gfx::Clear::ZBuffer, 0xFF000000u, 1.0f);
                dev->SetViewport(game.viewport);
                dev->BeginScene();
                SetCamera(dev, cam);
                // The leaf and the frustum must be renewed after SetCamera and before
                // RenderLevelMap, which is passed only the eye position.
                map.currentLeaf = map.bsp->LocateLeaf(float(cam.x), float(cam.y), float(cam.z));
                map.bsp->ExtractFrustum();
                uint32_t triangles = map.RenderLevelMap(cam.x, cam.y, cam.z);
                // The line goes into the black bar above the picture.
                const uint32_t w = uint32_t(gSettings.width), h = uint32_t(gSettings.height);
                dev->SetViewport(full);
                std::snprintf(line, sizeof line, "%d fps  leaf %d  polygons %u/%u  triangles %u  [%d, %d, %d]", fps,
                              int(map.currentLeaf), map.polygonsDrawn, map.polygonsTested, triangles, int(cam.x),
                              int(cam.y), int(cam.z));
                // At scale 2 the seven dot rows cover 14 pixels, from y = 8 to 22.
                text.Draw(dev, w, h, 8, 8, 2, 0xFFFFFF60u, line);
                dev->EndScene();
                dev->Present();
                ++frames;
                ++drawnFrames;

                // Only presented frames count, so rounds skipped by CheckDevice do not use up the
                // three. The status line is part of the saved picture.
                if (shot && drawnFrames == 3) {
                    if (!SaveFront(dev, w, h, shotFile)) {
                        std::fprintf(stderr, "torvview: cannot write %s\n", shotFile.string().c_str());
                        code = 1;
                    }
                    break;
                }
                if (in.KeyPressed(input::Key::F12)) {
                    // start is used because the current folder is now the data folder. A failed
                    // F12 shot is reported but leaves the exit code alone.
                    fs::path p = NextShot(start);
                    if (!SaveFront(dev, w, h, p)) std::fprintf(stderr, "torvview: cannot write %s\n", p.string().c_str());
                }
            }
        }
        // The game was built on the platform objects, so it goes before them. The input was
        // created from the window and is therefore deleted before it.
        delete gGame;                                // the shut-down rows, the map's among them
        gGame = nullptr;
        window->UnregisterClass(WindowClassName);
    }
    delete platform.input;
    delete platform.graphics;
    delete window;
    return code;
}
