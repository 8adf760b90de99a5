// One top-level window with a message pump and a window procedure.
#pragma once
#include <cstdint>

namespace window {

enum class Message : uint32_t {
    None = 0,
    Close,                                           // the user asked to close the window
    Destroy,                                         // the window is going away
    Quit,                                            // posted by PostQuitMessage; ends GetMessage
    ActivateApp,                                     // wParam 1 = gained focus, 0 = lost it
    Size,                                            // lParam = width | height << 16
    Paint,
};

struct Msg {
    Message   message;
    uintptr_t wParam;
    intptr_t  lParam;
};

class Window;
using WindowProc = intptr_t (*)(Window* window, Message message, uintptr_t wParam, intptr_t lParam);

namespace Style { constexpr uint32_t OverlappedWindow = 0x00CF0000; }

class Window {
public:
    virtual ~Window() = default;
    virtual bool     RegisterClass(const char* className, WindowProc proc) = 0;
    virtual void     UnregisterClass(const char* className) = 0;
    virtual bool     Create(const char* className, const char* title, uint32_t style,
                            int x, int y, int width, int height) = 0;     // outer size
    virtual void     Show() = 0;
    virtual void     Update() = 0;
    virtual bool     PeekMessage(Msg* msg, bool remove) = 0;              // false when the queue is empty
    virtual bool     GetMessage(Msg* msg) = 0;                            // waits; false on Quit
    virtual intptr_t DispatchMessage(const Msg& msg) = 0;                 // calls the window procedure
    virtual intptr_t DefWindowProc(Message message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual void     PostQuitMessage(int code) = 0;
    virtual void     SetTitle(const char* title) = 0;
    virtual void     SetClientSize(int width, int height) = 0;
    virtual bool     IsForeground() const = 0;
    virtual void*    NativeHandle() const = 0;                            // backend's own window object
};

} // namespace window
