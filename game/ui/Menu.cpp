// The menu machinery: initialisation, pointer and hover, fades, and the main menu, level select,
// shop, options and name-entry screens. The presentation screens are in Presentation.cpp.
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/core/Reader.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "game/world/StageFile.h"
#include "platform/gfx/Math.h"

namespace {

using namespace input::Key;

// ReloadMapTextures skips exactly this much to reach the texture names, so the value must stay
// equal to the real header size of map.dat.
constexpr size_t MapHeaderBytes = 12;                // polygon, vertex and texture counts

// A mode number is a base screen plus 20 times a phase: 0 steady, 1 fading in, 2 fading out. So 43
// is base 3 in phase 2, the main menu on its way out.
int BaseMode(uint8_t mode) { return mode % 20; }
int PhaseOf(uint8_t mode) { return mode / 20; }

// Rectangles of the level and shop pictures, in screen pixels with y downward.
struct Rect { int32_t left, top, width, height; };
// k counts from 1, four pictures to a row. For k = 6 at w = 640: left 64 + 128 = 192, top 130 + 91
// = 221, size 116 x 80. The panels in MenuInit and LayoutMenuPanels use the same formula with y
// negated; change all three together or the hover drifts off the picture.
Rect LevelRect(int k, int32_t w)
{
    return {w / 10 + ((k - 1) % 4) * w / 5, 130 + ((k - 1) / 4) * w / 7, static_cast<int32_t>(w * 0.18181818181818182),
            w / 8};
}
// Six to a row, again counted from 1. For k = 12 at w = 640: left 45 + 457 = 502, top 221, size 85
// x 80. It is tied to the shop panels in the same way as LevelRect is to the level pictures.
Rect ShopRect(int k, int32_t w)
{
    return {w / 14 + ((k - 1) % 6) * w / 7, 130 + ((k - 1) / 6) * w / 7, static_cast<int32_t>(w * 0.13333333333333333),
            w / 8};
}
// The edges themselves are outside: a pointer exactly on the left or top line hits nothing.
bool Inside(const Rect& r, int32_t x, int32_t y)
{
    return x > r.left && x < r.left + r.width && y > r.top && y < r.top + r.height;
}

// Letter keys by scan code, US layout.
struct KeyChar { uint8_t key; char ch; };
// The characters must be lower case: NameEntry makes the capitals by arithmetic on them.
constexpr KeyChar Letters[] = {
    {Q, 'q'}, {W, 'w'}, {E, 'e'}, {R, 'r'}, {T, 't'}, {Y, 'y'}, {U, 'u'}, {I, 'i'}, {O, 'o'}, {P, 'p'},
    {A, 'a'}, {S, 's'}, {D, 'd'}, {F, 'f'}, {G, 'g'}, {H, 'h'}, {J, 'j'}, {K, 'k'}, {L, 'l'},
    {Z, 'z'}, {X, 'x'}, {C, 'c'}, {V, 'v'}, {B, 'b'}, {N, 'n'}, {M, 'm'},
};
// The top row and the numeric pad give the same characters, and Shift does not change them.
constexpr KeyChar Digits[] = {
    {D1, '1'}, {D2, '2'}, {D3, '3'}, {D4, '4'}, {D5, '5'}, {D6, '6'}, {D7, '7'}, {D8, '8'}, {D9, '9'}, {D0, '0'},
    {Numpad1, '1'}, {Numpad2, '2'}, {Numpad3, '3'}, {Numpad4, '4'}, {Numpad5, '5'}, {Numpad6, '6'},
    {Numpad7, '7'}, {Numpad8, '8'}, {Numpad9, '9'}, {Numpad0, '0'},
};

// The map's texture list again (it follows the 12-byte header of its map.dat), its textures made
// anew with the current detail.
void ReloadMapTextures(LevelMap& map)
{
    char path[64];
    std::snprintf(path, sizeof path, "maps\\%u%umap.dat", map.level, map.stage);
    std::vector<uint8_t> bytes;
    // Only the header and the name list are asked for; what follows them in the file is not needed
    // here.
    const size_t want = MapHeaderBytes + size_t(map.textureCount) * TextureNameBytes;
    // The size test also protects the subtraction below: with fewer than 12 bytes the unsigned
    // difference would wrap to a huge length.
    if (world::ReadWholeFile(path, want, &bytes, true) != world::FileRead::Ok || bytes.size() < MapHeaderBytes) {
        LogError("Chyba - nelze otevrit soubor %s.", path);
        return;
    }
    Reader in(bytes.data() + MapHeaderBytes, bytes.size() - MapHeaderBytes);
    if (!map.LoadMapTextures(in)) LogError("Chyba - soubor %s je zkraceny.", path);
}

// +5 up to 100, and 100 becomes 0. A value off the five-step stays within 0..100 too.
uint8_t StepVolume(uint8_t v) { return v >= 100 ? 0 : static_cast<uint8_t>(v + 5 > 100 ? 100 : v + 5); }

} // namespace

