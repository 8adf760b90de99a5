// Device creation with its capability report, formats and default states; device loss, reset
// and screenshots.
#include <cstdio>
#include <string>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/device/DeviceResources.h"
#include "game/shell/Game.h"
#include "platform/image/Image.h"
#include "platform/system/System.h"

namespace {

// One yes/no line of the capability report: a printf format and a pointer to the bool member it
// prints. A row with detail set goes to LogDetail, the others to LogInfo. The format must hold
// exactly one int conversion, because ReportCaps passes one int and the compiler's format check is
// switched off around it.
struct FlagRow {
    const char* format;
    bool gfx::Caps::*field;
    bool detail;
};
// The same row for a numeric limit. ReportCaps casts the uint32_t to int, so the format needs one
// %d conversion of any width.
struct NumberRow {
    const char* format;
    uint32_t gfx::Caps::*field;
    bool detail;
};

// The report, in its order: flags first, then the limits.
constexpr FlagRow FlagRows[] = {
    {"&nbsp;&nbsp;&nbsp;&nbsp;Manage resources: %1d", &gfx::Caps::canManageResource, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;No 2D during 3D: %1d", &gfx::Caps::no2DDuring3DScene, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Immediate swap interval: %1d", &gfx::Caps::presentImmediate, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Textury z RAM do nonlocal video: %1d", &gfx::Caps::canBltSysToNonLocal, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;HW rasterizace: %1d", &gfx::Caps::hwRasterization, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;HW T&L: %1d", &gfx::Caps::hwTransformAndLight, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Pure Device: %1d", &gfx::Caps::pureDevice, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;nonlocal video textury: %1d", &gfx::Caps::textureNonLocalVidMem, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;system memory textury: %1d", &gfx::Caps::textureSystemMemory, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;video memory textury: %1d", &gfx::Caps::textureVideoMemory, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;T&L vertexy v RAM: %1d", &gfx::Caps::tlVertexSystemMemory, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;T&L vertexy ve video: %1d", &gfx::Caps::tlVertexVideoMemory, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Clip scaled points: %1d", &gfx::Caps::clipPlaneScaledPoints, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Clip T&L Vertices: %1d", &gfx::Caps::clipTlVerts, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;SRC Src Alpha blend: %1d", &gfx::Caps::srcBlendSrcAlpha, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;SRC InvSrc Alpha blend: %1d", &gfx::Caps::srcBlendInvSrcAlpha, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;SRC One blend: %1d", &gfx::Caps::srcBlendOne, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;DEST Src Alpha blend: %1d", &gfx::Caps::destBlendSrcAlpha, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;DEST InvSrc Alpha blend: %1d", &gfx::Caps::destBlendInvSrcAlpha, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;DEST One blend: %1d", &gfx::Caps::destBlendOne, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Alpha Gouraud blend: %1d", &gfx::Caps::alphaGouraudBlend, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Gouraud Shading: %1d", &gfx::Caps::colorGouraudRgb, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Alpha u textur: %1d", &gfx::Caps::textureAlpha, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Mipmapy u textur: %1d", &gfx::Caps::textureMipmap, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Rozmery jen mocniny dvou: %1d", &gfx::Caps::texturePow2, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Volume Mipmap u textur: %1d", &gfx::Caps::textureMipVolumeMap, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Projected textury: %1d", &gfx::Caps::textureProjected, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Jen ctvercove textury: %1d", &gfx::Caps::textureSquareOnly, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Zvetseni - linearni filtr: %1d", &gfx::Caps::filterMagLinear, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Zmenseni - linearni filtr: %1d", &gfx::Caps::filterMinLinear, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Mipmapy - linearni filtr: %1d", &gfx::Caps::filterMipLinear, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;texture op ADD: %1d", &gfx::Caps::opAdd, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;texture op ADD SIGNED: %1d", &gfx::Caps::opAddSigned, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;texture op ADD SIGNED 2X: %1d", &gfx::Caps::opAddSigned2x, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;texture op Multiply 2X: %1d", &gfx::Caps::opModulate2x, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;texture op Multiply Add: %1d", &gfx::Caps::opMultiplyAdd, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;texture op SELECTARG1: %1d", &gfx::Caps::opSelectArg1, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Vertex Tweening: %1d", &gfx::Caps::vertexTweening, true},
};
// Separate from FlagRows because a pointer to a uint32_t member cannot share a field type with a
// pointer to a bool member.
constexpr NumberRow NumberRows[] = {
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. sirka textur: %8d", &gfx::Caps::maxTextureWidth, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. vyska textur: %8d", &gfx::Caps::maxTextureHeight, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. opakovani textur: %8d", &gfx::Caps::maxTextureRepeat, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. pomer vel. textur: %8d", &gfx::Caps::maxTextureAspectRatio, true},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. blend stages: %8d", &gfx::Caps::maxTextureBlendStages, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. textur zaroven: %8d", &gfx::Caps::maxSimultaneousTextures, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. clip planes: %8d", &gfx::Caps::maxUserClipPlanes, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. primitiv: %8d", &gfx::Caps::maxPrimitiveCount, false},
    {"&nbsp;&nbsp;&nbsp;&nbsp;Max. indexu: %8d", &gfx::Caps::maxVertexIndex, false},
};

