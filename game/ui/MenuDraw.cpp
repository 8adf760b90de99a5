// Drawing of every menu and presentation screen: pictures, texts, pointer and the fade overlay.
#include <cstdio>
#include <cstring>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "platform/gfx/Math.h"

namespace {

const char* const DifficultyText[3] = {"- Easy", "- Normal", "- Hardcore"};
constexpr float Tall = 1.3333f;                      // y-scale of the normal proportions

// The mode byte packs a screen number and a phase as screen + 20 * phase, so 43 is screen 3 in
// phase 2. Both helpers must keep the same divisor.
int BaseMode(uint8_t mode) { return mode % 20; }
int PhaseOf(uint8_t mode) { return mode / 20; }
// Saturates instead of wrapping; the fade formulas below rely on it, since several go negative or
// past 255 at the ends of their range.
uint8_t Byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
uint32_t Grey(uint8_t v) { return Argb(255, v, v, v); }
uint32_t White(uint8_t alpha) { return Argb(alpha, 255, 255, 255); }

// Text drawn in runs: a new BeginText only when the font or blend mode changes.
struct TextRun {
    // A font of -1 means no run is open; font and blend are set and cleared together.
    PanelEngine& pe;
    int          font = -1, blend = -1;
    // The open run is closed before the next starts, and the pair is remembered so that further
    // texts with the same font and blend share one BeginText.
    void Use(uint8_t f, uint8_t b)
    {
        if (f == font && b == blend) return;
        End();
        pe.BeginText(f, b, true);
        font = f;
        blend = b;
    }
    // Does nothing when no run is open, so it can be called at any time. Clearing the pair makes
    // the next Use begin a new run even for the same font.
    void End()
    {
        if (font >= 0) pe.EndText(true);
        font = -1;
        blend = -1;
    }
    // One grey value serves all three channels; text that needs separate red, green and blue calls
    // Use and then DrawText itself, as the credits do.
    void Put(uint8_t f, uint8_t b, const char* text, int32_t x, int32_t y, uint8_t grey, float sx, float sy,
             bool centred = false)
    {
        Use(f, b);
        pe.DrawText(text, f, x, y, grey, grey, grey, sx, sy, centred);
    }
};

// Overlays with a texture factor: a zero factor would mean "the panel's own colour".
void Overlay(PanelEngine& pe, uint8_t id, uint8_t blend, uint32_t factor)
{
    // Black at alpha 0 packs to exactly 0 and is skipped here, while White(0) is 0x00FFFFFF and is
    // still drawn, with zero alpha.
    if (factor) pe.DrawPanel(id, blend, factor, true);
}

} // namespace

// Phase 0 rises from 5 at t = 0 to 255 at t = 500; the other phases fall from 255 to 5 over the
// same time. Past 500 ms the answer is 255 in every phase, including the falling ones.
uint8_t MenuFadeLevel(uint8_t mode, int32_t t)
{
    if (mode == 10) return 255;                      // leaving it (50) fades as any screen does
    if (PhaseOf(mode) == 0) return t <= 500 ? Byte(t / 2 + 5) : 255;
    return t <= 500 ? Byte((511 - t) / 2) : 255;
}

// Gives one unit per screen pixel with the origin in the middle. With the depth test off, later
// draws cover earlier ones, so the drawing order decides what is visible. DrawMenuScreen puts back
// only ZEnable; lighting, blending and the matrices stay as set here.
void Game::SetMenu2D()
{
    device->SetRenderState(gfx::RenderState::ZEnable, 0);
    device->SetRenderState(gfx::RenderState::Lighting, 0);
    device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    device->SetTransform(gfx::TransformType::Projection,
                         gfx::MatrixOrthoLH(static_cast<float>(gSettings.width), static_cast<float>(gSettings.height),
                                            0.0f, 10.0f));
    device->SetTransform(gfx::TransformType::View, gfx::MatrixIdentity());
    device->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity());
}

