#include "tests/harness/FrameScript.h"

namespace harness {

Frame Frame::Idle(uint32_t ms)
{
    Frame f;
    f.ms = ms;
    return f;
}

Frame Frame::Keys(std::initializer_list<uint8_t> held, uint32_t ms)
{
    Frame f;
    f.ms = ms;
    for (uint8_t k : held)
        f.Hold(k);
    return f;
}

Frame& Frame::Hold(uint8_t key)
{
    if (keyCount < MaxKeys)
        keys[keyCount++] = key;
    return *this;
}

Frame& Frame::Button(int button)
{
    if (button >= 0 && button < 4)
        buttons |= uint8_t(1u << button);
    return *this;
}

Frame& Frame::Mouse(int32_t x, int32_t y, int32_t z)
{
    dx += x;
    dy += y;
    wheel += z;
    return *this;
}

FrameScript::FrameScript(sys::ManualClock* clock, input::ScriptedInput* input) : clock_(clock), input_(input) {}

FrameScript& FrameScript::Add(const Frame& frame, size_t times)
{
    frames_.insert(frames_.end(), times, frame);
    return *this;
}

FrameScript& FrameScript::Idle(size_t frames, uint32_t ms) { return Add(Frame::Idle(ms), frames); }

FrameScript& FrameScript::Tap(uint8_t key, uint32_t ms)
{
    Add(Frame::Keys({key}, ms));
    return Add(Frame::Idle(ms));
}

FrameScript& FrameScript::Click(int button, uint32_t ms)
{
    Add(Frame::Idle(ms).Button(button));
    return Add(Frame::Idle(ms));
}

bool FrameScript::Apply(size_t frameIndex)
{
    if (frameIndex >= frames_.size())
        return false;
    const Frame& f = frames_[frameIndex];
    if (clock_)
        clock_->Advance(f.ms);
    if (input_) {
        // Only the keys this script set are released, so keys a test holds by hand stay held.
        for (uint8_t i = 0; i < lastKeyCount_; ++i)
            input_->SetKey(lastKeys_[i], false);
        for (uint8_t i = 0; i < f.keyCount; ++i) {
            input_->SetKey(f.keys[i], true);
            lastKeys_[i] = f.keys[i];
        }
        lastKeyCount_ = f.keyCount;
        for (int b = 0; b < 4; ++b)
            input_->SetButton(b, (f.buttons >> b) & 1u);
        if (f.dx || f.dy || f.wheel)
            input_->AddMouseMotion(f.dx, f.dy, f.wheel);
    }
    return true;
}

bool FrameScript::ApplyNext()
{
    if (!Apply(next_))
        return false;
    ++next_;
    return true;
}

uint64_t FrameScript::TotalMs() const
{
    uint64_t sum = 0;
    for (const Frame& f : frames_)
        sum += f.ms;
    return sum;
}

} // namespace harness