// What is left to spend: the score sum of the difficulty, less the bought items if minusBought is
// set. An unknown difficulty gives 0.
uint32_t MenuBudget(const ScoreTable& scores, const ShopItem* shop, int difficulty, bool minusBought)
{
    if (difficulty < 0 || difficulty > 2) return 0;
    // Signed and 64 bits wide so that the sum may go below zero before it is clamped: 500 points
    // less items of 300 and 250 give -50, returned as 0 and not as a wrapped, enormous budget.
    int64_t sum = ScoreSum(scores, difficulty);
    if (minusBought)
        for (int k = 0; k < ShopItems; ++k)
            if (shop[k].bought) sum -= shop[k].price;
    return sum < 0 ? 0 : static_cast<uint32_t>(sum);
}

// Builds the menu's panels once; a second call finds menu.panels set and changes nothing. The
// result is true on each path, so having no device does not count as a failed start.
bool Game::MenuInit()
{
    if (!device || menu.panels) return true;         // nothing to draw with, or made already
    LayoutScreen640 layout;
    const int32_t w = gSettings.width, h = gSettings.height;
    LogInfo("Inicializace menu:");
    menu.panels = new PanelEngine(device, w, h);
    resourceHolders[static_cast<int>(ResourceSlot::Panels)] = menu.panels;
    PanelEngine& pe = *menu.panels;

    // Panel y runs upward from the top edge, so positions on the screen are negative. At 640 x 480
    // this is x = 312, y = -230, which puts the 16 x 21 crosshair on the middle of the screen.
    menu.crosshair = pe.CreatePanel(w / 2 - 8, 10 - h / 2, 16, 21, 0xFFFFFFFF);
    pe.SetPanelTexture(menu.crosshair, "terc.bmp", 0xFF000000, nullptr, true);
    menu.font = pe.CreatePanel(0, 0, 256, 256, 0xFF9B9B9B);
    pe.SetPanelTexture(menu.font, "font.bmp", 0xFF000000, "font.fnt", false);
    menu.bigFont = pe.CreatePanel(0, 0, 256, 256, 0xFFFFFFFF);
    pe.SetPanelTexture(menu.bigFont, "bigfont.bmp", 0xFF000000, "bigfont.fnt", true);
    // At first the fade covers only a middle band: at h = 480 it starts at y = -32 and is 414
    // high. MenuLayoutHalves later stretches it over the whole screen.
    menu.fade = pe.CreatePanel(0, static_cast<int32_t>(h * -0.068359375), w, static_cast<int32_t>(h - h * 0.13671875),
                               0xFFFFFFFF);
    // The left panel begins as a centred logo of 512 x 341 and becomes the left half of the screen
    // in MenuLayoutHalves.
    menu.left = pe.CreatePanel(w / 2 - 256, 170 - h / 2, 512, 341, 0xFFFFFFFF);
    pe.SetPanelTexture(menu.left, "vantorixlogo.jpg", 0, nullptr, true);
    menu.right = pe.CreatePanel(w / 2, 0, w / 2, h, 0xFFFFFFFF);   // the second half, filled for the menus

    FILE* pak = PakOpen("data\\objects.pak");
    char name[32];
    for (int k = 1; k <= MaxLevelPictures; ++k) {
        std::snprintf(name, sizeof name, "level%d.jpg", k);
        // Zero stands for "no picture" and makes LayoutMenuPanels skip the slot. It stays zero
        // when the pak is not open, has no such file, or no panel could be made.
        menu.levelPicture[k - 1] = 0;
        if (!pak || PakFind(pak, name) == 0) continue;
        uint8_t id = pe.CreatePanel(w / 10 + ((k - 1) % 4) * w / 5, -(((k - 1) / 4) * w / 7) - 130,
                                    static_cast<int32_t>(w * 0.18181818181818182), w / 8, 0xFFFFFFFF);
        if (id == NoPanel) continue;
        menu.levelPicture[k - 1] = id;
        pe.SetPanelTexture(id, name, 0, nullptr, true);
    }
    for (int k = 1; k <= ShopItems; ++k) {
        std::snprintf(name, sizeof name, "shop%d.jpg", k);
        uint8_t id = pe.CreatePanel(((k - 1) % 6) * w / 7 + w / 14, -(((k - 1) / 6) * w / 7) - 130,
                                    static_cast<int32_t>(w * 0.13333333333333333), w / 8, 0xFFFFFFFF);
        // NoPanel is turned into 0 here, because the layout code tests the shop slots for zero.
        menu.shopPicture[k - 1] = id == NoPanel ? 0 : id;
        if (id != NoPanel) pe.SetPanelTexture(id, name, 0, nullptr, true);
    }
    PakClose(pak);

    SetMainMenuItems();
    LogInfo("Menu zinicializovano.");
    // Reset after the loading above, so that the first screen's timing starts from zero and not
    // part of the way through.
    modeTimer = 0;
    ResetFrameClock(true);
    return true;
}

