// One frame of play: the 3D picture inside the letterbox band, then the 2D layer (coronas,
// flashes, HUD, texts, fades) over it. The menu modes hand the frame to the menu screens.
#include <cmath>
#include <cstdio>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/device/Screen.h"
#include "game/shell/Game.h"
#include "game/shell/Hud.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/Math.h"

namespace {

constexpr double TwoPi = 6.283185307179586;

// A mode byte holds two things: the remainder by 20 says which screen, the quotient which phase of
// it. Mode 29 is base 9 in phase 1, and 40 is base 0 in phase 2.
int ModeBase(uint8_t mode)  { return mode % 20; }
int ModePhase(uint8_t mode) { return mode / 20; }

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Each part is masked to a byte, so a value above 255 wraps and cannot spill into its
    // neighbour.
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

uint32_t RS(gfx::Blend b) { return static_cast<uint32_t>(b); }

} // namespace

// A steady 40 for the first stretch, nothing from 50 to 70, then a weaker afterglow that falls by
// 1 every 4 units: 110 gives 20 - 10 = 10, and 149 gives 1.
uint32_t WhiteFlashAlpha(int32_t f)
{
    if (f > 0 && f < 50) return 40;
    if (f > 70 && f < 150) return static_cast<uint32_t>(20 - (f - 70) / 4);
    return 0;
}

uint32_t RedFlashAlpha(int32_t r)
{
    if (r > 0 && r < 50) return 50;
    // Falls by 1 every 2 units: 100 gives 50 - 25 = 25, and 149 gives 1, so the flash runs out
    // smoothly at 150.
    if (r > 50 && r < 150) return static_cast<uint32_t>(50 - (r - 50) / 2);
    return 0;
}

// The message opens sideways from nothing while it brightens, then blinks at full size, then
// stretches and fades. Outside 0 to 1499 the look is returned as constructed.
HudMessageLook HudMessageAt(int32_t t)
{
    HudMessageLook look;
    if (t < 0 || t >= 1500) return look;
    if (t < 255) {
        look.visible = true;
        look.grey = static_cast<uint8_t>(t);
        look.scaleX = static_cast<float>(t) / 255.0f;
    } else if (t <= 1245) {
        // Shown for the first 100 of every 200 units. Both ends of this stretch, 255 and 1245,
        // fall in a shown half, so the blinking joins the neighbouring stages without a gap.
        look.visible = t % 200 < 100;
        look.grey = 255;
        look.scaleX = 1.0f;
    } else {
        look.visible = true;
        // The mask makes the negative difference wrap into a falling grey: at 1246 it is -1026,
        // which gives 254, and at 1499 it is -1279, which gives 1.
        look.grey = static_cast<uint8_t>((220 - t) & 0xFF);
        look.scaleX = 1.0f + static_cast<float>(t - 1245) * 0.0333f;
    }
    look.scaleY = 1.3333f;
    return look;
}

// Goes from red through yellow to white. Health 0 gives green 5, and 50 gives 5 * 51 = 255, which
// is full yellow; from there blue rises, with 51 giving 10 and 100 giving 255. Above 100 the
// colour stays white.
void HealthColour(int32_t h, uint8_t* r, uint8_t* g, uint8_t* b)
{
    *r = 255;
    *g = h <= 50 ? static_cast<uint8_t>(5 * (h + 1)) : 255;
    *b = h <= 50 ? 0 : h <= 100 ? static_cast<uint8_t>(5 * (h - 49)) : 255;
}

FadeLook FadeAt(uint8_t mode, int32_t t, int32_t health)
{
    FadeLook fade;
    // Phase 0 uncovers the picture from black, phase 1 lets a red cover fade away, and phase 2
    // covers the picture again.
    const int phase = ModePhase(mode);
    if (phase == 1) {
        // Reaches 0 at t = 510. Later values go negative, so they are hidden and replaced by 0
        // before the cast to unsigned.
        int32_t a = 255 - t / 2;
        fade.visible = a > 0;
        fade.argb = Argb(static_cast<uint32_t>(a > 0 ? a : 0), 255, 0, 0);
    } else if (phase == 0 && t < 500) {
        fade.visible = true;
        fade.argb = Argb(static_cast<uint32_t>(255 - t / 2), 0, 0, 0);
    } else if (phase == 2) {
        // Starts at 1, is 250 at t = 499 and jumps to the full 255 at 500, where it stays however
        // long the phase lasts.
        uint32_t a = t >= 500 ? 255 : static_cast<uint32_t>(t / 2 + 1);
        fade.visible = true;
        // Health 0 turns the closing fade red instead of black.
        fade.argb = health == 0 ? Argb(a, 255, 0, 0) : Argb(a, 0, 0, 0);
    }
    return fade;
}

