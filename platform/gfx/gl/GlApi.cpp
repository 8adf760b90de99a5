/*
 * Reports a single OpenGL adapter and creates the devices that draw on it. CreateGlApi starts
 * SDL's video subsystem, turns away hosts without a usable display and returns the api object once
 * Probe has succeeded. Probe opens a short-lived window and context, lets Query fill the identity
 * and capabilities from them, then notes the desktop mode; the const queries answer from these
 * stored values and make no GL call. CreateDevice makes a lasting context on the caller's window,
 * loads the GL functions for it and hands it to a GlDevice, which owns it from then on.
 */
#include "platform/gfx/gl/GlApi.h"
#include <cstdio>
#include <cstring>
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/RasterThreads.h"
#include "platform/window/Window.h"

namespace gfx {

namespace {

struct SizeEntry { uint32_t width, height; };
constexpr SizeEntry GameSizes[] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}};
constexpr Format ModeFormats[] = {Format::R5G6B5, Format::X8R8G8B8};
// Must stay the product of the two table lengths, 4 * 2 = 8, because EnumAdapterModes splits one
// index over both tables.
constexpr uint32_t ModeCount = 8;

// SDL reads these attributes when the next window or context is created, so Probe and CreateDevice
// both call this before they create theirs.
void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

class GlApi final : public Api {
public:
    explicit GlApi(GlOptions options) : options_(options) {}
    // Balances the SDL_InitSubSystem call in CreateGlApi, so an object may only be built after
    // that call has succeeded.
    ~GlApi() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Opens a hidden probe window and context to learn what the driver offers.
    bool Probe()
    {
        SetContextAttributes();
        SDL_Window* w = SDL_CreateWindow("torv-probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w) {
            std::fprintf(stderr, "torv: cannot open an OpenGL window: %s\n", SDL_GetError());
            return false;
        }
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (!ctx) {
            std::fprintf(stderr, "torv: cannot create an OpenGL 2.1 context: %s\n", SDL_GetError());
            SDL_DestroyWindow(w);
            return false;
        }
        // SDL_GL_CreateContext has left the new context current, as Query needs. The result waits
        // in ok until the teardown is done, so a failed query frees the context and the window
        // too.
        bool ok = Query();
        SDL_GL_MakeCurrent(w, nullptr);
        SDL_GL_DeleteContext(ctx);
        SDL_DestroyWindow(w);
        if (!ok) return false;

        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
            // A 16-bit desktop counts as R5G6B5 and every other depth as X8R8G8B8, the two formats
            // the mode list knows.
            desktop_ = DisplayMode{static_cast<uint32_t>(dm.w), static_cast<uint32_t>(dm.h),
                                   static_cast<uint32_t>(dm.refresh_rate),
                                   SDL_BITSPERPIXEL(dm.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8};
        } else {
            // Some mode is still needed without an answer from SDL: its refresh rate goes into
            // every enumerated mode, and its format replaces an unknown back-buffer format in
            // CreateDevice.
            desktop_ = DisplayMode{1024, 768, 60, Format::X8R8G8B8};
        }
        return true;
    }

    uint32_t AdapterCount() const override { return 1; }

    Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const override
    {
        if (adapter != 0 || !out) return Result::InvalidCall;
        *out = id_;
        return Result::Ok;
    }

    Result GetDeviceCaps(uint32_t adapter, DeviceType, Caps* out) const override
    {
        if (adapter != 0 || !out) return Result::InvalidCall;
        *out = caps_;
        return Result::Ok;
    }

    Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const override
    {
        if (adapter != 0 || !out) return Result::InvalidCall;
        *out = desktop_;
        return Result::Ok;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter) const override { return adapter == 0 ? ModeCount : 0; }

