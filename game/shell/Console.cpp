#include <cstdarg>
#include <cstdio>

#include "game/shell/Game.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

void ConsolePrint(const char* format, ...)
{
    if (!gGame) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(gGame->consoleLine[gGame->consoleIndex], Game::ConsoleLineBytes, format, args);
    va_end(args);
    gGame->consoleIndex = static_cast<uint8_t>((gGame->consoleIndex + 1) % Game::ConsoleLines);
}

#pragma GCC diagnostic pop
