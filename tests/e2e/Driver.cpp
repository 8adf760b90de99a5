#include "tests/e2e/Driver.h"

#include "tests/harness/RunTool.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

std::string Tool(std::vector<std::string> args) { return RunTool(std::move(args)); }

bool SendClose(const std::string& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    ::Window w = static_cast<::Window>(std::strtoul(windowId.c_str(), nullptr, 10));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    bool ok = XSendEvent(display, w, False, NoEventMask, &e) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return ok;
}

bool ReadPpm(const std::string& path, Picture* out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out->width >> out->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0) return false;
    in.get();
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), static_cast<std::streamsize>(out->rgb.size()));
    return static_cast<size_t>(in.gcount()) == out->rgb.size();
}

Torv::~Torv()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Torv::Start(const std::string& binary, const std::string& folder)
{
    folder_ = folder;
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window_.empty() && std::chrono::steady_clock::now() < end) {
        if (!Running()) return false;
        std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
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

void Torv::Point(int x, int y)
{
    MoveMouse(-4000, -4000);                         // the pointer stops at the top-left corner
    MoveMouse(x / 2, y / 2);                         // the menus move it by twice the motion
}

bool Torv::Shot(const std::string& pngPath, Picture* picture)
{
    const std::string ppm = folder_ + "/shot.ppm";
    Tool({"import", "-window", window_, "-depth", "8", "ppm:" + ppm});
    Tool({"import", "-window", window_, pngPath});
    return !picture || ReadPpm(ppm, picture);
}

bool Torv::Close() { return SendClose(window_); }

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
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return -1;
}

} // namespace e2e