// The scale runs downwards: fsaa 0 is the strongest setting with four samples, 1 gives two, and
// every other value turns multisampling off. SetDefaultRenderStates tests for the same two values,
// so a new level has to be added in both places.
gfx::MultisampleType MultisampleFor(uint8_t fsaa)
{
    switch (fsaa) {
    case 0:  return gfx::MultisampleType::Samples4;
    case 1:  return gfx::MultisampleType::Samples2;
    default: return gfx::MultisampleType::None;
    }
}

// Windowed mode takes precedence: vsync is looked at only in full screen, where it picks between
// waiting for one refresh and presenting at once.
uint32_t PresentIntervalFor(const Settings& s)
{
    if (s.windowed) return gfx::PresentInterval::Default;
    return s.vsync ? gfx::PresentInterval::One : gfx::PresentInterval::Immediate;
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

// Prints the adapter description and WHQL state, then walks the two tables in order. A new
// capability needs only a new table row, not a change here.
void Game::ReportCaps(const gfx::AdapterIdentifier& id, const gfx::Caps& caps)
{
    LogInfo("Informace o vasi graficke karte:");
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;%s", id.description);
    if (id.whqlLevel != 0)
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Driver ma autorizaci Windows Hardware Quality Lab (WHQL).");
    else
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Driver nema autorizaci Windows Hardware Quality Lab (WHQL).");
    for (const FlagRow& row : FlagRows) {
        // The member access binds first, so this reads the caps member that row.field points to.
        // It becomes 1 or 0 to suit the %1d in the formats.
        int value = caps.*row.field ? 1 : 0;
        if (row.detail) LogDetail(row.format, value);
        else            LogInfo(row.format, value);
    }
    for (const NumberRow& row : NumberRows) {
        int value = static_cast<int>(caps.*row.field);
        if (row.detail) LogDetail(row.format, value);
        else            LogInfo(row.format, value);
    }
}

#pragma GCC diagnostic pop

// Returns the pixel format of the first usable mode of adapter 0 that has the wanted depth, so
// enumeration order decides between several candidates. The result is Unknown when the adapter
// lists no modes, when none fits, or when bits is neither 32 nor 16.
gfx::Format Game::FindModeFormat(int bits)
{
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Urceni spravneho grafickeho modu...");
    if (d3d->GetAdapterModeCount(0) == 0) return gfx::Format::Unknown;
    for (uint32_t i = 0; i < d3d->GetAdapterModeCount(0); ++i) {
        gfx::DisplayMode m{};
        // A mode that cannot be read is skipped and the search goes on with the next one.
        if (gfx::Failed(d3d->EnumAdapterModes(0, i, &m))) continue;
        // A size of torv.cfg is scaled into the desktop mode like the four: any mode's format does.
        const bool sized = static_cast<int64_t>(m.width) == StoredScreenWidth() &&
                           static_cast<int64_t>(m.height) == StoredScreenHeight();
        // The exact size is demanded only when no pixel size is set and config.resolution is
        // Stored. In that case, with a stored size of 800 x 600, a 1024 x 768 mode is passed over
        // even if its format would do.
        if (!sized && !(ScreenPixelsSet() || config.resolution != ScreenSize::Stored)) continue;
        // Unused alpha bits do not matter here: both the 24-bit layout and the padded 32-bit one
        // count as 32-bit colour.
        if (bits == 32 && (m.format == gfx::Format::R8G8B8 || m.format == gfx::Format::X8R8G8B8)) return m.format;
        if (bits == 16 && (m.format == gfx::Format::R5G6B5 || m.format == gfx::Format::X1R5G5B5 ||
                           m.format == gfx::Format::X4R4G4B4))
            return m.format;
    }
    return gfx::Format::Unknown;
}

// Full screen: the 32-bit search, or the 16-bit one when that finds nothing or colours are 16.
// Logs the chosen format; Unknown (with the error row) when none fits.
static gfx::Format ChooseBackBufferFormat(Game* game)
{
    gfx::Format format = game->FindModeFormat(32);
    bool sixteen = false;
    // The fallback goes one way. With colours at 32, a failed 32-bit search still gets a 16-bit
    // try, but with colours at 16 the 32-bit result is dropped and a failed 16-bit search ends in
    // Unknown.
    if (format == gfx::Format::Unknown || gSettings.colors != 32) {
        format = game->FindModeFormat(16);
        sixteen = true;
    }
    if (format == gfx::Format::Unknown) {
        LogError("\tNepovedlo se vybrat spravny format back bufferu.");
        return format;
    }
    if (sixteen)
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Graficky format back bufferu: %d x %d x 16bit (format = %d).",
                StoredScreenWidth(), StoredScreenHeight(), static_cast<int>(format));
    else
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Graficky format back bufferu: %d x %d x 32bit. (format = %d).",
                StoredScreenWidth(), StoredScreenHeight(), static_cast<int>(format));
    return format;
}

