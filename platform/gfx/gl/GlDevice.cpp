/*
 * Carries out the device interface with fixed-function OpenGL, holding the requested state in
 * state_ and translating it into GL calls. Buffers and textures enter the device's linked list
 * through a ResourceNode, so a resource can outlive the device and the device forgets a released
 * one. Some setters reach GL at once, others only raise dirty flags; a draw then settles stages,
 * blending and vertex arrays before it issues its primitives. The picture goes into an offscreen
 * framebuffer or, when size and bit depths allow, straight into the window, and Present copies,
 * scales and swaps accordingly. Several GL bindings are mirrored in members, so code that changes
 * such a binding must update or invalidate its mirror.
 */
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/MemorySurface.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <new>
#include "platform/gfx/Math.h"

namespace gfx::gl {

namespace {

// Subtracts rather than adds, so the sum cannot wrap: offset 16 with size 0xFFFFFFF8 would add up
// to 8 and seem to fit a buffer of 100, but here the size is compared with 100 - 16 = 84 and
// refused.
bool RangeInside(uint32_t offset, uint32_t size, uint32_t total) { return offset <= total && size <= total - offset; }

// Counts the mip levels down to 1 x 1, where a side that has reached 1 stays there. 8 x 2 goes on
// to 4 x 1, 2 x 1 and 1 x 1, so the answer is 4.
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

GLenum PrimitiveMode(PrimitiveType t)
{
    switch (t) {
    case PrimitiveType::PointList:     return GL_POINTS;
    case PrimitiveType::LineList:      return GL_LINES;
    case PrimitiveType::LineStrip:     return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:  return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:   return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

GLenum BlendFactor(uint32_t b)
{
    switch (static_cast<Blend>(b)) {
    case Blend::Zero:         return GL_ZERO;
    case Blend::One:          return GL_ONE;
    case Blend::SrcColor:     return GL_SRC_COLOR;
    case Blend::InvSrcColor:  return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:     return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:  return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:    return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:    return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    }
    // Render states are raw integers from the caller, so a number that matches no Blend value
    // arrives here and acts as One.
    return GL_ONE;
}

GLenum CompareFunc(uint32_t c)
{
    switch (static_cast<Cmp>(c)) {
    case Cmp::Never:        return GL_NEVER;
    case Cmp::Less:         return GL_LESS;
    case Cmp::Equal:        return GL_EQUAL;
    case Cmp::LessEqual:    return GL_LEQUAL;
    case Cmp::Greater:      return GL_GREATER;
    case Cmp::NotEqual:     return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    case Cmp::Always:       return GL_ALWAYS;
    }
    // A number that matches no Cmp value lets everything pass, so it hides nothing.
    return GL_ALWAYS;
}

// Only the low four bits choose the source; higher bits are dropped. On unit 0 GL itself takes the
// primary colour for GL_PREVIOUS, so Current needs no special case in the first stage.
GLenum ArgSource(uint32_t arg)
{
    switch (arg & 0xF) {
    case TextureArg::Diffuse: return GL_PRIMARY_COLOR;
    case TextureArg::Current: return GL_PREVIOUS;
    case TextureArg::Texture: return GL_TEXTURE;
    case TextureArg::TFactor: return GL_CONSTANT;
    }
    return GL_PREVIOUS;
}

// Upload layout of each texture format: GL reads the classic little-endian texels as they are.
struct TexelLayout {
    // The internal format is what GL is asked to store; format and type describe the bytes of the
    // system copy.
    GLint  internal;
    GLenum format, type;
};

// Doubles as the list of formats a texture may have: CreateTexture refuses those that return false
// here, in which case *out is not written.
bool Layout(Format f, TexelLayout* out)
{
    switch (f) {
    case Format::A8R8G8B8: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    // The X formats get an internal format without alpha, so GL samples them with alpha 1 whatever
    // their spare bits hold. FullAlpha relies on this when it answers true for them.
    case Format::X8R8G8B8: *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case Format::R8G8B8:   *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; return true;
    case Format::R5G6B5:   *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    // The _REV types place the first component in the lowest bits: blue in bits 0 to 4, green in 5
    // to 9, red in 10 to 14 and alpha in bit 15.
    case Format::X1R5G5B5: *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case Format::A1R5G5B5: *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case Format::A4R4G4B4: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case Format::X4R4G4B4: *out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    default: return false;
    }
}

// Whether every texel of a level has full alpha; formats without alpha always have. The texels are
// ANDed a block at a time (a loop the compiler makes wide), so a load pays little for the look.
template <class Texel>
bool AllBitsSet(const uint8_t* texels, size_t count, Texel mask)
{
    // The block size limits the work on a translucent picture, since the test after each block
    // ends the search, while the inner loop stays free of branches.
    constexpr size_t Block = 256;
    for (size_t i = 0; i < count; i += Block) {
        const size_t end = std::min(count, i + Block);
        // Starts with the alpha bits set, and the ANDs can only clear them. A1R5G5B5 texels 0xFFFF
        // and 0x7FFF leave 0x8000 & 0xFFFF & 0x7FFF = 0, so the block fails.
        Texel all = mask;
        for (size_t k = i; k < end; ++k) {
            Texel t;
            // Copying the bytes avoids reading them through a pointer of another type and asks for
            // no alignment.
            std::memcpy(&t, texels + k * sizeof(Texel), sizeof(Texel));
            all &= t;
        }
        if ((all & mask) != mask) return false;
    }
    return true;
}

// The masks pick out the alpha bits of each format. The answer ends up in a texture's translucent_
// bits, from which ApplyBlend learns whether blending can be left off, so a wrong true here would
// draw see-through texels solid.
bool FullAlpha(Format f, const uint8_t* texels, size_t count)
{
    switch (f) {
    case Format::A8R8G8B8: return AllBitsSet<uint32_t>(texels, count, 0xFF000000u);
    case Format::A1R5G5B5: return AllBitsSet<uint16_t>(texels, count, 0x8000u);
    case Format::A4R4G4B4: return AllBitsSet<uint16_t>(texels, count, 0xF000u);
    default:               return true;
    }
}

// D24X8 falls under the default: 24 bits of depth and no stencil. DrawsIntoWindow asks the window
// for the same depths, so the two must change together.
GLenum DepthInternal(Format f)
{
    switch (f) {
    case Format::D16:   return GL_DEPTH_COMPONENT16;
    case Format::D32:   return GL_DEPTH_COMPONENT32;
    case Format::D24S8: return GL_DEPTH24_STENCIL8;
    default:            return GL_DEPTH_COMPONENT24;
    }
}

GLint WrapMode(uint32_t a)
{
    switch (static_cast<TextureAddress>(a)) {
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    // Clamping to the edge repeats the outermost texel, where plain GL_CLAMP could mix in the
    // border colour under linear filtering.
    case TextureAddress::Clamp:  return GL_CLAMP_TO_EDGE;
    default:                     return GL_REPEAT;
    }
}

// ---- buffers ------------------------------------------------------------------------------------

template <class Base, GLenum Target>
class GlBuffer final : public Base {
public:
    // Attach comes first because it makes the context current and sets node_.device, which Bind
    // uses to report an index buffer. GL errors do not stop the constructor; the creator asks
    // Created afterwards.
    GlBuffer(GlDevice* device, const BufferDesc& desc) : desc_(desc)
    {
        // The owner is stored as a Base pointer because Detach compares it with stream_ and
        // indices_, which hold that type.
        device->Attach(&node_, static_cast<Base*>(this), desc.pool == Pool::Default);
        fn.GenBuffers(1, &name_);
        Bind();
        // A dynamic buffer gets all its storage now. A static one grows to what is locked or drawn:
        // a rasteriser clears the whole storage it is given, and a static buffer is mostly filled
        // far short of its size (a map's vertices in a buffer made for the most a map may have).
        if (desc.usage & Usage::Dynamic) Allocate(desc.size);
    }
    void Allocate(uint32_t bytes)                    // the buffer is bound; what it held is gone
    {
        // The null pointer leaves the new bytes undefined. storage_ is set without asking GL
        // whether the call worked, so Reserve checks for an error itself.
        fn.BufferData(Target, bytes, nullptr, (desc_.usage & Usage::Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        storage_ = bytes;
    }
    // Storage for the first `bytes` of the buffer, keeping what was written; false when GL has no room.
    bool Reserve(uint32_t bytes)
    {
        // Storage never shrinks here. A dynamic buffer got its full size in the constructor, so it
        // normally leaves at once, and so does a static one already filled this far.
        if (bytes <= storage_) return true;
        Bind();
        std::unique_ptr<uint8_t[]> kept;
        // BufferData throws the old contents away, so they wait in system memory while the storage
        // is replaced.
        if (storage_) {
            const void* old = fn.MapBufferRange(Target, 0, storage_, GL_MAP_READ_BIT);
            if (!old) return false;
            kept.reset(new uint8_t[storage_]);
            std::memcpy(kept.get(), old, storage_);
            fn.UnmapBuffer(Target);
        }
        const uint32_t keptBytes = storage_;
        // GL keeps an error until it is read; an older one would pass for a failed allocation
        // below.
        while (glGetError() != GL_NO_ERROR) {}
        // At least doubled, so a buffer filled a little at a time is not copied at every lock.
        const uint32_t doubled = uint32_t(std::min<uint64_t>(uint64_t(storage_) * 2, desc_.size));
        // With 1000 bytes held and 1200 wanted in a buffer of 10000, doubling gives 2000 and that
        // is taken. With 8000 held it stops at 10000. The product is formed in 64 bits, so it
        // cannot wrap.
        Allocate(std::max(bytes, doubled));
        if (glGetError() != GL_NO_ERROR) {
            // Zero makes the next Reserve allocate afresh instead of mapping storage GL did not
            // grant.
            storage_ = 0;
            return false;
        }
        if (keptBytes) {
            void* p = fn.MapBufferRange(Target, 0, keptBytes, GL_MAP_WRITE_BIT);
            if (!p) return false;
            std::memcpy(p, kept.get(), keptBytes);
            fn.UnmapBuffer(Target);
        }
        return true;
    }
    // Binding an index buffer to fill it changes what the draws find bound: the device is told.
    void Bind()
    {
        fn.BindBuffer(Target, name_);
        if constexpr (Target == GL_ELEMENT_ARRAY_BUFFER)
            if (node_.device) node_.device->NoteElementsBound(name_);
    }
    // Reading the error clears it. CreateVertexBuffer and CreateIndexBuffer drain older errors
    // first, so what is found here arose during construction.
    bool Created() const { return name_ != 0 && glGetError() == GL_NO_ERROR; }
    void Release() override
    {
        // Once the device is gone, its context and the GL objects in it are gone too, and only
        // this object remains to be freed. Otherwise the context must be current before the
        // delete, and Detach then makes the device drop its pointers and cached bindings.
        if (node_.device) {
            node_.device->MakeCurrent();
            if (mapped_) {
                Bind();
                fn.UnmapBuffer(Target);
            }
            fn.DeleteBuffers(1, &name_);
            node_.device->Detach(&node_);
        }
        delete this;
    }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        if (!data) return Result::InvalidCall;
        *data = nullptr;
        // Size 0 asks for the rest of the buffer: offset 100 of 400 gives 300. Offset 400 leaves
        // 0, which is refused below.
        if (size == 0 && offset <= desc_.size) size = desc_.size - offset;
        // Discard and no-overwrite are for dynamic buffers; a static one takes the plain lock.
        if (!(desc_.usage & Usage::Dynamic)) flags &= ~(Lock::NoOverwrite | Lock::Discard);
        // All of this is checked before GL is touched. A buffer takes one lock at a time, and one
        // that has outlived its device can no longer be locked.
        if (mapped_ || !node_.device || size == 0 || !RangeInside(offset, size, desc_.size)) return Result::InvalidCall;
        // The range must have storage before it can be mapped. A discard skips this because it
        // allocates the whole buffer below and has no old bytes to keep.
        if (!(flags & Lock::Discard) && !Reserve(offset + size)) return Result::OutOfVideoMemory;
        Bind();
        GLbitfield access;
        if (flags & (Lock::NoOverwrite | Lock::Discard)) {
            access = GL_MAP_WRITE_BIT;
            if (flags & Lock::NoOverwrite) access |= GL_MAP_UNSYNCHRONIZED_BIT;   // the caller keeps off data in use
            if (flags & Lock::Discard) {
                // Fresh storage, so the draws still to come from the old one need not finish first
                // (a rasteriser would otherwise wait for the frame so far at every discard).
                Allocate((desc_.usage & Usage::Dynamic) ? desc_.size : std::max(storage_, offset + size));
                access |= GL_MAP_UNSYNCHRONIZED_BIT;
            }
        } else if (flags & Lock::ReadOnly) {
            access = GL_MAP_READ_BIT;
        } else {
            // Without an invalidate flag, bytes the caller leaves alone keep their values, even in
            // a write-only mapping.
            access = (desc_.usage & Usage::WriteOnly) ? GL_MAP_WRITE_BIT : (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
        }
        void* p = fn.MapBufferRange(Target, offset, size, access);
        if (!p) return Result::Fail;
        // Set only once GL has given a pointer, so Unlock refuses after a failed lock.
        mapped_ = true;
        *data = p;
        return Result::Ok;
    }
    Result Unlock() override
    {
        if (!mapped_) return Result::InvalidCall;
        // Other buffers may have been bound since the lock, and UnmapBuffer acts on whichever is
        // bound to the target.
        Bind();
        fn.UnmapBuffer(Target);
        mapped_ = false;
        return Result::Ok;
    }
    BufferDesc Desc() const override { return desc_; }
    GLuint Name() const { return name_; }

private:
    // Private, so a buffer can only end through Release and never skips its detachment from the
    // device.
    ~GlBuffer() override = default;
    ResourceNode node_;
    BufferDesc   desc_;
    GLuint       name_ = 0;
    uint32_t     storage_ = 0;                       // bytes GL holds for it, from the start
    bool         mapped_ = false;
};

} // namespace

using VertexBufferImpl = GlBuffer<VertexBuffer, GL_ARRAY_BUFFER>;
using IndexBufferImpl = GlBuffer<IndexBuffer, GL_ELEMENT_ARRAY_BUFFER>;

// ---- textures -----------------------------------------------------------------------------------

constexpr uint32_t MaxLevels = 16;

// A texture keeps a system copy of every level: locks hand it out, unlocks upload it.
class GlTexture final : public Texture {
public:
    // Lays the levels end to end in one allocation, rows without padding. A 4 x 2 texture of 4
    // bytes per texel with three levels gets offsets 0, 32 and 40, pitches 16, 8 and 4, and 44
    // bytes in total. The caller must have checked the format and kept levels within MaxLevels.
    GlTexture(GlDevice* device, uint32_t w, uint32_t h, uint32_t levels, Format format, Pool pool)
        : format_(format), levels_(levels)
    {
        Layout(format, &layout_);
        size_t total = 0;
        int bpp = FormatBytesPerPixel(format);
        for (uint32_t i = 0; i < levels; ++i) {
            level_[i] = Level{w, h, static_cast<int32_t>(w * bpp), total, false, false};
            total += static_cast<size_t>(w) * h * bpp;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        // calloc: fresh pages come zeroed, so a level is touched once, when it is filled.
        copy_.reset(static_cast<uint8_t*>(std::calloc(total, 1)));
        // Thrown before Attach, so no node of a half-built texture is left in the device's list.
        if (!copy_) throw std::bad_alloc();
        device->Attach(&node_, static_cast<Texture*>(this), pool == Pool::Default);
        glGenTextures(1, &name_);
        device->BindTextureForUpload(name_);
        // Without this GL would expect a chain down to 1 x 1 and treat a shorter one as incomplete
        // under a mip filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
        // One bit for each level still to be sent: three levels give (1 << 3) - 1 = 7.
        unsent_ = (1u << levels) - 1;                // levels <= MaxLevels
    }
    // A level goes to GL with its first unlock; the levels never locked go, as zeros, before the
    // first draw that samples them. A draw without a mip filter samples the first level alone, so
    // a texture never drawn mipmapped (a lightmap) sends none of its other levels. So nothing is
    // uploaded twice, and nothing that is never sampled.
    bool Unsent(bool mipmapped) const { return (unsent_ & (mipmapped ? ~0u : 1u)) != 0; }
    // Leaves this texture bound to unit 0 and the device's stages dirty, so ApplyStages calls it
    // before it binds the textures of the draw.
    void SendUnsent(GlDevice* device, bool mipmapped)
    {
        device->BindTextureForUpload(name_);
        const uint32_t wanted = mipmapped ? levels_ : 1;
        for (uint32_t i = 0; i < wanted; ++i)
            if (unsent_ & (1u << i)) Send(i);
    }
    bool Created() const { return name_ != 0 && glGetError() == GL_NO_ERROR; }
    void Release() override
    {
        if (node_.device) {
            node_.device->MakeCurrent();
            node_.device->Detach(&node_);
            glDeleteTextures(1, &name_);
        }
        delete this;
    }
    uint32_t LevelCount() const override { return levels_; }
    SurfaceDesc LevelDesc(uint32_t level) const override
    {
        if (level >= levels_) return SurfaceDesc{Format::Unknown, 0, 0};
        return SurfaceDesc{format_, level_[level].width, level_[level].height};
    }
    // Hands out the system copy, so a lock neither calls GL nor waits for it. Locks are kept per
    // level: two levels may be open at once, but the same level not twice. The pointer holds as
    // long as the texture, since copy_ is never reallocated.
    Result LockRect(uint32_t level, LockedRect* out, uint32_t flags) override
    {
        if (!out) return Result::InvalidCall;
        *out = LockedRect{0, nullptr};
        if (level >= levels_ || level_[level].locked) return Result::InvalidCall;
        level_[level].locked = true;
        level_[level].readOnly = (flags & Lock::ReadOnly) != 0;
        *out = LockedRect{level_[level].pitch, copy_.get() + level_[level].offset};
        return Result::Ok;
    }
    Result UnlockRect(uint32_t level) override
    {
        if (level >= levels_ || !level_[level].locked) return Result::InvalidCall;
        level_[level].locked = false;
        // A level opened just for reading has not changed, and without a device there is nowhere
        // to send it. A level not sent yet stays marked in unsent_ for the first draw that needs
        // it.
        if (!node_.device || level_[level].readOnly) return Result::Ok;
        node_.device->BindTextureForUpload(name_);
        Send(level);
        return Result::Ok;
    }

    GLuint Name() const { return name_; }
    uint32_t Levels() const { return levels_; }
    // Every level at full alpha everywhere; a level not sent yet holds zeros, so alpha 0 where the format has alpha.
    bool Opaque() const { return translucent_ == 0 && (unsent_ == 0 || FullAlpha(format_, zero_, 1)); }
    // Sampler state lives in the texture object in GL 2.1; set it only when the stage asks for other values.
    void ApplySampler(GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT)
    {
        // The texture must be bound to the active unit, as glTexParameteri acts on that binding.
        // The assignment inside each call keeps the remembered value equal to GL's.
        if (minFilter != min_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_ = minFilter);
        if (magFilter != mag_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_ = magFilter);
        if (wrapS != wrapS_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS_ = wrapS);
        if (wrapT != wrapT_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT_ = wrapT);
    }

private:
    ~GlTexture() override = default;
    // Uploads a whole level, whatever part of it was written, and judges its alpha at the same
    // moment, so translucent_ describes the texels GL holds rather than later edits to the system
    // copy.
    void Send(uint32_t level)                        // the texture is bound for upload
    {
        const Level& l = level_[level];
        if (FullAlpha(format_, copy_.get() + l.offset, static_cast<size_t>(l.width) * l.height))
            translucent_ &= ~(1u << level);
        else
            translucent_ |= 1u << level;
        // Rows are packed tightly: three R8G8B8 texels take 9 bytes, and under GL's usual
        // alignment of 4 it would step 12 and skew the picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The first upload creates the level in GL; later ones write into that storage, which
        // spares GL a new allocation.
        if (unsent_ & (1u << level)) {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), layout_.internal, static_cast<GLsizei>(l.width),
                         static_cast<GLsizei>(l.height), 0, layout_.format, layout_.type, copy_.get() + l.offset);
            unsent_ &= ~(1u << level);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(l.width),
                            static_cast<GLsizei>(l.height), layout_.format, layout_.type, copy_.get() + l.offset);
        }
    }
    struct Level {
        uint32_t width, height;
        int32_t  pitch;
        size_t   offset;
        bool     locked;
        bool     readOnly;                           // this lock only reads: nothing to upload
    };
    ResourceNode node_;
    Format       format_;
    uint32_t     levels_;
    TexelLayout  layout_ = {};
    Level        level_[MaxLevels];
    // Memory from calloc must go back through free, not through the delete of a plain unique_ptr.
    struct FreeCopy {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeCopy> copy_;
    GLuint       name_ = 0;
    uint32_t     unsent_ = 0;                        // levels GL has not been given yet, one bit each
    static constexpr uint8_t zero_[4] = {};          // one texel of a level never sent
    uint32_t     translucent_ = 0;                   // levels sent with some alpha below full, one bit each
    // These are GL's own starting values for a new texture object, so the comparisons in
    // ApplySampler hold from the first call. A value GL does not start with would let a needed
    // call be skipped.
    GLint        min_ = GL_NEAREST_MIPMAP_LINEAR, mag_ = GL_LINEAR, wrapS_ = GL_REPEAT, wrapT_ = GL_REPEAT;
};

namespace {

using GlSurface = MemorySurface<GlDevice, ResourceNode>;

// Precondition for both overloads: the object was created by this backend, since static_cast makes
// no check at run time.
VertexBufferImpl* Impl(VertexBuffer* p) { return static_cast<VertexBufferImpl*>(p); }
IndexBufferImpl* Impl(IndexBuffer* p) { return static_cast<IndexBufferImpl*>(p); }

} // namespace

// ---- device -------------------------------------------------------------------------------------

GlDevice::GlDevice(SDL_Window* window, SDL_GLContext context, const Caps& caps, bool keepEveryPicture)
    : window_(window), drawable_(window), context_(context), caps_(caps), keepEveryPicture_(keepEveryPicture)
{
}

// The back buffer as a surface: a lock reads the picture drawn so far into system memory, which
// waits for the card as locking a lockable back buffer does.
class GlBackBuffer final : public Surface {
public:
    explicit GlBackBuffer(GlDevice* device) : device_(device) {}
    void        Release() override {}                // the device keeps it
    SurfaceDesc Desc() const override { return device_->BackBufferDesc(); }
    Result      LockRect(LockedRect* out, uint32_t) override
    {
        if (!out) return Result::InvalidCall;
        *out = LockedRect{0, nullptr};
        // Refused unless the device was made with the LockableBackBuffer flag, and while an
        // earlier lock is still open.
        if (locked_ || !device_->BackBufferLockable()) return Result::InvalidCall;
        const SurfaceDesc d = Desc();
        const size_t bytes = size_t(d.width) * d.height * 4;
        if (pixels_.size() != bytes) pixels_.assign(bytes, 0);   // once per back-buffer size
        // The lock is recorded only after the read has worked, so a failed one can simply be tried
        // again.
        const Result r = device_->ReadBackBuffer(pixels_.data(), int32_t(d.width * 4));
        if (r != Result::Ok) return r;
        locked_ = true;
        *out = LockedRect{int32_t(d.width * 4), pixels_.data()};
        return Result::Ok;
    }
    // Nothing travels back to GL: what the caller writes into pixels_ does not reach the picture.
    Result UnlockRect() override
    {
        if (!locked_) return Result::InvalidCall;
        locked_ = false;
        return Result::Ok;
    }

private:
    GlDevice*            device_;
    std::vector<uint8_t> pixels_;
    bool                 locked_ = false;
};

GlDevice::~GlDevice()
{
    // The context must be current for the deletes below and is itself deleted last, since the
    // other steps still use it.
    MakeCurrent();
    // Resources may outlive the device. A null pointer in their nodes tells their later Release to
    // skip GL and Detach, which would reach into a dead object.
    for (ResourceNode* n = resources_; n; n = n->next) n->device = nullptr;
    DestroyFramebuffers();
    delete backBuffer_;
    if (white_) glDeleteTextures(1, &white_);
    if (!params_.windowed) drawable_.SetFullscreen(false);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
}

void GlDevice::MakeCurrent()
{
    // Asks first because this runs before most operations, and switching to a context that is
    // already current may still cost a flush.
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

void GlDevice::Attach(ResourceNode* node, const void* owner, bool defaultPool)
{
    // Resource constructors call GL right after this, so the context is made current here on their
    // behalf.
    MakeCurrent();
    node->device = this;
    node->owner = owner;
    node->defaultPool = defaultPool;
    node->prev = nullptr;
    node->next = resources_;
    if (resources_) resources_->prev = node;
    resources_ = node;
    // Counts the default-pool resources alive, the bool adding 0 or 1. Reset refuses until this is
    // back at zero, so Detach has to subtract the same flag.
    liveDefault_ += defaultPool;
}

void GlDevice::Detach(ResourceNode* node)
{
    // A node without a predecessor is the head of the list, so the head itself has to move on.
    if (node->prev) node->prev->next = node->next;
    else resources_ = node->next;
    if (node->next) node->next->prev = node->prev;
    liveDefault_ -= node->defaultPool;
    node->device = nullptr;
    // The device holds plain pointers and takes no reference, so every slot that names the
    // released object is cleared here; otherwise the next draw would follow a dangling pointer.
    // The same texture may sit in several stages, so the loop does not stop at the first match.
    for (auto& t : textures_)
        if (static_cast<const Texture*>(t) == node->owner) {
            t = nullptr;
            stagesDirty_ = true;
        }
    if (stream_ && static_cast<const void*>(stream_) == node->owner) stream_ = nullptr;
    if (indices_ && static_cast<const void*>(indices_) == node->owner) indices_ = nullptr;
    // GL may hand a deleted name to a new buffer. Forgetting the element binding and the arrays
    // keeps the caches from taking the newcomer for the old one.
    boundElements_ = 0;
    arrays_.valid = false;
    for (auto& u : unitTexture_) u = 0xFFFFFFFFu;    // a deleted name may come back for a new texture
}

// Uploads go through unit 0, whichever stage will sample the texture. The new binding is recorded,
// so ApplyStages notices when unit 0 should hold something else.
void GlDevice::BindTextureForUpload(GLuint name)
{
    fn.ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    unitTexture_[0] = name;
    stagesDirty_ = true;                             // the next draw binds stage 0's own texture again
}

Result GlDevice::Init(const PresentParams& params)
{
    MakeCurrent();
    params_ = params;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    // The bit counts below are read from the bound framebuffer and must be the window's own, since
    // DrawsIntoWindow weighs them against the requested formats.
    fn.BindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_RED_BITS, &windowBits_.red);
    glGetIntegerv(GL_GREEN_BITS, &windowBits_.green);
    glGetIntegerv(GL_BLUE_BITS, &windowBits_.blue);
    glGetIntegerv(GL_ALPHA_BITS, &windowBits_.alpha);
    glGetIntegerv(GL_DEPTH_BITS, &windowBits_.depth);
    glGetIntegerv(GL_STENCIL_BITS, &windowBits_.stencil);
    // One white texel stands in for an empty stage: sampling it gives 1 in each channel, which
    // leaves the other factor of a modulate unchanged.
    glGenTextures(1, &white_);
    BindTextureForUpload(white_);
    const uint32_t texel = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Comes before BuildFramebuffers, which measures the drawable to choose between the window and
    // an offscreen buffer; the switch may change that size.
    SetFullscreen(!params_.windowed);
    Result r = BuildFramebuffers();
    if (r != Result::Ok) return r;
    // The defaults need the final back-buffer size, and ApplyAllStates then sends them to GL.
    state_.SetDefaults(params_.enableAutoDepthStencil, params_.backBufferWidth, params_.backBufferHeight);
    ApplyAllStates();
    return Result::Ok;
}

// Reads the interval from params_, so callers store the new parameters first. A windowed device
// never waits for the vertical retrace; a fullscreen one does unless the immediate interval was
// asked for.
void GlDevice::SetFullscreen(bool fullscreen)
{
    drawable_.SetFullscreen(fullscreen);
    bool vsync = fullscreen && params_.presentationInterval != PresentInterval::Immediate;
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

void GlDevice::DestroyBackBuffer()
{
    if (backFbo_) fn.DeleteFramebuffers(1, &backFbo_);
    if (backColor_) fn.DeleteRenderbuffers(1, &backColor_);
    if (backDepth_) fn.DeleteRenderbuffers(1, &backDepth_);
    // Zero names make a second call harmless. They also carry meaning: framebuffer 0 is the
    // window's own, so code that binds backFbo_ reaches the right target in both modes without
    // asking which is in use.
    backFbo_ = backColor_ = backDepth_ = 0;
}

void GlDevice::DestroyFramebuffers()
{
    DestroyBackBuffer();
    if (frontFbo_) fn.DeleteFramebuffers(1, &frontFbo_);
    if (frontColor_) fn.DeleteRenderbuffers(1, &frontColor_);
    frontFbo_ = frontColor_ = 0;
}

// The multisample type is used as a sample count and cut to what GL allows: 8 wanted with a limit
// of 4 gives 4.
GLint GlDevice::Samples() const
{
    GLint samples = static_cast<GLint>(params_.multiSampleType);
    return samples > maxSamples_ ? maxSamples_ : samples;
}

// Says whether the window's own framebuffer can stand in for the back buffer, which saves a copy
// per frame. The sizes must match exactly, multisampling rules it out, and each channel needs at
// least what the requested formats promise.
bool GlDevice::DrawsIntoWindow(int drawableWidth, int drawableHeight) const
{
    if (Samples() > 0) return false;
    if (drawableWidth != static_cast<int>(params_.backBufferWidth) ||
        drawableHeight != static_cast<int>(params_.backBufferHeight))
        return false;
    if (windowBits_.red < 8 || windowBits_.green < 8 || windowBits_.blue < 8) return false;
    const Format f = params_.backBufferFormat;
    // Alpha bits matter only for formats that have alpha; for the others a window without them
    // will do.
    if ((f == Format::A8R8G8B8 || f == Format::A1R5G5B5 || f == Format::A4R4G4B4) && windowBits_.alpha < 8) return false;
    if (!params_.enableAutoDepthStencil) return true;
    const Format d = params_.autoDepthStencilFormat;
    // D16 asks for 16 bits, D32 for 32 and the rest for 24. A window with 24 bits of depth and 8
    // of stencil therefore serves D24S8, while D32 goes offscreen.
    const GLint depthBits = d == Format::D16 ? 16 : d == Format::D32 ? 32 : 24;
    return windowBits_.depth >= depthBits && (d != Format::D24S8 || windowBits_.stencil >= 8);
}

Result GlDevice::BuildBackBuffer(GLint samples)
{
    GLsizei w = static_cast<GLsizei>(params_.backBufferWidth), h = static_cast<GLsizei>(params_.backBufferHeight);
    // Tries the multisampled back buffer first and quietly settles for one sample.
    for (;; samples = 0) {
        fn.GenRenderbuffers(1, &backColor_);
        fn.BindRenderbuffer(GL_RENDERBUFFER, backColor_);
        // The colour storage is GL_RGBA8 whatever back-buffer format was requested. A sample count
        // of 0 makes this an ordinary single-sampled buffer.
        fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        if (params_.enableAutoDepthStencil) {
            fn.GenRenderbuffers(1, &backDepth_);
            fn.BindRenderbuffer(GL_RENDERBUFFER, backDepth_);
            fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, DepthInternal(params_.autoDepthStencilFormat), w, h);
        }
        fn.GenFramebuffers(1, &backFbo_);
        fn.BindFramebuffer(GL_FRAMEBUFFER, backFbo_);
        fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor_);
        if (backDepth_) {
            GLenum attach = params_.autoDepthStencilFormat == Format::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, backDepth_);
        }
        // Storage that could not be had shows up as a GL error, so completeness alone does not
        // settle it. BuildFramebuffers drains older errors beforehand for this test's sake.
        bool complete = fn.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
        if (complete) return Result::Ok;
        // Clears the objects of the failed try, so the next round starts from zero names. The loop
        // runs twice at most, because the second round has 0 samples and a failure there returns.
        DestroyBackBuffer();
        if (samples == 0) return Result::OutOfVideoMemory;
    }
}

// Starts from nothing each time and decides anew where the picture goes. On success the depth
// mask, the clear colour and the bound framebuffer have changed, so Init and Reset both follow it
// with ApplyAllStates.
Result GlDevice::BuildFramebuffers()
{
    DestroyFramebuffers();
    GLsizei w = static_cast<GLsizei>(params_.backBufferWidth), h = static_cast<GLsizei>(params_.backBufferHeight);
    while (glGetError() != GL_NO_ERROR) {}

    int dw = 0, dh = 0;
    drawable_.Size(&dw, &dh);
    intoWindow_ = DrawsIntoWindow(dw, dh);
    frontKept_ = true;                               // nothing presented yet: frontFbo_ is black
    if (!intoWindow_ && BuildBackBuffer(Samples()) != Result::Ok) return Result::OutOfVideoMemory;
    // True when the current target really has a depth buffer. ZEnable and ClearTarget go by this
    // rather than by the requested parameters.
    depth_ = params_.enableAutoDepthStencil && (intoWindow_ || backDepth_);
    fn.GenRenderbuffers(1, &frontColor_);
    fn.BindRenderbuffer(GL_RENDERBUFFER, frontColor_);
    // The front copy has a single sample and the size of the back buffer, so it can take a
    // resolved picture and serve GetFrontBuffer unscaled.
    fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, w, h);
    fn.GenFramebuffers(1, &frontFbo_);
    fn.BindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
    fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontColor_);
    if (fn.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DestroyFramebuffers();
        return Result::OutOfVideoMemory;
    }
    // glClear obeys the scissor, so it has to be off for the whole of both pictures to turn black.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left bound for the draws that follow; when backFbo_ is 0, this clears and selects the window
    // itself.
    fn.BindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glClear(GL_COLOR_BUFFER_BIT);
    ClearWholeDepth();
    return Result::Ok;
}

