/*
 * Plays the part of a window with no display behind it: messages wait in queue_ until a caller
 * takes them out and hands them to DispatchMessage, which calls the procedure registered for the
 * class. A class must be registered before Create can find its procedure. Destroy bypasses the
 * queue and calls the procedure directly. Per-message tallies record what was dispatched and what
 * fell through to the default handling.
 */
#include "platform/window/HeadlessWindow.h"

namespace window {

// A window still alive here sends Destroy to its procedure, so whatever that procedure uses must
// outlive the window.
HeadlessWindow::~HeadlessWindow() { Destroy(); }

bool HeadlessWindow::RegisterClass(const char* className, WindowProc proc)
{
    return classes_.Register(className, proc);
}

void HeadlessWindow::UnregisterClass(const char* className) { classes_.Unregister(className); }

bool HeadlessWindow::Create(const char* className, const char* title, uint32_t style,
                            int x, int y, int width, int height)
{
    WindowProc proc = classes_.Find(className);
    // Destroy leaves created_ set, so a destroyed window is refused here as well.
    if (!proc || created_ || refuseCreate)
        return false;
    proc_         = proc;
    className_    = className;
    title_        = title ? title : "";
    style_        = style;
    x_            = x;
    y_            = y;
    width_        = width;
    height_       = height;
    clientWidth_  = width;
    clientHeight_ = height;
    created_      = true;
    return true;
}

void HeadlessWindow::Show()   { ++showCalls_; }
void HeadlessWindow::Update() { ++updateCalls_; }

bool HeadlessWindow::PeekMessage(Msg* msg, bool remove)
{
    if (!msg)
        return false;
    return remove ? queue_.Pop(msg) : queue_.Peek(msg);
}

bool HeadlessWindow::GetMessage(Msg* msg)
{
    if (!msg)
        return false;
    // Never waits: an empty queue returns false just as Quit does, and only the message, None or
    // Quit, tells them apart.
    if (!queue_.Pop(msg)) {
        *msg = Msg{Message::None, 0, 0};
        return false;
    }
    return msg->message != Message::Quit;
}

intptr_t HeadlessWindow::DispatchMessage(const Msg& msg)
{
    // Counted before routing, so Quit and messages arriving after destruction are included.
    ++dispatched_[Index(msg.message)];
    if (msg.message == Message::Quit)
        return 0;                                 // a thread message: no window sees it
    if (!proc_ || destroyed_)
        return DefWindowProc(msg.message, msg.wParam, msg.lParam);
    return proc_(this, msg.message, msg.wParam, msg.lParam);
}

intptr_t HeadlessWindow::DefWindowProc(Message message, uintptr_t, intptr_t)
{
    ++defaulted_[Index(message)];
    if (message == Message::Close)
        Destroy();
    return 0;
}

void HeadlessWindow::PostQuitMessage(int code) { queue_.Push(Msg{Message::Quit, uintptr_t(code), 0}); }

void HeadlessWindow::SetTitle(const char* title)
{
    title_ = title ? title : "";
    ++titleCalls_;
}

void HeadlessWindow::SetClientSize(int width, int height)
{
    // An unchanged size posts no message.
    if (width == clientWidth_ && height == clientHeight_)
        return;
    clientWidth_  = width;
    clientHeight_ = height;
    // Width goes in the low 16 bits and height in the next 16: 640 by 480 gives 640 + 480 × 65536
    // = 31457920.
    queue_.Push(Msg{Message::Size, 0, intptr_t((width & 0xFFFF) | ((height & 0xFFFF) << 16))});
}

bool  HeadlessWindow::IsForeground() const { return foreground_; }
void* HeadlessWindow::NativeHandle() const { return nullptr; }

bool HeadlessWindow::Post(const Msg& msg) { return queue_.Push(msg); }

bool HeadlessWindow::Post(Message message, uintptr_t wParam, intptr_t lParam)
{
    return queue_.Push(Msg{message, wParam, lParam});
}

void HeadlessWindow::SetForeground(bool foreground)
{
    // The state changes at once, ahead of the queued message, which is posted even when the value
    // is the same.
    foreground_ = foreground;
    queue_.Push(Msg{Message::ActivateApp, foreground ? 1u : 0u, 0});
}

void HeadlessWindow::Destroy()
{
    if (!created_ || destroyed_)
        return;
    destroyed_ = true;                            // before the call: the procedure may close again
    // Tallied by hand because this call does not pass through DispatchMessage.
    ++dispatched_[Index(Message::Destroy)];
    if (proc_)
        proc_(this, Message::Destroy, 0, 0);
}

uint32_t HeadlessWindow::Dispatched(Message m) const     { return dispatched_[Index(m)]; }
uint32_t HeadlessWindow::DefaultHandled(Message m) const { return defaulted_[Index(m)]; }

} // namespace window
