// The recording backend: a headless Api and Device for tests. Buffers, textures and surfaces live
// in memory (locks hand out real memory), the current state stays readable, every state change,
// lock and draw lands in a fixed-size call log, and failures can be injected.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceState.h"

namespace gfx {

class RecordingDevice;

Caps RecordingDefaultCaps();                         // a capable card: two stages, add-signed 2x, 2048 texels

struct DeviceRefusal {
    DeviceType type;
    uint32_t   behaviorFlags;                        // refused when the request holds all of these bits
    Result     result;                               // what CreateDevice answers
};

struct RecordingConfig {
    static constexpr int MaxModes = 32, MaxDepthFormats = 8, MaxRefusals = 8;

    uint32_t          adapterCount = 1;
    AdapterIdentifier adapter;                       // "torv recorder", WHQL level 1
    Caps              caps;                          // RecordingDefaultCaps()
    DisplayMode       desktop;                       // 1024 x 768 X8R8G8B8 at 60 Hz
    DisplayMode       modes[MaxModes];               // 320x240, 640x480, 800x600, 1024x768 in R5G6B5, then X8R8G8B8
    uint32_t          modeCount = 0;
    Format            depthFormats[MaxDepthFormats]; // accepted as depth-stencil: D16, D24X8, D32
    uint32_t          depthFormatCount = 0;
    DeviceRefusal     refusals[MaxRefusals];         // device requests CreateDevice refuses; none by default
    uint32_t          refusalCount = 0;
    uint32_t          callCapacity = 32768;          // call log entries of each device

    RecordingConfig();                               // the defaults above
    void AddRefusal(DeviceType type, uint32_t behaviorFlags, Result result = Result::NotAvailable);
};

// One CreateDevice request, as the api saw it.
struct DeviceRequest {
    DeviceType type;
    uint32_t   behaviorFlags;
    Result     result;
};

class RecordingApi : public Api {
public:
    static constexpr int MaxRequests = 16;

    RecordingConfig config;                          // read at every call; tests may change it any time

    explicit RecordingApi(const RecordingConfig& cfg = RecordingConfig());
    ~RecordingApi() override;

    RecordingDevice*     LastDevice() const { return lastDevice_; }   // null once that device is deleted
    uint32_t             RequestCount() const { return requestCount_; }  // CreateDevice calls so far
    const DeviceRequest& Request(uint32_t i) const { return requests_[i]; }  // first MaxRequests kept

    uint32_t AdapterCount() const override;
    Result   GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const override;
    Result   GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* out) const override;
    Result   GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const override;
    uint32_t GetAdapterModeCount(uint32_t adapter) const override;
    Result   EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) const override;
    Result   CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat,
                               uint32_t usage, Format checkFormat) const override;
    Result   CreateDevice(uint32_t adapter, DeviceType type, window::Window* focus,
                          uint32_t behaviorFlags, PresentParams* params, Device** out) override;

private:
    friend class RecordingDevice;
    RecordingDevice* lastDevice_ = nullptr;
    DeviceRequest    requests_[MaxRequests] = {};
    uint32_t         requestCount_ = 0;
};

enum class CallKind : uint8_t {
    BeginScene, EndScene, Present, ClearTarget, Reset,
    SetViewport, SetTransform, SetRenderState, SetTextureStageState, SetTexture,
    SetStreamSource, SetVertexShader, SetIndices,
    DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveUP,
    Lock, Unlock, ResourceManagerDiscardBytes,
};
const char* CallKindName(CallKind k);                // "SetRenderState", never null

// What was bound when a draw ran: references only, nothing copied.
struct DrawBinding {
    const Texture*      textures[MaxTextureStages];
    const VertexBuffer* stream;
    uint32_t            stride;
    uint32_t            fvf;
    const IndexBuffer*  indices;
    uint32_t            baseVertex;
};

// One entry of the call log. args hold the call's integer arguments in declaration order:
//   ClearTarget        flags, argb                         (z in value)
//   SetViewport        x, y, width, height                 (minZ, maxZ in value, value2)
//   SetTransform       type                                (the matrix in matrix)
//   SetRenderState     state, value
//   SetTextureStageState stage, state, value
//   SetTexture         stage                               (object = texture)
//   SetStreamSource    stream, stride                      (object = buffer)
//   SetVertexShader    fvf
//   SetIndices         baseVertex                          (object = buffer)
//   DrawPrimitive      type, startVertex, primitiveCount
//   DrawIndexedPrimitive type, minIndex, numVertices, startIndex, primitiveCount
//   DrawPrimitiveUP    type, primitiveCount, stride        (object = the vertices)
//   Lock               offset, size, flags, level          (object = buffer or texture; level 0 for buffers)
//   Unlock             level                               (object = buffer or texture)
//   ResourceManagerDiscardBytes bytes
//   Reset              width, height, windowed, format
struct RecordedCall {
    CallKind    kind;
    Result      result;
    uint32_t    args[5];
    float       value, value2;
    const void* object;
    Matrix      matrix;
    DrawBinding binding;                             // draws only
};
int DescribeCall(const RecordedCall& c, char* out, size_t size);   // "SetRenderState(4, 3) = D3D_OK"; snprintf's result

struct RecordingCounters {
    uint32_t draws, primitives, stateChanges, locks, discardLocks, noOverwriteLocks, unlocks;
    uint32_t clears, scenes, presents, resets, textureChanges, discards;
    uint32_t backBufferLocks;                        // locks of the back buffer's surface
};