    Result EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) const override
    {
        // The index walks the four sizes in the first format, then again in the second: mode 5
        // gives 5 % 4 = 1 and 5 / 4 = 1, so 640 x 480 in X8R8G8B8.
        if (adapter != 0 || mode >= ModeCount || !out) return Result::InvalidCall;
        // The game sizes are always offered: fullscreen scales them into the desktop mode.
        const SizeEntry& s = GameSizes[mode % 4];
        *out = DisplayMode{s.width, s.height, desktop_.refreshRate, ModeFormats[mode / 4]};
        return Result::Ok;
    }

    Result CheckDeviceFormat(uint32_t adapter, DeviceType, Format, uint32_t usage, Format check) const override
    {
        if (adapter != 0) return Result::InvalidCall;
        if (usage & Usage::DepthStencil) {
            bool depth = check == Format::D16 || check == Format::D24X8 || check == Format::D24S8 || check == Format::D32;
            return depth ? Result::Ok : Result::NotAvailable;
        }
        return FormatBytesPerPixel(check) > 0 ? Result::Ok : Result::NotAvailable;
    }

    Result CreateDevice(uint32_t adapter, DeviceType, window::Window* focus, uint32_t, PresentParams* params,
                        Device** out) override
    {
        // Works on a copy of the parameters and writes it back only after Init has succeeded, so a
        // failed call leaves the caller's values alone and *out null.
        if (!out) return Result::InvalidCall;
        *out = nullptr;
        if (adapter != 0 || !params) return Result::InvalidCall;
        auto* win = static_cast<window::Window*>(params->deviceWindow ? params->deviceWindow : focus);
        SDL_Window* sdl = win ? static_cast<SDL_Window*>(win->NativeHandle()) : nullptr;
        if (!sdl) return Result::InvalidCall;
        if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) {
            std::fprintf(stderr, "torv: the window was not made for OpenGL\n");
            return Result::NotAvailable;
        }
        PresentParams pp = *params;
        // Missing sizes come from the window in windowed mode alone; a fullscreen request has to
        // name both or is refused below. A request of 0 x 480 in an 800 x 600 window becomes 800 x
        // 480.
        if (pp.windowed && (pp.backBufferWidth == 0 || pp.backBufferHeight == 0)) {
            int w = 0, h = 0;
            SDL_GetWindowSize(sdl, &w, &h);
            if (pp.backBufferWidth == 0) pp.backBufferWidth = static_cast<uint32_t>(w);
            if (pp.backBufferHeight == 0) pp.backBufferHeight = static_cast<uint32_t>(h);
        }
        if (pp.backBufferWidth == 0 || pp.backBufferHeight == 0) return Result::InvalidCall;
        if (pp.backBufferFormat == Format::Unknown) pp.backBufferFormat = desktop_.format;

        SetContextAttributes();
        SDL_GLContext ctx = SDL_GL_CreateContext(sdl);
        if (!ctx) {
            std::fprintf(stderr, "torv: cannot create an OpenGL 2.1 context: %s\n", SDL_GetError());
            return Result::NotAvailable;
        }
        SDL_GL_MakeCurrent(sdl, ctx);
        const char* missing = nullptr;
        // The pointers Query loaded came from the probe context, which has been deleted since, so
        // they are fetched anew. The context still belongs to this method here, hence the explicit
        // delete on failure.
        if (!gl::LoadFunctions(&missing)) {
            std::fprintf(stderr, "torv: OpenGL lacks %s\n", missing);
            SDL_GL_DeleteContext(ctx);
            return Result::NotAvailable;
        }
        gl::SpreadRasterWorkersUnlessTurnedOff();     // the context has just started them
        // From here the context belongs to the device, whose destructor deletes it; the failure
        // path below must not delete it a second time.
        auto* device = new gl::GlDevice(sdl, ctx, caps_, options_.keepEveryPicture);
        Result r = device->Init(pp);
        if (r != Result::Ok) {
            delete device;
            return r;
        }
        *params = pp;
        *out = device;
        return Result::Ok;
    }