// Picks a depth format that adapter 0 accepts together with presentParams.backBufferFormat, so
// that field must be set before the call. It writes both depth fields of presentParams. On failure
// they are switched off, and the callers carry on with a device that has no depth buffer.
bool Game::ChooseDepthFormat()
{
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Urceni spravneho formatu Z-bufferu...");
    gfx::Format adapterFormat = presentParams.backBufferFormat;
    auto accepts = [&](gfx::Format depth) {
        return gfx::Succeeded(d3d->CheckDeviceFormat(0, gfx::DeviceType::Hardware, adapterFormat,
                                                     gfx::Usage::DepthStencil, depth));
    };
    gfx::Format chosen = gfx::Format::Unknown;
    // Only full screen with 32-bit colours tries the deep formats, D32 before D24X8. Windowed mode
    // and 16-bit colours go straight to D16 below.
    if (gSettings.colors == 32 && !gSettings.windowed) {
        if (accepts(gfx::Format::D32)) {
            chosen = gfx::Format::D32;
            LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;pouzijeme 32bitovy Z-buffer.");
        } else if (accepts(gfx::Format::D24X8)) {
            chosen = gfx::Format::D24X8;
            LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;pouzijeme 24bitovy Z-buffer.");
        }
    }
    // Shared last resort: it also catches the 32-bit case when the card refused both D32 and
    // D24X8.
    if (chosen == gfx::Format::Unknown && accepts(gfx::Format::D16)) {
        chosen = gfx::Format::D16;
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;pouzijeme 16bitovy Z-buffer.");
    }
    if (chosen == gfx::Format::Unknown) {
        presentParams.enableAutoDepthStencil = false;
        presentParams.autoDepthStencilFormat = gfx::Format::Unknown;
        LogError("\tNepovedlo se najit spravny Z-buffer.");
        return false;
    }
    presentParams.enableAutoDepthStencil = true;
    presentParams.autoDepthStencilFormat = chosen;
    return true;
}