// Failures a test can switch on; each stays until switched off.
struct RecordingFailures {
    Result      lock = Result::Ok;                   // every Lock and LockRect answers this
    Result      create = Result::Ok;                 // every Create* answers this
    Result      draw = Result::Ok;                   // every draw answers this
    Result      frontBuffer = Result::Ok;            // GetFrontBuffer answers this
    Result      cooperative = Result::Ok;            // TestCooperativeLevel answers this while not lost
    Result      reset = Result::Ok;                  // the next resetCount resets answer this
    uint32_t    resetCount = 0;                      // 0xFFFFFFFF: every reset
    RenderState failingState = RenderState::Count;   // this render state answers failingStateResult
    Result      failingStateResult = Result::Fail;
};

// The bound state as it was at some point of the call log, rebuilt by replaying it.
struct RecordedState {
    DeviceState         state;
    const Texture*      textures[MaxTextureStages];
    const VertexBuffer* stream;
    uint32_t            stride;
    uint32_t            fvf;
    const IndexBuffer*  indices;
    uint32_t            baseVertex;
};

class RecordingDevice : public Device {
public:
    RecordingDevice(RecordingApi* api, const Caps& caps, const PresentParams& params, uint32_t callCapacity);
    ~RecordingDevice() override;

    // -- for tests --------------------------------------------------------------------------------
    RecordingFailures failures;

    void LoseDevice();                               // TestCooperativeLevel: DeviceLost until RegainDevice
    void RegainDevice();                             // then DeviceNotReset until a successful Reset
    bool IsLost() const { return coop_ != Result::Ok; }

    const DeviceState&   State() const { return state_; }              // current render/stage states, transforms, viewport
    const Texture*       BoundTexture(uint32_t stage) const;           // null when none or a bad stage
    const VertexBuffer*  BoundStream() const { return stream_; }
    uint32_t             BoundStride() const { return stride_; }
    uint32_t             BoundFvf() const { return fvf_; }
    const IndexBuffer*   BoundIndices() const { return indices_; }
    uint32_t             BoundBaseVertex() const { return baseVertex_; }
    const PresentParams& Params() const { return params_; }            // as of creation or the last Reset
    bool                 InScene() const { return inScene_; }
    uint32_t             LastClearColor() const { return backColor_; }
    uint32_t             FrontColor() const { return frontColor_; }   // what GetFrontBuffer fills with
    uint32_t             FrontBufferRequests() const { return frontRequests_; }  // KeepNextFrontBuffer calls

    size_t              CallCount() const { return callCount_; }       // entries kept (at most the capacity)
    bool                CallLogFull() const { return dropped_ > 0; }   // later calls were counted, not kept
    const RecordedCall& Call(size_t i) const { return calls_[i]; }
    size_t              CountCalls(CallKind k) const;                  // kept entries of one kind
    RecordedState       StateAt(size_t i) const;                       // state in force when call i ran
    void                ClearCalls();                                  // empties the log; StateAt replays from here
    const RecordingCounters& Counters() const { return counters_; }
    void                ResetCounters();

    uint32_t LiveResources() const { return liveResources_; }          // created and not yet released
    uint32_t LiveDefaultPoolResources() const { return liveDefault_; }
    uint32_t ManagedDiscards() const { return counters_.discards; }

    // -- Device -----------------------------------------------------------------------------------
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
    void   KeepNextFrontBuffer() override { ++frontRequests_; }   // every picture is kept anyway
    Result ResourceManagerDiscardBytes(uint32_t bytes) override;

    // -- used by the resources --------------------------------------------------------------------
    struct ResourceNode {
        RecordingDevice* device = nullptr;
        const void*      owner = nullptr;            // the resource this node sits in
        ResourceNode*    prev = nullptr;
        ResourceNode*    next = nullptr;
        bool             defaultPool = false;
    };
    void   Attach(ResourceNode* node, const void* owner, bool defaultPool);
    void   Detach(ResourceNode* node);                 // also unbinds the resource
    Result LockResult() const { return failures.lock; }
    void   RecordLock(const void* object, uint32_t offset, uint32_t size, uint32_t flags, uint32_t level, Result r);
    void   RecordUnlock(const void* object, uint32_t level, Result r);

private:
    friend class RecordingApi;
    RecordedCall* Record(CallKind kind, Result r);   // null when the log is full
    Result        DrawCheck() const;                 // scene and injected failure
    void          Bind(RecordedCall* c) const;
    void          SetDefaults();

    RecordingApi*  api_;
    Caps           caps_;
    PresentParams  params_;
    DeviceState    state_;
    Texture*       textures_[MaxTextureStages] = {};
    VertexBuffer*  stream_ = nullptr;
    uint32_t       stride_ = 0;
    uint32_t       fvf_ = 0;
    IndexBuffer*   indices_ = nullptr;
    uint32_t       baseVertex_ = 0;
    bool           inScene_ = false;
    Result         coop_ = Result::Ok;
    uint32_t       backColor_ = 0;
    uint32_t       frontColor_ = 0;
    uint32_t       frontRequests_ = 0;

    std::unique_ptr<RecordedCall[]> calls_;
    size_t         capacity_ = 0;
    size_t         callCount_ = 0;
    size_t         dropped_ = 0;
    RecordedState  logStart_;                        // the state when the log was last emptied
    RecordingCounters counters_ = {};

    class BackBuffer final : public Surface {
    public:
        explicit BackBuffer(RecordingDevice* device) : device_(device) {}
        void        Release() override {}            // the device keeps it
        SurfaceDesc Desc() const override;
        Result      LockRect(LockedRect* out, uint32_t flags) override;
        Result      UnlockRect() override;
    private:
        RecordingDevice*      device_;
        std::vector<uint32_t> pixels_;               // sized once per back-buffer size
        bool                  locked_ = false;
    };
    BackBuffer     backBuffer_{this};

    ResourceNode*  resources_ = nullptr;
    uint32_t       liveResources_ = 0;
    uint32_t       liveDefault_ = 0;
};

} // namespace gfx
