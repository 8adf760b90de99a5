// The common base of the program's long-lived objects (Game, Input, the level map, the panel
// engine, sounds, the music player): owners delete them through it.
#pragma once

class Base {
public:
    virtual ~Base() = default;
};
