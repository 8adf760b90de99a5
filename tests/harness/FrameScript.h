// Scripted frames for the game loop: each frame says how many milliseconds pass and which keys,
// buttons and mouse motion the input shows. The loop's test calls Apply once per pass.
#pragma once
#include "platform/input/ScriptedInput.h"
#include "platform/system/ManualClock.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace harness {

struct Frame {
    static constexpr int MaxKeys = 16;

    uint32_t ms       = 17;                          // the clock advances by this before the pass
    uint8_t  keys[MaxKeys] = {};                     // scan codes held during the frame
    uint8_t  keyCount = 0;
    uint8_t  buttons  = 0;                           // bit i: mouse button i held
    int32_t  dx = 0, dy = 0, wheel = 0;              // mouse motion of the frame

    static Frame Idle(uint32_t ms = 17);
    static Frame Keys(std::initializer_list<uint8_t> held, uint32_t ms = 17);   // at most MaxKeys
    Frame&       Hold(uint8_t key);                  // adds a key; ignored once full
    Frame&       Button(int button);                 // 0 left, 1 right, 2 middle, 3
    Frame&       Mouse(int32_t x, int32_t y, int32_t z = 0);
};

// The scan code of a key name as spelled in input::Key, or 0 when there is none.
uint8_t KeyFromName(const std::string& name);

class FrameScript {
public:
    FrameScript(sys::ManualClock* clock, input::ScriptedInput* input);

    FrameScript& Add(const Frame& frame, size_t times = 1);           // appends, times copies
    FrameScript& Idle(size_t frames, uint32_t ms = 17);
    FrameScript& Tap(uint8_t key, uint32_t ms = 17);                  // one frame down, one frame up
    FrameScript& Click(int button, uint32_t ms = 17);                 // the same for a mouse button

    // Appends frames written as text, one line per run of equal frames:
    //     COUNT MS [KEY...] [button N]... [mouse DX DY] [wheel N]     # comment
    // e.g. "60 17 W LShift mouse 4 0". KEY is a scan-code name as in input::Key ("Grave",
    // "Numpad4", "D1"), or a hexadecimal code ("0x29"). Motion is given per frame. On a bad line
    // nothing is appended and error says "line N: ...".
    bool         Parse(const std::string& text, std::string* error = nullptr);

    // Advances the clock by the frame's ms and makes the input show that frame: its keys down,
    // keys of earlier frames up (keys a test set by hand stay as set), its buttons, its motion
    // for the next mouse read. False, changing nothing, past the last frame. Never allocates.
    bool         Apply(size_t frameIndex);
    bool         ApplyNext();                                          // Apply(next index), counting up

    size_t       Count() const    { return frames_.size(); }
    size_t       Applied() const  { return next_; }                   // frames ApplyNext has used
    uint64_t     TotalMs() const;                                     // sum over every frame
    const Frame& At(size_t i) const { return frames_[i]; }

private:
    sys::ManualClock*     clock_;
    input::ScriptedInput* input_;
    std::vector<Frame>    frames_;
    size_t                next_ = 0;
    uint8_t               lastKeys_[Frame::MaxKeys] = {};
    uint8_t               lastKeyCount_ = 0;
};

} // namespace harness
