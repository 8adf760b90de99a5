// The graphics api: adapter queries and device creation (Api), and the fixed-function
// device with its buffers, textures and surfaces. Backends: gl/ (OpenGL 2.1 over SDL2)
// and recorder/ (headless, records everything, for tests).
#pragma once
#include "platform/gfx/Types.h"

namespace window { class Window; }

namespace gfx {

// Resources are created by a Device and destroyed by Release(); the pointer is dead after it.
class Resource {
public:
    virtual void Release() = 0;                      // destroys the resource
protected:
    virtual ~Resource() = default;
};

class VertexBuffer : public Resource {
public:
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;  // size 0 = to the end
    virtual Result Unlock() = 0;
    virtual BufferDesc Desc() const = 0;
};

class IndexBuffer : public Resource {
public:
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;  // size 0 = to the end
    virtual Result Unlock() = 0;
    virtual BufferDesc Desc() const = 0;
};

class Texture : public Resource {
public:
    virtual uint32_t    LevelCount() const = 0;
    virtual SurfaceDesc LevelDesc(uint32_t level) const = 0;
    virtual Result      LockRect(uint32_t level, LockedRect* out, uint32_t flags) = 0;  // whole level
    virtual Result      UnlockRect(uint32_t level) = 0;                                 // uploads the level
};

// A system-memory image, for screenshots.
class Surface : public Resource {
public:
    virtual SurfaceDesc Desc() const = 0;
    virtual Result      LockRect(LockedRect* out, uint32_t flags) = 0;
    virtual Result      UnlockRect() = 0;
};

class Device {
public:
    virtual ~Device() = default;

    virtual Result TestCooperativeLevel() = 0;                       // Ok, DeviceLost or DeviceNotReset
    virtual Result Reset(PresentParams* params) = 0;                 // default-pool resources must be released first
    virtual const Caps& DeviceCaps() const = 0;

    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    virtual Result Present() = 0;
    virtual Result ClearTarget(uint32_t flags, uint32_t argb, float z) = 0;   // clears the current viewport

    virtual Result SetViewport(const Viewport& vp) = 0;
    virtual Result GetViewport(Viewport* vp) const = 0;
    virtual Result SetTransform(TransformType t, const Matrix& m) = 0;
    virtual Result GetTransform(TransformType t, Matrix* m) const = 0;
    virtual Result SetRenderState(RenderState s, uint32_t value) = 0;
    virtual Result GetRenderState(RenderState s, uint32_t* value) const = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value) = 0;
    virtual Result GetTextureStageState(uint32_t stage, TextureStageState s, uint32_t* value) const = 0;
    virtual Result SetTexture(uint32_t stage, Texture* texture) = 0;  // null unbinds

    virtual Result SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t stride) = 0;
    virtual Result SetVertexShader(uint32_t fvf) = 0;                // a fixed-function vertex layout
    virtual Result SetIndices(IndexBuffer* ib, uint32_t baseVertex) = 0;
    virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                   const void* vertices, uint32_t stride) = 0;  // from user memory

    virtual Result CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out) = 0;
    virtual Result CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, IndexBuffer** out) = 0;
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, Texture** out) = 0;  // levels 0 = full chain
    virtual Result CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** out) = 0;
    virtual Result GetFrontBuffer(Surface* dest) = 0;                // A8R8G8B8 copy of what was last presented
    virtual Result GetBackBuffer(Surface** out) = 0;                 // the picture drawn into; Release when done.
                                                                     // Locks only with PresentFlag::LockableBackBuffer,
                                                                     // and a lock waits for the drawing to finish
    virtual void   KeepNextFrontBuffer() = 0;                        // for a device that does not keep every picture
    virtual Result ResourceManagerDiscardBytes(uint32_t bytes) = 0;  // drops managed resources' device copies
};

// The adapter side: what the card is, what it can do, and device creation.
class Api {
public:
    virtual ~Api() = default;

    virtual uint32_t AdapterCount() const = 0;
    virtual Result   GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const = 0;
    virtual Result   GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* out) const = 0;
    virtual Result   GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const = 0;  // the desktop mode
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) const = 0;
    virtual Result   EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) const = 0;
    virtual Result   CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat,
                                       uint32_t usage, Format checkFormat) const = 0;
    virtual Result   CreateDevice(uint32_t adapter, DeviceType type, window::Window* focus,
                                  uint32_t behaviorFlags, PresentParams* params, Device** out) = 0;
};

} // namespace gfx
