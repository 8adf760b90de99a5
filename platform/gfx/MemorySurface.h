// The system-memory image surface both backends hand out for screenshots: rows top first,
// registered with its device so the device can tell its own surfaces and drop them at shut-down.
#pragma once
#include <cstddef>
#include <memory>

#include "platform/gfx/Device.h"

namespace gfx {

template <class DeviceT, class NodeT>
class MemorySurface final : public Surface {
public:
    MemorySurface(DeviceT* device, uint32_t w, uint32_t h, Format format)
        : desc_{format, w, h}, pitch_(static_cast<int32_t>(w * FormatBytesPerPixel(format))),
          memory_(new uint8_t[static_cast<size_t>(pitch_) * h]())
    {
        device->Attach(&node_, static_cast<Surface*>(this), false);
    }
    void Release() override
    {
        if (node_.device) node_.device->Detach(&node_);
        delete this;
    }
    SurfaceDesc Desc() const override { return desc_; }
    Result LockRect(LockedRect* out, uint32_t) override
    {
        if (!out || locked_) return Result::InvalidCall;
        locked_ = true;
        *out = LockedRect{pitch_, memory_.get()};
        return Result::Ok;
    }
    Result UnlockRect() override
    {
        if (!locked_) return Result::InvalidCall;
        locked_ = false;
        return Result::Ok;
    }

    bool     Owned(const DeviceT* d) const { return node_.device == d; }   // made by this device
    uint8_t* Row(uint32_t y) { return memory_.get() + static_cast<size_t>(y) * pitch_; }
    void     Fill(uint32_t argb)                                             // A8R8G8B8 surfaces only
    {
        auto* p = reinterpret_cast<uint32_t*>(memory_.get());
        for (size_t i = 0, n = static_cast<size_t>(desc_.width) * desc_.height; i < n; ++i) p[i] = argb;
    }

private:
    ~MemorySurface() override = default;
    NodeT       node_;
    SurfaceDesc desc_;
    int32_t     pitch_;
    std::unique_ptr<uint8_t[]> memory_;
    bool        locked_ = false;
};

} // namespace gfx
