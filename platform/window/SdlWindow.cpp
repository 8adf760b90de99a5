// SDL events become the window messages; the procedure runs only inside DispatchMessage.
#include "platform/window/SdlWindow.h"
#include "platform/window/WindowCommon.h"

#include <SDL.h>
#include <cstdio>
#include <string>

namespace window {
namespace {

constexpr uint32_t ThickFrame = 0x00040000;          // the resizable frame bit of the style

intptr_t PackSize(int width, int height) { return intptr_t((width & 0xFFFF) | ((height & 0xFFFF) << 16)); }

class SdlWindow final : public Window {
public:
    ~SdlWindow() override
    {
        DeliverDestroy();
        if (window_)
            SDL_DestroyWindow(window_);
        if (videoStarted_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool RegisterClass(const char* className, WindowProc proc) override { return classes_.Register(className, proc); }
    void UnregisterClass(const char* className) override { classes_.Unregister(className); }

    bool Create(const char* className, const char* title, uint32_t style, int x, int y, int width,
                int height) override
    {
        WindowProc proc = classes_.Find(className);
        if (!proc || window_)
            return false;
        // Closing the window is the procedure's decision, not SDL's.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (!videoStarted_ && !StartVideo())
            return false;
        uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (style & ThickFrame)
            flags |= SDL_WINDOW_RESIZABLE;
        window_ = SDL_CreateWindow(title ? title : "", x, y, width > 0 ? width : 1, height > 0 ? height : 1, flags);
        if (!window_) {
            fprintf(stderr, "torv: cannot open a window: %s\n", SDL_GetError());
            return false;
        }
        proc_ = proc;
        id_   = SDL_GetWindowID(window_);
        return true;
    }

    void Show() override
    {
        if (!window_)
            return;
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }

    void Update() override {}                        // drawing happens through the graphics device

    bool PeekMessage(Msg* msg, bool remove) override
    {
        if (!msg)
            return false;
        Translate();
        return remove ? queue_.Pop(msg) : queue_.Peek(msg);
    }

    bool GetMessage(Msg* msg) override
    {
        if (!msg)
            return false;
        Translate();
        while (queue_.Count() == 0) {
            SDL_Event event;
            if (!SDL_WaitEvent(&event)) {
                *msg = Msg{Message::None, 0, 0};
                return false;
            }
            Enqueue(event);
        }
        queue_.Pop(msg);
        return msg->message != Message::Quit;
    }

    intptr_t DispatchMessage(const Msg& msg) override
    {
        if (msg.message == Message::Quit)
            return 0;                                // a thread message: no window sees it
        if (!proc_ || destroyed_)
            return DefWindowProc(msg.message, msg.wParam, msg.lParam);
        return proc_(this, msg.message, msg.wParam, msg.lParam);
    }

    intptr_t DefWindowProc(Message message, uintptr_t, intptr_t) override
    {
        if (message == Message::Close) {
            // The window goes away for the user; the SDL window lives on until the destructor,
            // since a graphics context may still be bound to it.
            if (window_)
                SDL_HideWindow(window_);
            DeliverDestroy();
        }
        return 0;
    }

    void PostQuitMessage(int code) override { queue_.Push(Msg{Message::Quit, uintptr_t(code), 0}); }

    void SetTitle(const char* title) override
    {
        if (window_)
            SDL_SetWindowTitle(window_, title ? title : "");
    }

    void SetClientSize(int width, int height) override
    {
        if (window_ && width > 0 && height > 0)
            SDL_SetWindowSize(window_, width, height);
    }

    bool IsForeground() const override
    {
        return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }

    void* NativeHandle() const override { return window_; }

private:
    // Opens SDL's video on a real display. SDL falls back to a window nobody can see when it
    // reaches none; a player is better told (those drivers still serve anyone who names them).
    // A display that is there but busy can refuse a connection for a moment, so a few tries.
    bool StartVideo()
    {
        bool displayNamed = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt > 0)
                SDL_Delay(100);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                if (displayNamed)
                    continue;
                fprintf(stderr, "torv: cannot open a window: %s\n", SDL_GetError());
                return false;
            }
            const char* driver = SDL_GetCurrentVideoDriver();
            bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
            if (!invisible || (asked && SDL_strcasecmp(asked, driver) == 0)) {
                videoStarted_ = true;
                return true;
            }
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (!displayNamed)
                break;
        }
        if (displayNamed)
            fprintf(stderr, "torv: cannot open a window: the display does not answer\n");
        else
            fprintf(stderr, "torv: cannot open a window: no display (DISPLAY is not set or unreachable)\n");
        return false;
    }

    // Moves every waiting SDL event into the queue; events that are not window messages are
    // dropped here (input reads its own through an event watch), so SDL's queue never fills.
    void Translate()
    {
        SDL_Event event;
        while (!queue_.Full() && SDL_PollEvent(&event))
            Enqueue(event);
    }

    void Enqueue(const SDL_Event& event)
    {
        if (event.type == SDL_QUIT) {                // a signal asking the program to end
            queue_.Push(Msg{Message::Close, 0, 0});
            return;
        }
        if (event.type != SDL_WINDOWEVENT || event.window.windowID != id_)
            return;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:        queue_.Push(Msg{Message::Close, 0, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: queue_.Push(Msg{Message::ActivateApp, 1, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:   queue_.Push(Msg{Message::ActivateApp, 0, 0}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            queue_.Push(Msg{Message::Size, 0, PackSize(event.window.data1, event.window.data2)});
            break;
        case SDL_WINDOWEVENT_EXPOSED:      queue_.Push(Msg{Message::Paint, 0, 0}); break;
        default: break;
        }
    }

    void DeliverDestroy()
    {
        if (!window_ || destroyed_)
            return;
        destroyed_ = true;                           // before the call: the procedure may close again
        if (proc_)
            proc_(this, Message::Destroy, 0, 0);
    }

    detail::ClassTable   classes_;
    detail::MessageQueue queue_;
    WindowProc  proc_         = nullptr;
    SDL_Window* window_       = nullptr;
    uint32_t    id_           = 0;
    bool        videoStarted_ = false;
    bool        destroyed_    = false;
};

} // namespace

Window* CreateSdlWindow() { return new SdlWindow(); }

} // namespace window