private:
    // Needs a current context. The requirements are checked before id_ and caps_ are written, so a
    // false result leaves both untouched.
    bool Query()
    {
        const char* missing = nullptr;
        int version = gl::ContextVersion();
        if (version < 21) {
            std::fprintf(stderr, "torv: OpenGL 2.1 is needed, the driver offers %s\n",
                         reinterpret_cast<const char*>(glGetString(GL_VERSION)));
            return false;
        }
        if (!gl::LoadFunctions(&missing)) {
            std::fprintf(stderr, "torv: OpenGL lacks %s\n", missing);
            return false;
        }
        // SetupArrays passes vertex colours with GL_BGRA as the component count, which GL accepts
        // from version 3.2 on and earlier only with one of these extensions.
        bool bgra = version >= 32 || gl::HasExtension("GL_ARB_vertex_array_bgra") || gl::HasExtension("GL_EXT_vertex_array_bgra");
        if (!bgra) {
            std::fprintf(stderr, "torv: OpenGL lacks BGRA vertex colours (GL_ARB_vertex_array_bgra)\n");
            return false;
        }
        id_ = AdapterIdentifier{};
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // glGetString may return null, which must not reach a %s; snprintf cuts names that are too
        // long and still ends them with a zero.
        std::snprintf(id_.description, sizeof id_.description, "%s (%s)", renderer ? renderer : "OpenGL",
                      vendor ? vendor : "unknown vendor");
        std::snprintf(id_.driver, sizeof id_.driver, "OpenGL %s", ver ? ver : "");

        GLint units = 1, maxSize = 256;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        bool combine = version >= 13 || gl::HasExtension("GL_ARB_texture_env_combine");
        caps_ = Caps{};
        caps_.canManageResource = true;
        caps_.presentImmediate = true;
        caps_.hwRasterization = true;
        caps_.hwTransformAndLight = true;
        caps_.textureVideoMemory = true;
        caps_.tlVertexVideoMemory = true;
        caps_.clipTlVerts = true;
        caps_.srcBlendSrcAlpha = caps_.srcBlendInvSrcAlpha = caps_.srcBlendOne = true;
        caps_.destBlendSrcAlpha = caps_.destBlendInvSrcAlpha = caps_.destBlendOne = true;
        caps_.alphaGouraudBlend = caps_.colorGouraudRgb = true;
        caps_.textureAlpha = caps_.textureMipmap = true;
        caps_.filterMagLinear = caps_.filterMinLinear = caps_.filterMipLinear = true;
        caps_.opSelectArg1 = true;
        caps_.opAdd = combine || gl::HasExtension("GL_ARB_texture_env_add");
        caps_.opAddSigned = caps_.opAddSigned2x = caps_.opModulate2x = combine;
        caps_.maxTextureWidth = caps_.maxTextureHeight = static_cast<uint32_t>(maxSize);
        caps_.maxTextureRepeat = static_cast<uint32_t>(maxSize);
        caps_.maxTextureAspectRatio = static_cast<uint32_t>(maxSize);
        // Two units at most are reported, however many GL has. ApplyStages turns off stages at or
        // above this number, so with one unit the second stage never runs.
        caps_.maxTextureBlendStages = units >= 2 ? 2 : 1;
        caps_.maxSimultaneousTextures = units >= 2 ? 2 : 1;
        caps_.maxUserClipPlanes = 0;
        caps_.maxPrimitiveCount = 0xFFFFF;
        caps_.maxVertexIndex = 0xFFFFFF;
        return true;
    }

    GlOptions         options_;
    AdapterIdentifier id_ = {};
    Caps              caps_ = {};
    DisplayMode       desktop_ = {};
};

} // namespace

// The caller owns the returned object. Past the init, the early exits quit the video subsystem
// themselves, while the last one leaves that to the GlApi destructor; doing both would unbalance
// SDL's count.
Api* CreateGlApi(GlOptions options)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "torv: no display for graphics (%s)\n", SDL_GetError());
        return nullptr;
    }
    // SDL falls back to its invisible drivers when no screen answers; nobody would see the game there.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // A driver named in SDL_VIDEODRIVER was chosen on purpose, so an invisible one is then
    // accepted.
    if (invisible && !SDL_getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "torv: no display for graphics (only SDL's %s video driver answered)\n", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    if (SDL_GetNumVideoDisplays() < 1) {
        std::fprintf(stderr, "torv: no display for graphics (the video driver lists no screen)\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    auto* api = new GlApi(options);
    if (!api->Probe()) {
        delete api;                                  // also quits the video subsystem
        return nullptr;
    }
    return api;
}

} // namespace gfx