// glClear obeys the depth mask, so the mask is opened first and stays open: the caller has to
// restore it by applying ZWriteEnable. The scissor must be off.
void GlDevice::ClearWholeDepth()
{
    if (depth_) {
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    depthUniform_ = true;
    depthValue_ = 1.0f;
    // The rectangle is left, top, right, bottom, and a left edge not below the right one means
    // empty. Together with depthUniform_ and depthValue_ it says that outside the rectangle the
    // depth still equals the last whole clear.
    depthDirty_[0] = depthDirty_[2] = 0;
}

// Called by Present between frames, when the window has gained or lost the back buffer's size.
void GlDevice::SwitchBackBuffer(bool intoWindow)
{
    if (intoWindow) {
        // This sets backFbo_ to 0, so the bind below selects the window. In the other case
        // BuildBackBuffer can ask for 0 samples, because a device that wants more never draws into
        // the window in the first place.
        DestroyBackBuffer();
    } else if (BuildBackBuffer(0) != Result::Ok) {
        return;                                      // keeps drawing into the window; tried again next frame
    }
    intoWindow_ = intoWindow;
    depth_ = params_.enableAutoDepthStencil && (intoWindow_ || backDepth_);
    fn.BindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    // The other buffer's depth is not carried over: it starts cleared, as after a reset.
    ClearWholeDepth();
    // ZEnable depends on depth_, which may just have changed, and the clear above left the depth
    // mask open.
    ApplyRenderState(RenderState::ZEnable);
    ApplyRenderState(RenderState::ZWriteEnable);
}

// Forces GL and the cached mirrors back to one known starting point. The setters skip values that
// have not changed, so any difference left here would persist.
void GlDevice::ApplyAllStates()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    blendOn_ = false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Replays every state from state_. Paired states, such as the two blend factors, are sent
    // twice, which is harmless because both values are already in place.
    for (int i = 0; i < RenderStateCount; ++i) ApplyRenderState(static_cast<RenderState>(i));
    ApplyViewport();
    ApplyTransforms();
    // The game's bindings do not survive: textures, stream, indices and vertex format must be set
    // again before the next draw.
    for (auto& t : textures_) t = nullptr;
    stream_ = nullptr;
    indices_ = nullptr;
    stride_ = fvf_ = baseVertex_ = 0;
    for (uint32_t u = 0; u < MaxTextureStages; ++u) {
        fn.ActiveTexture(GL_TEXTURE0 + u);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        unitTexture_[u] = 0;
        unitEnabled_[u] = false;
    }
    stagesDirty_ = combinersDirty_ = true;
    arrays_.valid = false;
    boundElements_ = 0;
    fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Sends one state from state_ to GL, so the new value has to be stored there first. States that GL
// takes in pairs are read together, and some only raise flags for the next draw.
void GlDevice::ApplyRenderState(RenderState s)
{
    const uint32_t* rs = state_.renderStates;
    auto v = [&](RenderState x) { return rs[static_cast<int>(x)]; };
    switch (s) {
    case RenderState::ZEnable:
        // Needs a real depth buffer besides the state, so a device without one draws untested.
        if (v(s) && depth_) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        break;
    case RenderState::ZWriteEnable: glDepthMask(v(s) ? GL_TRUE : GL_FALSE); break;
    case RenderState::ZFunc:        glDepthFunc(CompareFunc(v(s))); break;
    case RenderState::FillMode:
        glPolygonMode(GL_FRONT_AND_BACK, v(s) == uint32_t(FillMode::Point)       ? GL_POINT
                                         : v(s) == uint32_t(FillMode::Wireframe) ? GL_LINE
                                                                                 : GL_FILL);
        break;
    case RenderState::CullMode:
        // Culling is decided on the picture as it appears: Ccw drops triangles that wind
        // counter-clockwise on screen, Cw the clockwise ones.
        if (v(s) == uint32_t(Cull::Ccw) || v(s) == uint32_t(Cull::Cw)) {
            glEnable(GL_CULL_FACE);
            // For Ccw the clockwise triangles are declared the front, so dropping GL's back faces
            // removes the counter-clockwise ones; Cw works the other way round.
            glFrontFace(v(s) == uint32_t(Cull::Ccw) ? GL_CW : GL_CCW);
            glCullFace(GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case RenderState::AlphaBlendEnable: break;  // ApplyBlend, at each draw
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
        // GL takes both factors in one call, so a change to either sends the pair.
        glBlendFunc(BlendFactor(v(RenderState::SrcBlend)), BlendFactor(v(RenderState::DestBlend)));
        break;
    case RenderState::AlphaTestEnable:
        if (v(s)) glEnable(GL_ALPHA_TEST);
        else glDisable(GL_ALPHA_TEST);
        break;
    case RenderState::AlphaRef:
    case RenderState::AlphaFunc:
        // The reference uses the low eight bits, scaled to 0 to 1: 128 becomes 128 / 255, about
        // 0.502.
        glAlphaFunc(CompareFunc(v(RenderState::AlphaFunc)), static_cast<GLclampf>(v(RenderState::AlphaRef) & 0xFF) / 255.0f);
        break;
    // The factor lives in the texture environment of each unit, which ApplyStages writes only when
    // the combiners are dirty.
    case RenderState::TextureFactor: stagesDirty_ = combinersDirty_ = true; break;
    case RenderState::MultisampleAntialias:
        if (v(s)) glEnable(GL_MULTISAMPLE);
        else glDisable(GL_MULTISAMPLE);
        break;
    case RenderState::DitherEnable:
        if (v(s)) glEnable(GL_DITHER);
        else glDisable(GL_DITHER);
        break;
    case RenderState::ShadeMode: glShadeModel(v(s) == 1 ? GL_FLAT : GL_SMOOTH); break;
    case RenderState::Lighting:                      // no lights exist: unlit vertices keep their colour
    case RenderState::FogEnable:                     // fog has no parameters here
    case RenderState::Count:
        break;
    }
}

void GlDevice::ApplyViewport()
{
    const Viewport& vp = state_.viewport;
    // The viewport counts from the top, GL from the bottom. In a back buffer of 480 rows, y = 10
    // with height 100 becomes 480 - 110 = 370.
    GLint y = static_cast<GLint>(params_.backBufferHeight) - static_cast<GLint>(vp.y + vp.height);
    glViewport(static_cast<GLint>(vp.x), y, static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));
    glDepthRange(vp.minZ, vp.maxZ);
}

void GlDevice::ApplyTransforms()
{
    // Row vectors in row-major storage are column vectors in column-major storage: no transpose.
    Matrix modelView = MatrixMultiply(state_.world, state_.view);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&modelView.m[0][0]);
    // Clip z from [0, w] to GL's [-w, w]: z' = 2z - w.
    Matrix depthFix = MatrixIdentity();
    // With row vectors the new z is z * m[2][2] + w * m[3][2]. The near plane, z = 0, lands on -w
    // and the far plane, z = w, on w. The fix is multiplied in after the projection, because it
    // works on clip coordinates.
    depthFix.m[2][2] = 2.0f;
    depthFix.m[3][2] = -1.0f;
    Matrix projection = MatrixMultiply(state_.projection, depthFix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
}

// Brings the texture units in line with the stages before a draw. It has two depths: stagesDirty_
// alone renews bindings and sampler state, while combinersDirty_ also rewrites the texture
// environment.
void GlDevice::ApplyStages()
{
    if (!stagesDirty_) return;
    for (uint32_t u = 0; u < MaxTextureStages; ++u) {
        GlTexture* tex = textures_[u];
        const bool mipmapped = state_.stageStates[u][static_cast<int>(TextureStageState::MipFilter)] !=
                               uint32_t(TextureFilter::None);
        // Has to precede the clearing of stagesDirty_, because sending raises that flag again
        // through BindTextureForUpload.
        if (tex && tex->Unsent(mipmapped)) tex->SendUnsent(this, mipmapped);
    }
    stagesDirty_ = false;                            // the uploads above bound unit 0; the loop below puts it right
    const bool combiners = combinersDirty_;          // else only bindings changed: the units' combiners stand
    combinersDirty_ = false;
    uint32_t tf = state_.renderStates[static_cast<int>(RenderState::TextureFactor)];
    // The factor is an ARGB word, while GL wants red, green, blue, alpha: 0x80FF0000 becomes 1, 0,
    // 0 and 128 / 255.
    const GLfloat factor[4] = {((tf >> 16) & 0xFF) / 255.0f, ((tf >> 8) & 0xFF) / 255.0f, (tf & 0xFF) / 255.0f,
                               (tf >> 24) / 255.0f};
    bool previousOn = true;
    for (uint32_t u = 0; u < MaxTextureStages; ++u) {
        const uint32_t* ss = state_.stageStates[u];
        auto v = [&](TextureStageState x) { return ss[static_cast<int>(x)]; };
        uint32_t colorOp = v(TextureStageState::ColorOp);
        // The first disabled stage ends the chain: with stage 0 off, stage 1 stays off whatever
        // its own operation says.
        bool on = previousOn && colorOp != uint32_t(TextureOp::Disable) && u < caps_.maxTextureBlendStages;
        previousOn = on;
        fn.ActiveTexture(GL_TEXTURE0 + u);
        if (!on) {
            if (unitEnabled_[u]) glDisable(GL_TEXTURE_2D);
            unitEnabled_[u] = false;
            continue;
        }
        if (!unitEnabled_[u]) glEnable(GL_TEXTURE_2D);
        unitEnabled_[u] = true;
        GlTexture* tex = textures_[u];
        // An empty stage still has to run its operation. GL treats a unit with no usable texture
        // as disabled and would skip its combiner, so the white texel is bound instead.
        GLuint name = tex ? tex->Name() : white_;
        if (unitTexture_[u] != name) {
            glBindTexture(GL_TEXTURE_2D, name);
            unitTexture_[u] = name;
        }
        if (tex) {
            // Filter values above Linear also count as linear, since GL's basic filters are just
            // these two.
            bool linearMin = v(TextureStageState::MinFilter) >= uint32_t(TextureFilter::Linear);
            bool linearMag = v(TextureStageState::MagFilter) >= uint32_t(TextureFilter::Linear);
            // A texture with a single level is sampled without a mip filter, whatever the stage
            // asks.
            uint32_t mip = tex->Levels() > 1 ? v(TextureStageState::MipFilter) : uint32_t(TextureFilter::None);
            GLint minFilter = mip == uint32_t(TextureFilter::None)   ? (linearMin ? GL_LINEAR : GL_NEAREST)
                              : mip == uint32_t(TextureFilter::Point) ? (linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                                      : (linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
            tex->ApplySampler(minFilter, linearMag ? GL_LINEAR : GL_NEAREST, WrapMode(v(TextureStageState::AddressU)),
                              WrapMode(v(TextureStageState::AddressV)));
        }
        // After a mere change of texture the work ends here, and the costlier environment calls
        // are spared.
        if (!combiners) continue;
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);

        // One combiner per channel group: the same operation table for colour and alpha.
        struct Channel {
            uint32_t op, arg1, arg2;
            GLenum   combine, source0, source1, operand0, operand1, scale, operand;
        };
        uint32_t alphaOp = v(TextureStageState::AlphaOp);
        const Channel channels[2] = {
            {colorOp, v(TextureStageState::ColorArg1), v(TextureStageState::ColorArg2), GL_COMBINE_RGB, GL_SRC0_RGB,
             GL_SRC1_RGB, GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_RGB_SCALE, GL_SRC_COLOR},
            {alphaOp, v(TextureStageState::AlphaArg1), v(TextureStageState::AlphaArg2), GL_COMBINE_ALPHA, GL_SRC0_ALPHA,
             GL_SRC1_ALPHA, GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_ALPHA_SCALE, GL_SRC_ALPHA},
        };
        for (const Channel& c : channels) {
            // These starting values are those of Modulate, and each case below changes only what
            // differs. Modulate2x keeps the mode and doubles the result: 0.5 * 0.6 * 2 = 0.6.
            GLenum mode = GL_MODULATE;
            GLfloat scale = 1.0f;
            GLenum s0 = ArgSource(c.arg1), s1 = ArgSource(c.arg2);
            switch (static_cast<TextureOp>(c.op)) {
            case TextureOp::Disable:     mode = GL_REPLACE; s0 = GL_PREVIOUS; break;   // alpha passes through
            case TextureOp::SelectArg1:  mode = GL_REPLACE; break;
            // GL_REPLACE looks at source 0 alone, so the second argument is moved there.
            case TextureOp::SelectArg2:  mode = GL_REPLACE; s0 = s1; break;
            case TextureOp::Modulate:    break;
            case TextureOp::Modulate2x:  scale = 2.0f; break;
            case TextureOp::Modulate4x:  scale = 4.0f; break;
            case TextureOp::Add:         mode = GL_ADD; break;
            case TextureOp::AddSigned:   mode = GL_ADD_SIGNED; break;
            case TextureOp::AddSigned2x: mode = GL_ADD_SIGNED; scale = 2.0f; break;
            }
            glTexEnvi(GL_TEXTURE_ENV, c.combine, static_cast<GLint>(mode));
            glTexEnvi(GL_TEXTURE_ENV, c.source0, static_cast<GLint>(s0));
            glTexEnvi(GL_TEXTURE_ENV, c.source1, static_cast<GLint>(s1));
            // The operand takes the colour of a source for the colour combiner and its alpha for
            // the alpha combiner, in both cases without inverting it.
            glTexEnvi(GL_TEXTURE_ENV, c.operand0, static_cast<GLint>(c.operand));
            glTexEnvi(GL_TEXTURE_ENV, c.operand1, static_cast<GLint>(c.operand));
            glTexEnvf(GL_TEXTURE_ENV, c.scale, scale);
        }
    }
    if (combiners) arrays_.valid = false;            // the coordinate sets follow the stages' indices
}

// Follows the stages' alpha as GL computes it: the source each argument names, the operation on
// them. Full alpha for sure only where the inputs say so, else unknown.
bool GlDevice::StagesGiveFullAlpha() const
{
    // Vertex colours are not looked at, so a format that carries them counts as unknown even if
    // each alpha in it is full.
    const bool diffuse = !(fvf_ & Fvf::Diffuse);     // no colours: glColor is white
    const bool factor = (state_.renderStates[static_cast<int>(RenderState::TextureFactor)] >> 24) == 0xFF;
    // The first stage sees the vertex colour as Current, as GL_PREVIOUS does on unit 0.
    bool current = diffuse;
    for (uint32_t u = 0; u < MaxTextureStages && u < caps_.maxTextureBlendStages; ++u) {
        const uint32_t* ss = state_.stageStates[u];
        auto v = [&](TextureStageState x) { return ss[static_cast<int>(x)]; };
        if (v(TextureStageState::ColorOp) == uint32_t(TextureOp::Disable)) break;   // this unit and the rest are off
        // An empty stage samples the white texel, whose alpha is full.
        const bool texture = !textures_[u] || textures_[u]->Opaque();
        auto full = [&](uint32_t arg) {
            switch (arg & 0xF) {
            case TextureArg::Diffuse: return diffuse;
            case TextureArg::Texture: return texture;
            case TextureArg::TFactor: return factor;
            default:                  return current;
            }
        };
        const bool a = full(v(TextureStageState::AlphaArg1)), b = full(v(TextureStageState::AlphaArg2));
        switch (static_cast<TextureOp>(v(TextureStageState::AlphaOp))) {
        case TextureOp::Disable:     break;
        case TextureOp::SelectArg1:  current = a; break;
        case TextureOp::SelectArg2:  current = b; break;
        // Errs towards false: 0.75 * 0.75 * 2 would also be clamped to 1, yet counts as unknown. A
        // false answer costs only speed, while a wrong true would turn off blending the picture
        // needs.
        case TextureOp::Modulate:
        case TextureOp::Modulate2x:
        case TextureOp::Modulate4x:
        // Needs both inputs: alpha 1 and 0 give 1 + 0 - 0.5 = 0.5.
        case TextureOp::AddSigned:   current = a && b; break;
        case TextureOp::Add:
        // Here 1 and 0 suffice: Add gives 1, and AddSigned2x gives (1 + 0 - 0.5) * 2 = 1.
        case TextureOp::AddSigned2x: current = a || b; break;   // one full input already reaches the clamp
        default:                     current = false; break;
        }
    }
    return current;
}

// Blending by a full source alpha, or one-and-zero, leaves the source as it is: GL then skips
// reading the picture for it (the level's walls, the sky box, most models).
void GlDevice::ApplyBlend()
{
    // Worked out at each draw because the answer hangs on the vertex format, the bound textures
    // and the stage states, not on the blend states alone.
    const uint32_t* rs = state_.renderStates;
    const uint32_t src = rs[static_cast<int>(RenderState::SrcBlend)], dest = rs[static_cast<int>(RenderState::DestBlend)];
    bool on = rs[static_cast<int>(RenderState::AlphaBlendEnable)] != 0;
    if (on && src == uint32_t(Blend::One) && dest == uint32_t(Blend::Zero)) on = false;
    // With alpha 1 the sum is source * 1 + picture * (1 - 1), which is the source itself.
    if (on && src == uint32_t(Blend::SrcAlpha) && dest == uint32_t(Blend::InvSrcAlpha) && StagesGiveFullAlpha())
        on = false;
    // blendOn_ mirrors GL's switch, so a run of similar draws makes no call. Nothing else may
    // toggle GL_BLEND without updating it.
    if (on == blendOn_) return;
    blendOn_ = on;
    if (on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

// A bound buffer takes byte offsets in place of pointers; they stay integers until the call, so no pointer
// arithmetic ever runs on a null base.
static const void* ArrayPointer(uintptr_t at)
{
    return reinterpret_cast<const void*>(at);
}

// Describes the vertex layout to GL. With buffer 0 the base is an address in the caller's memory,
// otherwise a byte offset into the buffer.
void GlDevice::SetupArrays(GLuint buffer, uintptr_t base, uint32_t stride)
{
    uint32_t coord0 = state_.stageStates[0][static_cast<int>(TextureStageState::TexCoordIndex)];
    uint32_t coord1 = state_.stageStates[1][static_cast<int>(TextureStageState::TexCoordIndex)];
    // Everything the pointers depend on is part of this key, so successive draws from one buffer
    // skip the setup. A new input to the layout has to be added here as well.
    if (arrays_.valid && arrays_.buffer == buffer && arrays_.base == base && arrays_.stride == stride &&
        arrays_.fvf == fvf_ && arrays_.coord0 == coord0 && arrays_.coord1 == coord1)
        return;
    arrays_ = Arrays{buffer, base, stride, fvf_, coord0, coord1, true};
    // The pointer calls below remember the buffer bound at this moment. That is why it is bound
    // first, and why a later lock that binds another buffer does not disturb arrays already set
    // up.
    fn.BindBuffer(GL_ARRAY_BUFFER, buffer);
    GLsizei s = static_cast<GLsizei>(stride);
    uintptr_t at = base;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, s, ArrayPointer(at));
    // Fields follow each other without gaps: 12 bytes of position, 4 of colour if present, then 8
    // for each coordinate set. With a colour and two sets they begin at 0, 12, 16 and 24, which
    // makes 28 the end of the first pair's partner at 32.
    at += 12;
    if (fvf_ & Fvf::Diffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, s, ArrayPointer(at));   // ARGB words are B, G, R, A bytes
        at += 4;
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // Drawing with a colour array leaves GL's current colour undefined, so white is set again
        // whenever the array is off. StagesGiveFullAlpha counts on it.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    uint32_t sets = (fvf_ & Fvf::Tex2) ? 2 : (fvf_ & Fvf::Tex1) ? 1 : 0;
    const uint32_t coords[2] = {coord0, coord1};
    for (uint32_t u = 0; u < MaxTextureStages; ++u) {
        fn.ClientActiveTexture(GL_TEXTURE0 + u);
        // A stage reads the set its TexCoordIndex names, so both stages may share one. If the
        // vertices lack that set, the array is switched off, so GL does not read past the vertex.
        if (coords[u] < sets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, s, ArrayPointer(at + coords[u] * 8));
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
}

Result GlDevice::TestCooperativeLevel()
{
    uint32_t flags = SDL_GetWindowFlags(window_);
    // Each call feeds the window's present condition to the tracker, so asking is also what moves
    // the device from one level to the next.
    Result r = focus_.Update(!params_.windowed, (flags & SDL_WINDOW_INPUT_FOCUS) != 0, (flags & SDL_WINDOW_MINIMIZED) != 0);
    // A failed reset keeps the device unusable even when the focus is fine; a focus problem is
    // reported ahead of it.
    return r == Result::Ok && resetFailed_ ? Result::DeviceNotReset : r;
}

Result GlDevice::Reset(PresentParams* params)
{
    if (!params) return Result::InvalidCall;
    // A device that is still lost has to wait for its focus. One that is ready for a reset, or was
    // never lost, goes on.
    if (TestCooperativeLevel() == Result::DeviceLost) return Result::DeviceLost;
    // Default-pool resources must all be released first, as in the classic api.
    if (liveDefault_ > 0) return Result::InvalidCall;
    MakeCurrent();
    PresentParams next = *params;
    if (next.windowed && (next.backBufferWidth == 0 || next.backBufferHeight == 0)) {
        int w = 0, h = 0;
        drawable_.Size(&w, &h);
        if (next.backBufferWidth == 0) next.backBufferWidth = static_cast<uint32_t>(w);
        if (next.backBufferHeight == 0) next.backBufferHeight = static_cast<uint32_t>(h);
    }
    if (next.backBufferWidth == 0 || next.backBufferHeight == 0) return Result::InvalidCall;
    // An unknown format keeps the one in use; the sizes above are filled from the drawable in
    // windowed mode alone.
    if (next.backBufferFormat == Format::Unknown) next.backBufferFormat = params_.backBufferFormat;
    // SetFullscreen and BuildFramebuffers both read params_, so it is replaced before them, and
    // the old set is kept for the way back.
    PresentParams previous = params_;
    params_ = next;
    SetFullscreen(!params_.windowed);
    Result r = BuildFramebuffers();
    if (r != Result::Ok) {
        // Back on the old framebuffers with every state as it was, and lost until a reset works.
        params_ = previous;
        SetFullscreen(!params_.windowed);
        BuildFramebuffers();
        ApplyAllStates();
        inScene_ = false;
        resetFailed_ = true;
        return r;
    }
    *params = next;
    // Success puts every state at its default, with the viewport covering the new size. The scene
    // is closed, and the tracker may return to Ok.
    state_.SetDefaults(params_.enableAutoDepthStencil, params_.backBufferWidth, params_.backBufferHeight);
    ApplyAllStates();
    inScene_ = false;
    resetFailed_ = false;
    focus_.DeviceReset();
    return Result::Ok;
}

Result GlDevice::BeginScene()
{
    // Scenes do not nest. CheckDraw refuses draws outside a scene and Present refuses to run
    // inside one, so the pair brackets the drawing of a frame.
    if (inScene_) return Result::InvalidCall;
    MakeCurrent();
    inScene_ = true;
    return Result::Ok;
}

Result GlDevice::EndScene()
{
    if (!inScene_) return Result::InvalidCall;
    inScene_ = false;
    return Result::Ok;
}

Result GlDevice::Present()
{
    if (inScene_) return Result::InvalidCall;
    // Any level but Ok is reported as lost; the caller learns from TestCooperativeLevel whether a
    // reset would now be accepted.
    if (TestCooperativeLevel() != Result::Ok) return Result::DeviceLost;
    MakeCurrent();
    GLint w = static_cast<GLint>(params_.backBufferWidth), h = static_cast<GLint>(params_.backBufferHeight);
    int dw = 0, dh = 0;
    drawable_.Size(&dw, &dh);
    const bool shown = intoWindow_ && dw == w && dh == h;     // the swap alone shows the picture
    // The copy for GetFrontBuffer; it also resolves a multisampled back buffer.
    frontKept_ = !shown || keepEveryPicture_ || keepNext_;
    // An announcement covers a single Present, so it is used up here.
    keepNext_ = false;
    if (frontKept_) {
        fn.BindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
        fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFbo_);
        // Equal rectangles are a must: GL does not scale while it resolves multisampled colour.
        // Scaling is therefore left to the second blit, which starts from the resolved copy.
        fn.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // Otherwise (or when the window changed size during the frame) it goes into the window as big
    // as the window really is now, whole and centred, black bars beside it.
    if (!shown) {
        PresentRect to = PlacePicture(params_.backBufferWidth, params_.backBufferHeight, dw, dh);
        fn.BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
        fn.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        glClearColor(0, 0, 0, 1);
        // Clears the whole window first, so the bars beside the picture are black and keep nothing
        // of an earlier frame.
        glClear(GL_COLOR_BUFFER_BIT);
        // At equal size texels map one to one and need no filter; linear filtering is kept for a
        // scaled picture.
        bool same = (to.x1 - to.x0) == w && (to.y1 - to.y0) == h;
        fn.BlitFramebuffer(0, 0, w, h, to.x0, to.y0, to.x1, to.y1, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(window_);
    fn.BindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    // The switch waits until the frame has been swapped, since it throws away the buffer just
    // drawn. If a 640 x 480 window grew to 800 x 600, the next frame goes offscreen.
    if (DrawsIntoWindow(dw, dh) != intoWindow_) SwitchBackBuffer(!intoWindow_);
    // The blit into the window may have changed the GL viewport, so the game's own is put back.
    ApplyViewport();
    return Result::Ok;
}

Result GlDevice::ClearTarget(uint32_t flags, uint32_t argb, float z)
{
    if (flags & ~(Clear::Target | Clear::ZBuffer)) return Result::InvalidCall;
    // Refuses a depth clear when the target has no depth buffer, before anything has been changed.
    if ((flags & Clear::ZBuffer) && !depth_) return Result::InvalidCall;
    MakeCurrent();
    const Viewport& vp = state_.viewport;
    const bool whole = vp.x == 0 && vp.y == 0 && vp.width == params_.backBufferWidth && vp.height == params_.backBufferHeight;
    // Outside the rectangle the depth is still the value of the last whole clear: clearing all of
    // it gives the same buffer, and a rasteriser clears a whole buffer far faster than a part.
    const bool clean = depthDirty_[0] >= depthDirty_[2] ||
                       (depthDirty_[0] >= vp.x && depthDirty_[1] >= vp.y && depthDirty_[2] <= vp.x + vp.width &&
                        depthDirty_[3] <= vp.y + vp.height);
    // Suppose the depth was cleared to 1.0 and draws then wrote only within 0, 0, 320, 240.
    // Clearing that viewport to 1.0 may clear the whole depth, as the rest still holds 1.0. A
    // clear to 0.5, or writes outside the viewport, call for the scissored way.
    const bool wholeDepth = (flags & Clear::ZBuffer) && (whole || (depthUniform_ && depthValue_ == z && clean));
    GLbitfield mask = 0;
    if (flags & Clear::ZBuffer) {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        if (wholeDepth) {
            glDisable(GL_SCISSOR_TEST);
            // The whole depth is cleared on its own, without the scissor, and stays out of mask,
            // so the clear below handles just what remains.
            glClear(GL_DEPTH_BUFFER_BIT);
            depthUniform_ = true;
            depthValue_ = z;
            depthDirty_[0] = depthDirty_[2] = 0;
        } else {
            mask |= GL_DEPTH_BUFFER_BIT;
            NoteDepthWrites();
        }
    }
    if (flags & Clear::Target) {
        // Splits the ARGB word into the four fractions GL expects, with alpha from the top byte.
        glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     (argb >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (mask) {
        GLint y = static_cast<GLint>(params_.backBufferHeight) - static_cast<GLint>(vp.y + vp.height);
        // glClear ignores the viewport, so the scissor confines it. It is switched off again at
        // once, because other clears and blits here assume it is off.
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(vp.x), y, static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));
        glClear(mask);
        glDisable(GL_SCISSOR_TEST);
    }
    // The mask was opened for the clear; this returns it to what ZWriteEnable asks.
    if (flags & Clear::ZBuffer) ApplyRenderState(RenderState::ZWriteEnable);
    return Result::Ok;
}

Result GlDevice::SetViewport(const Viewport& vp)
{
    // Each start is tested before it is subtracted, so the difference cannot drop below zero and
    // wrap. At width 640, x = 600 leaves room for at most 40.
    bool inside = vp.x <= params_.backBufferWidth && vp.width <= params_.backBufferWidth - vp.x &&
                  vp.y <= params_.backBufferHeight && vp.height <= params_.backBufferHeight - vp.y;
    if (!inside) return Result::InvalidCall;
    state_.viewport = vp;
    ApplyViewport();
    return Result::Ok;
}

Result GlDevice::GetViewport(Viewport* vp) const
{
    if (!vp) return Result::InvalidCall;
    *vp = state_.viewport;
    return Result::Ok;
}

Result GlDevice::SetTransform(TransformType t, const Matrix& m)
{
    Matrix* target = state_.TransformOf(t);
    if (!target) return Result::InvalidCall;
    *target = m;
    // World and view share one GL matrix and the projection needs its depth fix, so both are
    // rebuilt whichever one changed.
    ApplyTransforms();
    return Result::Ok;
}

Result GlDevice::GetTransform(TransformType t, Matrix* m) const
{
    const Matrix* source = state_.TransformOf(t);
    if (!source || !m) return Result::InvalidCall;
    *m = *source;
    return Result::Ok;
}

Result GlDevice::SetRenderState(RenderState s, uint32_t value)
{
    if (!ValidRenderState(s)) return Result::InvalidCall;
    uint32_t& slot = state_.renderStates[static_cast<int>(s)];
    // An unchanged value costs no GL call. This holds only while GL agrees with state_, so code
    // that alters GL directly has to put the state back.
    if (slot == value) return Result::Ok;
    slot = value;
    ApplyRenderState(s);
    return Result::Ok;
}

Result GlDevice::GetRenderState(RenderState s, uint32_t* value) const
{
    if (!ValidRenderState(s) || !value) return Result::InvalidCall;
    *value = state_.renderStates[static_cast<int>(s)];
    return Result::Ok;
}

Result GlDevice::SetTextureStageState(uint32_t stage, TextureStageState s, uint32_t value)
{
    if (!ValidStageState(stage, s)) return Result::InvalidCall;
    uint32_t& slot = state_.stageStates[stage][static_cast<int>(s)];
    if (slot != value) {
        slot = value;
        // Takes effect at the next draw. The flags do not tell filters from operations, so a
        // changed filter also makes ApplyStages rewrite the combiners.
        stagesDirty_ = combinersDirty_ = true;
    }
    return Result::Ok;
}

Result GlDevice::GetTextureStageState(uint32_t stage, TextureStageState s, uint32_t* value) const
{
    if (!ValidStageState(stage, s) || !value) return Result::InvalidCall;
    *value = state_.stageStates[stage][static_cast<int>(s)];
    return Result::Ok;
}

Result GlDevice::SetTexture(uint32_t stage, Texture* texture)
{
    if (stage >= MaxTextureStages) return Result::InvalidCall;
    auto* t = static_cast<GlTexture*>(texture);
    if (textures_[stage] != t) {
        // Only the plain pointer is stored and no reference is taken; Detach clears it when the
        // texture is released. Null is allowed and selects the white texel.
        textures_[stage] = t;
        stagesDirty_ = true;
    }
    return Result::Ok;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t stride)
{
    if (stream != 0) return Result::InvalidCall;
    // Nothing reaches GL yet, and null unbinds. The stride is compared with the vertex format at
    // the draw, so the two may be set in either order.
    stream_ = vb;
    stride_ = stride;
    return Result::Ok;
}

Result GlDevice::SetVertexShader(uint32_t fvf)
{
    // SetupArrays starts each vertex with a position of three floats, so a format without one is
    // refused.
    if (!(fvf & Fvf::Xyz)) return Result::InvalidCall;
    fvf_ = fvf;
    return Result::Ok;
}

Result GlDevice::SetIndices(IndexBuffer* ib, uint32_t baseVertex)
{
    indices_ = ib;
    // The base vertex stays with the index buffer and is added to the array address at each
    // indexed draw.
    baseVertex_ = baseVertex;
    return Result::Ok;
}

Result GlDevice::CheckDraw() const
{
    return inScene_ ? Result::Ok : Result::InvalidCall;
}

// Widens the dirty rectangle by the viewport, which bounds what a draw can touch, so no vertex has
// to be examined. ClearTarget uses the result to see whether a partial depth clear may cover
// everything.
void GlDevice::NoteDepthWrites()
{
    const uint32_t* rs = state_.renderStates;
    if (!depth_ || !rs[static_cast<int>(RenderState::ZEnable)] || !rs[static_cast<int>(RenderState::ZWriteEnable)])
        return;
    const Viewport& vp = state_.viewport;
    const uint32_t r[4] = {vp.x, vp.y, vp.x + vp.width, vp.y + vp.height};
    // An empty rectangle is replaced rather than joined, since its other corners may be left over
    // from earlier frames.
    if (depthDirty_[0] >= depthDirty_[2]) {
        for (int i = 0; i < 4; ++i) depthDirty_[i] = r[i];
        return;
    }
    // Entries 0 and 1 shrink to the minimum, 2 and 3 grow to the maximum. 0, 0, 100, 100 joined
    // with 50, 50, 250, 250 gives 0, 0, 250, 250.
    for (int i = 0; i < 2; ++i) {
        if (r[i] < depthDirty_[i]) depthDirty_[i] = r[i];
        if (r[i + 2] > depthDirty_[i + 2]) depthDirty_[i + 2] = r[i + 2];
    }
}

Result GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    if (CheckDraw() != Result::Ok || n == 0 || !stream_ || stride_ < FvfStride(fvf_)) return Result::InvalidCall;
    VertexBufferImpl* vb = Impl(stream_);
    // Computed in 64 bits, so a large start cannot wrap and slip through. Having passed, the same
    // product fits in 32 bits for Reserve below.
    if ((static_cast<uint64_t>(startVertex) + n) * stride_ > vb->Desc().size) return Result::InvalidCall;
    MakeCurrent();
    // A static buffer holds storage only as far as it was locked or drawn, so a draw beyond that
    // must extend it before GL reads there.
    if (!vb->Reserve((startVertex + n) * stride_)) return Result::OutOfVideoMemory;
    ApplyStages();
    ApplyBlend();
    NoteDepthWrites();
    SetupArrays(vb->Name(), 0, stride_);
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(n));
    return Result::Ok;
}

Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount)
{
    uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    if (CheckDraw() != Result::Ok || n == 0 || !stream_ || !indices_ || stride_ < FvfStride(fvf_) || numVertices == 0)
        return Result::InvalidCall;
    VertexBufferImpl* vb = Impl(stream_);
    IndexBufferImpl* ib = Impl(indices_);
    // Anything but Index32 has two bytes per index; CreateIndexBuffer accepts no format besides
    // these two.
    uint32_t indexSize = ib->Desc().format == Format::Index32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > ib->Desc().size) return Result::InvalidCall;
    // The last vertex the call declares must lie inside the buffer: base 100, lowest index 0, 50
    // vertices and stride 24 need 150 * 24 = 3600 bytes.
    if ((static_cast<uint64_t>(baseVertex_) + minIndex + numVertices) * stride_ > vb->Desc().size) return Result::InvalidCall;
    MakeCurrent();
    if (!vb->Reserve((baseVertex_ + minIndex + numVertices) * stride_) || !ib->Reserve((startIndex + n) * indexSize))
        return Result::OutOfVideoMemory;
    ApplyStages();
    ApplyBlend();
    NoteDepthWrites();
    // The base vertex moves the array pointers, so indices stay relative to it as in the classic api.
    SetupArrays(vb->Name(), static_cast<uintptr_t>(baseVertex_) * stride_, stride_);
    // Compared only now, because Reserve may have bound the index buffer and reported it through
    // NoteElementsBound.
    if (boundElements_ != ib->Name()) {
        fn.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Name());
        boundElements_ = ib->Name();
    }
    // The end of the range is inclusive, hence the - 1; numVertices = 0 was refused above, so it
    // cannot wrap. The last argument is a byte offset into the bound index buffer.
    fn.DrawRangeElements(PrimitiveMode(type), minIndex, minIndex + numVertices - 1, static_cast<GLsizei>(n),
                         indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                         reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize));
    return Result::Ok;
}

Result GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    if (CheckDraw() != Result::Ok || n == 0 || !vertices || stride < FvfStride(fvf_)) return Result::InvalidCall;
    MakeCurrent();
    ApplyStages();
    ApplyBlend();
    NoteDepthWrites();
    // Buffer 0 makes GL read from the caller's memory during the draw, so the vertices need to
    // last only until this method returns.
    SetupArrays(0, reinterpret_cast<uintptr_t>(vertices), stride);
    glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(n));
    arrays_.valid = false;                           // user memory is gone after the call
    stream_ = nullptr;                               // as the classic api, stream 0 is unbound afterwards
    stride_ = 0;
    return Result::Ok;
}