uint8_t LoadingGrey(int32_t t)
{
    if (t < 250) return static_cast<uint8_t>(t);
    if (t == 250) return 255;
    // Past 255 the difference is negative and the mask wraps it: 256 gives 255 and 499 gives 12.
    return static_cast<uint8_t>((255 - t) & 0xFF);
}

PanelRect FlareSpriteRect(int32_t screenWidth)
{
    // The side is 0.16 of the screen width. At 800 that is 128, which gives the rectangle -64, 85,
    // 128, 170.
    const int32_t s = static_cast<int32_t>(screenWidth * 0.00125 * 128);
    return {-s / 2, 2 * s / 3, s, 4 * s / 3};
}

// Stores the view direction and both matrices in the game as well as on the device.
// ProjectToScreen uses the stored ones, so it follows the last call made here.
void Game::SetCamera()
{
    device->SetRenderState(gfx::RenderState::ZEnable, 1);
    device->SetRenderState(gfx::RenderState::SrcBlend, RS(gfx::Blend::One));
    device->SetRenderState(gfx::RenderState::DestBlend, RS(gfx::Blend::Zero));

    // The recoil shifts just the angle looked along. The wrapping below tests this sum but
    // corrects the pitch, which leaves the recoil alone.
    double look = pitch + recoil;
    gfx::Matrix rotation = gfx::MatrixRotationYawPitchRoll(static_cast<float>(yaw), static_cast<float>(-look), 0.0f);
    gfx::Vec3 dir = gfx::Vec3TransformCoord({0.0f, 0.0f, 1.0f}, rotation);
    viewDirection[0] = dir.x;
    viewDirection[1] = dir.y;
    viewDirection[2] = dir.z;

    // Keep the angles bounded; the kick is folded into the pitch it was added to.
    if (look > TwoPi) pitch -= TwoPi;
    if (look < -TwoPi) pitch += TwoPi;
    if (yaw > TwoPi) yaw -= TwoPi;
    if (yaw < -TwoPi) yaw += TwoPi;

    // Once the look passes straight up or down its cosine turns negative, and the up vector has to
    // flip with it or the picture would suddenly turn over.
    gfx::Vec3 up = {0.0f, std::cos(look) < 0 ? -1.0f : 1.0f, 0.0f};
    gfx::Vec3 eye, at;
    if (gSettings.bird) {
        // Looks down from a fixed height above the player. The x and z of the view direction shift
        // the target, so the picture still turns with the yaw.
        eye = {static_cast<float>(position[0]), 2290.0f, static_cast<float>(position[2])};
        at = {static_cast<float>(position[0]) + dir.x, 2200.0f, static_cast<float>(position[2]) + dir.z};
    } else {
        eye = {static_cast<float>(position[0]), static_cast<float>(position[1]),
               static_cast<float>(position[2])};
        at = {eye.x + dir.x, eye.y + dir.y, eye.z + dir.z};
    }
    viewMatrix = gfx::MatrixLookAtLH(eye, at, up);
    projectionMatrix = gfx::MatrixPerspectiveFovLH(1.122f, ViewAspect(), 5.0f, 10000.0f);
    device->SetTransform(gfx::TransformType::View, viewMatrix);
    device->SetTransform(gfx::TransformType::Projection, projectionMatrix);
}

// Replaces the transforms on the device only. viewMatrix and projectionMatrix keep the 3D camera,
// which lets ProjectToScreen work during the 2D layer.
void Game::SetOrtho2D()
{
    device->SetTransform(gfx::TransformType::Projection,
                         gfx::MatrixOrthoLH(static_cast<float>(gSettings.width), static_cast<float>(gSettings.height),
                                            0.0f, 1.0f));
    device->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity());
    device->SetTransform(gfx::TransformType::View, gfx::MatrixIdentity());
    device->SetRenderState(gfx::RenderState::ZEnable, 0);
}

