// The real keyboard and mouse over SDL2. The keyboard reads SDL's key state in scan codes;
// the mouse adds up SDL's motion, wheel and button events between reads. An exclusive mouse
// is SDL's relative mouse mode while the window has the focus.
#pragma once
#include "platform/input/Input.h"

namespace input {

Api*    CreateSdlInput(window::Window* window);      // caller deletes; null when SDL's events fail
uint8_t ScanCodeFromSdl(int sdlScancode);            // the classic scan code, 0 for keys without one

} // namespace input
