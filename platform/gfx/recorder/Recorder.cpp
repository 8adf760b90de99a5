/*
 * Plays a graphics device in memory without drawing: a call is checked, applied to stored state
 * and counted, and most kinds are also written with their result to a log of fixed capacity.
 * ClearCalls empties that log and takes a snapshot of the state, from which StateAt replays the
 * logged calls up to a chosen one. The failures settings let the owner make chosen calls fail, and
 * LoseDevice, RegainDevice and Reset walk the device through loss and recovery. Resources link
 * themselves into the device's list, which lets Reset refuse while default-pool ones live and lets
 * device and resource be deleted in either order.
 */
#include "platform/gfx/recorder/Recorder.h"
#include "platform/gfx/MemorySurface.h"
#include <cstdio>
#include <cstring>

namespace gfx {

Caps RecordingDefaultCaps()
{
    // Value-initialised, so a capability that is not named below is false or zero.
    Caps c{};
    c.canManageResource = true;
    c.presentImmediate = true;
    c.canBltSysToNonLocal = true;
    c.hwRasterization = true;
    c.hwTransformAndLight = true;
    c.textureNonLocalVidMem = true;
    c.textureSystemMemory = false;
    c.textureVideoMemory = true;
    c.tlVertexSystemMemory = true;
    c.tlVertexVideoMemory = true;
    c.clipTlVerts = true;
    c.srcBlendSrcAlpha = c.srcBlendInvSrcAlpha = c.srcBlendOne = true;
    c.destBlendSrcAlpha = c.destBlendInvSrcAlpha = c.destBlendOne = true;
    c.alphaGouraudBlend = c.colorGouraudRgb = true;
    c.textureAlpha = c.textureMipmap = c.texturePow2 = true;
    c.filterMagLinear = c.filterMinLinear = c.filterMipLinear = true;
    c.opAdd = c.opAddSigned = c.opAddSigned2x = c.opModulate2x = c.opSelectArg1 = true;
    c.maxTextureWidth = c.maxTextureHeight = 2048;
    c.maxTextureRepeat = 8192;
    c.maxTextureAspectRatio = 2048;
    c.maxTextureBlendStages = 2;
    c.maxSimultaneousTextures = 2;
    c.maxUserClipPlanes = 0;
    c.maxPrimitiveCount = 0xFFFFF;
    c.maxVertexIndex = 0xFFFFF;
    return c;
}

RecordingConfig::RecordingConfig()
{
    adapter = AdapterIdentifier{};
    std::snprintf(adapter.driver, sizeof adapter.driver, "%s", "torv-recorder");
    std::snprintf(adapter.description, sizeof adapter.description, "%s", "Torv recording device");
    adapter.vendorId = 0x1234;
    adapter.deviceId = 0x0001;
    adapter.whqlLevel = 1;
    caps = RecordingDefaultCaps();
    desktop = DisplayMode{1024, 768, 60, Format::X8R8G8B8};
    static const uint32_t sizes[4][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}};
    // The format is the outer loop: four sizes in R5G6B5 are added first, then the same four in
    // X8R8G8B8, so the sixth mode added is 640x480 in X8R8G8B8.
    for (Format f : {Format::R5G6B5, Format::X8R8G8B8})
        for (const auto& s : sizes)
            modes[modeCount++] = DisplayMode{s[0], s[1], 60, f};
    depthFormats[depthFormatCount++] = Format::D16;
    depthFormats[depthFormatCount++] = Format::D24X8;
    depthFormats[depthFormatCount++] = Format::D32;
}

void RecordingConfig::AddRefusal(DeviceType type, uint32_t behaviorFlags, Result result)
{
    // Once the table is full a further refusal is dropped and the earlier ones stay in force.
    if (refusalCount < MaxRefusals) refusals[refusalCount++] = DeviceRefusal{type, behaviorFlags, result};
}

// ---- api ----------------------------------------------------------------------------------------

RecordingApi::RecordingApi(const RecordingConfig& cfg) : config(cfg) {}

RecordingApi::~RecordingApi()
{
    // The device's destructor reads its api through api_, so the link is cut here for a device
    // that outlives the api. Older devices need nothing: CreateDevice cut their link when a newer
    // one replaced them.
    if (lastDevice_) lastDevice_->api_ = nullptr;
}

uint32_t RecordingApi::AdapterCount() const { return config.adapterCount; }

Result RecordingApi::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const
{
    if (adapter >= config.adapterCount || !out) return Result::InvalidCall;
    *out = config.adapter;
    return Result::Ok;
}

Result RecordingApi::GetDeviceCaps(uint32_t adapter, DeviceType, Caps* out) const
{
    if (adapter >= config.adapterCount || !out) return Result::InvalidCall;
    *out = config.caps;
    return Result::Ok;
}

Result RecordingApi::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const
{
    if (adapter >= config.adapterCount || !out) return Result::InvalidCall;
    *out = config.desktop;
    return Result::Ok;
}

uint32_t RecordingApi::GetAdapterModeCount(uint32_t adapter) const
{
    return adapter < config.adapterCount ? config.modeCount : 0;
}

Result RecordingApi::EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) const
{
    if (adapter >= config.adapterCount || mode >= config.modeCount || !out) return Result::InvalidCall;
    *out = config.modes[mode];
    return Result::Ok;
}