// Takes the graphics interface from the platform, reports the card, fills presentParams and
// creates the device, trying three variants from fastest to slowest. It returns false when there
// is no interface, no full-screen format, or no variant that works. A missing depth buffer does
// not stop it.
bool Game::InitDirect3D(window::Window* targetWindow)
{
    LogInfo("Inicializace Direct3D");
    d3d = platform.graphics;
    if (!d3d) {
        LogError("\tNepovedlo se inicializovat Direct3D.");
        return false;
    }

    gfx::Caps caps{};
    gfx::AdapterIdentifier id{};
    d3d->GetDeviceCaps(0, gfx::DeviceType::Hardware, &caps);
    d3d->GetAdapterIdentifier(0, &id);
    // Guarantees a terminator inside the array, since ReportCaps prints the description with %s.
    id.description[sizeof id.description - 1] = '\0';
    ReportCaps(id, caps);

    gCard.addsigned2x = caps.opAddSigned2x;
    if (!gCard.addsigned2x) LogWarning("Karta nema addsigned2x! Nizsi kvalita zobrazovani.");
    // Has to come after addsigned2x was copied from the caps, because it overrides it. A card that
    // reports opAddSigned2x but only one blend stage ends with both gCard flags false.
    if (caps.maxTextureBlendStages == 1) {
        gCard.multitexture = false;
        gCard.addsigned2x = false;
        LogWarning("Karta nema multitexturing! Nizsi kvalita a rychlost zobrazovani.");
    } else {
        gCard.multitexture = true;
    }

    LogInfo("Inicializace Direct3D");
    // Kept in a member because BuildPresentParams takes the windowed format from it again later.
    d3d->GetAdapterDisplayMode(0, &desktopMode);

    // A window shares the desktop's pixel format. Only full screen searches the mode list for its
    // own.
    gfx::Format format = desktopMode.format;
    if (!gSettings.windowed) {
        format = ChooseBackBufferFormat(this);
        if (format == gfx::Format::Unknown) return false;
    }

    // Starts from cleared parameters, so fields not assigned below are zero. BuildPresentParams
    // later changes only some of them; swap effect, device window, flags and buffer count stay as
    // set here.
    presentParams = gfx::PresentParams{};
    presentParams.backBufferWidth = static_cast<uint32_t>(StoredScreenWidth());
    presentParams.backBufferHeight = static_cast<uint32_t>(StoredScreenHeight());
    presentParams.backBufferFormat = format;
    presentParams.backBufferCount = 1;
    presentParams.swapEffect = gfx::SwapEffect::Discard;
    presentParams.deviceWindow = targetWindow;
    presentParams.windowed = gSettings.windowed != 0;
    // The back buffer is made lockable in safemode only.
    presentParams.flags = gSettings.safemode ? gfx::PresentFlag::LockableBackBuffer : 0;
    presentParams.presentationInterval = PresentIntervalFor(gSettings);
    presentParams.multiSampleType = MultisampleFor(gSettings.fsaa);
    presentParams.refreshRate = 0;

    // Must follow the assignment of backBufferFormat, which it checks against, and precede
    // CreateDevice, which reads the depth fields it writes.
    ChooseDepthFormat();

    if (gSettings.hwvertex) {
        gfx::Result r = d3d->CreateDevice(0, gfx::DeviceType::Hardware, targetWindow,
                                          gfx::CreateFlags::HardwareVertexProcessing, &presentParams, &device);
        if (gfx::Succeeded(r) && device) {
            SetDefaultRenderStates();
            LogInfo("Inicializace Direct3D probehla uspesne.");
            return true;
        }
        device = nullptr;
        // The setting is cleared so that it matches the software vertex processing that the
        // attempts below ask for.
        gSettings.hwvertex = 0;
    }
    gfx::Result r = d3d->CreateDevice(0, gfx::DeviceType::Hardware, targetWindow,
                                      gfx::CreateFlags::SoftwareVertexProcessing, &presentParams, &device);
    if (gfx::Failed(r) || !device) {
        device = nullptr;
        LogWarning("Tato graficka karta vubec nema hardwarovou akceleraci!! Pouzijeme softwarovou emulaci.");
        // Last attempt: the reference device renders in software, hence the warning about missing
        // acceleration. If this fails too, device is left null and the caller gets false.
        r = d3d->CreateDevice(0, gfx::DeviceType::Reference, targetWindow,
                              gfx::CreateFlags::SoftwareVertexProcessing, &presentParams, &device);
        if (gfx::Failed(r) || !device) {
            device = nullptr;
            LogError("\tNepodarilo se inicializovat vasi 3D kartu.");
            return false;
        }
    }
    SetDefaultRenderStates();
    LogInfo("Inicializace Direct3D probehla uspesne.");
    return true;
}

