// A window without a display, for tests: the test posts the messages that the pump delivers,
// and reads back what the game asked of the window.
#pragma once
#include "platform/window/Window.h"
#include "platform/window/WindowCommon.h"

#include <string>

namespace window {

class HeadlessWindow final : public Window {
public:
    HeadlessWindow() = default;
    ~HeadlessWindow() override;                                     // delivers Destroy when created

    bool     RegisterClass(const char* className, WindowProc proc) override;
    void     UnregisterClass(const char* className) override;
    bool     Create(const char* className, const char* title, uint32_t style,
                    int x, int y, int width, int height) override;  // false without a registered class,
                                                                    // or with refuseCreate
    void     Show() override;                                       // counted
    void     Update() override;                                     // counted
    bool     PeekMessage(Msg* msg, bool remove) override;
    bool     GetMessage(Msg* msg) override;                         // never blocks: an empty queue gives
                                                                    // None and false
    intptr_t DispatchMessage(const Msg& msg) override;              // the class's procedure, else default
    intptr_t DefWindowProc(Message message, uintptr_t wParam, intptr_t lParam) override;  // Close destroys
    void     PostQuitMessage(int code) override;                    // queues Quit with wParam = code
    void     SetTitle(const char* title) override;                  // recorded
    void     SetClientSize(int width, int height) override;         // recorded, queues Size on a change
    bool     IsForeground() const override;                         // true until SetForeground(false)
    void*    NativeHandle() const override;                         // null: there is no native window

    bool     refuseCreate = false;                                  // Create fails, as for a size no screen holds

    bool     Post(const Msg& msg);                                  // false when the queue is full
    bool     Post(Message message, uintptr_t wParam = 0, intptr_t lParam = 0);
    void     SetForeground(bool foreground);                        // also queues ActivateApp 1 or 0
    void     Destroy();                                             // delivers Destroy once, as closing does

    bool        Created() const          { return created_; }
    bool        Destroyed() const        { return destroyed_; }
    const std::string& ClassName() const { return className_; }
    const std::string& Title() const     { return title_; }
    uint32_t    StyleBits() const        { return style_; }
    int         X() const                { return x_; }
    int         Y() const                { return y_; }
    int         Width() const            { return width_; }             // outer size given to Create
    int         Height() const           { return height_; }
    int         ClientWidth() const      { return clientWidth_; }       // last SetClientSize, else outer
    int         ClientHeight() const     { return clientHeight_; }
    int         ShowCalls() const        { return showCalls_; }
    int         UpdateCalls() const      { return updateCalls_; }
    int         SetTitleCalls() const    { return titleCalls_; }
    int         Pending() const          { return queue_.Count(); }
    uint32_t    Dispatched(Message m) const;                            // messages of m dispatched so far
    uint32_t    DefaultHandled(Message m) const;                        // of m reaching DefWindowProc

private:
    static constexpr int MessageKinds = 8;
    static int Index(Message m) { return int(m) < MessageKinds ? int(m) : 0; }

    detail::ClassTable   classes_;
    detail::MessageQueue queue_;
    WindowProc  proc_          = nullptr;
    std::string className_;
    std::string title_;
    uint32_t    style_         = 0;
    int         x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int         clientWidth_   = 0, clientHeight_ = 0;
    int         showCalls_     = 0, updateCalls_ = 0, titleCalls_ = 0;
    bool        created_       = false;
    bool        destroyed_     = false;
    bool        foreground_    = true;
    uint32_t    dispatched_[MessageKinds] = {};
    uint32_t    defaulted_[MessageKinds]  = {};
};

} // namespace window