Result RecordingApi::CheckDeviceFormat(uint32_t adapter, DeviceType, Format, uint32_t usage, Format checkFormat) const
{
    if (adapter >= config.adapterCount) return Result::InvalidCall;
    // Depth formats are matched against the configured list; for other usages a format counts as
    // available when it has a known pixel size.
    if (usage & Usage::DepthStencil) {
        for (uint32_t i = 0; i < config.depthFormatCount; ++i)
            if (config.depthFormats[i] == checkFormat) return Result::Ok;
        return Result::NotAvailable;
    }
    return FormatBytesPerPixel(checkFormat) > 0 ? Result::Ok : Result::NotAvailable;
}

Result RecordingApi::CreateDevice(uint32_t adapter, DeviceType type, window::Window*, uint32_t behaviorFlags,
                                  PresentParams* params, Device** out)
{
    Result r = Result::Ok;
    if (adapter >= config.adapterCount || !params || !out) r = Result::InvalidCall;
    // Stops at the first refusal that yields an error. A refusal matches when the type is equal
    // and all of its flags are among those asked for: flags 0x40 match a request of 0x44 but not
    // one of 0x04, and flags 0 match each request of that type.
    for (uint32_t i = 0; r == Result::Ok && i < config.refusalCount; ++i) {
        const DeviceRefusal& f = config.refusals[i];
        if (f.type == type && (behaviorFlags & f.behaviorFlags) == f.behaviorFlags) r = f.result;
    }
    // Logged before the early return, so that refused attempts show up too. The count goes on past
    // MaxRequests, so it can be larger than the number of stored entries.
    if (requestCount_ < MaxRequests) requests_[requestCount_] = DeviceRequest{type, behaviorFlags, r};
    ++requestCount_;
    if (r != Result::Ok) {
        if (out) *out = nullptr;
        return r;
    }
    // The defaults are written into the caller's own params, so the caller sees the size and
    // format it got, and they must be in place before the device is built from them.
    if (params->backBufferWidth == 0) params->backBufferWidth = config.desktop.width;
    if (params->backBufferHeight == 0) params->backBufferHeight = config.desktop.height;
    if (params->backBufferFormat == Format::Unknown) params->backBufferFormat = config.desktop.format;
    auto* device = new RecordingDevice(this, config.caps, *params, config.callCapacity);
    // The api follows only its newest device. The older one loses its api_ here, because the api's
    // destructor will not reach it and its own destructor would otherwise read an api that may be
    // gone.
    if (lastDevice_) lastDevice_->api_ = nullptr;
    lastDevice_ = device;
    *out = device;
    return Result::Ok;
}

// ---- resources ----------------------------------------------------------------------------------

namespace {

// Compares by subtraction because offset + size can wrap. With offset 8, size 0xFFFFFFFF and total
// 16 the sum would wrap to 7 and pass; here size is compared with 16 - 8 and fails.
bool RangeInside(uint32_t offset, uint32_t size, uint32_t total)
{
    return offset <= total && size <= total - offset;
}

// A vertex or index buffer whose contents are plain zero-filled memory. The destructor is private,
// so an instance has to be made with new and ended with Release, which takes it out of the
// device's list before the memory goes.
template <class Base>
class RecBuffer final : public Base {
public:
    RecBuffer(RecordingDevice* device, const BufferDesc& desc) : desc_(desc), memory_(new uint8_t[desc.size]())
    {
        device->Attach(&node_, this, desc.pool == Pool::Default);
    }
    void Release() override
    {
        // The device is null when it was deleted first; there is then no list to leave, and only
        // the memory is freed.
        if (node_.device) node_.device->Detach(&node_);
        delete this;
    }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        Result r = Result::Ok;
        // Size 0 means the rest of the buffer: offset 16 in a buffer of 64 bytes becomes size 48,
        // which is also what the log shows. An offset past the end keeps size 0, so the
        // subtraction cannot wrap, and RangeInside refuses it.
        if (size == 0 && offset <= desc_.size) size = desc_.size - offset;
        // The caller's own mistakes are judged before the device's LockResult, so a wrong call
        // gives InvalidCall even while locks are made to fail. A second lock before Unlock is such
        // a mistake.
        if (!data || locked_ || !RangeInside(offset, size, desc_.size)) r = Result::InvalidCall;
        else if (node_.device && node_.device->LockResult() != Result::Ok) r = node_.device->LockResult();
        // Recorded before the early return, so failed locks are in the log as well.
        if (node_.device) node_.device->RecordLock(this, offset, size, flags, 0, r);
        if (r != Result::Ok) {
            if (data) *data = nullptr;
            return r;
        }
        locked_ = true;
        *data = memory_.get() + offset;
        return Result::Ok;
    }
    Result Unlock() override
    {
        Result r = locked_ ? Result::Ok : Result::InvalidCall;
        locked_ = false;
        if (node_.device) node_.device->RecordUnlock(this, 0, r);
        return r;
    }
    BufferDesc Desc() const override { return desc_; }

private:
    ~RecBuffer() override = default;
    // The list's links point into this member, so the object must stay at its address while it is
    // attached.
    RecordingDevice::ResourceNode node_;
    BufferDesc desc_;
    std::unique_ptr<uint8_t[]> memory_;
    bool locked_ = false;
};

// The length of level_, which a full chain must not exceed. A side of 65535 needs exactly 16
// levels, and the 2048 of the default caps needs 12.
constexpr uint32_t MaxLevels = 16;