// Fills the main menu for the present state. ChangeMode calls it on entering mode 3, after any
// level map has been deleted, so the first line matches what is really loaded.
void Game::SetMainMenuItems()
{
    // The slot is blanked, not removed: HoverItem and UpdateMenu know the items by fixed index,
    // and "New Game" must stay 1 with or without a level.
    std::snprintf(menu.items[0], MenuItemBytes, "%s", levelMap ? "Back to game" : "");
    std::snprintf(menu.items[1], MenuItemBytes, "New Game");
    std::snprintf(menu.items[2], MenuItemBytes, "Options");
    std::snprintf(menu.items[3], MenuItemBytes, "Credits");
    std::snprintf(menu.items[4], MenuItemBytes, "Quit");
    for (uint16_t& v : menu.highlight) v = 0;
    menu.itemCount = MainMenuItems;
}

// Starts the fade out to another mode; the switch itself is made by ChangeMode once modeTimer has
// passed 500 ms. From 3 or 23 the mode becomes 43.
void Game::MenuLeave(uint8_t target)
{
    // The first choice wins: a further call during the fade would otherwise restart the timer and
    // replace the target.
    if (PhaseOf(mode) == 2) return;
    mode = static_cast<uint8_t>(BaseMode(mode) + 40);
    nextMode = target;
    modeTimer = 0;
}

// Made on the first entry to mode 17 and kept; later calls return at once. At 640 x 480 it lies at
// x = 192, y = -197.
void Game::CreateEndPanel()
{
    if (!menu.panels || menu.endPanel != NoPanel) return;
    LayoutScreen640 layout;
    const int32_t w = gSettings.width, h = gSettings.height;
    menu.endPanel = menu.panels->CreatePanel(w / 2 - 128, static_cast<int32_t>(-h / 2 + 42.6656), 256, 85, 0xFFFFFFFF);
    if (menu.endPanel != NoPanel) menu.panels->SetPanelTexture(menu.endPanel, "theend.jpg", 0, nullptr, true);
}

// Changes only the textures of the two halves; their position and size stay as they were last laid
// out.
void Game::MenuPictures(const char* leftName, const char* rightName)
{
    if (!menu.panels) return;
    LayoutScreen640 layout;
    menu.panels->SetPanelTexture(menu.left, leftName, 0, nullptr, true);
    menu.panels->SetPanelTexture(menu.right, rightName, 0, nullptr, true);
}

