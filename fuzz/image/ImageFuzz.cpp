// Image information and texture creation on arbitrary bytes, on the recording device: a file is
// either refused with an error or becomes a texture of the size asked for; nothing leaks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/gfx/recorder/Recorder.h"
#include "platform/image/Image.h"

namespace {

// Decoding a picture that claims thousands of pixels a side is slow, not wrong: past this the
// input only goes through the information call.
constexpr uint64_t MaxDecodedPixels = 512 * 512;

gfx::Device* TheDevice(gfx::RecordingApi* api)
{
    static gfx::Device* device = nullptr;
    if (!device) {
        gfx::PresentParams pp;
        pp.backBufferWidth = 64;
        pp.backBufferHeight = 64;
        api->config.callCapacity = 64;               // the call log is not looked at
        api->CreateDevice(0, gfx::DeviceType::Hardware, nullptr, gfx::CreateFlags::SoftwareVertexProcessing, &pp,
                          &device);
    }
    return device;
}

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_image: %s\n", what);
    std::abort();
}

// The size a texture of w x h gets on this device: powers of two, square, within the limits.
void FitToCaps(const gfx::Caps& caps, uint32_t* w, uint32_t* h)
{
    auto pow2 = [](uint32_t v) { uint32_t p = 1; while (p < v) p <<= 1; return p; };
    if (caps.texturePow2) { *w = pow2(*w); *h = pow2(*h); }
    if (caps.textureSquareOnly) *w = *h = *w > *h ? *w : *h;
    if (caps.maxTextureWidth && *w > caps.maxTextureWidth) *w = caps.maxTextureWidth;
    if (caps.maxTextureHeight && *h > caps.maxTextureHeight) *h = caps.maxTextureHeight;
}

struct Request {
    uint32_t    width, height, mips;
    gfx::Format format;
    uint32_t    filter, colorKey;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingApi api;
    gfx::Device* device = TheDevice(&api);
    if (!device) Broken("no recording device");
    auto* recorder = static_cast<gfx::RecordingDevice*>(device);
    const uint32_t live = recorder->LiveResources();

    image::ImageInfo info{};
    gfx::Result r = image::GetImageInfoFromMemory(data, size, &info);
    if (gfx::Succeeded(r)) {
        if (info.width == 0 || info.height == 0 || info.width > 8192 || info.height > 8192) Broken("size out of range");
        if (uint64_t(info.width) * info.height > MaxDecodedPixels) return 0;
    }

    // The file's own size with a colour key and every mip level; a reduced size in 16 bits with
    // one level and point filtering; a larger power-of-two size with a box filter.
    const Request requests[] = {
        {image::Default, image::Default, 0, gfx::Format::Unknown, image::Default, 0xFF0000FFu},
        {info.width / 2 + 1, info.height / 2 + 1, 1, gfx::Format::R5G6B5, 2, 0},
        {64, 32, image::Default, gfx::Format::A8R8G8B8, 5, 0xFF000000u},
    };
    for (const Request& q : requests) {
        gfx::Texture* texture = nullptr;
        image::ImageInfo source{};
        gfx::Result made = image::CreateTextureFromMemory(device, data, size, q.width, q.height, q.mips, 0, q.format,
                                                          gfx::Pool::Managed, q.filter, image::Default, q.colorKey,
                                                          &source, &texture);
        if (gfx::Failed(made)) {
            if (texture) Broken("a failure handed out a texture");
            continue;
        }
        // Whatever decodes must also have passed the information call, with the same size.
        if (!texture || gfx::Failed(r) || source.width != info.width || source.height != info.height)
            Broken("decoded what the information call refused, or at another size");
        gfx::SurfaceDesc top = texture->LevelDesc(0);
        uint32_t wantW = q.width == image::Default ? info.width : q.width;
        uint32_t wantH = q.height == image::Default ? info.height : q.height;
        FitToCaps(device->DeviceCaps(), &wantW, &wantH);
        if (top.width != wantW || top.height != wantH) Broken("texture of another size than asked");
        texture->Release();
    }
    if (recorder->LiveResources() != live) Broken("a texture was not given back");
    return 0;
}
