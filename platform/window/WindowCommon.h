// Pieces both window backends share: the registered classes and a fixed message queue.
#pragma once
#include "platform/window/Window.h"

#include <cstring>
#include <string>

namespace window::detail {

// A handful of registered window classes; the game registers one.
class ClassTable {
public:
    bool       Register(const char* name, WindowProc proc);   // false when taken, full, unnamed or without proc
    void       Unregister(const char* name);
    WindowProc Find(const char* name) const;                   // null when not registered

private:
    static constexpr int Capacity = 8;
    std::string names_[Capacity];
    WindowProc  procs_[Capacity] = {};
};

// First in, first out, fixed size: posting never allocates; a full queue drops the newest.
class MessageQueue {
public:
    bool Push(const Msg& msg);                                 // false when full
    bool Peek(Msg* msg) const;                                 // false when empty
    bool Pop(Msg* msg);                                        // false when empty
    int  Count() const { return count_; }
    bool Full() const  { return count_ == Capacity; }

private:
    static constexpr int Capacity = 256;
    Msg ring_[Capacity] = {};
    int head_  = 0;
    int count_ = 0;
};

} // namespace window::detail