Result GlDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (size == 0) return Result::InvalidCall;
    MakeCurrent();
    // Errors left by earlier calls would otherwise make Created reject a sound buffer.
    while (glGetError() != GL_NO_ERROR) {}
    auto* vb = new VertexBufferImpl(this, BufferDesc{size, usage, fvf, Format::Unknown, pool});
    arrays_.valid = false;
    if (!vb->Created()) {
        // Release also takes the half-made object off the device's list, which a bare delete would
        // not do.
        vb->Release();
        return Result::OutOfVideoMemory;
    }
    *out = vb;
    return Result::Ok;
}

Result GlDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool, IndexBuffer** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (size == 0 || (format != Format::Index16 && format != Format::Index32)) return Result::InvalidCall;
    MakeCurrent();
    while (glGetError() != GL_NO_ERROR) {}
    auto* ib = new IndexBufferImpl(this, BufferDesc{size, usage, 0, format, pool});
    // A value that matches no buffer in use, so the next indexed draw is sure to bind its own.
    boundElements_ = 0xFFFFFFFFu;
    if (!ib->Created()) {
        ib->Release();
        return Result::OutOfVideoMemory;
    }
    *out = ib;
    return Result::Ok;
}

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t, Format format, Pool pool,
                               Texture** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    TexelLayout layout;
    if (width == 0 || height == 0 || !Layout(format, &layout)) return Result::InvalidCall;
    if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return Result::InvalidCall;
    uint32_t full = FullChain(width, height);
    // Zero asks for the full chain, and a longer request is cut to it: 64 x 64 has 7 levels, so 10
    // becomes 7.
    if (levels == 0 || levels > full) levels = full;
    MakeCurrent();
    while (glGetError() != GL_NO_ERROR) {}
    auto* t = new GlTexture(this, width, height, levels, format, pool);
    // The constructor bound the new texture to unit 0, so the next draw has to check its bindings.
    stagesDirty_ = true;
    if (!t->Created()) {
        t->Release();
        return Result::OutOfVideoMemory;
    }
    *out = t;
    return Result::Ok;
}