void Game::ProjectToScreen(float x, float y, float z, float* sx, float* sy) const
{
    const float w = static_cast<float>(gSettings.width), h = static_cast<float>(gSettings.height);
    gfx::Matrix screen = gfx::MatrixIdentity();
    // Maps the -1 to 1 square to pixels with y pointing down: at 640 x 480 the centre becomes 320,
    // 240 and the upper right corner 640, 0.
    screen.m[0][0] = w / 2;
    screen.m[1][1] = -h / 2;
    screen.m[3][0] = w / 2;
    screen.m[3][1] = h / 2;
    gfx::Matrix all = gfx::MatrixMultiply(gfx::MatrixMultiply(viewMatrix, projectionMatrix), screen);
    // The division by w below gives a usable place just for points in front of the camera, where w
    // is positive.
    gfx::Vec4 p = gfx::Vec3Transform({x, y, z}, all);
    *sx = p.x / p.w;
    *sy = p.y / p.w;
}

void Game::ClearLetterbox()
{
    // 2 clears on every call, 1 when the frame counter stands at 1, and 0 leaves the bands alone.
    if (gSettings.clear == 2 || (gSettings.clear == 1 && stats.frameCounter == 1)) {
        device->SetViewport(FullScreenViewport());
        device->ClearTarget(gfx::Clear::Target, 0xFF000000u, 1.0f);
        // The picture's own viewport must come back, or the 3D drawing that follows would spill
        // into the bands.
        device->SetViewport(viewport);
    }
}

void Game::RenderFrame()
{
    if (!device) return;
    if (!CheckDevice()) return;
    // Bases 0 and 9 are drawn as play; the rest leave through the menu, which still serves a
    // wanted screenshot.
    if (ModeBase(mode) != 0 && ModeBase(mode) != 9) {
        DrawMenuScreen();
        SaveWantedScreenshot();
        return;
    }

    LayoutScreen640 layout;
    levelPolys = 0;
    // Found before the map is drawn; DrawHud prints the same leaf in its debug line.
    if (levelMap)
        levelMap->currentLeaf = levelMap->bsp->LocateLeaf(static_cast<float>(position[0]),
                                                          static_cast<float>(position[1]),
                                                          static_cast<float>(position[2]));

    uint32_t clearFlags = gfx::Clear::ZBuffer;
    // With other settings the old colours stay wherever this frame draws nothing.
    if (gSettings.clear == 2 || gSettings.bird) clearFlags |= gfx::Clear::Target;
    device->ClearTarget(clearFlags, 0xFF000000u, 1.0f);
    ClearLetterbox();

    device->BeginScene();
    SetCamera();
    // Where the picture cannot change, the sky box goes behind the level rather than under it:
    // only the pixels the level left at the far plane are sky.
    const bool skyBehind = SkyBehindLevel();
    if (gSettings.skybox && !skyBehind) DrawSkybox();

    if (levelMap) {
        if (gSettings.bird) {
            // The frustum is taken with the player's own camera, so the view from above shows what
            // that camera would keep. The setting and the camera are then put back for the drawing
            // itself.
            gSettings.bird = 0;
            SetCamera();
            levelMap->bsp->ExtractFrustum();
            gSettings.bird = 1;
            SetCamera();
        } else {
            levelMap->bsp->ExtractFrustum();
        }
        if (levelMap->ready)
            levelPolys = static_cast<int32_t>(levelMap->RenderLevelMap(position[0], position[1], position[2]));
    }
    if (gSettings.skybox && skyBehind) DrawSkybox();
    // The second texture stage is emptied and switched off, so the objects and panels after the
    // map are drawn without a second layer.
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, gfx::TextureStageState::ColorOp, static_cast<uint32_t>(gfx::TextureOp::Disable));
    objectPolys = UpdateObjects();
    // The frame time is handed out in steps. Each is narrowed to 16 bits, so a step must stay
    // below 65536.
    RunSubSteps(frameClock.frameTime, [this](int32_t step) { UpdateEffects(uint16_t(step)); });
    DrawEffects();

    SetOrtho2D();
    if (menu.panels) {
        PanelEngine& pe = *menu.panels;
        pe.BeginPanels();
        {
            // The braces end this layout before DrawHud sets up its own.
            HudLayout flares(*this, FlareLayoutWidth());
            DrawFlares();                            // on the 3D picture, where their lights are
            // Marks the player on the view from above with the first flare sprite. Panels count y
            // upwards, hence the minus before sy.
            if (gSettings.bird && menu.flareCount > 0) {
                float sx = 0, sy = 0;
                ProjectToScreen(static_cast<float>(position[0]), static_cast<float>(position[1]),
                                static_cast<float>(position[2]), &sx, &sy);
                pe.BeginTransformedPanel(menu.flare[0], 1);
                pe.DrawTransformedPanel(menu.flare[0], static_cast<int32_t>(sx), -static_cast<int32_t>(sy), 0);
            }
            pe.ResetPanelTransform();
        }

        // The HUD owns the whole screen: its bar and texts sit in the black band below the picture.
        device->SetViewport(FullScreenViewport());
        DrawHud();
        device->SetViewport(viewport);
    }

    device->EndScene();
    device->Present();
    SaveWantedScreenshot();
    ClearLetterbox();
    if (gSettings.safemode) {
        // Locking the whole back buffer makes the program wait for the card.
        gfx::Surface* back = nullptr;
        if (gfx::Succeeded(device->GetBackBuffer(&back)) && back) {
            gfx::LockedRect rect = {};
            if (gfx::Succeeded(back->LockRect(&rect, 0))) back->UnlockRect();
            // GetBackBuffer hands out a reference. Kept, it would stand in the way of a later
            // device reset.
            back->Release();
        }
    }
}

