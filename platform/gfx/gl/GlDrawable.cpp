/*
 * Caches the window's pixel size and switches the window to full screen and back. An SDL event
 * watch, registered for the object's whole life, marks the cached size stale, and the next Size
 * call asks again: X11 first, SDL if that gives no answer. SetFullscreen lets SDL switch first,
 * then measures the window and moves it itself if it does not match the display.
 */
#include "platform/gfx/gl/GlDrawable.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace gfx::gl {

GlDrawable::GlDrawable(SDL_Window* window) : window_(window), id_(SDL_GetWindowID(window))
{
    SDL_AddEventWatch(&GlDrawable::Watch, this);
}

GlDrawable::~GlDrawable() { SDL_DelEventWatch(&GlDrawable::Watch, this); }

// SDL may call this on whichever thread adds the event, so it only sets the atomic flag. SDL
// ignores a watch's return value.
int SDLCALL GlDrawable::Watch(void* self, SDL_Event* event)
{
    auto* d = static_cast<GlDrawable*>(self);
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == d->id_) d->stale_ = true;
    return 1;
}

// The desktop flag contains the plain fullscreen bit, so either kind counts.
bool GlDrawable::Fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void GlDrawable::SetFullscreen(bool fullscreen)
{
    stale_ = true;
    if (Fullscreen() == fullscreen) return;
    int x = 0, y = 0, w = 0, h = 0;
    // Measured before SDL switches, since afterwards the windowed rectangle may be gone.
    const bool known = AskWindowSystem(&x, &y, &w, &h);
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!known) return;
    if (fullscreen) {
        // SDL asks the window manager and waits a moment for it; with none the window keeps its
        // place and size, so it is moved over the display here.
        SDL_Rect display;
        int cx = 0, cy = 0, cw = 0, ch = 0;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) != 0) return;
        // An 800x600 window still 800x600 on a 1920x1080 display goes on to be moved; one already
        // 1920x1080 is left alone and covered_ stays false.
        if (!AskWindowSystem(&cx, &cy, &cw, &ch) || (cw == display.w && ch == display.h)) return;
        savedX_ = x, savedY_ = y, savedW_ = w, savedH_ = h;
        covered_ = true;
        MoveResize(display.x, display.y, display.w, display.h);
    } else if (covered_) {
        covered_ = false;
        MoveResize(savedX_, savedY_, savedW_, savedH_);
    }
}

void GlDrawable::Size(int* width, int* height)
{
    // Cleared before asking, so an event arriving during the query causes another one next time.
    if (stale_.exchange(false)) {
        int x = 0, y = 0;
        if (!AskWindowSystem(&x, &y, &width_, &height_)) SDL_GL_GetDrawableSize(window_, &width_, &height_);
    }
    *width = width_;
    *height = height_;
}

bool GlDrawable::AskWindowSystem(int* x, int* y, int* width, int* height) const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version before filling info.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        ::Window root = 0, child = 0;
        int gx = 0, gy = 0;
        unsigned gw = 0, gh = 0, border = 0, depth = 0;
        if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &gx, &gy, &gw, &gh, &border, &depth))
            return false;
        // XGetGeometry's position is relative to the parent window, so it is replaced by root
        // coordinates.
        XTranslateCoordinates(info.info.x11.display, info.info.x11.window, root, 0, 0, &gx, &gy, &child);
        *x = gx, *y = gy, *width = static_cast<int>(gw), *height = static_cast<int>(gh);
        return true;
    }
#endif
    (void)x, (void)y, (void)width, (void)height;
    return false;
}

void GlDrawable::MoveResize(int x, int y, int width, int height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XRaiseWindow(info.info.x11.display, info.info.x11.window);
        // Waits until the server has handled the move, so a later size query sees it.
        XSync(info.info.x11.display, False);
    }
#endif
    (void)x, (void)y, (void)width, (void)height;
    stale_ = true;
}

} // namespace gfx::gl