Result GlDevice::CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** out)
{
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (!ValidImageSurface(width, height, format)) return Result::InvalidCall;
    *out = new GlSurface(this, width, height, format);
    return Result::Ok;
}

Result GlDevice::GetFrontBuffer(Surface* dest)
{
    auto* s = static_cast<GlSurface*>(dest);
    if (!s || !s->Owned(this)) return Result::InvalidCall;
    SurfaceDesc d = s->Desc();
    if (!FitsFrontBuffer(d, params_)) return Result::InvalidCall;
    // The last Present made no copy, so frontFbo_ holds an older picture, or none, and must not be
    // passed off as the current one.
    if (!frontKept_) return Result::NotAvailable;
    MakeCurrent();
    fn.BindFramebuffer(GL_READ_FRAMEBUFFER, frontFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL keeps the bottom row first; the surface wants the top row first.
    for (uint32_t y = 0; y < d.height; ++y) {
        uint8_t* row = s->Row(y);
        // Surface row 0 of 480 is GL row 479. Reading row by row turns the picture over without a
        // second buffer and leaves each row's place to the surface.
        glReadPixels(0, static_cast<GLint>(d.height - 1 - y), static_cast<GLsizei>(d.width), 1, GL_BGRA, GL_UNSIGNED_BYTE, row);
        // The alpha left by drawing means nothing in a finished picture, so it is set to full.
        for (uint32_t x = 0; x < d.width; ++x) row[x * 4 + 3] = 0xFF;
    }
    // The read target goes back to the back buffer, where the draw target has stayed.
    fn.BindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::Fail;
}

Result GlDevice::GetBackBuffer(Surface** out)
{
    if (!out) return Result::InvalidCall;
    // Made at the first request and returned again afterwards. The device owns it and deletes it
    // in its destructor, which is why its Release does nothing.
    if (!backBuffer_) backBuffer_ = new GlBackBuffer(this);
    *out = backBuffer_;
    return Result::Ok;
}

bool GlDevice::BackBufferLockable() const { return (params_.flags & PresentFlag::LockableBackBuffer) != 0; }

SurfaceDesc GlDevice::BackBufferDesc() const
{
    // Describes the bytes ReadBackBuffer delivers, 32 bits in B, G, R, A order, rather than the
    // format requested for the back buffer.
    return SurfaceDesc{Format::A8R8G8B8, params_.backBufferWidth, params_.backBufferHeight};
}

Result GlDevice::ReadBackBuffer(uint8_t* rows, int32_t pitch)
{
    MakeCurrent();
    while (glGetError() != GL_NO_ERROR) {}
    fn.BindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const uint32_t w = params_.backBufferWidth, h = params_.backBufferHeight;
    // GL writes rows of w * 4 bytes, so pitch must be just that. The swap below then turns the
    // picture over in place: of 5 rows, 0 trades with 4 and 1 with 3, while the middle one stays.
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE, rows);
    // GL gives the bottom row first.
    for (uint32_t y = 0; y < h / 2; ++y)
        std::swap_ranges(rows + size_t(y) * pitch, rows + size_t(y) * pitch + size_t(w) * 4,
                         rows + size_t(h - 1 - y) * pitch);
    return glGetError() == GL_NO_ERROR ? Result::Ok : Result::Fail;
}