void Game::DrawHud()
{
    PanelEngine& pe = *menu.panels;
    const int32_t h = gSettings.height;
    // The fade panel covers the band's rows and a little more; at widescreen it is stretched over
    // the whole screen the picture now fills.
    auto drawFade = [&](uint32_t argb, int32_t layoutWidth) {
        // The height is the part of the screen above the band: 768 gives 768 - 105 = 663. The
        // width in use before must be set again afterwards, which is why the caller passes it.
        if (widescreen) SetOrtho2DWidth(WideLayoutWidth, static_cast<int32_t>(h - h * 0.13671875));
        pe.DrawPanel(menu.fade, 0, argb, true);
        if (widescreen) SetOrtho2DWidth(layoutWidth);
    };

    if (!gSettings.safemode) {
        uint32_t a = WhiteFlashAlpha(whiteFlash);
        if (a) drawFade(Argb(a, 255, 255, 255), gSettings.width);
        a = RedFlashAlpha(redFlash);
        if (a) drawFade(Argb(a, 255, 0, 0), gSettings.width);
    }

    const bool hud = ModeBase(mode) == 0 && gSettings.hud;
    if (hud) pe.DrawPanel(menu.hudBar, 0, 0, true);   // flat, so stretched to the edges at widescreen

    HudLayout wide(*this);
    // Read after the layout above is in place, and handed to drawFade later as the width to return
    // to; keep this order.
    const int32_t w = gSettings.width;
    if (hud) pe.DrawPanel(menu.crosshair, 1, 0, true);

    char text[96];
    // The message, the console, the debug lines and the boss bar all draw into this batch, so they
    // must stay between here and the matching EndText.
    pe.BeginText(menu.font, 0, true);
    HudMessageLook msg = HudMessageAt(hudMessageTimer);
    if (msg.visible)
        pe.DrawText(hudMessage, menu.font, w / 2, 10, msg.grey, msg.grey, msg.grey, msg.scaleX, msg.scaleY, true);
    if (consoleOpen) DrawConsole();

    if (gSettings.fps) {
        std::snprintf(text, sizeof text, "%d FPS  %d + %d Polygons", stats.lastSecondFrames, levelPolys, objectPolys);
        pe.DrawText(text, menu.font, 5, 10, 255, 255, 255, 0.5f, 0.6665f, false);
        int32_t leaf = levelMap ? levelMap->currentLeaf : -1;
        std::snprintf(text, sizeof text, "[%d, %d, %d] l%d", static_cast<int>(position[0]),
                      static_cast<int>(position[1]), static_cast<int>(position[2]), leaf);
        pe.DrawText(text, menu.font, 5, 30, 255, 100, 100, 0.5f, 0.6665f, false);
    }
    DrawBossBar();

    if (hud) {
        std::snprintf(text, sizeof text, "score: %05d", displayedScore);
        pe.DrawText(text, menu.font, w - 180, h - 35, 255, 255, 255, 1.0f, 1.3333f, false);
        // The comparison also keeps the unsigned subtraction from wrapping. With a bonus time of
        // 90 and a clock of 30500, 59500 is left, shown as 00:59.
        if (levelClock / 1000 < bonusTime) {
            uint32_t r = 1000u * bonusTime - levelClock;
            std::snprintf(text, sizeof text, "bonus: %02u:%02u", r / 60000, (r % 60000) / 1000);
        } else {
            std::snprintf(text, sizeof text, "bonus: 00:00");
        }
        pe.DrawText(text, menu.font, 30, h - 35, 255, 255, 255, 1.0f, 1.3333f, false);
        // The health number needs the big font, so the first batch ends here and a second begins.
        // The EndText after this block closes whichever batch is open.
        pe.EndText(true);
        pe.BeginText(menu.bigFont, 0, true);
        uint8_t r = 0, g = 0, b = 0;
        HealthColour(displayedHealth, &r, &g, &b);
        std::snprintf(text, sizeof text, "%d", displayedHealth);
        pe.DrawText(text, menu.bigFont, w / 2, h - 63, r, g, b, 1.0f, 1.3333f, true);
    }
    pe.EndText(true);

    // Drawn after the texts so that it covers the HUD too; the loading text below comes later
    // still and stays readable.
    FadeLook fade = FadeAt(mode, modeTimer, health);
    if (fade.visible) drawFade(fade.argb, w);

    if (nextMode == 9 && modeTimer < 500) {
        uint8_t grey = LoadingGrey(modeTimer);
        pe.BeginText(menu.font, 0, true);
        pe.DrawText("Loading...", menu.font, w / 2, h / 3, grey, grey, grey, 1.0f, 1.333f, true);
        pe.EndText(true);
    }
}