// Turns the start-up layout into the menu layout. ChangeMode calls it on leaving mode 16, just
// before it sets new pictures on the halves.
void Game::MenuLayoutHalves()
{
    if (!menu.panels) return;
    LayoutScreen640 layout;
    const int32_t w = gSettings.width, h = gSettings.height;
    menu.panels->UpdatePanel(menu.left, 0, 0, w / 2, h, 0xFFFFFFFF);
    menu.panels->UpdatePanel(menu.right, w / 2, 0, w / 2, h, 0xFFFFFFFF);
    menu.panels->UpdatePanel(menu.fade, 0, 0, w, h, 0xFFFFFFFF);
}

// Puts the panels in place again after a change of screen size, reusing the existing ids. The
// left, right and fade panels get the menu layout, not the start-up one from MenuInit.
void Game::LayoutMenuPanels()
{
    if (!menu.panels) return;
    LayoutScreen640 layout;
    PanelEngine& pe = *menu.panels;
    const int32_t w = gSettings.width, h = gSettings.height;
    pe.UpdatePanel(menu.bigFont, 0, 0, 256, 256, 0xFFFFFFFF);
    pe.UpdatePanel(menu.font, 0, 0, 256, 256, 0xFF9B9B9B);
    pe.UpdatePanel(menu.crosshair, w / 2 - 8, 10 - h / 2, 16, 21, 0xFFFFFFFF);
    // A strip 46 high along the bottom edge: at h = 480 its top is at y = -434.
    if (menu.hudBar != NoPanel) pe.UpdatePanel(menu.hudBar, 0, 46 - h, w, 46, 0xA0141432);
    pe.UpdatePanel(menu.fade, 0, 0, w, h, 0xFFFFFFFF);
    pe.UpdatePanel(menu.left, 0, 0, w / 2, h, 0xFFFFFFFF);
    pe.UpdatePanel(menu.right, w / 2, 0, w / 2, h, 0xFFFFFFFF);
    for (int k = 1; k <= MaxLevelPictures; ++k)
        if (menu.levelPicture[k - 1])
            pe.UpdatePanel(menu.levelPicture[k - 1], w / 10 + ((k - 1) % 4) * w / 5, -(((k - 1) / 4) * w / 7) - 130,
                           static_cast<int32_t>(w * 0.18181818181818182), w / 8, 0xFFFFFFFF);
    for (int k = 1; k <= ShopItems; ++k)
        if (menu.shopPicture[k - 1])
            pe.UpdatePanel(menu.shopPicture[k - 1], ((k - 1) % 6) * w / 7 + w / 14, -(((k - 1) / 6) * w / 7) - 130,
                           static_cast<int32_t>(w * 0.13333333333333333), w / 8, 0xFFFFFFFF);
    // Centred on the origin, to be moved from there when drawn. At w = 640 the sprite is 102 wide
    // from x = -51, and 136 high from y = 68.
    const int32_t fw = static_cast<int32_t>(w * 0.16);
    for (int i = 0; i < menu.flareCount && i < MaxFlareSprites; ++i)
        pe.UpdatePanel(menu.flare[i], -(fw / 2), static_cast<int32_t>(w * 0.00125 * 85.33333333333333), fw,
                       static_cast<int32_t>(w * 0.16 * 1.3333333333333333), 0xAAFFFFFF);
}

