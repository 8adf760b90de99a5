// A bare SDL window for the OpenGL tests: NativeHandle() is its SDL_Window*, made for OpenGL.
#pragma once
#include <SDL.h>
#include "platform/window/Window.h"

class SdlTestWindow final : public window::Window {
public:
    // Hidden unless asked: the pictures are read from the device, and a visible window could stand
    // in front of another test's window on a shared display.
    SdlTestWindow(int width, int height, bool visible = false)
    {
        window_ = SDL_CreateWindow("torv test", 0, 0, width, height,
                                   SDL_WINDOW_OPENGL | (visible ? 0 : SDL_WINDOW_HIDDEN));
    }
    ~SdlTestWindow() override
    {
        if (window_) SDL_DestroyWindow(window_);
    }
    bool     RegisterClass(const char*, window::WindowProc) override { return true; }
    void     UnregisterClass(const char*) override {}
    bool     Create(const char*, const char*, uint32_t, int, int, int, int) override { return window_ != nullptr; }
    void     Show() override {}
    void     Update() override {}
    bool     PeekMessage(window::Msg*, bool) override
    {
        SDL_PumpEvents();
        return false;
    }
    bool     GetMessage(window::Msg*) override { return false; }
    intptr_t DispatchMessage(const window::Msg&) override { return 0; }
    intptr_t DefWindowProc(window::Message, uintptr_t, intptr_t) override { return 0; }
    void     PostQuitMessage(int) override {}
    void     SetTitle(const char*) override {}
    void     SetClientSize(int width, int height) override { SDL_SetWindowSize(window_, width, height); }
    bool     IsForeground() const override { return true; }
    void*    NativeHandle() const override { return window_; }

private:
    SDL_Window* window_ = nullptr;
};