// The whole back buffer with the full depth range, in contrast to the banded area that
// SetLetterboxViewport puts on the device.
gfx::Viewport Game::FullScreenViewport() const
{
    return gfx::Viewport{0, 0, static_cast<uint32_t>(StoredScreenWidth()), static_cast<uint32_t>(StoredScreenHeight()),
                         0.0f, 1.0f};
}

// Sets a full-width 16:9 picture centred vertically, and stores it in viewport as well as on the
// device. With widescreen on, the picture takes the full height and y becomes 0.
void Game::SetLetterboxViewport()
{
    // In back-buffer pixels: the 320 x 240 setting gets its quarter of the 640 x 480 layout.
    int32_t  screenHeight = StoredScreenHeight();
    uint32_t width = static_cast<uint32_t>(StoredScreenWidth());
    // 0.5625 is 9/16. A 1024 x 768 screen gives a height of 576 and a y of (768 - 576) / 2 = 96,
    // so bars of 96 rows stay above and below.
    uint32_t height = static_cast<uint32_t>(static_cast<double>(width) * 0.5625);
    if (widescreen) height = static_cast<uint32_t>(screenHeight);   // the whole screen
    viewport.x = 0;
    viewport.width = width;
    viewport.height = height;
    // The subtraction is done in signed integers and the result converted afterwards, as the
    // viewport field is unsigned.
    viewport.y = static_cast<uint32_t>((screenHeight - static_cast<int32_t>(height)) / 2);
    viewport.minZ = 0.0f;
    viewport.maxZ = 1.0f;
    device->SetViewport(viewport);
}