// Halves both sides, rounding down and stopping at 1, until both are 1. An 8x2 texture goes 8x2,
// 4x1, 2x1, 1x1 and has 4 levels.
uint32_t FullChain(uint32_t w, uint32_t h)
{
    uint32_t levels = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

// A texture with its levels packed one after another in a single zero-filled block. Each level has
// its own lock flag, so different levels can be locked at the same time.
class RecTexture final : public Texture {
public:
    RecTexture(RecordingDevice* device, uint32_t w, uint32_t h, uint32_t levels, Format format, Pool pool)
        : format_(format), levels_(levels)
    {
        size_t total = 0;
        int bpp = FormatBytesPerPixel(format);
        // Lays out the levels and adds up the block size, which is needed before the memory can be
        // made. At 4 bytes per pixel a 4x2 texture with 3 levels gets offsets 0, 32 and 40 and a
        // total of 44 bytes; rows have no padding.
        for (uint32_t i = 0; i < levels; ++i) {
            level_[i] = Level{w, h, static_cast<int32_t>(w * bpp), total, false};
            total += static_cast<size_t>(w) * h * bpp;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        memory_.reset(new uint8_t[total]());
        device->Attach(&node_, this, pool == Pool::Default);
    }
    void Release() override
    {
        if (node_.device) node_.device->Detach(&node_);
        delete this;
    }
    uint32_t LevelCount() const override { return levels_; }
    SurfaceDesc LevelDesc(uint32_t level) const override
    {
        // A level out of range gives an empty description, as there is no result code to return.
        if (level >= levels_) return SurfaceDesc{Format::Unknown, 0, 0};
        return SurfaceDesc{format_, level_[level].width, level_[level].height};
    }
    Result LockRect(uint32_t level, LockedRect* out, uint32_t flags) override
    {
        Result r = Result::Ok;
        // The level is compared with levels_ before level_ is indexed, so the order of these tests
        // matters.
        if (!out || level >= levels_ || level_[level].locked) r = Result::InvalidCall;
        else if (node_.device && node_.device->LockResult() != Result::Ok) r = node_.device->LockResult();
        // A texture lock covers the whole level, so offset and size are logged as 0 and the level
        // tells the locks apart.
        if (node_.device) node_.device->RecordLock(this, 0, 0, flags, level, r);
        if (r != Result::Ok) {
            if (out) *out = LockedRect{0, nullptr};
            return r;
        }
        level_[level].locked = true;
        *out = LockedRect{level_[level].pitch, memory_.get() + level_[level].offset};
        return Result::Ok;
    }
    Result UnlockRect(uint32_t level) override
    {
        // As in LockRect, the range test guards the array access. Unlocking a level that is not
        // locked is an error and changes nothing, but it is still logged.
        Result r = (level < levels_ && level_[level].locked) ? Result::Ok : Result::InvalidCall;
        if (r == Result::Ok) level_[level].locked = false;
        if (node_.device) node_.device->RecordUnlock(this, level, r);
        return r;
    }

private:
    ~RecTexture() override = default;
    struct Level {
        uint32_t width, height;
        int32_t  pitch;
        size_t   offset;
        bool     locked;
    };
    RecordingDevice::ResourceNode node_;
    Format format_;
    uint32_t levels_;
    Level level_[MaxLevels];
    std::unique_ptr<uint8_t[]> memory_;
};

using RecSurface = MemorySurface<RecordingDevice, RecordingDevice::ResourceNode>;

} // namespace

// ---- device -------------------------------------------------------------------------------------

RecordingDevice::RecordingDevice(RecordingApi* api, const Caps& caps, const PresentParams& params, uint32_t callCapacity)
    : api_(api), caps_(caps), params_(params), calls_(new RecordedCall[callCapacity ? callCapacity : 1]),
      capacity_(callCapacity ? callCapacity : 1)
{
    // The defaults come first because ClearCalls copies the current state as the starting point of
    // the log.
    SetDefaults();
    ClearCalls();
}

RecordingDevice::~RecordingDevice()
{
    for (ResourceNode* n = resources_; n; n = n->next) n->device = nullptr;   // leaked resources outlive us safely
    // Only the newest device is known to the api, so an older one must not clear the entry of its
    // successor.
    if (api_ && api_->lastDevice_ == this) api_->lastDevice_ = nullptr;
}

void RecordingDevice::SetDefaults()
{
    // The depth setting and the back-buffer size come from params_, so params_ must hold the new
    // values before this runs. The bindings below are merely forgotten; the resources themselves
    // are not released.
    state_.SetDefaults(params_.enableAutoDepthStencil, params_.backBufferWidth, params_.backBufferHeight);
    for (auto& t : textures_) t = nullptr;
    stream_ = nullptr;
    stride_ = 0;
    fvf_ = 0;
    indices_ = nullptr;
    baseVertex_ = 0;
}

// While the device is lost, Reset fails with DeviceLost. The way back is RegainDevice, which moves
// it to DeviceNotReset, and then a Reset that succeeds.
void RecordingDevice::LoseDevice() { coop_ = Result::DeviceLost; }

void RecordingDevice::RegainDevice()
{
    // Acts only on a lost device, so a stray call does not put a working one into the state that
    // needs a Reset.
    if (coop_ == Result::DeviceLost) coop_ = Result::DeviceNotReset;
}

const Texture* RecordingDevice::BoundTexture(uint32_t stage) const
{
    return stage < MaxTextureStages ? textures_[stage] : nullptr;
}

// Gives the next free log entry, or null once the log is full, so callers must test the pointer
// before they fill in arguments. The earliest calls are kept and later ones are only counted in
// dropped_.
RecordedCall* RecordingDevice::Record(CallKind kind, Result r)
{
    if (callCount_ >= capacity_) {
        ++dropped_;
        return nullptr;
    }
    RecordedCall* c = &calls_[callCount_++];
    c->kind = kind;
    c->result = r;
    // Entries are reused after ClearCalls, so old values are wiped here. The matrix is not wiped;
    // it has a meaning only in a SetTransform entry.
    c->args[0] = c->args[1] = c->args[2] = c->args[3] = c->args[4] = 0;
    c->value = c->value2 = 0.0f;
    c->object = nullptr;
    c->binding = DrawBinding{};
    return c;
}

size_t RecordingDevice::CountCalls(CallKind k) const
{
    size_t n = 0;
    // The comparison adds 0 or 1. Calls that failed are counted too.
    for (size_t i = 0; i < callCount_; ++i) n += calls_[i].kind == k;
    return n;
}

void RecordingDevice::ClearCalls()
{
    callCount_ = 0;
    dropped_ = 0;
    // StateAt starts from this snapshot, so it has to be taken whenever the log is emptied;
    // otherwise calls made before the clear would be missing from the replay. The counters are
    // left alone and have their own reset.
    logStart_.state = state_;
    for (int s = 0; s < MaxTextureStages; ++s) logStart_.textures[s] = textures_[s];
    logStart_.stream = stream_;
    logStart_.stride = stride_;
    logStart_.fvf = fvf_;
    logStart_.indices = indices_;
    logStart_.baseVertex = baseVertex_;
}

// Gives the state as replayed just before the call at index: 0 returns the snapshot itself, and an
// index past the end replays all stored calls. Dropped calls are unknown to it.
RecordedState RecordingDevice::StateAt(size_t index) const
{
    RecordedState s = logStart_;
    for (size_t i = 0; i < index && i < callCount_; ++i) {
        const RecordedCall& c = calls_[i];
        // A failed call left the state as it was, so the replay passes over it.
        if (c.result != Result::Ok) continue;
        switch (c.kind) {
        case CallKind::Reset:
            // The logged size is the one after Reset filled in zeros, so the default viewport
            // comes out with real dimensions.
            s.state.SetDefaults(params_.enableAutoDepthStencil, c.args[0], c.args[1]);
            for (auto& t : s.textures) t = nullptr;
            s.stream = nullptr;
            s.indices = nullptr;
            s.stride = s.fvf = s.baseVertex = 0;
            break;
        case CallKind::SetViewport:
            s.state.viewport = Viewport{c.args[0], c.args[1], c.args[2], c.args[3], c.value, c.value2};
            break;
        case CallKind::SetTransform:
            if (Matrix* m = s.state.TransformOf(static_cast<TransformType>(c.args[0]))) *m = c.matrix;
            break;
        case CallKind::SetRenderState:
            // The indexes are used unchecked because a call is logged as Ok only after its state,
            // stage or stream number was accepted.
            s.state.renderStates[c.args[0]] = c.args[1];
            break;
        case CallKind::SetTextureStageState:
            s.state.stageStates[c.args[0]][c.args[1]] = c.args[2];
            break;
        case CallKind::SetTexture:
            s.textures[c.args[0]] = static_cast<const Texture*>(c.object);
            break;
        case CallKind::SetStreamSource:
            s.stream = static_cast<const VertexBuffer*>(c.object);
            s.stride = c.args[1];
            break;
        case CallKind::SetVertexShader:
            s.fvf = c.args[0];
            break;
        case CallKind::SetIndices:
            s.indices = static_cast<const IndexBuffer*>(c.object);
            s.baseVertex = c.args[0];
            break;
        default:
            break;
        }
    }
    return s;
}

void RecordingDevice::ResetCounters() { counters_ = RecordingCounters{}; }

// Puts the node at the head of the list. The owner is kept as a bare address, since Detach only
// compares it with the current bindings.
void RecordingDevice::Attach(ResourceNode* node, const void* owner, bool defaultPool)
{
    node->device = this;
    node->owner = owner;
    node->defaultPool = defaultPool;
    node->prev = nullptr;
    node->next = resources_;
    if (resources_) resources_->prev = node;
    resources_ = node;
    ++liveResources_;
    liveDefault_ += defaultPool;
}

void RecordingDevice::Detach(ResourceNode* node)
{
    // A node without a predecessor is the head, so the list's start moves on instead.
    if (node->prev) node->prev->next = node->next;
    else resources_ = node->next;
    if (node->next) node->next->prev = node->prev;
    --liveResources_;
    liveDefault_ -= node->defaultPool;
    node->device = nullptr;
    // Unbinds the resource wherever it is current; otherwise a later draw would ask a deleted
    // buffer for its size. Log entries keep the old address, so it can be compared but must not be
    // followed.
    for (auto& t : textures_)
        if (t == node->owner) t = nullptr;
    if (stream_ == node->owner) stream_ = nullptr;
    if (indices_ == node->owner) indices_ = nullptr;
}

void RecordingDevice::RecordLock(const void* object, uint32_t offset, uint32_t size, uint32_t flags, uint32_t level, Result r)
{
    // Every attempt counts as a lock, but the discard and no-overwrite counters below take only
    // those that succeeded.
    ++counters_.locks;
    if (r == Result::Ok) {
        if (flags & Lock::Discard) ++counters_.discardLocks;
        if (flags & Lock::NoOverwrite) ++counters_.noOverwriteLocks;
    }
    if (RecordedCall* c = Record(CallKind::Lock, r)) {
        c->args[0] = offset;
        c->args[1] = size;
        c->args[2] = flags;
        c->args[3] = level;
        c->object = object;
    }
}

void RecordingDevice::RecordUnlock(const void* object, uint32_t level, Result r)
{
    ++counters_.unlocks;
    if (RecordedCall* c = Record(CallKind::Unlock, r)) {
        c->args[0] = level;
        c->object = object;
    }
}

// A real loss goes before the configured answer, which is given only while the device is otherwise
// in order.
Result RecordingDevice::TestCooperativeLevel() { return coop_ == Result::Ok ? failures.cooperative : coop_; }

Result RecordingDevice::Reset(PresentParams* params)
{
    // The first reason that applies decides: missing params, then a lost device, then a failure
    // set up by the owner, then live default-pool resources.
    Result r = Result::Ok;
    if (!params) r = Result::InvalidCall;
    else if (coop_ == Result::DeviceLost) r = Result::DeviceLost;
    else if (failures.resetCount > 0) {
        r = failures.reset;
        // The count is how many more resets will fail: with 2, two fail and the third is judged
        // normally. 0xFFFFFFFF is never counted down, so resets go on failing.
        if (failures.resetCount != 0xFFFFFFFFu) --failures.resetCount;
    } else if (liveDefault_ > 0) r = Result::InvalidCall;

    if (r == Result::Ok) {
        // Zero or Unknown keeps the previous value, and the result is written back to the caller.
        // This must happen before params_ is overwritten.
        if (params->backBufferWidth == 0) params->backBufferWidth = params_.backBufferWidth;
        if (params->backBufferHeight == 0) params->backBufferHeight = params_.backBufferHeight;
        if (params->backBufferFormat == Format::Unknown) params->backBufferFormat = params_.backBufferFormat;
        params_ = *params;
        // Runs after params_ is set, because the default viewport is made from the new size.
        SetDefaults();
        inScene_ = false;
        coop_ = Result::Ok;
        ++counters_.resets;
    } else if (r != Result::DeviceLost && r != Result::InvalidCall) {
        // DeviceLost and InvalidCall do not get here, so a reset refused over live default-pool
        // resources leaves a working device working.
        coop_ = coop_ == Result::Ok ? Result::DeviceNotReset : coop_;   // a failed reset leaves the device unusable
    }
    // Logged after the zeros were filled in, so a successful reset shows its final size. With null
    // params the entry keeps zero arguments.
    if (RecordedCall* c = Record(CallKind::Reset, r); c && params) {
        c->args[0] = params->backBufferWidth;
        c->args[1] = params->backBufferHeight;
        c->args[2] = params->windowed;
        c->args[3] = static_cast<uint32_t>(params->backBufferFormat);
    }
    return r;
}

Result RecordingDevice::BeginScene()
{
    Result r = inScene_ ? Result::InvalidCall : Result::Ok;
    if (r == Result::Ok) {
        inScene_ = true;
        ++counters_.scenes;
    }
    Record(CallKind::BeginScene, r);
    return r;
}

Result RecordingDevice::EndScene()
{
    Result r = inScene_ ? Result::Ok : Result::InvalidCall;
    // Cleared in both cases; when the call fails the flag was already false.
    inScene_ = false;
    Record(CallKind::EndScene, r);
    return r;
}

Result RecordingDevice::Present()
{
    Result r = Result::Ok;
    // An open scene is reported before a loss. A device that merely awaits its Reset also answers
    // DeviceLost here; TestCooperativeLevel tells the two apart.
    if (inScene_) r = Result::InvalidCall;
    else if (coop_ != Result::Ok) r = Result::DeviceLost;
    if (r == Result::Ok) {
        // The picture is only a colour: presenting copies the last clear colour to the front,
        // where GetFrontBuffer finds it. The back colour stays for the next frame.
        frontColor_ = backColor_;
        ++counters_.presents;
    }
    Record(CallKind::Present, r);
    return r;
}

Result RecordingDevice::ClearTarget(uint32_t flags, uint32_t argb, float z)
{
    // Any flag besides target and depth is refused, and so is a depth clear on a device without an
    // automatic depth buffer. The depth value is only logged.
    Result r = (flags & ~(Clear::Target | Clear::ZBuffer)) ? Result::InvalidCall : Result::Ok;
    if ((flags & Clear::ZBuffer) && !params_.enableAutoDepthStencil) r = Result::InvalidCall;
    if (r == Result::Ok) {
        if (flags & Clear::Target) backColor_ = argb;
        ++counters_.clears;
    }
    if (RecordedCall* c = Record(CallKind::ClearTarget, r)) {
        c->args[0] = flags;
        c->args[1] = argb;
        c->value = z;
    }
    return r;
}

Result RecordingDevice::SetViewport(const Viewport& vp)
{
    // Each position is compared first so that the subtraction cannot wrap. In a back buffer 640
    // wide, x 600 with width 40 fits and width 41 does not, while x 700 fails before 640 - 700 is
    // worked out.
    bool inside = vp.x <= params_.backBufferWidth && vp.width <= params_.backBufferWidth - vp.x &&
                  vp.y <= params_.backBufferHeight && vp.height <= params_.backBufferHeight - vp.y;
    Result r = inside ? Result::Ok : Result::InvalidCall;
    if (r == Result::Ok) {
        state_.viewport = vp;
        ++counters_.stateChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetViewport, r)) {
        c->args[0] = vp.x;
        c->args[1] = vp.y;
        c->args[2] = vp.width;
        c->args[3] = vp.height;
        c->value = vp.minZ;
        c->value2 = vp.maxZ;
    }
    return r;
}