namespace {

// Hover of the current screen; the last match wins. Returns the item or -1.
int HoverItem(const Game& g, int32_t x, int32_t y)
{
    const MenuState& m = g.menu;
    const int32_t w = gSettings.width, h = gSettings.height;
    const int base = BaseMode(g.mode);
    int hit = -1;
    // Rows are 40 high and stacked up from the bottom. With h = 480 and five items, item 0 spans
    // 240 to 280 and item 4 spans 400 to 440.
    if (base == 3 || base == 10) {
        for (int i = 0; i < m.itemCount; ++i) {
            // Without a level this line is blank, so it must not react either.
            if (i == 0 && !g.levelMap) continue;
            if (i == 1 && base == 10) continue;
            int32_t lo = h + (i - m.itemCount) * 40 - 40, hi = h + (i - m.itemCount) * 40;
            if (x > 50 && x < 250 && y > lo && y < hi) hit = i;
        }
        if (base == 10)
            for (int j = 0; j < 3; ++j) {
                // The three difficulties stand to the right of rows 0 to 2 and are reported as 10
                // to 12, so they cannot be confused with the items on the left.
                int32_t lo = h + (j - m.itemCount) * 40 - 40, hi = h + (j - m.itemCount) * 40;
                if (x > 250 && x < 400 && y > lo && y < hi) hit = 10 + j;
            }
    } else if (base == 11 || base == 19) {
        // At h = 480 row 0 spans 60 to 100 and row 10 spans 460 to 500, which is half below the
        // screen.
        for (int i = 0; i <= 10; ++i)
            if (x > 50 && x < 350 && y > h + 40 * i - 420 && y < h + 40 * i - 380) hit = i;
        // Gives the whole bottom 40 pixels to row 10. Coming last, it also overrides the lower
        // half of row 9, 440 to 460 at h = 480.
        if (x > 50 && x < 350 && y > h - 40 && y < h) hit = 10;
    } else if (base == 5) {
        // The difficulty indexes bestLevel below, so a value out of range falls back to 0.
        const int d = g.difficulty >= 0 && g.difficulty <= 2 ? g.difficulty : 0;
        for (int k = 1; k <= MaxLevelPictures; ++k)
            if (Inside(LevelRect(k, w), x, y) &&
                (g.scores.bestLevel[d] >= k || gSettings.allweapons))
                hit = k;
    } else if (base == 7) {
        // The budget is already net of the purchases, so a bought item needs its own condition:
        // with 500 points and an item of 400 bought, 100 are left, yet the item must stay
        // clickable to be given back.
        const uint32_t budget = MenuBudget(g.scores, g.menu.shop, g.difficulty, true);
        for (int k = 1; k <= ShopItems; ++k)
            if (Inside(ShopRect(k, w), x, y) && (budget >= g.menu.shop[k - 1].price || g.menu.shop[k - 1].bought)) hit = k;
    }
    return hit;
}

// Item positions a screen tests, for the highlight values.
int HoverPositions(int base)
{
    // One more than the highest value HoverItem can return for the screen: 13 covers the
    // difficulties 10 to 12, and the level and shop screens count from 1 and so need the extra
    // place.
    switch (base) {
    case 3: return MainMenuItems;
    case 10: return 13;
    case 11: case 19: return 11;
    case 5: return MaxLevelPictures + 1;
    case 7: return ShopItems + 1;
    default: return 0;
    }
}

bool AltEnter(const Input& in)
{
    return (in.KeyDown(LMenu) || in.KeyDown(RMenu)) && in.KeyDown(Return);
}

} // namespace

