// The window the device presents into: its real size in pixels, and full screen that covers the
// display with or without a window manager.
#pragma once
#include <SDL.h>
#include <atomic>

namespace gfx::gl {

class GlDrawable {
public:
    explicit GlDrawable(SDL_Window* window);
    ~GlDrawable();
    GlDrawable(const GlDrawable&) = delete;
    GlDrawable& operator=(const GlDrawable&) = delete;

    // Full screen over the window's display, or back to the window it was before.
    void SetFullscreen(bool fullscreen);
    bool Fullscreen() const;
    // The size the window has on the screen now. SDL's own figure is what it asked for, which a
    // display without a window manager never grants; so the window system is asked, again
    // whenever a window event or a mode switch may have changed the answer.
    void Size(int* width, int* height);

private:
    static int SDLCALL Watch(void* self, SDL_Event* event);
    bool AskWindowSystem(int* x, int* y, int* width, int* height) const;
    void MoveResize(int x, int y, int width, int height);

    SDL_Window*       window_;
    uint32_t          id_;
    std::atomic<bool> stale_{true};
    int               width_ = 0, height_ = 0;
    bool              covered_ = false;          // full screen made by moving the window ourselves
    int               savedX_ = 0, savedY_ = 0, savedW_ = 0, savedH_ = 0;
};

} // namespace gfx::gl
