/*
 * Stands in for the real keyboard and mouse with devices driven by method calls. A device holds
 * only its kind and a pointer to the ScriptedInput that made it; flags, counters and injected
 * failures live in the owner's slot for that kind, next to the owner's key, button and motion
 * values. A read spends injected results first, then checks lost and acquired, and only then
 * copies the scripted state out. The owner must outlive its devices, whose destructors still write
 * to it.
 */
#include "platform/input/ScriptedInput.h"

#include <cstring>

namespace input {

class ScriptedInput::ScriptedDevice final : public Device {
public:
    ScriptedDevice(ScriptedInput* owner, DeviceKind kind) : owner_(owner), kind_(kind)
    {
        Kind& k = owner_->KindOf(kind_);
        ++k.record.created;
        ++k.record.alive;
        // Devices of one kind share a slot, so creating a second one resets the format and
        // acquired flags the first had set.
        k.record.formatSet = false;
        k.record.acquired  = false;
        k.lost             = false;
    }
    ~ScriptedDevice() override
    {
        Kind& k = owner_->KindOf(kind_);
        --k.record.alive;
        k.record.acquired = false;
    }

    Result SetDataFormat(DeviceKind kind) override
    {
        Kind& k = owner_->KindOf(kind_);
        if (k.formatFail != Result::Ok)
            return k.formatFail;
        if (kind != kind_)
            return Result::Fail;
        k.record.formatSet = true;
        return Result::Ok;
    }

    Result SetCooperativeLevel(window::Window* window, uint32_t flags) override
    {
        Kind& k = owner_->KindOf(kind_);
        if (k.coopFail != Result::Ok)
            return k.coopFail;
        k.record.coopFlags  = flags;
        k.record.coopWindow = window;
        return Result::Ok;
    }

    Result Acquire() override
    {
        Kind& k = owner_->KindOf(kind_);
        ++k.record.acquireCalls;
        // Scripted failures are spent one per call and come before the format check: with
        // acquireCount 2, two calls return acquireResult and the third runs the normal path.
        if (k.acquireCount > 0) {
            --k.acquireCount;
            k.record.acquired = false;
            k.lost            = false;               // a failed acquire leaves the device "not acquired"
            return k.acquireResult;
        }
        if (!k.record.formatSet)
            return Result::Fail;
        k.record.acquired = true;
        k.lost            = false;
        return Result::Ok;
    }

    Result Unacquire() override
    {
        Kind& k = owner_->KindOf(kind_);
        ++k.record.unacquireCalls;
        k.record.acquired = false;
        return Result::Ok;
    }

    Result GetDeviceState(uint32_t size, void* data) override
    {
        Kind& k = owner_->KindOf(kind_);
        ++k.record.reads;
        uint32_t want = kind_ == DeviceKind::Keyboard ? 256u : uint32_t(sizeof(MouseState));
        if (size != want || !data)
            return Result::Fail;
        // Comes after the size check, so a call with a wrong size uses up none of the scripted
        // results, and before the lost check, so it works on an unacquired device too.
        if (k.readCount > 0) {
            --k.readCount;
            return k.readResult;
        }
        // Tested before acquired because LoseDevice clears that flag as well; the other way round,
        // a lost device would report NotAcquired.
        if (k.lost)
            return Result::InputLost;
        if (!k.record.acquired)
            return Result::NotAcquired;
        if (kind_ == DeviceKind::Keyboard) {
            memcpy(data, owner_->keys_, 256);
            owner_->pressedKeys_.ApplyTo(static_cast<uint8_t*>(data));
        } else {
            MouseState state{};
            state.x = owner_->dx_;
            state.y = owner_->dy_;
            state.z = owner_->dz_;
            memcpy(state.buttons, owner_->buttons_, 4);
            owner_->pressedButtons_.ApplyTo(state.buttons);
            // Only a good read gets here, so motion added before a failed read is kept: 5 and then
            // 3 on x with an InputLost between them still reads as 8.
            owner_->dx_ = owner_->dy_ = owner_->dz_ = 0;
            memcpy(data, &state, sizeof state);
        }
        ++k.record.goodReads;
        return Result::Ok;
    }

private:
    ScriptedInput* owner_;
    DeviceKind     kind_;
};

ScriptedInput::ScriptedInput()
{
    memset(keys_, 0, sizeof keys_);
    memset(buttons_, 0, sizeof buttons_);
}

ScriptedInput::~ScriptedInput() = default;

Result ScriptedInput::CreateDevice(DeviceKind kind, Device** out)
{
    if (!out)
        return Result::Fail;
    *out = nullptr;
    Kind& k = KindOf(kind);
    if (k.createFail != Result::Ok)
        return k.createFail;
    *out = new ScriptedDevice(this, kind);
    return Result::Ok;
}

void ScriptedInput::SetKey(uint8_t code, bool down)
{
    // Latches only the change from up to down. If a repeated call on a held key latched again
    // after a read, the key would read as down once more after its release.
    if (down && !keys_[code])
        pressedKeys_.Press(code);
    keys_[code] = down ? 0x80 : 0;
}
// Leaves the latch alone, so a key pressed since the last good read still reads as down once after
// this.
void ScriptedInput::ReleaseAllKeys()                { memset(keys_, 0, sizeof keys_); }
bool ScriptedInput::KeyIsSet(uint8_t code) const    { return keys_[code] != 0; }

void ScriptedInput::SetButton(int button, bool down)
{
    if (button < 0 || button >= 4)
        return;
    if (down && !buttons_[button])
        pressedButtons_.Press(button);
    buttons_[button] = down ? 0x80 : 0;
}

void ScriptedInput::AddMouseMotion(int32_t dx, int32_t dy, int32_t wheel)
{
    dx_ += dx;
    dy_ += dy;
    dz_ += wheel;
}

void ScriptedInput::InjectReadResult(DeviceKind kind, Result result, uint32_t count)
{
    KindOf(kind).readResult = result;
    KindOf(kind).readCount  = count;
}

void ScriptedInput::InjectAcquireResult(DeviceKind kind, Result result, uint32_t count)
{
    KindOf(kind).acquireResult = result;
    KindOf(kind).acquireCount  = count;
}

void ScriptedInput::FailCreate(DeviceKind kind, Result result)           { KindOf(kind).createFail = result; }
void ScriptedInput::FailDataFormat(DeviceKind kind, Result result)       { KindOf(kind).formatFail = result; }
void ScriptedInput::FailCooperativeLevel(DeviceKind kind, Result result) { KindOf(kind).coopFail = result; }

void ScriptedInput::LoseDevice(DeviceKind kind)
{
    Kind& k = KindOf(kind);
    if (k.record.acquired) {
        k.record.acquired = false;
        k.lost            = true;
    }
}

const ScriptedInput::DeviceRecord& ScriptedInput::Record(DeviceKind kind) const
{
    return kinds_[kind == DeviceKind::Keyboard ? 0 : 1].record;
}

} // namespace input
