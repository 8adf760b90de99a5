// The real torv under X, driven as a person would: started in a folder of its own, its window
// found, keys and clicks sent through the X server (xdotool), pictures taken (ImageMagick's
// import), closed with the window manager's close message, and waited for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace e2e {

std::string Tool(std::vector<std::string> args);   // runs a tool with an argument vector, returns its output
bool        SendClose(const std::string& windowId); // WM_DELETE_WINDOW to the window, as a close button does

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;                        // rows top down, 3 bytes a pixel
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
bool ReadPpm(const std::string& path, Picture* out);

// The glyphs of a line of light text, split at empty columns: each glyph's columns as bits (y0 in
// bit 0), so that two glyphs of one font and size compare equal.
using Glyph = std::vector<uint32_t>;
std::vector<Glyph> Glyphs(const Picture& p, int x0, int y0, int x1, int y1);
// The five digit glyphs of the HUD's "score: 00000" at the bottom right; fewer when not shown.
std::vector<Glyph> ScoreDigits(const Picture& p);
// The glyphs of the message line in the black band above the picture.
std::vector<Glyph> MessageGlyphs(const Picture& p);

// Adds a file to a data archive or replaces the entry of that name; false with a message.
bool PutPakEntry(const std::string& archive, const std::string& name, const std::string& bytes, std::string* error);

class Torv {
public:
    ~Torv();                                         // a program still running is killed

    // args: the command line after the program's name.
    bool Start(const std::string& binary, const std::string& folder, const std::vector<std::string>& args = {});
                                                     // false when no window within 20 s
    bool Spawn(const std::string& binary, const std::string& folder, const std::vector<std::string>& args = {});
                                                     // started; no waiting for a window
    bool FindWindow(int seconds);                    // its visible window, focused; false when none came
    void Key(const std::string& keys);               // pressed and released, xdotool names ("Return", "alt+Return")
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    void MoveMouse(int dx, int dy);                  // relative motion, as the game reads the mouse
    void Click();                                    // the left button, held across a few polls
    void QuickClick();                               // pressed and released at once, between two polls
    void ButtonDown();                               // the left button held until ButtonUp
    void ButtonUp();
    void Point(int x, int y);                        // the menu pointer to layout point (x, y): to the
                                                     // corner first, then by half the way (the menus double it)
    bool Shot(const std::string& pngPath, Picture* picture);   // the window's pixels now (a PNG for a
                                                                // person unless the path is empty)
    bool Close();                                    // the window manager's close message
    int  WaitExit(int seconds);                      // exit code; -1 when it had to be killed

    bool Running();                                  // the process has not ended yet
    const std::string& Window() const { return window_; }

private:
    pid_t       pid_ = -1;
    std::string window_;
    std::string folder_;
};

} // namespace e2e
