/*
 * Turns scripted frames into clock time and input state for a loop that runs one pass per frame.
 * Frames come from the builder calls or from Parse and end up in frames_ in the order they were
 * added. Apply plays one by its index: it moves the clock, lifts the keys of the frame applied
 * before, then sets the new keys, buttons and motion. ApplyNext walks the list with an index of
 * its own, which Apply leaves alone.
 */
#include "tests/harness/FrameScript.h"

#include <cstdlib>
#include <sstream>

namespace harness {
namespace {

struct KeyNameEntry { const char* name; uint8_t code; };

constexpr KeyNameEntry keyNames[] = {
    {"Escape", input::Key::Escape}, {"D1", input::Key::D1}, {"D2", input::Key::D2}, {"D3", input::Key::D3},
    {"D4", input::Key::D4}, {"D5", input::Key::D5}, {"D6", input::Key::D6}, {"D7", input::Key::D7},
    {"D8", input::Key::D8}, {"D9", input::Key::D9}, {"D0", input::Key::D0}, {"Minus", input::Key::Minus},
    {"Equals", input::Key::Equals}, {"Back", input::Key::Back}, {"Tab", input::Key::Tab}, {"Q", input::Key::Q},
    {"W", input::Key::W}, {"E", input::Key::E}, {"R", input::Key::R}, {"T", input::Key::T},
    {"Y", input::Key::Y}, {"U", input::Key::U}, {"I", input::Key::I}, {"O", input::Key::O},
    {"P", input::Key::P}, {"LBracket", input::Key::LBracket}, {"RBracket", input::Key::RBracket},
    {"Return", input::Key::Return}, {"LControl", input::Key::LControl}, {"A", input::Key::A},
    {"S", input::Key::S}, {"D", input::Key::D}, {"F", input::Key::F}, {"G", input::Key::G},
    {"H", input::Key::H}, {"J", input::Key::J}, {"K", input::Key::K}, {"L", input::Key::L},
    {"Semicolon", input::Key::Semicolon}, {"Apostrophe", input::Key::Apostrophe}, {"Grave", input::Key::Grave},
    {"LShift", input::Key::LShift}, {"Backslash", input::Key::Backslash}, {"Z", input::Key::Z},
    {"X", input::Key::X}, {"C", input::Key::C}, {"V", input::Key::V}, {"B", input::Key::B},
    {"N", input::Key::N}, {"M", input::Key::M}, {"Comma", input::Key::Comma}, {"Period", input::Key::Period},
    {"Slash", input::Key::Slash}, {"RShift", input::Key::RShift}, {"Multiply", input::Key::Multiply},
    {"LMenu", input::Key::LMenu}, {"Space", input::Key::Space}, {"Capital", input::Key::Capital},
    {"F1", input::Key::F1}, {"F2", input::Key::F2}, {"F3", input::Key::F3}, {"F4", input::Key::F4},
    {"F5", input::Key::F5}, {"F6", input::Key::F6}, {"F7", input::Key::F7}, {"F8", input::Key::F8},
    {"F9", input::Key::F9}, {"F10", input::Key::F10}, {"F11", input::Key::F11}, {"F12", input::Key::F12},
    {"Numpad7", input::Key::Numpad7}, {"Numpad8", input::Key::Numpad8}, {"Numpad9", input::Key::Numpad9},
    {"Subtract", input::Key::Subtract}, {"Numpad4", input::Key::Numpad4}, {"Numpad5", input::Key::Numpad5},
    {"Numpad6", input::Key::Numpad6}, {"Add", input::Key::Add}, {"Numpad1", input::Key::Numpad1},
    {"Numpad2", input::Key::Numpad2}, {"Numpad3", input::Key::Numpad3}, {"Numpad0", input::Key::Numpad0},
    {"Decimal", input::Key::Decimal}, {"NumpadEnter", input::Key::NumpadEnter},
    {"RControl", input::Key::RControl}, {"Divide", input::Key::Divide}, {"RMenu", input::Key::RMenu},
    {"Numlock", input::Key::Numlock}, {"Scroll", input::Key::Scroll}, {"Oem102", input::Key::Oem102},
    {"SysRq", input::Key::SysRq}, {"Pause", input::Key::Pause}, {"LWin", input::Key::LWin},
    {"RWin", input::Key::RWin}, {"Apps", input::Key::Apps}, {"Home", input::Key::Home}, {"Up", input::Key::Up},
    {"Prior", input::Key::Prior}, {"Left", input::Key::Left}, {"Right", input::Key::Right},
    {"End", input::Key::End}, {"Down", input::Key::Down}, {"Next", input::Key::Next},
    {"Insert", input::Key::Insert}, {"Delete", input::Key::Delete},
};

} // namespace

// Tries the exact, case-sensitive names first, then a hexadecimal code. 0 doubles as the answer
// for no match, so callers can test the result directly and "0x0" has to be refused.
uint8_t KeyFromName(const std::string& name)
{
    for (const KeyNameEntry& k : keyNames) {
        if (name == k.name)
            return k.code;
    }
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char* end = nullptr;
        unsigned long v = strtoul(name.c_str() + 2, &end, 16);
        // The rest of the word must be hexadecimal and fit a non-zero byte: "0x29" gives 41,
        // "0x100" is 256 and falls through to 0, and "0x2g" stops at the g.
        if (*end == '\0' && v > 0 && v < 256)
            return uint8_t(v);
    }
    return 0;
}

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

