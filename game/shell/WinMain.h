// The program's entry and its window procedure. torv's main wires the real backends into a
// Platform and calls WinMain; tests call it with the harness.
#pragma once
#include <cstdint>

#include "platform/Platform.h"

constexpr const char* WindowClassName = "Torv";
constexpr const char* WindowTitle     = ":: torv ::";

int      WinMain(const Platform& platform,           // start-up, main loop, shut-down; 0, or 1 when
                 const char* playDemo = nullptr);    // no window could be made. playDemo: a demo file
                                                     // played as the loop starts
intptr_t WndProc(window::Window* window, window::Message message, uintptr_t wParam, intptr_t lParam);