Result RecordingDevice::GetViewport(Viewport* vp) const
{
    if (!vp) return Result::InvalidCall;
    *vp = state_.viewport;
    return Result::Ok;
}

Result RecordingDevice::SetTransform(TransformType t, const Matrix& m)
{
    // A null target means the transform type has no slot. The matrix is logged even then, to show
    // what was asked for.
    Matrix* target = state_.TransformOf(t);
    Result r = target ? Result::Ok : Result::InvalidCall;
    if (target) {
        *target = m;
        ++counters_.stateChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetTransform, r)) {
        c->args[0] = static_cast<uint32_t>(t);
        c->matrix = m;
    }
    return r;
}

Result RecordingDevice::GetTransform(TransformType t, Matrix* m) const
{
    const Matrix* source = state_.TransformOf(t);
    if (!source || !m) return Result::InvalidCall;
    *m = *source;
    return Result::Ok;
}

Result RecordingDevice::SetRenderState(RenderState s, uint32_t value)
{
    Result r = ValidRenderState(s) ? Result::Ok : Result::InvalidCall;
    // Checked after validity, so an invalid state still gives InvalidCall. When the configured
    // failure strikes, the stored value is left alone and the entry carries that result.
    if (r == Result::Ok && s == failures.failingState) r = failures.failingStateResult;
    if (r == Result::Ok) {
        state_.renderStates[static_cast<int>(s)] = value;
        ++counters_.stateChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetRenderState, r)) {
        c->args[0] = static_cast<uint32_t>(s);
        c->args[1] = value;
    }
    return r;
}

