// The OpenGL device behind CreateGlApi; internal to the backend.
#pragma once
#include "platform/gfx/DeviceState.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/gfx/gl/GlDrawable.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace gfx::gl {

class GlTexture;
class GlBackBuffer;

// Every resource sits in its device's list, so Reset can refuse while default-pool ones live
// and a device deleted first leaves its leftovers harmless.
struct ResourceNode {
    class GlDevice* device = nullptr;
    const void*     owner = nullptr;
    ResourceNode*   prev = nullptr;
    ResourceNode*   next = nullptr;
    bool            defaultPool = false;
};

class GlDevice final : public Device {
public:
    GlDevice(SDL_Window* window, SDL_GLContext context, const Caps& caps, bool keepEveryPicture);
    ~GlDevice() override;

    Result Init(const PresentParams& params);        // framebuffers, states; fails when the framebuffer cannot be made

    Result TestCooperativeLevel() override;
    Result Reset(PresentParams* params) override;
    const Caps& DeviceCaps() const override { return caps_; }

    Result BeginScene() override;
    Result EndScene() override;
    Result Present() override;
    Result ClearTarget(uint32_t flags, uint32_t argb, float z) override;

    Result SetViewport(const Viewport& vp) override;
    Result GetViewport(Viewport* vp) const override;
    Result SetTransform(TransformType t, const Matrix& m) override;
    Result GetTransform(TransformType t, Matrix* m) const override;
    Result SetRenderState(RenderState s, uint32_t value) override;
    Result GetRenderState(RenderState s, uint32_t* value) const override;
    Result SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value) override;
    Result GetTextureStageState(uint32_t stage, TextureStageState s, uint32_t* value) const override;
    Result SetTexture(uint32_t stage, Texture* texture) override;

    Result SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t stride) override;
    Result SetVertexShader(uint32_t fvf) override;
    Result SetIndices(IndexBuffer* ib, uint32_t baseVertex) override;
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                           const void* vertices, uint32_t stride) override;

    Result CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out) override;
    Result CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, IndexBuffer** out) override;
    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                         Format format, Pool pool, Texture** out) override;
    Result CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** out) override;
    Result GetFrontBuffer(Surface* dest) override;
    Result GetBackBuffer(Surface** out) override;
    void   KeepNextFrontBuffer() override { keepNext_ = true; }
    Result ResourceManagerDiscardBytes(uint32_t bytes) override;

    // -- used by the resources --------------------------------------------------------------------
    void Attach(ResourceNode* node, const void* owner, bool defaultPool);
    void Detach(ResourceNode* node);                 // also unbinds the resource
    void BindTextureForUpload(GLuint name);          // unit 0, keeping the draw-time binding cache right
    void NoteElementsBound(GLuint name) { boundElements_ = name; }   // an index buffer bound to be filled
    void MakeCurrent();
    bool BackBufferLockable() const;
    Result ReadBackBuffer(uint8_t* rows, int32_t pitch);   // A8R8G8B8, top row first; waits for the drawing
    SurfaceDesc BackBufferDesc() const;

private:
    Result BuildFramebuffers();
    Result BuildBackBuffer(GLint samples);
    void   DestroyBackBuffer();
    void   DestroyFramebuffers();
    GLint  Samples() const;
    bool   DrawsIntoWindow(int drawableWidth, int drawableHeight) const;   // no off-screen back buffer needed
    void   SwitchBackBuffer(bool intoWindow);
    void   ClearWholeDepth();
    void   ApplyAllStates();
    void   ApplyRenderState(RenderState s);
    void   ApplyViewport();
    void   ApplyTransforms();
    void   ApplyStages();
    void   ApplyBlend();                             // GL blends only where it can change a pixel
    bool   StagesGiveFullAlpha() const;
    void   SetupArrays(GLuint buffer, uintptr_t base, uint32_t stride);   // base: an address, or an offset into buffer
    Result CheckDraw() const;
    void   NoteDepthWrites();                        // a draw may write depth inside the viewport
    void   SetFullscreen(bool fullscreen);

    SDL_Window*   window_;
    GlDrawable    drawable_;
    SDL_GLContext context_;
    Caps          caps_;
    PresentParams params_ = {};
    DeviceState   state_ = {};
    FocusTracker  focus_;
    bool          inScene_ = false;
    bool          resetFailed_ = false;              // lost but resettable until a Reset succeeds

    GlTexture*      textures_[MaxTextureStages] = {};
    VertexBuffer*   stream_ = nullptr;
    uint32_t        stride_ = 0;
    uint32_t        fvf_ = 0;
    IndexBuffer*    indices_ = nullptr;
    uint32_t        baseVertex_ = 0;

    // The frame is drawn into the window itself when it has the back buffer's size and formats
    // (backFbo_ is 0 then), else into an off-screen back buffer (maybe multisampled) that Present
    // scales into the window. frontFbo_ keeps a copy of the last presented picture (frontKept_),
    // always for an off-screen back buffer, else when every picture is kept or the next was asked for.
    GLuint backFbo_ = 0, backColor_ = 0, backDepth_ = 0, frontFbo_ = 0, frontColor_ = 0;
    bool   intoWindow_ = false;
    bool   keepEveryPicture_ = true, keepNext_ = false, frontKept_ = true;
    bool   depth_ = false;                           // the frame has a depth buffer
    GLint  maxSamples_ = 0;
    struct { GLint red, green, blue, alpha, depth, stencil; } windowBits_ = {};
    GLuint white_ = 0;                               // sampled by stages that have no texture
    GlBackBuffer* backBuffer_ = nullptr;            // handed out by GetBackBuffer, kept by the device

    // What GL has now, to skip repeated work at draw time.
    bool     stagesDirty_ = true;
    bool     combinersDirty_ = true;                 // stage states or the texture factor changed, not only bindings
    GLuint   unitTexture_[MaxTextureStages] = {};
    bool     unitEnabled_[MaxTextureStages] = {};
    bool     blendOn_ = false;
    struct Arrays {
        GLuint    buffer;
        uintptr_t base;
        uint32_t  stride, fvf, coord0, coord1;
        bool           valid;
    } arrays_ = {};
    GLuint boundElements_ = 0;

    // Depth written since the last whole-buffer depth clear: a clear of a smaller rectangle that
    // holds all of it, to the same value, may clear the whole buffer (the fast clear) instead.
    bool     depthUniform_ = false;                  // a whole-buffer clear happened; depthValue_ is its value
    float    depthValue_ = 1.0f;
    uint32_t depthDirty_[4] = {};                    // x0, y0, x1, y1 (back-buffer pixels, top first); empty when x0 >= x1

    ResourceNode* resources_ = nullptr;
    uint32_t      liveDefault_ = 0;
};

} // namespace gfx::gl