// Expects an open text batch in the normal font, as DrawHud provides.
void Game::DrawBossBar()
{
    const int i = BossObject();
    if (i < 0) return;
    PanelEngine& pe = *menu.panels;
    const int32_t w = gSettings.width;
    const ObjectInstance& boss = objects.objects[i];
    // A dead boss leaves a blinking hint instead of the bar, at any distance.
    if (boss.life == 0) {
        if (modeTimer % 200 < 100)
            pe.DrawText(":: find exit to finish game ::", menu.font, w / 2, 45, 255, 255, 255, 1.0f, 1.333f, true);
        return;
    }
    const double dx = position[0] - boss.x, dy = position[1] - boss.y, dz = position[2] - boss.z;
    // Compares squares, which saves the root.
    if (!(dx * dx + dy * dy + dz * dz < BossBarRangeSq)) return;
    char bars[BossBarLength + 1];
    for (int k = 0; k < BossBarLength; ++k) bars[k] = 'I';
    bars[BossBarLength] = '\0';
    char text[BossBarLength + 16];
    std::snprintf(text, sizeof text, "boss: %s :", bars);
    // The whole bar is drawn in red first. The white part goes over it 61 pixels further right,
    // past the "boss: " prefix, so that the strokes coincide.
    pe.DrawText(text, menu.font, w / 2 - 250, 45, 200, 0, 0, 1.0f, 1.333f, false);
    // Cuts the same row of strokes at the life left, so the fill must lie between 0 and
    // BossBarLength.
    bars[BossBarFill(boss.life, objects.models[BossModel].life)] = '\0';
    pe.DrawText(bars, menu.font, w / 2 - 189, 45, 255, 255, 255, 1.0f, 1.333f, false);
}

void Game::CreateHudPanels()
{
    PanelEngine& pe = *menu.panels;
    const int32_t w = gSettings.width, h = gSettings.height;
    // Panels count y upwards from the top of the screen, so 46 - h puts the bar's upper edge 46
    // rows above the bottom: -434 at a height of 480.
    menu.hudBar = pe.CreatePanel(0, 46 - h, w, 46, 0xA0141432);

    const PanelRect flare = FlareSpriteRect(w);
    FILE* pak = PakOpen("data\\objects.pak");
    char name[32];
    menu.flareCount = 0;
    for (int n = 1; pak && n <= MaxFlareSprites; ++n) {
        std::snprintf(name, sizeof name, "flare%d.bmp", n);
        // The first missing number ends the search, so the sprites must be numbered from 1 without
        // gaps.
        if (PakFind(pak, name) == 0) break;
        uint8_t id = pe.CreatePanel(flare.x, flare.y, flare.width, flare.height, FlareSpriteColour);
        // No panel left: the loop stops with the sprites it has, and flareCount counts just those
        // that were created.
        if (id == NoPanel) break;
        pe.SetPanelTexture(id, name, 0xFF000000, nullptr, false);
        menu.flare[menu.flareCount++] = id;
    }
    PakClose(pak);
}
