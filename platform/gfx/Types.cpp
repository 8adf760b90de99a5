/*
 * Answers three lookups on the value types: a result's printable name, a format's bytes per pixel
 * and a vertex layout's size. None of them keeps state, and unknown input gets a fallback instead
 * of an error.
 */
#include "platform/gfx/Types.h"

namespace gfx {

const char* ResultName(Result r)
{
    switch (r) {
    case Result::Ok:               return "D3D_OK";
    case Result::Fail:             return "E_FAIL";
    case Result::InvalidCall:      return "D3DERR_INVALIDCALL";
    case Result::DeviceLost:       return "D3DERR_DEVICELOST";
    case Result::DeviceNotReset:   return "D3DERR_DEVICENOTRESET";
    case Result::NotAvailable:     return "D3DERR_NOTAVAILABLE";
    case Result::OutOfVideoMemory: return "D3DERR_OUTOFVIDEOMEMORY";
    case Result::OutOfMemory:      return "E_OUTOFMEMORY";
    case Result::InvalidData:      return "D3DXERR_INVALIDDATA";
    case Result::NotFound:         return "D3DERR_NOTFOUND";
    }
    return "Unknown";
}

int FormatBytesPerPixel(Format f)
{
    switch (f) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: return 4;
    case Format::R8G8B8:                            return 3;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5:
    case Format::A4R4G4B4: case Format::X4R4G4B4:   return 2;
    default:                                        return 0;
    }
}

// Adds up the parts whose bits are set. Tex2 wins when both texture bits are present, so the pairs
// are not counted twice: Xyz, Diffuse and Tex2 give 12 + 4 + 16 = 32 bytes.
uint32_t FvfStride(uint32_t fvf)
{
    uint32_t stride = 0;
    if (fvf & Fvf::Xyz)     stride += 12;
    if (fvf & Fvf::Diffuse) stride += 4;
    if (fvf & Fvf::Tex2)    stride += 16;
    else if (fvf & Fvf::Tex1) stride += 8;
    return stride;
}

} // namespace gfx