Result RecordingDevice::GetRenderState(RenderState s, uint32_t* value) const
{
    if (!ValidRenderState(s) || !value) return Result::InvalidCall;
    *value = state_.renderStates[static_cast<int>(s)];
    return Result::Ok;
}

Result RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value)
{
    Result r = ValidStageState(stage, s) ? Result::Ok : Result::InvalidCall;
    if (r == Result::Ok) {
        state_.stageStates[stage][static_cast<int>(s)] = value;
        ++counters_.stateChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetTextureStageState, r)) {
        c->args[0] = stage;
        c->args[1] = static_cast<uint32_t>(s);
        c->args[2] = value;
    }
    return r;
}

Result RecordingDevice::GetTextureStageState(uint32_t stage, TextureStageState s, uint32_t* value) const
{
    if (!ValidStageState(stage, s) || !value) return Result::InvalidCall;
    *value = state_.stageStates[stage][static_cast<int>(s)];
    return Result::Ok;
}

Result RecordingDevice::SetTexture(uint32_t stage, Texture* texture)
{
    Result r = stage < MaxTextureStages ? Result::Ok : Result::InvalidCall;
    if (r == Result::Ok) {
        // Null is accepted and unbinds the stage. The device does not own the texture; releasing
        // it clears the binding through Detach.
        textures_[stage] = texture;
        ++counters_.textureChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetTexture, r)) {
        c->args[0] = stage;
        c->object = texture;
    }
    return r;
}

