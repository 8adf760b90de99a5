// Input for tests: devices whose reads return what the test scripted for them.
// Keys and buttons stay as set until changed; mouse motion is consumed by the next good read.
// A key or button set down and up again between two reads reads as down once, as on the real one.
#pragma once
#include "platform/input/Input.h"
#include "platform/input/PressLatch.h"

namespace input {

class ScriptedInput final : public Api {
public:
    // What one device kind went through; kept after the game deleted the device.
    struct DeviceRecord {
        uint32_t        created        = 0;          // devices of this kind made
        uint32_t        alive          = 0;          // of them not yet deleted
        bool            formatSet      = false;      // SetDataFormat with the matching kind
        uint32_t        coopFlags      = 0;          // last SetCooperativeLevel
        window::Window* coopWindow     = nullptr;
        bool            acquired       = false;
        uint32_t        acquireCalls   = 0;
        uint32_t        unacquireCalls = 0;
        uint32_t        reads          = 0;          // GetDeviceState calls
        uint32_t        goodReads      = 0;          // of them returning Ok
    };

    ScriptedInput();
    ~ScriptedInput() override;                                        // devices must be gone by now

    Result CreateDevice(DeviceKind kind, Device** out) override;      // the injected create failure, or Ok

    void   SetKey(uint8_t code, bool down);                          // held until set up again
    void   ReleaseAllKeys();
    void   SetButton(int button, bool down);                          // 0 left, 1 right, 2 middle, 3
    void   AddMouseMotion(int32_t dx, int32_t dy, int32_t wheel = 0); // added up until the next good read
    bool   KeyIsSet(uint8_t code) const;

    // The next count reads of that kind return result, leaving the caller's buffer untouched.
    void   InjectReadResult(DeviceKind kind, Result result, uint32_t count);
    // The next count Acquire calls of that kind return result and leave the device unacquired.
    void   InjectAcquireResult(DeviceKind kind, Result result, uint32_t count);
    void   FailCreate(DeviceKind kind, Result result);                // every CreateDevice of kind fails
    void   FailDataFormat(DeviceKind kind, Result result);            // every SetDataFormat of kind fails
    void   FailCooperativeLevel(DeviceKind kind, Result result);      // every SetCooperativeLevel fails
    // Marks acquired devices of kind as lost: their next read returns InputLost until re-acquired.
    void   LoseDevice(DeviceKind kind);

    const DeviceRecord& Record(DeviceKind kind) const;

private:
    class ScriptedDevice;
    struct Kind {
        DeviceRecord record;
        Result       readResult      = Result::Ok;
        uint32_t     readCount       = 0;
        Result       acquireResult   = Result::Ok;
        uint32_t     acquireCount    = 0;
        Result       createFail      = Result::Ok;
        Result       formatFail      = Result::Ok;
        Result       coopFail        = Result::Ok;
        bool         lost            = false;
    };
    Kind&   KindOf(DeviceKind kind) { return kinds_[kind == DeviceKind::Keyboard ? 0 : 1]; }

    Kind    kinds_[2];
    uint8_t keys_[256];
    uint8_t buttons_[4];
    PressLatch<256> pressedKeys_;
    PressLatch<4>   pressedButtons_;
    int32_t dx_ = 0, dy_ = 0, dz_ = 0;
};

} // namespace input
