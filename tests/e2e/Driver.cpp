/*
 * Drives a child game process from outside, through fork and exec, the xdotool and import
 * command-line tools and one direct Xlib message. Spawn sets the process id and folder, FindWindow
 * then stores the window id, and Shot and Close work on that id, so they need a successful
 * FindWindow first. Keys and clicks name no window and go wherever the X focus and pointer are.
 * Pictures travel through a PPM file into a Picture, whose columns the glyph functions turn into
 * comparable bit patterns. Once the process has been reaped its id becomes -1, which keeps later
 * calls from signalling or waiting for it again.
 */
#include "tests/e2e/Driver.h"

#include "tests/harness/RunTool.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

std::string Tool(std::vector<std::string> args) { return RunTool(std::move(args)); }

// True means only that the message was sent; whether the program ends is learned from WaitExit.
bool SendClose(const std::string& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    ::Window w = static_cast<::Window>(std::strtoul(windowId.c_str(), nullptr, 10));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs, which is how the two atoms and the time are
    // stored.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    bool ok = XSendEvent(display, w, False, NoEventMask, &e) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return ok;
}

// Accepts only binary PPM with 8-bit samples. On false, out may already hold a size without
// matching pixels, so callers must not use it.
bool ReadPpm(const std::string& path, Picture* out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out->width >> out->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0) return false;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixel bytes that happen to equal a space or newline.
    in.get();
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), static_cast<std::streamsize>(out->rgb.size()));
    return static_cast<size_t>(in.gcount()) == out->rgb.size();
}

// Only red and green are tested, so blue alone never counts as text. The right and bottom limits
// are clamped to the picture, but x0 and y0 must not be negative. Gap widths are not kept.
std::vector<Glyph> Glyphs(const Picture& p, int x0, int y0, int x1, int y1)
{
    std::vector<Glyph> glyphs;
    Glyph current;
    x1 = x1 < p.width ? x1 : p.width;
    y1 = y1 < p.height ? y1 : p.height;
    for (int x = x0; x < x1; ++x) {
        uint32_t column = 0;
        // At most 32 rows fit the column's bits: with y0 = 728, a light pixel at y = 730 sets bit
        // 2.
        for (int y = y0; y < y1 && y - y0 < 32; ++y)
            if (p.At(x, y)[0] > 60 && p.At(x, y)[1] > 60) column |= 1u << (y - y0);
        if (column) {
            current.push_back(column);
        } else if (!current.empty()) {
            glyphs.push_back(current);
            current.clear();
        }
    }
    // A glyph touching the right limit has no empty column after it to close it.
    if (!current.empty()) glyphs.push_back(current);
    return glyphs;
}

std::vector<Glyph> ScoreDigits(const Picture& p)
{
    // In a 1024 x 768 picture this is x 844 to 1023 and y 728 to 757.
    std::vector<Glyph> g = Glyphs(p, p.width - 180, p.height - 40, p.width, p.height - 10);
    // The label's glyphs stand left of the digits, so keeping the last five drops them.
    if (g.size() > 5) g.erase(g.begin(), g.end() - 5);
    return g;
}

std::vector<Glyph> MessageGlyphs(const Picture& p) { return Glyphs(p, 0, 4, p.width, 36); }

bool PutPakEntry(const std::string& archive, const std::string& name, const std::string& bytes, std::string* error)
{
    std::ifstream in(archive, std::ios::binary);
    const fmt::Bytes old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<fmt::PakEntry> entries;
    fmt::Bytes out;
    if (!fmt::ReadPak(old, &entries, error)) return false;
    fmt::PakPut(&entries, name, fmt::Bytes(bytes.begin(), bytes.end()));
    if (!fmt::WritePak(entries, &out, error)) return false;
    // The message is composed here because this call is not given the error string.
    if (!fmt::WriteFileAtomic(archive, out)) {
        *error = "cannot write " + archive;
        return false;
    }
    return true;
}