// Draws and presents one whole frame: clear, the screen's own content, pointer, then the fade on
// top. It reads the mode, timer and menu record to choose what to show. The result does not depend
// on whether anything could be drawn.
bool Game::DrawMenuScreen()
{
    LayoutScreen640 layout;
    const bool substituted = gSettings.width == 640 && SettingsScreenIs320();
    if (!device || !menu.panels) return substituted;
    PanelEngine& pe = *menu.panels;
    const int32_t w = gSettings.width, h = gSettings.height;
    const int base = BaseMode(mode), phase = PhaseOf(mode);
    const int32_t t = modeTimer;
    const uint8_t L = MenuFadeLevel(mode, t);
    // An out-of-range difficulty is shown as 0, because d indexes DifficultyText and the score
    // tables.
    const int d = difficulty >= 0 && difficulty <= 2 ? difficulty : 0;
    char buf[96];

    // The clear needs the whole back buffer, so that the strips outside a narrower 4:3 viewport
    // turn black too. The settings' size stands in when either back buffer dimension is 0.
    gfx::Viewport full = {0, 0, presentParams.backBufferWidth, presentParams.backBufferHeight, 0.0f, 1.0f};
    if (full.width == 0 || full.height == 0) {
        full.width = static_cast<uint32_t>(w);
        full.height = static_cast<uint32_t>(h);
    }
    device->SetViewport(full);
    device->ClearTarget(gfx::Clear::Target | gfx::Clear::ZBuffer, 0xFF000000, 1.0f);
    if (widescreen) device->SetViewport(Viewport2D());   // 4:3 in the middle, black beside
    // Must be read before SetMenu2D switches the depth test off, otherwise the restore at the end
    // would put back 0.
    uint32_t zEnable = 0;
    device->GetRenderState(gfx::RenderState::ZEnable, &zEnable);
    SetMenu2D();

    device->BeginScene();
    pe.BeginPanels();
    TextRun text{pe};
    const uint8_t F = menu.font, BF = menu.bigFont;

    switch (base) {
    case 3:
    case 10: {
        pe.DrawPanel(menu.left, 0, 0, true);
        pe.DrawPanel(menu.right, 0, 0, true);
        const int count = menu.itemCount;
        // Values from 10 up are the difficulty rows, which belong to item 1; choosing one
        // therefore makes item 1 the heading that travels up.
        const int chosen = menu.highlighted >= 10 ? 1 : menu.highlighted;
        for (int i = 0; i < count; ++i) {
            if (!menu.items[i][0]) continue;
            // Items stand 40 pixels apart, counted from the bottom: with five items and h = 480,
            // item 0 is at 240 and item 4 at 400.
            int32_t y0 = h - (count + 1 - i) * 40, x = 50, y = y0;
            int32_t grey = L;
            float sx = 1.0f + menu.highlight[i] * 0.005f;
            // Each item slides in 50 ms after the one above it and lands exactly on x = 50: item 2
            // at t = 600 gives -50 - 200 + 300 = 50. Its grey is negative before t = 100 and Byte
            // turns that into 0.
            if (base == 3 && phase <= 1 && t < 500 + 50 * i) {
                x = -25 * i - 200 + t / 2;
                grey = (t - 50 * i) / 2;
            }
            if (base == 10 && i == 1) {
                sx = 1.5f;
                y = y0 = h - count * 40;
            }
            // The chosen item climbs to y = 50 in 500 ms, where the following screens draw their
            // heading; from y0 = 280 it is at 165 after 250 ms. The others slide left and dim.
            // When the next mode is 4, every item slides out.
            if (phase == 2) {
                if (nextMode != 4 && i == chosen) {
                    y = static_cast<int32_t>(y0 - t * (y0 - 50) * 0.002f);
                    grey = 255;
                    sx = 1.0f;
                } else {
                    x = 50 - t / 2;
                    grey = 255 - t / 2;
                }
            }
            text.Put(F, 0, menu.items[i], x, y, Byte(grey), sx, Tall);
        }
        if (base == 10) {
            // Paired with the row spacing so that, with five items, whichever row is chosen ends
            // at y = 60 after 500 ms: 300 - 240, 260 - 200 and 220 - 160. Changing the item count
            // or spacing shifts that end point.
            static const int32_t Rise[3] = {300, 260, 220};
            for (int j = 0; j < 3; ++j) {
                int32_t y = h - count * 40 - 40 + 40 * j;
                // The rows unfold from zero width to full width in 200 ms; the highlight widens
                // them further.
                float sx = (t * 0.005f < 1.0f ? t * 0.005f : 1.0f) + menu.highlight[10 + j] * 0.005f;
                if (phase == 2) {
                    if (menu.highlighted == 10 + j) {
                        y = static_cast<int32_t>(y - t * (h - Rise[j]) * 0.002f);
                        sx = 1.0f;
                    } else {
                        sx = 1.0f - t * 0.005f;
                    }
                }
                // Rows that were not chosen shrink to zero width after 200 ms of phase 2 and would
                // then get a negative scale, so they are skipped.
                if (sx > 0.0f) text.Put(F, 0, DifficultyText[j], 250, y, L, sx, Tall);
            }
        }
        int32_t px = 50, pgrey = L;
        bool partners = true;
        // The caption waits for t = 500, then slides from x = -200 to 50 by t = 1000. On screen 3
        // it stays hidden before that and during phase 1.
        if (base == 3 && phase == 0 && t > 500 && t < 1000) {
            px = t / 2 - 450;
            pgrey = (t - 495) / 2;
        } else if (!(base == 10 || phase == 2 || (base == 3 && phase == 0 && t >= 1000))) {
            partners = false;
        }
        if (partners) {
            text.Put(F, 0, "Partne\xF8i hry:", px, 50, Byte(pgrey), 1.0f, Tall);
            text.Put(F, 0, menu.partner[0], px, 80, Byte(pgrey), 1.0f, Tall);
            text.Put(F, 0, menu.partner[1], px, 110, Byte(pgrey), 1.0f, Tall);
        }
        break;
    }
    case 5: {
        // Here highlighted counts from 1, unlike the main menu's item index, so it is compared
        // with k and not k - 1.
        for (int k = 1; k <= MaxLevelPictures; ++k) {
            const uint8_t id = menu.levelPicture[k - 1];
            if (!id) continue;
            const bool open = scores.bestLevel[d] >= k || gSettings.allweapons;
            uint32_t factor;
            // At full level the highlighted picture is opaque white; the others get alpha 170,
            // with grey 255 when open and 150 when locked. L is at least 5 for a timer from 0 up,
            // so the factor does not become 0, which would select the panel's own colour.
            if (k == menu.highlighted) factor = Argb(L, L, L, L);
            else factor = Argb(Byte(170 * L / 255), Byte((open ? 255 : 150) * L / 255), Byte((open ? 255 : 150) * L / 255),
                               Byte((open ? 255 : 150) * L / 255));
            pe.DrawPanel(id, 0, factor, true);
        }
        text.Put(F, 0, "New Game", 50, 50, L, 1.0f, Tall);
        text.Put(F, 0, DifficultyText[d], 250, 50, L, 1.0f, Tall);
        // Scores appear once the fade-in is over, four to a row. At w = 640, level 6 lands at x =
        // 64 + 128 = 192, y = 130 + 91 = 221. Each difficulty owns ten consecutive entries of
        // best.
        if (phase == 0 && t > 500)
            for (int k = 1; k <= 7; ++k) {
                std::snprintf(buf, sizeof buf, "%d", scores.best[d * 10 + k - 1]);
                text.Put(F, 0, buf, w / 10 + ((k - 1) % 4) * w / 5, 130 + ((k - 1) / 4) * w / 7, L, 1.0f, Tall);
            }
        text.Put(F, 0, "Total Score:", w / 3, h - 160, L, 1.0f, Tall, true);
        std::snprintf(buf, sizeof buf, "%u", MenuBudget(scores, menu.shop, d, false));
        text.Put(BF, 0, buf, w / 3, h - 140, L, 1.0f, Tall, true);
        break;
    }
    case 7: {
        // What is left after the bought items, whereas the level screen shows the full total.
        const uint32_t budget = MenuBudget(scores, menu.shop, d, true);
        for (int k = 1; k <= ShopItems; ++k) {
            const uint8_t id = menu.shopPicture[k - 1];
            if (!id) continue;
            const bool hl = k == menu.highlighted, bought = menu.shop[k - 1].bought != 0;
            uint32_t c = hl && bought ? 0xFFFFFFFF : hl ? 0xFF646464 : bought ? 0xFF0078FF : 0xAAFFFFFF;
            // The fades override the state colours. Multiplying by 0x01010101 copies one byte into
            // all four channels; the rise runs from 1 to 167 and the fall starts at 170, close to
            // the 0xAA alpha of an ordinary item.
            if (phase == 0 && t < 500) c = 0x01010101u * Byte((t + 3) / 3);
            if (phase == 2 && t < 500) c = 0x01010101u * Byte((512 - t) / 3);
            Overlay(pe, id, 0, c);
        }
        text.Put(F, 0, "New Game", 50, 50, L, 1.0f, Tall);
        text.Put(F, 0, DifficultyText[d], 250, 50, L, 1.0f, Tall);
        if (phase == 0 && t > 500)
            for (int k = 1; k <= ShopItems; ++k) {
                const ShopItem& s = menu.shop[k - 1];
                if (!s.price) continue;
                std::snprintf(buf, sizeof buf, "%d", s.price);
                // A bought item stays bright even if the budget is now below its price, because
                // that price has already been taken off.
                const bool affordable = budget >= s.price || s.bought;
                text.Put(BF, 0, buf, ((k - 1) % 6) * w / 7 + w / 16 + w / 14, ((k - 1) / 6) * w / 7 + 115,
                         affordable ? 255 : 150, 0.25f, 0.3333f, true);
            }
        // The range test guards the array index: highlighted is -1 when nothing is selected.
        if (menu.highlighted >= 1 && menu.highlighted <= ShopItems && !menu.shop[menu.highlighted - 1].bought) {
            const int k = menu.highlighted;
            text.Put(F, 0, menu.shop[k - 1].name, ((k - 1) % 6) * w / 7 + w / 16 + w / 14,
                     ((k - 1) / 6) * w / 7 + w / 25 + 130, L, 0.5f, 0.6667f, true);
        }
        text.Put(F, 0, "Total Score:", w / 3, h - 160, L, 1.0f, Tall, true);
        std::snprintf(buf, sizeof buf, "%u", budget);
        text.Put(BF, 0, buf, w / 3, h - 140, L, 1.0f, Tall, true);
        break;
    }
    case 1:
    case 11:
    case 19: {
        // At 640 x 480 the first option row is at y = 60 and would run into a heading at 50.
        if (w != 640) text.Put(F, 0, "Options", 50, 50, L, 1.0f, Tall);
        static const char* const Fsaa[3] = {"Full Scene Antialias: ON (4 samples)", "Full Scene Antialias: ON (2 samples)",
                                            "Full Scene Antialias: OFF"};
        static const char* const Textures[4] = {"Texture Details: FULL", "Texture Details: MEDIUM", "Texture Details: LOW",
                                                "Texture Details: OFF"};
        static const char* const Effects[3] = {"Effect Details: OFF", "Effect Details: LOW", "Effect Details: FULL"};
        for (int i = 0; i <= 8; ++i) {
            // Rows with numbers or the name are formatted into buf; the rest point s at a literal.
            // An out-of-range setting gives an empty text instead of reading past a table.
            const char* s = buf;
            switch (i) {
            case 0: std::snprintf(buf, sizeof buf, "Game Resolution: %dx%dx%d", menu.pendingWidth, menu.pendingHeight, gSettings.colors); break;
            case 1:
                if (gSettings.sound == 255) s = "Sound Not Allowed (Use setup.exe)";
                else std::snprintf(buf, sizeof buf, "Sound Volume: %d%%", gSettings.sound);
                break;
            case 2:
                if (gSettings.music == 255) s = "Music Not Allowed (Use setup.exe)";
                else std::snprintf(buf, sizeof buf, "Music Volume: %d%%", gSettings.music);
                break;
            // The tables run in different directions: 0 is the strongest setting for antialiasing
            // and textures, but OFF for effects.
            case 3: s = gSettings.fsaa <= 2 ? Fsaa[gSettings.fsaa] : ""; break;
            case 4: s = gSettings.textures <= 3 ? Textures[gSettings.textures] : ""; break;
            case 5: s = gSettings.models ? "Object Details: LOW" : "Object Details: FULL"; break;
            case 6: s = gSettings.effects <= 2 ? Effects[gSettings.effects] : ""; break;
            case 7:
                if (base == 1) std::snprintf(buf, sizeof buf, "Enter your name: %s_", scores.name);
                else s = "Send High Scores to Internet";
                break;
            case 8: s = base == 19 ? "Reset High Scores - Yes I am sure" : "Reset High Scores"; break;
            }
            text.Put(F, 0, s, 50, h - 420 + 40 * i, L, 1.0f + menu.highlight[i] * 0.005f, Tall);
        }
        // OK uses highlight slot 10; slot 9 has no row on this screen.
        text.Put(F, 0, "OK", 50, h - 40, L, 1.0f + menu.highlight[10] * 0.005f, Tall);
        break;
    }
    case 6: {
        // Worked out afresh for every frame and only displayed; score itself is not changed here.
        const LevelBonuses b = ComputeLevelBonuses(level, stage, levelClock, bonusTime, health,
                                                   checkpointRestart, menu.enemiesDown);
        const int32_t vx = w - 200;
        text.Put(F, 0, "Level complete", 50, 50, L, 1.0f, Tall);
        struct Row { int32_t y; const char* label; int32_t value; };
        const Row rows[] = {{150, "Score:", score}, {180, "Level bonus:", b.level}, {210, "Time bonus:", b.time},
                            {240, "Smash'em all bonus:", b.smash}, {270, "Life bonus:", b.life},
                            {300, "No loading bonus:", b.noLoading}};
        for (const Row& r : rows) {
            // The row is recognised by its y of 300, so moving it in the table means changing this
            // test as well.
            if (r.y == 300 && !b.showNoLoading) continue;
            text.Put(F, 0, r.label, 100, r.y, L, 1.0f, Tall);
            std::snprintf(buf, sizeof buf, "%d", r.value);
            text.Put(F, 0, buf, vx, r.y, L, 1.0f, Tall);
        }
        text.Put(F, 0, "Final score:", 100, 360, L, 1.0f, Tall);
        std::snprintf(buf, sizeof buf, "%u", static_cast<uint32_t>(score) + b.Total());
        text.Put(BF, 0, buf, w == 640 ? 240 : w - 200, 340, L, 1.0f, Tall);
        if (cheatUsed)
            text.Put(F, 0, "Cheatoval jste b\xEChem hry - nov\xE9 high score se neulo\x9E\xED!", w / 2, 420, L, 1.0f, Tall,
                     true);
        break;
    }
    case 8:
    case 18: {
        if (base == 18) {
            pe.DrawPanel(menu.fade, 0, 0xFFFFFFFF, true);   // the ending's white stays behind the text
            if (pe.Valid(menu.endPanel)) {
                pe.BeginTransformedPanel(menu.endPanel, 2);
                // Panel y grows upward, so adding scroll moves the title up in step with the
                // lines, whose y shrinks by the same amount.
                pe.DrawTransformedPanel(menu.endPanel, 0, static_cast<int32_t>(menu.scroll), 0);
                pe.ResetPanelTransform();
            }
        }
        const uint8_t blend = base == 8 ? 1 : 2;
        // Screen 8 fades its lines out 100 pixels lower, which keeps them clear of the heading at
        // y = 50.
        const int32_t top = base == 18 ? 128 : 228;
        const float Q = L / 255.0f;
        for (int i = 0; i < menu.creditsCount; ++i) {
            const CreditsLine& line = menu.credits[i];
            // Lines are 35 pixels apart and start below the screen; line i becomes visible once
            // scroll passes 35 * i + 20.
            const int32_t y = static_cast<int32_t>(35.0f * i + h - menu.scroll);
            if (!line.text[0] || !(y > top - 128 && y < h - 20)) continue;
            // -1 marks a line at full brightness. Within 128 pixels of either edge f runs between
            // about 0 and 256: with h = 480 and y = 400 it is 120, so a channel of 255 is drawn as
            // 120. The visibility test above keeps f positive in both bands.
            float f = -1.0f;
            if (y > h - 148) f = static_cast<float>(2 * h - 2 * y - 40);
            else if (y < top) f = static_cast<float>(2 * y - 2 * top + 256);
            auto ch = [&](uint8_t v) {
                return Byte(static_cast<int32_t>(f < 0.0f ? v * Q : v * Q * f / 255.0f));
            };
            text.Use(F, blend);
            pe.DrawText(line.text, F, w / 2, y, ch(line.r), ch(line.g), ch(line.b), 1.0f, Tall, true);
        }
        if (base == 8) text.Put(F, blend, "Credits", 50, 50, L, 1.0f, Tall);
        break;
    }
    case 12:
    case 14:
    case 15:
    case 16: {
        const uint8_t Li = phase == 0 && t < 1000 ? Byte(t / 4 + 5) : 255;
        // The second picture starts only after the first second, at alpha 5, and is complete at t
        // = 2000. Unlike Li, this ignores the phase.
        const uint8_t A = t < 1000 ? 0 : t <= 2000 ? Byte((t - 980) / 4) : 255;
        if (base == 12) {
            Overlay(pe, menu.fade, 0, White(Li));
            Overlay(pe, menu.left, 0, White(A));
        } else {
            pe.DrawPanel(menu.fade, 0, 0xFFFFFFFF, true);
            // Picture and text cross-fade: on screen 15 the picture rises as the text dims, on 14
            // and 16 it is the other way round.
            Overlay(pe, menu.left, 0, White(base == 15 ? Li : static_cast<uint8_t>(255 - Li)));
            if (base == 14 || base == 15)
                text.Put(F, 2, "Ve spolupr\xE1" "ci s magaz\xEDnem", w / 2, h / 2 - 10,
                         base == 14 ? Li : static_cast<uint8_t>(255 - Li), 1.0f, Tall, true);
            else
                text.Put(F, 2, "uv\xE1" "d\xED", w / 2, h / 2 - 10, Li, 1.0f, Tall, true);
        }
        break;
    }
    case 13: {
        const uint8_t Li = phase == 0 && t < 1000 ? Byte(t / 4 + 5) : 255;
        pe.DrawPanel(menu.left, 0, 0, true);
        pe.DrawPanel(menu.right, 0, 0, true);
        // A black cover over the finished pictures thins out during the first second, from alpha
        // 250 at t = 0.
        if (Li < 255) Overlay(pe, menu.fade, 0, Argb(static_cast<uint8_t>(255 - Li), 0, 0, 0));
        break;
    }
    case 17: {
        // The sequence repeats every 10 seconds: white and title rise for about a second, hold for
        // another, fade during the third, then the pictures stand alone until the next round.
        const uint32_t ut = static_cast<uint32_t>(t), dd = ut % 10000;
        const int32_t di = static_cast<int32_t>(dd);
        auto pictures = [&] {
            pe.DrawPanel(menu.left, 0, 0, true);
            pe.DrawPanel(menu.right, 0, 0, true);
        };
        if (dd <= 1019) {
            // In the first round there are no pictures behind the title yet, so plain white is
            // shown instead of a white that fades in.
            if (ut < 4000) {
                pe.DrawPanel(menu.fade, 0, 0xFFFFFFFF, true);
            } else {
                pictures();
                Overlay(pe, menu.fade, 0, White(Byte((di + 4) / 4)));
            }
            pe.DrawPanel(menu.endPanel, 2, Grey(Byte((di + 4) / 4)), true);
        } else if (dd <= 1980) {
            pe.DrawPanel(menu.fade, 0, 0xFFFFFFFF, true);
            pe.DrawPanel(menu.endPanel, 2, 0, true);
        } else if (dd <= 2999) {
            pictures();
            // At dd = 2999 the expression reaches -1, which Byte clamps to 0; without that the
            // white would flash back at full alpha.
            Overlay(pe, menu.fade, 0, White(Byte(255 - (di - 1976) / 4 - 1)));
            pe.DrawPanel(menu.endPanel, 2, Grey(Byte(255 - (di - 1976) / 4)), true);
            if (ut > 60000) pe.DrawPanel(menu.endPanel, 2, 0, true);
        } else {
            pictures();
            // After a minute the title stays over the pictures instead of leaving them alone.
            if (ut > 60000) pe.DrawPanel(menu.endPanel, 2, 0, true);
        }
        break;
    }
    default:
        break;
    }
    // Has to come before the pointer: EndText binds the panel buffer again, which the remaining
    // panel draws read from.
    text.End();

    if (!(base == 1 || base == 8 || (base >= 12 && base <= 18))) {
        pe.BeginTransformedPanel(menu.crosshair, 1);
        // Converts from a top-left origin with y down to the centred space with y up: at 640 x
        // 480, pointer (400, 100) becomes (80, 140).
        pe.DrawTransformedPanel(menu.crosshair, pointerX - w / 2, h / 2 - pointerY, 0);
        pe.ResetPanelTransform();
    }

    // Phase 1 uncovers the screen from black. Phase 2 covers it only for the listed transitions,
    // reaching full alpha at t = 508; going to mode 17 it covers with white, which is how that
    // screen begins. A value of 0 draws nothing.
    uint32_t fade = 0;
    if (phase == 1) fade = Argb(Byte(255 - t / 2), 0, 0, 0);
    else if (phase == 2 && (nextMode == 4 || base == 13 || base == 16 || base == 18)) fade = Argb(Byte(t / 2 + 1), 0, 0, 0);
    else if (phase == 2 && nextMode == 17) fade = White(Byte(t / 2 + 1));
    Overlay(pe, menu.fade, 0, fade);

    device->EndScene();
    device->Present();
    device->SetRenderState(gfx::RenderState::ZEnable, zEnable);
    device->SetViewport(viewport);                   // the next play frame draws into the letterbox again
    return substituted;
}
