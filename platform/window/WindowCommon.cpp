/*
 * Keeps window procedures in a fixed table searched by name, and messages in a ring that never
 * overwrites an unread one: Push refuses once the ring is full.
 */
#include "platform/window/WindowCommon.h"

namespace window::detail {

bool ClassTable::Register(const char* name, WindowProc proc)
{
    // An empty name marks a free slot, so it cannot be registered itself.
    if (!name || !*name || !proc || Find(name))
        return false;
    for (int i = 0; i < Capacity; ++i) {
        if (names_[i].empty()) {
            names_[i] = name;
            procs_[i] = proc;
            return true;
        }
    }
    return false;
}

void ClassTable::Unregister(const char* name)
{
    for (int i = 0; name && i < Capacity; ++i) {
        if (!names_[i].empty() && names_[i] == name) {
            names_[i].clear();
            procs_[i] = nullptr;
        }
    }
}

WindowProc ClassTable::Find(const char* name) const
{
    for (int i = 0; name && i < Capacity; ++i) {
        if (!names_[i].empty() && names_[i] == name)
            return procs_[i];
    }
    return nullptr;
}

bool MessageQueue::Push(const Msg& msg)
{
    if (count_ == Capacity)
        return false;
    // The tail is derived, not stored: with head_ 250 and count_ 10 the message goes to slot 260 %
    // 256 = 4.
    ring_[(head_ + count_) % Capacity] = msg;
    ++count_;
    return true;
}

bool MessageQueue::Peek(Msg* msg) const
{
    if (count_ == 0)
        return false;
    *msg = ring_[head_];
    return true;
}

bool MessageQueue::Pop(Msg* msg)
{
    if (count_ == 0)
        return false;
    *msg  = ring_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return true;
}

} // namespace window::detail