// A full frame drops the key without a sign, so a caller that must report it checks keyCount
// first, as Parse does. The same key added twice takes two slots.
Frame& Frame::Hold(uint8_t key)
{
    if (keyCount < MaxKeys)
        keys[keyCount++] = key;
    return *this;
}

Frame& Frame::Button(int button)
{
    // Button 2 sets the bit of value 4; a number outside 0 to 3 leaves the frame unchanged.
    if (button >= 0 && button < 4)
        buttons |= uint8_t(1u << button);
    return *this;
}

Frame& Frame::Mouse(int32_t x, int32_t y, int32_t z)
{
    // Motion adds up over calls, so a text line with "mouse 4 0" and "wheel 1" ends with dx 4 and
    // wheel 1 although it makes two calls.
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

// The empty second frame lets the loop see the release: two taps of one key give down, up, down,
// up over 4 * ms, where two plain key frames in a row would be one long press.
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
        // A key held over two frames is lifted above and set again here, so it is down when the
        // call returns. lastKeys_ is refilled in the same pass and tells the next Apply what to
        // lift.
        for (uint8_t i = 0; i < f.keyCount; ++i) {
            input_->SetKey(f.keys[i], true);
            lastKeys_[i] = f.keys[i];
        }
        lastKeyCount_ = f.keyCount;
        // All four buttons are written, released ones too, so unlike a key, a button set by hand
        // does not outlast an applied frame.
        for (int b = 0; b < 4; ++b)
            input_->SetButton(b, (f.buttons >> b) & 1u);
        if (f.dx || f.dy || f.wheel)
            input_->AddMouseMotion(f.dx, f.dy, f.wheel);
    }
    return true;
}

bool FrameScript::ApplyNext()
{
    // The index moves on success alone: at the end of the script further calls keep returning
    // false, and frames appended later are picked up from there.
    if (!Apply(next_))
        return false;
    ++next_;
    return true;
}

bool FrameScript::Parse(const std::string& text, std::string* error)
{
    // Frames are gathered here first and reach frames_ after the last line has passed, which is
    // how a bad line leaves the script as it was.
    std::vector<Frame> parsed;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    auto integer = [](const std::string& word, long* out) {
        char* end = nullptr;
        *out = strtol(word.c_str(), &end, 10);
        // The whole word must be a decimal number: "12x" stops at the x and fails. An empty word
        // needs its own test, since it would end at the terminator too.
        return !word.empty() && *end == '\0';
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines are counted as well, so the number in an error matches the line
        // of the text.
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        long count = 0, ms = 0;
        if (!integer(word, &count) || count < 1 || count > 1000000)
            return fail("frame count expected, got \"" + word + "\"");
        if (!(words >> word) || !integer(word, &ms) || ms < 0 || ms > 3600000)
            return fail("milliseconds expected");
        Frame f = Frame::Idle(uint32_t(ms));
        // The words after the two numbers may come in any order. "60 17 W LShift mouse 4 0" gives
        // 60 equal frames of 17 ms with two keys and dx 4, 1020 ms in all.
        while (words >> word) {
            long a = 0, b = 0;
            if (word == "button") {
                if (!(words >> word) || !integer(word, &a) || a < 0 || a > 3)
                    return fail("button 0 to 3 expected");
                f.Button(int(a));
            } else if (word == "mouse") {
                std::string x, y;
                if (!(words >> x >> y) || !integer(x, &a) || !integer(y, &b))
                    return fail("mouse DX DY expected");
                f.Mouse(int32_t(a), int32_t(b));
            } else if (word == "wheel") {
                if (!(words >> word) || !integer(word, &a))
                    return fail("wheel amount expected");
                f.Mouse(0, 0, int32_t(a));
            } else if (uint8_t code = KeyFromName(word)) {
                // Hold would drop the seventeenth key silently, so the limit is turned into an
                // error before the call.
                if (f.keyCount == Frame::MaxKeys)
                    return fail("more than 16 keys");
                f.Hold(code);
            } else {
                return fail("unknown key \"" + word + "\"");
            }
        }
        parsed.insert(parsed.end(), size_t(count), f);
    }
    frames_.insert(frames_.end(), parsed.begin(), parsed.end());
    return true;
}

uint64_t FrameScript::TotalMs() const
{
    // 64 bits, because one parsed line may already hold 1000000 frames of 3600000 ms, far more
    // than 32 bits can count.
    uint64_t sum = 0;
    for (const Frame& f : frames_)
        sum += f.ms;
    return sum;
}

} // namespace harness
