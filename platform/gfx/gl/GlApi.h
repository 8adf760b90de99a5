// The OpenGL 2.1 backend over SDL2: the api reads the adapter from a probe context, and each
// device draws into the SDL window of its window::Window (NativeHandle() is the SDL_Window*,
// created with SDL_WINDOW_OPENGL). The game's back buffer is an offscreen framebuffer of the
// requested size; Present scales it into the window (aspect kept, black borders in fullscreen).
#pragma once
#include "platform/gfx/Device.h"

namespace gfx {

// A device keeps a copy of every presented picture for GetFrontBuffer unless told otherwise; the
// copy costs as much as a layer of the frame. Without it, GetFrontBuffer answers only for a picture
// whose Present was announced by KeepNextFrontBuffer (when the frame is drawn straight into the
// window; an off-screen back buffer keeps its copy anyway).
struct GlOptions {
    bool keepEveryPicture = true;
};

Api* CreateGlApi(GlOptions options = {});            // null, with a message on stderr, when no display or GL 2.1 exists

// Where Present puts the back buffer in a drawable of the given size (GL's bottom-left origin):
// the largest centred picture of the same aspect, in a window as in full screen.
struct PresentRect { int32_t x0, y0, x1, y1; };
PresentRect PlacePicture(uint32_t backWidth, uint32_t backHeight, int32_t drawableWidth, int32_t drawableHeight);

// How focus drives the cooperative level of a fullscreen device: losing the focus (or being
// minimised) after having had it loses the device; regaining it makes it resettable.
class FocusTracker {
public:
    Result Update(bool fullscreen, bool focused, bool minimized);   // the cooperative level after this look
    Result State() const { return state_; }
    void   DeviceReset() { state_ = Result::Ok; }    // after a successful Reset

private:
    Result state_ = Result::Ok;
    bool   hadFocus_ = false;
};

} // namespace gfx
