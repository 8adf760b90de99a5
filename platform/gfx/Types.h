// Value types of the graphics api: results, formats, states, records.
#pragma once
#include <cstdint>

namespace gfx {

enum class Result : int32_t {
    Ok = 0,
    Fail,                // generic failure
    InvalidCall,         // bad argument or call in the wrong state
    DeviceLost,          // device lost and cannot be reset yet
    DeviceNotReset,      // device lost but can be reset now
    NotAvailable,        // format or feature not supported
    OutOfVideoMemory,
    OutOfMemory,
    InvalidData,         // an image or file could not be decoded
    NotFound,            // a file could not be opened
};

const char* ResultName(Result r);                    // printable name for log rows, never null
inline bool Failed(Result r)    { return r != Result::Ok; }
inline bool Succeeded(Result r) { return r == Result::Ok; }

// Format numbers are the classic ones, since the log prints them.
enum class Format : uint32_t {
    Unknown  = 0,
    R8G8B8   = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5   = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    X4R4G4B4 = 30,
    D32      = 71,
    D24S8    = 75,
    D24X8    = 77,
    D16      = 80,
    Index16  = 101,
    Index32  = 102,
};
int FormatBytesPerPixel(Format f);                   // 2, 3 or 4 for colour formats, 0 otherwise

enum class DeviceType : uint32_t { Hardware = 1, Reference = 2, Software = 3 };

enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };

namespace Usage {                                    // bit set
constexpr uint32_t WriteOnly    = 0x0008;
constexpr uint32_t Dynamic      = 0x0200;
constexpr uint32_t DepthStencil = 0x0002;
constexpr uint32_t RenderTarget = 0x0001;
}

namespace Lock {                                     // bit set
constexpr uint32_t ReadOnly    = 0x0010;
constexpr uint32_t NoOverwrite = 0x1000;             // caller promises not to touch data in use
constexpr uint32_t Discard     = 0x2000;             // whole buffer may be thrown away
}

namespace Clear {                                    // bit set
constexpr uint32_t Target  = 0x1;
constexpr uint32_t ZBuffer = 0x2;
}

namespace CreateFlags {                              // device behaviour, bit set
constexpr uint32_t SoftwareVertexProcessing = 0x20;
constexpr uint32_t HardwareVertexProcessing = 0x40;
}

namespace Fvf {                                      // vertex layout bits, in this order in memory
constexpr uint32_t Xyz     = 0x002;                  // 3 floats
constexpr uint32_t Diffuse = 0x040;                  // u32 ARGB
constexpr uint32_t Tex1    = 0x100;                  // one uv pair
constexpr uint32_t Tex2    = 0x200;                  // two uv pairs
}
uint32_t FvfStride(uint32_t fvf);                    // bytes per vertex of a layout

enum class PrimitiveType : uint32_t {
    PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6,
};

enum class TransformType : uint32_t { View = 2, Projection = 3, World = 256 };

enum class RenderState : uint32_t {
    ZEnable, ZWriteEnable, ZFunc, FillMode, CullMode, AlphaBlendEnable, SrcBlend, DestBlend,
    AlphaTestEnable, AlphaRef, AlphaFunc, Lighting, TextureFactor, MultisampleAntialias,
    FogEnable, DitherEnable, ShadeMode,
    Count
};

enum class Cull : uint32_t { None = 1, Cw = 2, Ccw = 3 };
enum class FillMode : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class Cmp : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

enum class Blend : uint32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10,
};

enum class TextureStageState : uint32_t {
    ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2,
    TexCoordIndex, AddressU, AddressV, MagFilter, MinFilter, MipFilter,
    Count
};
constexpr int MaxTextureStages = 2;

enum class TextureOp : uint32_t {
    Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6,
    Add = 7, AddSigned = 8, AddSigned2x = 9,
};

namespace TextureArg {                               // argument sources
constexpr uint32_t Diffuse = 0;
constexpr uint32_t Current = 1;
constexpr uint32_t Texture = 2;
constexpr uint32_t TFactor = 3;
}

enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2 };
enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3 };

enum class MultisampleType : uint32_t { None = 0, Samples2 = 2, Samples4 = 4 };
enum class SwapEffect : uint32_t { Discard = 1, Flip = 2, Copy = 3 };

namespace PresentInterval {
constexpr uint32_t Default   = 0;
constexpr uint32_t One       = 1;
constexpr uint32_t Immediate = 0x80000000u;
}
namespace PresentFlag {
constexpr uint32_t LockableBackBuffer = 1;
}

struct Matrix {
    float m[4][4];                                   // row-major, row vectors: v' = v * M
};

struct Viewport {
    uint32_t x, y, width, height;
    float    minZ, maxZ;
};

struct DisplayMode {
    uint32_t width, height, refreshRate;
    Format   format;
};

struct PresentParams {
    uint32_t        backBufferWidth  = 0;
    uint32_t        backBufferHeight = 0;
    Format          backBufferFormat = Format::Unknown;
    uint32_t        backBufferCount  = 0;
    MultisampleType multiSampleType  = MultisampleType::None;
    SwapEffect      swapEffect       = SwapEffect::Discard;
    void*           deviceWindow     = nullptr;     // the window::Window the device draws into
    bool            windowed         = true;
    bool            enableAutoDepthStencil = false;
    Format          autoDepthStencilFormat = Format::Unknown;
    uint32_t        flags            = 0;
    uint32_t        refreshRate      = 0;
    uint32_t        presentationInterval = PresentInterval::Default;
};

struct AdapterIdentifier {
    char     driver[512];
    char     description[512];
    uint32_t vendorId, deviceId;
    uint32_t whqlLevel;                              // 0 = not certified
};

// What a device can do. One field for each capability the game reports or relies on.
struct Caps {
    // resources and presentation
    bool canManageResource, no2DDuring3DScene, presentImmediate;
    // device
    bool canBltSysToNonLocal, hwRasterization, hwTransformAndLight, pureDevice;
    bool textureNonLocalVidMem, textureSystemMemory, textureVideoMemory;
    bool tlVertexSystemMemory, tlVertexVideoMemory;
    // primitives
    bool clipPlaneScaledPoints, clipTlVerts;
    // blending
    bool srcBlendSrcAlpha, srcBlendInvSrcAlpha, srcBlendOne;
    bool destBlendSrcAlpha, destBlendInvSrcAlpha, destBlendOne;
    bool alphaGouraudBlend, colorGouraudRgb;
    // textures
    bool textureAlpha, textureMipmap, texturePow2, textureMipVolumeMap, textureProjected, textureSquareOnly;
    bool filterMagLinear, filterMinLinear, filterMipLinear;
    // texture operations
    bool opAdd, opAddSigned, opAddSigned2x, opModulate2x, opMultiplyAdd, opSelectArg1;
    // vertices
    bool vertexTweening;
    // limits
    uint32_t maxTextureWidth, maxTextureHeight, maxTextureRepeat, maxTextureAspectRatio;
    uint32_t maxTextureBlendStages, maxSimultaneousTextures, maxUserClipPlanes;
    uint32_t maxPrimitiveCount, maxVertexIndex;
};

struct LockedRect {
    int32_t pitch;                                   // bytes per row
    void*   bits;
};

struct SurfaceDesc {
    Format   format;
    uint32_t width, height;
};

struct BufferDesc {
    uint32_t size;                                   // bytes
    uint32_t usage;
    uint32_t fvf;                                    // vertex buffers
    Format   format;                                 // index buffers
    Pool     pool;
};

} // namespace gfx