Result RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t stride)
{
    // Only stream 0 exists. A stride of 0 is accepted here and refused when a draw needs it.
    Result r = stream == 0 ? Result::Ok : Result::InvalidCall;
    if (r == Result::Ok) {
        stream_ = vb;
        stride_ = stride;
        ++counters_.stateChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetStreamSource, r)) {
        c->args[0] = stream;
        c->args[1] = stride;
        c->object = vb;
    }
    return r;
}

Result RecordingDevice::SetVertexShader(uint32_t fvf)
{
    // The format must contain the Fvf::Xyz bit; without it the previous format stays in use.
    Result r = (fvf & Fvf::Xyz) ? Result::Ok : Result::InvalidCall;
    if (r == Result::Ok) {
        fvf_ = fvf;
        ++counters_.stateChanges;
    }
    if (RecordedCall* c = Record(CallKind::SetVertexShader, r)) c->args[0] = fvf;
    return r;
}

Result RecordingDevice::SetIndices(IndexBuffer* ib, uint32_t baseVertex)
{
    // Never refused: null unbinds, and whether baseVertex fits the vertex buffer can only be
    // judged at the indexed draw.
    indices_ = ib;
    baseVertex_ = baseVertex;
    ++counters_.stateChanges;
    if (RecordedCall* c = Record(CallKind::SetIndices, Result::Ok)) {
        c->args[0] = baseVertex;
        c->object = ib;
    }
    return Result::Ok;
}

Result RecordingDevice::DrawCheck() const
{
    // Drawing outside a scene is reported ahead of the configured draw failure. The buffers are
    // checked by the draw methods themselves.
    if (!inScene_) return Result::InvalidCall;
    return failures.draw;
}

void RecordingDevice::Bind(RecordedCall* c) const
{
    // Copies the bindings into the entry, so a draw can be examined by itself even after other
    // resources have been bound.
    for (int s = 0; s < MaxTextureStages; ++s) c->binding.textures[s] = textures_[s];
    c->binding.stream = stream_;
    c->binding.stride = stride_;
    c->binding.fvf = fvf_;
    c->binding.indices = indices_;
    c->binding.baseVertex = baseVertex_;
}