// One pass of a menu screen: pointer, hover, the action of the current base mode, music, a pending
// display change, then the frame. RunPass calls it for base modes other than 0 and 9 and draws
// nothing itself afterwards.
void Game::UpdateMenu()
{
    // Carried out of the block below, because the resize must wait until the layout object there
    // has been destroyed.
    bool applyDisplay = false;
    {
        LayoutScreen640 layout;
        const int32_t w = gSettings.width, h = gSettings.height;
        const int32_t ft = frameClock.frameTime;
        const Input* in = input;
        const bool click = in && in->MousePressed(0);
        const bool confirm = in && (click || in->KeyPressed(Escape) || in->KeyPressed(Space) || in->KeyPressed(Return));

        // pointer
        if (in) {
            // Mouse movement counts double: 10 units move the pointer 20 pixels. The clamps below
            // keep it on the screen, with w and h themselves allowed.
            pointerX += 2 * in->mouseX;
            pointerY += 2 * in->mouseY;
        }
        if (pointerX < 0) pointerX = 0;
        if (pointerX > w) pointerX = w;
        if (pointerY < 0) pointerY = 0;
        if (pointerY > h) pointerY = h;

        // hover and highlight values
        int base = BaseMode(mode);
        // Frozen during the fade out, so the chosen item stays lit even if the pointer moves away.
        if (PhaseOf(mode) != 2) menu.highlighted = static_cast<int16_t>(HoverItem(*this, pointerX, pointerY));
        for (int i = 0; i < HoverPositions(base) && i < MenuHighlights; ++i) {
            uint16_t& v = menu.highlight[i];
            if (i == menu.highlighted) {
                // The values count milliseconds: a hovered item is fully lit after 100 ms and
                // fades as fast. With a frame of 16 ms, 90 becomes 100, and below 10 becomes 0
                // instead of wrapping.
                if (v < 300) v = static_cast<uint16_t>(v + ft > 100 ? 100 : v + ft);
            } else {
                v = static_cast<uint16_t>(v > ft ? v - ft : 0);
            }
        }

        const bool steadyOrEntering = PhaseOf(mode) != 2;
        const int item = menu.highlighted;
        if (base == 3 || base == 10) {
            if (steadyOrEntering) {
                if ((click && item == 0 && levelMap) || (in && in->KeyPressed(Escape) && levelMap)) {
                    MenuLeave(0);
                } else if (click && item == 1 && base == 3) {
                    // Set directly, without a fade: mode 10 is the same menu with the difficulties
                    // shown beside it.
                    mode = 10;
                    nextMode = 10;
                    modeTimer = 0;
                } else if (click && item >= 10 && item <= 12) {
                    difficulty = item - 10;
                    LoadWeapons();                   // the prices follow the difficulty
                    MenuLeave(5);
                } else if (click && item == 2) {
                    const bool small = SettingsScreenIs320();
                    // At widescreen gSettings holds the layout's size: the list shows the screen's.
                    const bool wide = ScreenPixelsSet();
                    // The options screen edits these copies; the real size changes only in
                    // ApplyDisplayChange.
                    menu.pendingWidth = small ? 320 : wide ? StoredScreenWidth() : gSettings.width;
                    menu.pendingHeight = small ? 240 : wide ? StoredScreenHeight() : gSettings.height;
                    menu.displayChanged = false;
                    MenuLeave(11);
                } else if (click && item == 3) {
                    MenuLeave(8);
                } else if (click && item == 4) {
                    MenuLeave(4);
                }
            }
        } else if (base == 5) {
            if (steadyOrEntering) {
                if (click && item >= 1 && item <= 7) {
                    // A newly picked level starts with an empty basket, so nothing bought for
                    // another level is carried over.
                    for (ShopItem& s : menu.shop) s.bought = 0;
                    level = item;
                    LoadWeapons();
                    MenuLeave(7);
                } else if (click && item == 8) {
                    MenuLeave(17);
                } else if (in && in->KeyPressed(input::Key::D) && PhaseOf(mode) == 0) {
                    PlayNewestDemo();
                } else if (in && in->KeyPressed(Escape)) {
                    // The hover is not recomputed while leaving; without this the item under the
                    // pointer would stay lit as if it had been chosen.
                    menu.highlighted = -1;
                    MenuLeave(3);
                }
            }
        } else if (base == 7) {
            if (steadyOrEntering) {
                if (click && item >= 1 && item <= ShopItems) {
                    // Item 12 starts the game. The level itself is set up by ChangeMode when the
                    // fade out from mode 7 to mode 0 ends.
                    if (item == 12) {
                        MenuLeave(0);
                        health = 100;
                        // The health items add up: the first alone gives 110, and all four give
                        // 110 + 20 + 30 + 40 = 200.
                        int32_t maxHealth = menu.shop[0].bought ? 110 : 100;
                        if (menu.shop[1].bought) maxHealth += 20;
                        if (menu.shop[6].bought) maxHealth += 30;
                        if (menu.shop[7].bought) maxHealth += 40;
                        startHealth = maxHealth;
                        currentWeapon = 0;
                        // Shop slots 2 to 5 stand for weapons 1 to 4. The loop runs upward, so the
                        // highest one bought is in hand at the start.
                        for (int k = 2; k <= 5; ++k)
                            if (menu.shop[k].bought) currentWeapon = k - 1;
                        DeleteMusic(audio);
                    }
                    // A second click gives the item back. No money is moved: MenuBudget works the
                    // rest out from these flags on the next hover.
                    menu.shop[item - 1].bought = menu.shop[item - 1].bought ? 0 : 1;
                } else if (in && in->KeyPressed(Escape)) {
                    menu.highlighted = -1;
                    MenuLeave(5);
                }
            }
        } else if (base == 11 || base == 19) {
            if (steadyOrEntering && click) applyDisplay = OptionsClick(item);
        } else if (base == 1) {
            NameEntry();
        } else {
            UpdatePresentation(confirm);
        }

        // The windowed flag was already flipped by EveryModeKeys earlier in this pass; here it is
        // only read.
        if (in && AltEnter(*in)) {
            LogInfo(gSettings.windowed ? "Prepnuti do okna!" : "Prepnuti na celou obrazovku!");
            BuildPresentParams();
            RestoreDevice();
        }

        // menu music upkeep
        base = BaseMode(mode);
        // Restarts music that has run out. Base modes 8 and 18 are left alone, so the menu track
        // does not cut in there.
        if (gSettings.music > 0 && audio.music && !audio.music->IsMusicPlaying() && base != 8 && base != 18) {
            if (!levelMap) {
                DeleteMusic(audio);
                audio.music = new Music(audio.musicApi, audio.system);
                audio.music->LoadMusic("menumusic.wma");
                audio.music->SetMusicVolume(gSettings.music);
            }
            audio.music->PlayMusic();
            // Whether music plays is the test of whether the file could be used; if not, the
            // second track is tried.
            if (!audio.music->IsMusicPlaying()) {
                audio.music->LoadMusic("music1.wma");
                audio.music->SetMusicVolume(gSettings.music);
                audio.music->PlayMusic();
                if (!audio.music->IsMusicPlaying()) {
                    LogWarning("Nepodarilo se nahrat hudbu - vypinam");
                    // With the volume at 0 the condition above fails, so the loading is not tried
                    // again on every frame.
                    gSettings.music = 0;
                }
            }
        }
    }
    if (applyDisplay) ApplyDisplayChange();
    RenderFrame();                                   // the menu modes draw through DrawMenuScreen
}

