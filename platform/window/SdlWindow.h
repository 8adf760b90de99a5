// The real window: SDL2, made for OpenGL. NativeHandle() is the SDL_Window*.
#pragma once
#include "platform/window/Window.h"

namespace window {

Window* CreateSdlWindow();                           // caller deletes; the window opens on Create

} // namespace window