Result RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    Result r = DrawCheck();
    if (r == Result::Ok) {
        // Worked out in 64 bits, because the 32-bit product would wrap for large values. Starting
        // at vertex 4 with n = 6 and a stride of 32, the draw ends at byte 320, so a buffer of 320
        // bytes is just enough.
        uint64_t end = (static_cast<uint64_t>(startVertex) + n) * stride_;
        // The stream is tested for null before its size is asked for, so the order of the
        // conditions must stay.
        if (n == 0 || !stream_ || stride_ == 0 || end > stream_->Desc().size) r = Result::InvalidCall;
    }
    if (r == Result::Ok) {
        ++counters_.draws;
        counters_.primitives += primitiveCount;
    }
    if (RecordedCall* c = Record(CallKind::DrawPrimitive, r)) {
        c->args[0] = static_cast<uint32_t>(type);
        c->args[1] = startVertex;
        c->args[2] = primitiveCount;
        Bind(c);
    }
    return r;
}

Result RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                             uint32_t startIndex, uint32_t primitiveCount)
{
    uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    Result r = DrawCheck();
    if (r == Result::Ok) {
        // The buffers must be known to exist before the next step reads their descriptions, so the
        // checks come in two steps.
        if (n == 0 || !stream_ || stride_ == 0 || !indices_) r = Result::InvalidCall;
    }
    if (r == Result::Ok) {
        BufferDesc ib = indices_->Desc();
        uint32_t indexSize = ib.format == Format::Index32 ? 4 : 2;
        uint64_t indexEnd = (static_cast<uint64_t>(startIndex) + n) * indexSize;
        // The index values are not read; minIndex and numVertices stand for the range they cover.
        // With baseVertex 100, minIndex 0, 4 vertices and a stride of 24 the buffer must hold 2496
        // bytes.
        uint64_t vertexEnd = (static_cast<uint64_t>(baseVertex_) + minIndex + numVertices) * stride_;
        if (indexEnd > ib.size || vertexEnd > stream_->Desc().size) r = Result::InvalidCall;
    }
    if (r == Result::Ok) {
        ++counters_.draws;
        counters_.primitives += primitiveCount;
    }
    if (RecordedCall* c = Record(CallKind::DrawIndexedPrimitive, r)) {
        c->args[0] = static_cast<uint32_t>(type);
        c->args[1] = minIndex;
        c->args[2] = numVertices;
        c->args[3] = startIndex;
        c->args[4] = primitiveCount;
        Bind(c);
    }
    return r;
}

Result RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    Result r = DrawCheck();
    if (r == Result::Ok && (!vertices || stride == 0 || PrimitiveVertexCount(type, primitiveCount) == 0))
        r = Result::InvalidCall;
    if (r == Result::Ok) {
        ++counters_.draws;
        counters_.primitives += primitiveCount;
        stream_ = nullptr;                            // as the real thing, a user-memory draw unbinds stream 0
        stride_ = 0;
    }
    if (RecordedCall* c = Record(CallKind::DrawPrimitiveUP, r)) {
        c->args[0] = static_cast<uint32_t>(type);
        c->args[1] = primitiveCount;
        c->args[2] = stride;
        // Only the caller's address is kept, not the vertices, so it may no longer be valid when
        // the log is read.
        c->object = vertices;
        Bind(c);
        // Bind has just copied the device's stride, which a successful draw set to 0, so the
        // stride that was really used is put in its place.
        c->binding.stride = stride;
    }
    return r;
}

Result RecordingDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (size == 0) return Result::InvalidCall;
    if (failures.create != Result::Ok) return failures.create;
    *out = new RecBuffer<VertexBuffer>(this, BufferDesc{size, usage, fvf, Format::Unknown, pool});
    return Result::Ok;
}

Result RecordingDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, IndexBuffer** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    // Index buffers come in 16-bit and 32-bit form only; the indexed draw relies on this when it
    // picks 2 or 4 bytes per index.
    if (size == 0 || (format != Format::Index16 && format != Format::Index32)) return Result::InvalidCall;
    if (failures.create != Result::Ok) return failures.create;
    *out = new RecBuffer<IndexBuffer>(this, BufferDesc{size, usage, 0, format, pool});
    return Result::Ok;
}

Result RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t, Format format,
                                      Pool pool, Texture** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (!ValidImageSurface(width, height, format)) return Result::InvalidCall;
    // The size limits come before FullChain because they also bound the number of levels that
    // RecTexture has to store.
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return Result::InvalidCall;
    if (failures.create != Result::Ok) return failures.create;
    uint32_t full = FullChain(width, height);
    // Zero asks for the full chain and too many are cut to it. A 256x64 texture has 9 levels, so 0
    // and 12 both become 9, while 3 stays 3.
    if (levels == 0 || levels > full) levels = full;
    *out = new RecTexture(this, width, height, levels, format, pool);
    return Result::Ok;
}

Result RecordingDevice::CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (width == 0 || height == 0 || FormatBytesPerPixel(format) == 0) return Result::InvalidCall;
    if (failures.create != Result::Ok) return failures.create;
    *out = new RecSurface(this, width, height, format);
    return Result::Ok;
}

Result RecordingDevice::GetFrontBuffer(Surface* dest)
{
    // The cast is not checked at run time, so dest must be a surface made by CreateImageSurface.
    // Owned then refuses one that belongs to another device.
    auto* s = static_cast<RecSurface*>(dest);
    if (!s || !s->Owned(this)) return Result::InvalidCall;
    SurfaceDesc d = s->Desc();
    if (!FitsFrontBuffer(d, params_)) return Result::InvalidCall;
    if (failures.frontBuffer != Result::Ok) return failures.frontBuffer;
    // Fills with the colour of the last Present, not with that of a clear made since.
    s->Fill(frontColor_);
    return Result::Ok;
}