// Acts on a clicked options row. Most values change at once, but the settings are written only on
// leaving by row 10. The result is true only when the caller must apply a new display mode.
bool Game::OptionsClick(int item)
{
    switch (item) {
    case 0:
        // Depth and size share one row: 640 x 480 at 16 bits goes to 32 bits, then to 800 x 600 at
        // 16, and so on up to 1024 x 768, then 320 x 240 and back to 640 x 480. An unlisted size
        // goes to 640 x 480.
        if (gSettings.colors == 16) {
            gSettings.colors = 32;
        } else {
            gSettings.colors = 16;
            int32_t& pw = menu.pendingWidth;
            int32_t& ph = menu.pendingHeight;
            if (pw == 640) { pw = 800; ph = 600; }
            else if (pw == 800) { pw = 1024; ph = 768; }
            else if (pw == 1024) { pw = 320; ph = 240; }
            else { pw = 640; ph = 480; }
        }
        menu.displayChanged = true;
        break;
    case 1:
        // 255 locks the row; StepVolume would turn it into 0.
        if (gSettings.sound != 255) {
            gSettings.sound = StepVolume(gSettings.sound);
            StartSoundLate();
            // Played at once so that the new volume can be heard.
            PlayIfOn(audio.weapon[0], false, 100, 50);
        }
        break;
    case 2:
        if (gSettings.music != 255) {
            gSettings.music = StepVolume(gSettings.music);
            // Volume 0 drops the music object altogether; the next step up, to 5, has to create
            // and load it again.
            if (gSettings.music == 0) {
                if (audio.music) audio.music->StopMusic();
                DeleteMusic(audio);
            } else {
                if (!audio.music) {
                    audio.music = new Music(audio.musicApi, audio.system);
                    audio.music->LoadMusic("menumusic.wma");
                    audio.music->PlayMusic();
                    if (!audio.music->IsMusicPlaying()) {
                        audio.music->LoadMusic("music2.wma");
                        audio.music->PlayMusic();
                    }
                }
                audio.music->SetMusicVolume(gSettings.music);
            }
        }
        break;
    case 3:
        // Runs downward and round: 2, 1, 0, 2.
        gSettings.fsaa = gSettings.fsaa == 0 ? 2 : static_cast<uint8_t>(gSettings.fsaa - 1);
        menu.displayChanged = true;
        break;
    case 4:
        gSettings.textures = gSettings.textures == 0 ? 3 : static_cast<uint8_t>(gSettings.textures - 1);
        // Detail is applied while textures and models are made, so with a level loaded they must
        // be made again.
        if (levelMap) {
            ReloadMapTextures(*levelMap);
            ReloadModels();
            LoadSkybox();
        }
        break;
    case 5:
        gSettings.models = gSettings.models ? 0 : 1;
        if (levelMap) ReloadModels();
        break;
    case 6:
        // Alternates between 1 and 2; a 0 becomes 1 and cannot be reached again from this row.
        gSettings.effects = gSettings.effects >= 2 ? 1 : static_cast<uint8_t>(gSettings.effects + 1);
        break;
    case 7:
        if (scores.name[0] == '\0') {
            // Kept for Escape in NameEntry, which edits scores.name in place.
            std::memcpy(menu.nameBefore, scores.name, sizeof menu.nameBefore);
            mode = 1;
        } else {
            SubmitScores(scores, platform.system);
        }
        break;
    case 8:
        // Deleting the scores takes two clicks: the first only moves to mode 19, which has the
        // same rows, and the second resets, saves and returns to 11.
        if (BaseMode(mode) == 11) {
            mode = 19;
        } else {
            ResetScores(&scores);
            SaveScores(scores);
            mode = 11;
        }
        break;
    case 10: {
        menu.highlighted = -1;
        if (menu.displayChanged) {
            // Straight to the main menu without a fade; ApplyDisplayChange saves the settings in
            // this case.
            mode = 3;
            return true;                             // applied once the layout scope has closed
        }
        MenuLeave(3);
        SaveSettings(gSettings);
        break;
    }
    default:
        break;
    }
    return false;
}