Torv::~Torv()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Torv::Start(const std::string& binary, const std::string& folder, const std::vector<std::string>& args)
{
    return Spawn(binary, folder, args) && FindWindow(20);
}

// True means the fork worked, not that the program started: a failed chdir or exec shows up later
// as exit code 126 or 127.
bool Torv::Spawn(const std::string& binary, const std::string& folder, const std::vector<std::string>& args)
{
    folder_ = folder;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // The folder changes before the exec, so a relative binary path is resolved from the new
        // folder.
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(binary.c_str(), argv.data());
        // _exit leaves out the exit handlers and stdio buffers inherited from the test process,
        // which would otherwise run or be written twice.
        _exit(127);
    }
    return pid_ > 0;
}

bool Torv::FindWindow(int seconds)
{
    window_.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (window_.empty() && std::chrono::steady_clock::now() < end) {
        // Ends the wait at once when the program has already exited.
        if (!Running()) return false;
        std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
        // Takes the first id listed; with no output the string stays empty and the loop goes on.
        ids >> window_;
        if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window_.empty()) return false;
    Tool({"xdotool", "windowfocus", "--sync", window_});
    return true;
}

void Torv::Key(const std::string& keys)
{
    // Held across a few of the game's polls, as a finger would.
    Tool({"xdotool", "keydown", keys});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Tool({"xdotool", "keyup", keys});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}
void Torv::KeyDown(const std::string& key) { Tool({"xdotool", "keydown", key}); }
void Torv::KeyUp(const std::string& key) { Tool({"xdotool", "keyup", key}); }

void Torv::MoveMouse(int dx, int dy)
{
    // The "--" keeps negative distances from being read as options.
    Tool({"xdotool", "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void Torv::Click()
{
    Tool({"xdotool", "mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Tool({"xdotool", "mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void Torv::ButtonDown() { Tool({"xdotool", "mousedown", "1"}); }
void Torv::ButtonUp() { Tool({"xdotool", "mouseup", "1"}); }

void Torv::QuickClick()
{
    Tool({"xdotool", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void Torv::Point(int x, int y)
{
    MoveMouse(-4000, -4000);                         // the pointer stops at the top-left corner
    // Point(150, 628) sends 75 and 314. Integer division makes an odd coordinate land one short:
    // 75 sends 37, which becomes 74.
    MoveMouse(x / 2, y / 2);                         // the menus move it by twice the motion
}

// One grab of the window; the PNG is made from the same pixels, so it shows what the test read.
bool Torv::Shot(const std::string& pngPath, Picture* picture)
{
    const std::string ppm = folder_ + "/shot.ppm";
    Tool({"import", "-window", window_, "-depth", "8", "ppm:" + ppm});
    // Read into a local first, so the caller's picture is untouched on failure; it is moved out
    // only after the PNG has used its pixels.
    Picture grabbed;
    if (!ReadPpm(ppm, &grabbed)) return false;
    if (!pngPath.empty()) {
        fmt::Image img(grabbed.width, grabbed.height);
        for (int y = 0; y < grabbed.height; ++y)
            for (int x = 0; x < grabbed.width; ++x) {
                const uint8_t* p = grabbed.At(x, y);
                img.Set(x, y, p[0], p[1], p[2]);
            }
        fmt::Bytes png;
        fmt::WritePng(img, &png);
        std::ofstream(pngPath, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    if (picture) *picture = std::move(grabbed);
    return true;
}

bool Torv::Close() { return SendClose(window_); }

// Seeing the end also reaps the process and drops its status, so a WaitExit after that returns -1
// whatever the exit code was.
bool Torv::Running()
{
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int Torv::WaitExit(int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Death by a signal has no exit code and is reported as -1 too.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
        // SIGKILL cannot be caught or ignored, so the blocking wait that follows collects the
        // process.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return -1;
}

} // namespace e2e
