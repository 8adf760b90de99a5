// torv.cfg: the settings beyond setup.dat's record, plain text beside it. One "name value" a
// line, '#' starts a comment. A line that cannot be used (unknown name, bad or out-of-range
// value) is a warning row and leaves the setting at its default; the file is kept line by line,
// so writing it back keeps comments and unknown lines as they were.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/input/Bindings.h"

constexpr const char* TorvConfigFileName = "torv.cfg";

enum class ScreenSize : uint8_t { Stored, Native, Custom };  // setup.dat's, the desktop's, WxH

struct TorvConfig {
    ScreenSize resolution  = ScreenSize::Stored;     // "resolution native" or "resolution 1920x1080"
    int32_t    width       = 0;                      // of a Custom size
    int32_t    height      = 0;
    bool       widescreen  = false;                  // 3D view widened for the aspect, 2D kept 4:3
    double     sensitivity = 1.0;                    // mouse turn factor
    bool       invertmouse = false;                  // mouse (and right stick) up looks down
    double     paddeadzone = 0.25;                   // of the sticks, 0..0.9 of the way out
    double     padsensitivity = 1.0;                 // right stick turn factor
    Bindings   bindings    = Bindings::Defaults();

    std::vector<std::string> lines;                  // the file as read, for writing it back

    static constexpr int32_t MinSide = 240, MaxSide = 16384;
    static constexpr double  MinSensitivity = 0.01, MaxSensitivity = 100.0;
    static constexpr double  MaxDeadZone = 0.9;

    bool        Parse(const std::string& text);      // settings from text; a warning row per bad line; true: none bad
    void        Set(const char* name, const std::string& value);  // replaces the name's first line, or appends it
    std::string Text() const;                        // the lines, each ended by '\n'
    std::string ResolutionText() const;              // "native", "1920x1080"; "" for Stored
};

// Reads the file (a missing one is all defaults, no row). False when a line was bad.
bool LoadTorvConfig(const char* path, TorvConfig* out);
// Writes it whole through the atomic writer; a failure is a warning row.
bool SaveTorvConfig(const char* path, const TorvConfig& config);