// Puts the device into the state the drawing code starts from. It runs after creation and again
// after each reset, because a Direct3D reset returns render and texture states to their defaults.
// A refused state is logged and the remaining ones are still set.
bool Game::SetDefaultRenderStates()
{
    using gfx::RenderState;
    using gfx::TextureStageState;

    // Triangles that appear counter-clockwise are dropped, so visible faces must be wound
    // clockwise on screen.
    if (gfx::Failed(device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::Ccw))))
        LogWarning("Nepodarilo se vypnout backface culling.");
    else
        LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Zapnuty backface culling (kvuli objektum)");

    if (gSettings.fsaa == 0 || gSettings.fsaa == 1) {
        if (gfx::Failed(device->SetRenderState(RenderState::MultisampleAntialias, 1)))
            LogWarning("Nepodarilo se zapnout full scene antialiasing.");
        else
            LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Antialiasing zapnuty");
    }

    if (gfx::Failed(device->SetRenderState(RenderState::FillMode, static_cast<uint32_t>(gfx::FillMode::Solid))))
        LogWarning("Nepodarilo se nastavit fillmode.");
    else
        LogInfo("Fillmode byl nastaven.");

    // The blend factors are set only once blending is on. They mix source * alpha + target * (1 -
    // alpha): a pixel with alpha 0.25 contributes a quarter and leaves three quarters of what was
    // there.
    if (gfx::Failed(device->SetRenderState(RenderState::AlphaBlendEnable, 1))) {
        LogWarning("Nepodarilo se zapnout alphablending.");
    } else {
        device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
        device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));
        LogInfo("Alpha blending zapnut.");
    }

    // With lighting off, Direct3D uses the vertex colours as they are instead of computing them
    // from lights and materials.
    device->SetRenderState(RenderState::Lighting, 0);

    const uint32_t linear = static_cast<uint32_t>(gfx::TextureFilter::Linear);
    for (uint32_t stage = 0; stage < 2; ++stage) {
        device->SetTextureStageState(stage, TextureStageState::MagFilter, linear);
        device->SetTextureStageState(stage, TextureStageState::MinFilter, linear);
    }
    // Stage 1 gets no mip filter, and without the mip setting stage 0 keeps the device default
    // too.
    if (gSettings.mip) device->SetTextureStageState(0, TextureStageState::MipFilter, linear);
    // Each stage reads its own coordinate set, so a vertex used with both textures carries two
    // pairs of coordinates.
    device->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    device->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);

    // Both buffers start black.
    uint32_t clear = gfx::Clear::Target | (presentParams.enableAutoDepthStencil ? gfx::Clear::ZBuffer : 0);
    // The depth flag is included only when a depth buffer exists, since Direct3D refuses a clear
    // of a buffer that is not there. Depth 1.0 is the far end of the range.
    device->ClearTarget(clear, 0xFF000000u, 1.0f);
    device->Present();
    device->ClearTarget(clear, 0xFF000000u, 1.0f);

    // Comes after the clears on purpose. Direct3D limits a clear to the current viewport, so with
    // the letterbox already set the bars would not be blackened.
    SetLetterboxViewport();
    return true;
}

// Refreshes presentParams from the current settings without touching the device; the new values
// take effect at the next reset in RestoreDevice. If no full-screen format is found it returns
// false before any field is changed.
bool Game::BuildPresentParams()
{
    gfx::Format format = desktopMode.format;
    if (gSettings.windowed) {
        LogInfo("Reinicializace okna...");
    } else {
        LogInfo("Reinicializace fullscreenu...");
        format = ChooseBackBufferFormat(this);
        if (format == gfx::Format::Unknown) return false;
    }
    presentParams.backBufferFormat = format;
    presentParams.backBufferWidth = static_cast<uint32_t>(StoredScreenWidth());
    presentParams.backBufferHeight = static_cast<uint32_t>(StoredScreenHeight());
    presentParams.windowed = gSettings.windowed != 0;
    presentParams.multiSampleType = MultisampleFor(gSettings.fsaa);
    presentParams.presentationInterval = PresentIntervalFor(gSettings);
    // Run again because the acceptable depth format depends on the back-buffer format and on
    // windowed mode, both of which may have just changed.
    ChooseDepthFormat();
    return true;
}

// Brings the device back in a fixed order: unbind textures, release the holders' buffers, reset
// with presentParams, rebuild the buffers, set the states. Direct3D refuses a reset while
// resources in its default memory pool are alive, so a class owning such buffers has to be
// registered in resourceHolders.
bool Game::RestoreDevice()
{
    LogDetail("Obnovuju hru...");
    // Both stages are unbound first so that the device itself keeps no reference to a texture.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);

    DeviceResources* held[static_cast<int>(ResourceSlot::Count)];
    for (int i = 0; i < static_cast<int>(ResourceSlot::Count); ++i) {
        // The pointers are copied so that exactly the holders released here are restored later,
        // even if the slots change in between. Empty slots are null and skipped.
        held[i] = resourceHolders[i];
        if (held[i]) held[i]->ReleaseBuffers();
    }

    gfx::Result r = device->Reset(&presentParams);
    // A device that is still lost gets one more try after a second, during which the calling
    // thread sleeps.
    if (r == gfx::Result::DeviceLost) {
        LogWarning("Nepodarilo se obnovit - ztraceny device. Zkousim znovu.");
        platform.clock->Sleep(1000);
        r = device->Reset(&presentParams);
    }
    // Any error other than a lost device leaves here with the buffers still released. CheckDevice
    // responds to the false by setting quit.
    if (gfx::Failed(r) && r != gfx::Result::DeviceLost) {
        LogError("Nepovedlo se obnovit aplikaci.");
        LogError("%s", gfx::ResultName(r));
        return false;
    }

    // Restores in the opposite order to the release, from the last slot down to the first.
    for (int i = static_cast<int>(ResourceSlot::Count) - 1; i >= 0; --i)
        if (held[i]) held[i]->RestoreBuffers();

    if (!SetDefaultRenderStates())
        LogWarning("Nepodarilo se vratit vsechna nastaveni Direct3D po obnoveni aplikace");
    return true;
}

