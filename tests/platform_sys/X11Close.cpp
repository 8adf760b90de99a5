// What a window manager's close button sends: WM_DELETE_WINDOW. Apart from the tests, as the
// X11 headers' macros clash with ordinary names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// 1 when sent, 0 when sending failed, -1 when the window is not on an X11 display.
int SendWindowManagerClose(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return -1;
    Display* display = info.info.x11.display;
    XEvent e{};
    e.xclient.type         = ClientMessage;
    e.xclient.window       = info.info.x11.window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format       = 32;
    e.xclient.data.l[0]    = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1]    = CurrentTime;
    int ok = XSendEvent(display, info.info.x11.window, False, NoEventMask, &e) != 0;
    XFlush(display);
    return ok;
}