// The order matters: the new size first, then the parameters and the device, and the panels last,
// since LayoutMenuPanels reads the size that is then in force.
void Game::ApplyDisplayChange()
{
    ResizeScreen(menu.pendingWidth, menu.pendingHeight);
    BuildPresentParams();
    if (device) RestoreDevice();
    LayoutMenuPanels();
    SaveSettings(gSettings);
}

// Runs once per frame in mode 1 and edits the name directly in the score table. Keys newly pressed
// in the same frame are added in table order, not in the order of typing.
void Game::NameEntry()
{
    if (!input) return;
    char* name = scores.name;
    size_t n = std::strlen(name);
    const bool shift = input->KeyDown(LShift) || input->KeyDown(RShift);
    for (const KeyChar& k : Letters)
        if (input->KeyPressed(k.key) && n < MaxNameLength) {
            // The name may grow to MaxNameLength characters with the terminator after them, so the
            // buffer needs one byte more than that.
            name[n++] = shift ? static_cast<char>(k.ch - 'a' + 'A') : k.ch;
            name[n] = '\0';
        }
    for (const KeyChar& k : Digits)
        if (input->KeyPressed(k.key) && n < MaxNameLength) {
            name[n++] = k.ch;
            name[n] = '\0';
        }
    if (input->KeyPressed(Back) && n > 0) name[--n] = '\0';
    // With fewer than three characters Return does nothing and the screen stays.
    if (input->KeyPressed(Return) && n >= 3) {
        SubmitScores(scores, platform.system);
        SaveScores(scores);
        mode = 11;
    } else if (input->KeyPressed(Escape)) {
        // A way out: what was typed is dropped, so no short name is sent or stored later.
        std::memcpy(scores.name, menu.nameBefore, sizeof scores.name);
        mode = 11;
    }
}