Result RecordingDevice::GetBackBuffer(Surface** out)
{
    if (!out) return Result::InvalidCall;
    *out = &backBuffer_;
    return Result::Ok;
}

SurfaceDesc RecordingDevice::BackBuffer::Desc() const
{
    // Read from the device each time, so the description follows a Reset.
    const PresentParams& p = device_->params_;
    return SurfaceDesc{p.backBufferFormat, p.backBufferWidth, p.backBufferHeight};
}

// Nothing is drawn here: a lock hands out the last clear colour over the whole surface.
Result RecordingDevice::BackBuffer::LockRect(LockedRect* out, uint32_t)
{
    if (!out) return Result::InvalidCall;
    *out = LockedRect{0, nullptr};
    // Needs the lockable flag in the present parameters, and only one lock can be open. The output
    // was already cleared above, so a refused lock leaves a null pointer.
    if (locked_ || !(device_->params_.flags & PresentFlag::LockableBackBuffer)) return Result::InvalidCall;
    if (device_->failures.lock != Result::Ok) return device_->failures.lock;
    const PresentParams& p = device_->params_;
    // Rebuilt on each lock, so what was written during an earlier lock is lost and a pointer kept
    // from it may be stale.
    pixels_.assign(size_t(p.backBufferWidth) * p.backBufferHeight, device_->backColor_);
    locked_ = true;
    const int bpp = FormatBytesPerPixel(p.backBufferFormat);
    *out = LockedRect{int32_t(p.backBufferWidth) * (bpp > 0 ? bpp : 4), pixels_.data()};
    // Counted here only; back-buffer locks do not appear in the call log.
    ++device_->counters_.backBufferLocks;
    return Result::Ok;
}

Result RecordingDevice::BackBuffer::UnlockRect()
{
    if (!locked_) return Result::InvalidCall;
    locked_ = false;
    return Result::Ok;
}

Result RecordingDevice::ResourceManagerDiscardBytes(uint32_t bytes)
{
    // Nothing is freed; the request is only counted and logged.
    ++counters_.discards;
    if (RecordedCall* c = Record(CallKind::ResourceManagerDiscardBytes, Result::Ok)) c->args[0] = bytes;
    return Result::Ok;
}

// ---- descriptions -------------------------------------------------------------------------------

const char* CallKindName(CallKind k)
{
    // There is no default case, so compiler warnings can point out a kind that has no name yet. A
    // value outside the enum falls through to "Unknown".
    switch (k) {
    case CallKind::BeginScene:                  return "BeginScene";
    case CallKind::EndScene:                    return "EndScene";
    case CallKind::Present:                     return "Present";
    case CallKind::ClearTarget:                 return "ClearTarget";
    case CallKind::Reset:                       return "Reset";
    case CallKind::SetViewport:                 return "SetViewport";
    case CallKind::SetTransform:                return "SetTransform";
    case CallKind::SetRenderState:              return "SetRenderState";
    case CallKind::SetTextureStageState:        return "SetTextureStageState";
    case CallKind::SetTexture:                  return "SetTexture";
    case CallKind::SetStreamSource:             return "SetStreamSource";
    case CallKind::SetVertexShader:             return "SetVertexShader";
    case CallKind::SetIndices:                  return "SetIndices";
    case CallKind::DrawPrimitive:               return "DrawPrimitive";
    case CallKind::DrawIndexedPrimitive:        return "DrawIndexedPrimitive";
    case CallKind::DrawPrimitiveUP:             return "DrawPrimitiveUP";
    case CallKind::Lock:                        return "Lock";
    case CallKind::Unlock:                      return "Unlock";
    case CallKind::ResourceManagerDiscardBytes: return "ResourceManagerDiscardBytes";
    }
    return "Unknown";
}

// Writes a call as one line of text, for example "DrawPrimitive(4, 0, 2) = " followed by the name
// of the result. It returns what snprintf returns: the length of the whole text, which is size or
// more when the text was cut.
int DescribeCall(const RecordedCall& c, char* out, size_t size)
{
    int argCount = 0;
    // Only the integer arguments are printed, so a kind's count must match how many args its
    // method fills in. Depth values, matrices and object addresses are left out.
    switch (c.kind) {
    case CallKind::BeginScene: case CallKind::EndScene: case CallKind::Present: argCount = 0; break;
    case CallKind::SetTransform: case CallKind::SetTexture: case CallKind::SetVertexShader:
    case CallKind::SetIndices: case CallKind::Unlock: case CallKind::ResourceManagerDiscardBytes: argCount = 1; break;
    case CallKind::ClearTarget: case CallKind::SetRenderState: case CallKind::SetStreamSource: argCount = 2; break;
    case CallKind::SetTextureStageState: case CallKind::DrawPrimitive: case CallKind::DrawPrimitiveUP: argCount = 3; break;
    case CallKind::SetViewport: case CallKind::Lock: case CallKind::Reset: argCount = 4; break;
    case CallKind::DrawIndexedPrimitive: argCount = 5; break;
    }
    // Five arguments of ten digits with four separators take 58 characters and a terminator, so 96
    // bytes are enough.
    char args[96] = "";
    int used = 0;
    for (int i = 0; i < argCount && used < static_cast<int>(sizeof args); ++i)
        used += std::snprintf(args + used, sizeof args - used, i ? ", %u" : "%u", c.args[i]);
    return std::snprintf(out, size, "%s(%s) = %s", CallKindName(c.kind), args, ResultName(c.result));
}

} // namespace gfx