// The driver looks after video memory itself, so there is nothing to discard and every request
// succeeds.
Result GlDevice::ResourceManagerDiscardBytes(uint32_t) { return Result::Ok; }

// ---- focus --------------------------------------------------------------------------------------

} // namespace gfx::gl

namespace gfx {

// Tries the full width first and falls back to the full height. 640 x 480 in 1920 x 1080 would be
// 1920 * 480 / 640 = 1440 high, too tall, so the height becomes 1080, the width 1080 * 640 / 480 =
// 1440 and x runs from 240 to 1680.
PresentRect PlacePicture(uint32_t backWidth, uint32_t backHeight, int32_t drawableWidth, int32_t drawableHeight)
{
    // Without a picture size there is no aspect to keep and the divisions below would fail, so the
    // whole drawable is returned.
    if (backWidth == 0 || backHeight == 0) return PresentRect{0, 0, drawableWidth, drawableHeight};
    // The products are formed in 64 bits, because a width times a height can exceed 32.
    int64_t w = drawableWidth, h = static_cast<int64_t>(drawableWidth) * backHeight / backWidth;
    if (h > drawableHeight) {
        h = drawableHeight;
        w = static_cast<int64_t>(drawableHeight) * backWidth / backHeight;
    }
    int32_t x0 = static_cast<int32_t>((drawableWidth - w) / 2), y0 = static_cast<int32_t>((drawableHeight - h) / 2);
    return PresentRect{x0, y0, x0 + static_cast<int32_t>(w), y0 + static_cast<int32_t>(h)};
}

// Moves at most one step per call: Ok to lost, then lost to ready for a reset. The way back to Ok
// leads through DeviceReset alone, so a short loss of focus still forces the game to reset.
Result FocusTracker::Update(bool fullscreen, bool focused, bool minimized)
{
    // Remembered for good, so a fullscreen window that is still waiting for its first focus does
    // not count as having lost it.
    if (focused) hadFocus_ = true;
    if (state_ == Result::Ok) {
        // Minimising loses the device even if it never had the focus; a windowed device is never
        // lost.
        if (fullscreen && (minimized || (hadFocus_ && !focused))) state_ = Result::DeviceLost;
    } else if (state_ == Result::DeviceLost) {
        // Leaving fullscreen also ends the loss, since focus no longer matters then. Once ready
        // for a reset, further changes of focus alter nothing.
        if (!fullscreen || (focused && !minimized)) state_ = Result::DeviceNotReset;
    }
    return state_;
}

} // namespace gfx
