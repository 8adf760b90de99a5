// torv.cfg's screen: a native or custom size, and widescreen. At widescreen the game lays its 2D
// out at 1024 x 768 whatever the screen: the menus and full pictures go into the centred 4:3 part
// of the screen scaled alike both ways, the HUD spreads over the screen's width at the same
// height, and the 3D view fills the screen with the band's vertical field of view.
#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/device/Screen.h"
#include "game/shell/Game.h"
#include "platform/gfx/Math.h"
#include "platform/window/Window.h"

namespace {

constexpr int32_t LayoutWidth = WideLayoutWidth, LayoutHeight = WideLayoutHeight;
constexpr float   BandAspect = 1.9946620f;           // the projection's aspect inside the 16:9 band

} // namespace

bool Game::ScreenSizeFor(ScreenSize size, int32_t* width, int32_t* height) const
{
    if (size == ScreenSize::Custom) {
        *width = config.width;
        *height = config.height;
        return true;
    }
    if (size == ScreenSize::Native) {
        gfx::DisplayMode desktop{};
        if (!platform.graphics || gfx::Failed(platform.graphics->GetAdapterDisplayMode(0, &desktop)) ||
            desktop.width < 320 || desktop.height < 240) {
            LogWarning("Nativni rozliseni nelze zjistit, zustava %d x %d.", StoredScreenWidth(), StoredScreenHeight());
            return false;
        }
        *width = static_cast<int32_t>(desktop.width);
        *height = static_cast<int32_t>(desktop.height);
        return true;
    }
    return false;
}

void Game::ApplyScreenExtras()
{
    widescreen = config.widescreen;
    if (config.resolution == ScreenSize::Stored && !widescreen) return;   // the original's screen
    int32_t width = StoredScreenWidth(), height = StoredScreenHeight();
    SetRecordScreenSize(gSettings.width, gSettings.height);
    ScreenSizeFor(config.resolution, &width, &height);
    UseScreenSize(width, height);
    LogInfo("Obrazovka %d x %d, widescreen %d", width, height, widescreen ? 1 : 0);
}

void Game::UseScreenSize(int32_t width, int32_t height, bool sizeWindow)
{
    if (widescreen) {
        SetScreenPixels(width, height);
        gSettings.width = LayoutWidth;
        gSettings.height = LayoutHeight;
    } else {
        gSettings.width = width;
        gSettings.height = height;
    }
    if (sizeWindow && window && gSettings.windowed) window->SetClientSize(StoredScreenWidth(), StoredScreenHeight());
}

void Game::FollowWindowSize(int32_t width, int32_t height)
{
    if (!gSettings.windowed || config.resolution != ScreenSize::Native || !device) return;
    if (width < TorvConfig::MinSide || height < TorvConfig::MinSide || width > TorvConfig::MaxSide ||
        height > TorvConfig::MaxSide)
        return;                                      // minimised, or no size to draw at
    if (width == StoredScreenWidth() && height == StoredScreenHeight()) return;
    UseScreenSize(width, height, false);             // the window has its size already
    BuildPresentParams();
    RestoreDevice();
    LayoutScreenPanels();
    LogInfo("Obrazovka %d x %d, widescreen %d", width, height, widescreen ? 1 : 0);
}

void Game::ResizeScreen(int32_t width, int32_t height)
{
    if (!ScreenPixelsSet() && config.resolution == ScreenSize::Stored) {   // the original's way
        gSettings.width = width;
        gSettings.height = height;
        if (window && gSettings.windowed) window->SetClientSize(width, height);
        return;
    }
    // The size the screen has (only the colours changed): native stays native, setup.dat its own.
    if (width == StoredScreenWidth() && height == StoredScreenHeight()) return;
    SetRecordScreenSize(width, height);              // setup.dat takes the size chosen, as before
    UseScreenSize(width, height);
    if (config.resolution == ScreenSize::Stored) return;
    config.resolution = ScreenSize::Custom;
    config.width = width;
    config.height = height;
    config.Set("resolution", config.ResolutionText());
    SaveTorvConfig(TorvConfigFileName, config);
}

void Game::SetNativeScreen()
{
    int32_t width = 0, height = 0;
    if (ScreenSizeFor(ScreenSize::Native, &width, &height)) {
        if (!ScreenPixelsSet() && config.resolution == ScreenSize::Stored)
            SetRecordScreenSize(gSettings.width, gSettings.height);
        config.resolution = ScreenSize::Native;
        config.Set("resolution", "native");
        SaveTorvConfig(TorvConfigFileName, config);
        UseScreenSize(width, height);
        BuildPresentParams();
        if (device) RestoreDevice();
    }
    LayoutScreenPanels();
}

float Game::ViewAspect() const
{
    if (!widescreen) return BandAspect;
    // The band's vertical field of view on the whole screen: the horizontal one follows its shape.
    const float w = static_cast<float>(StoredScreenWidth()), h = static_cast<float>(StoredScreenHeight());
    return BandAspect * (w / h) / (16.0f / 9.0f);
}

gfx::Viewport Game::Viewport2D() const
{
    const gfx::Viewport full = FullScreenViewport();
    if (!widescreen) return full;
    uint32_t w = full.width, h = full.height;
    if (uint64_t(w) * 3 > uint64_t(h) * 4) w = static_cast<uint32_t>(uint64_t(h) * 4 / 3);   // pillars
    else h = static_cast<uint32_t>(uint64_t(w) * 3 / 4);                                   // or bands
    return gfx::Viewport{(full.width - w) / 2, (full.height - h) / 2, w, h, 0.0f, 1.0f};
}

int32_t Game::HudLayoutWidth() const
{
    if (!widescreen) return gSettings.width;
    const int64_t w = StoredScreenWidth(), h = StoredScreenHeight();
    return h > 0 ? static_cast<int32_t>(w * LayoutHeight / h) : gSettings.width;
}

void Game::SetOrtho2DWidth(int32_t width, int32_t height)
{
    if (height == 0) height = gSettings.height;
    device->SetTransform(gfx::TransformType::Projection,
                         gfx::MatrixOrthoLH(static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f));
}

int32_t Game::FlareLayoutWidth() const
{
    if (!widescreen) return gSettings.width;
    // A layout unit is as wide as the band's is at 4:3: the sprites, 4:3 tall for the squashed
    // band, come out round, at their size against the 3D picture.
    const int64_t w = StoredScreenWidth(), h = StoredScreenHeight();
    return h > 0 ? static_cast<int32_t>(w * LayoutWidth * 9 / 16 / h) : gSettings.width;
}

HudLayout::HudLayout(Game& game) : HudLayout(game, game.HudLayoutWidth()) {}

HudLayout::HudLayout(Game& game, int32_t layoutWidth) : game(game), width(gSettings.width)
{
    if (!game.widescreen) return;
    gSettings.width = layoutWidth;
    game.SetOrtho2DWidth(gSettings.width);
}

HudLayout::~HudLayout()
{
    if (!game.widescreen) return;
    gSettings.width = width;
    game.SetOrtho2DWidth(width);
}