// Asks whether the device can draw, and returns true only for a usable one. Each false means the
// frame should be skipped, including the one in which the device was successfully restored.
bool Game::CheckDevice()
{
    gfx::Result r = device->TestCooperativeLevel();
    if (r == gfx::Result::DeviceLost) {
        // Logged only on the change from active, so polling a lost device does not repeat the
        // message while active stays false.
        if (active) LogInfo("Ztratili jsme focus");
        active = false;
        return false;
    }
    // The device was lost but can be reset now, so this is the point at which RestoreDevice is
    // worth calling.
    if (r == gfx::Result::DeviceNotReset) {
        LogInfo("Dostali jsme focus, obnovujeme Direct3D");
        if (!RestoreDevice()) {
            LogError("Chyba pri reinicializaci!!");
            quit = true;
            return false;
        }
        active = true;
        // Restoring may include the one-second sleep, so the clock is reset before the next frame
        // is timed.
        ResetFrameClock(false);
        return false;
    }
    if (gfx::Failed(r)) {                            // any other answer: skip the frame, keep the clock fresh
        ResetFrameClock(false);
        return false;
    }
    return true;
}

void Game::SaveWantedScreenshot()
{
    if (!screenshotWanted) return;
    // Cleared before saving, so one request makes one attempt and a failed save is not repeated on
    // the next call.
    screenshotWanted = false;
    SaveScreenshot();
}

// Copies the front buffer, which is the picture already shown, into a temporary surface and writes
// it as a BMP. Returns false if either the capture or the save fails.
bool Game::SaveScreenshot()
{
    char name[64];
    // Stops at the first free number: with shot0.bmp and shot1.bmp present, the name is shot2.bmp.
    // If all numbers up to 1000 are taken, the loop ends with shot1000.bmp. The longest name has
    // 24 characters and fits the buffer.
    for (int n = 0; n <= 1000; ++n) {
        std::snprintf(name, sizeof name, "Screenshots\\shot%d.bmp", n);
        if (!sys::FileExists(name)) break;
    }

    gfx::Surface* surface = nullptr;
    // Direct3D delivers front-buffer copies as 32-bit A8R8G8B8 whatever the display format, so the
    // surface uses that even in 16-bit modes.
    gfx::Result r = device->CreateImageSurface(static_cast<uint32_t>(StoredScreenWidth()),
                                               static_cast<uint32_t>(StoredScreenHeight()),
                                               gfx::Format::A8R8G8B8, &surface);
    if (gfx::Succeeded(r) && surface) r = device->GetFrontBuffer(surface);
    // Covers a failed creation and a failed copy together. The surface may exist in the second
    // case, and is released before leaving.
    if (gfx::Failed(r) || !surface) {
        if (surface) surface->Release();
        LogError("Nepodarilo se sejmout obrazovku");
        return false;
    }
    std::string path = sys::ResolvePath(name);
    gfx::Result saved = image::SaveSurfaceToBmp(path.c_str(), surface);
    // Released before the result is examined, so the surface is freed whether or not the save
    // worked.
    surface->Release();
    return gfx::Succeeded(saved);
}
