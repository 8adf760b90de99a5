// The spine on OpenGL under Xvfb with the real SDL window: the whole start-up and shut-down,
// and the letterbox picture read back from a screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/image/Image.h"
#include "platform/window/SdlWindow.h"
#include "tests/device/CapsRows.h"
#include "tests/shell/TestPlatform.h"
#include "tests/objects/ObjectRows.h"
#include "tests/ui/MenuRows.h"

namespace {

using Rows = std::vector<std::string>;
// Put in front of the expected log rows for the single steps inside a group, such as the keyboard
// and mouse steps under "Inicializace DirectInput:"; the group's own first and last rows go
// without it.
const std::string N = Nb4;

// The real window, noting what the game asked of it.
class NotingWindow final : public window::Window {
public:
    // Borrows the real window and never deletes it, so that window has to outlive this object.
    explicit NotingWindow(window::Window* real) : real(real) {}
    bool RegisterClass(const char* c, window::WindowProc p) override { registered = c; return real->RegisterClass(c, p); }
    void UnregisterClass(const char* c) override { unregistered = c; real->UnregisterClass(c); }
    bool Create(const char* c, const char* t, uint32_t s, int x, int y, int w, int h) override
    {
        // What the game asked for is kept before the real window answers, so these fields hold the
        // request even when Create fails. SetTitle writes the same title field, so the last title
        // asked for wins.
        title = t;
        width = w;
        height = h;
        return real->Create(c, t, s, x, y, w, h);
    }
    void     Show() override { ++shows; real->Show(); }
    void     Update() override { real->Update(); }
    // With closeAtOnce the first message is the player closing the window, so the main loop ends.
    bool PeekMessage(window::Msg* m, bool r) override
    {
        // The made-up Close comes ahead of whatever the real window has queued. Once it has been
        // taken, calls go straight through to the real window.
        if (closeAtOnce && !closeSent) {
            *m = {window::Message::Close, 0, 0};
            // Only a peek that removes the message uses it up. After a peek with r false the flag
            // stays false, and the next PeekMessage or GetMessage delivers the same Close again.
            closeSent = r;
            return true;
        }
        return real->PeekMessage(m, r);
    }
    bool GetMessage(window::Msg* m) override
    {
        if (closeAtOnce && !closeSent) {
            *m = {window::Message::Close, 0, 0};
            // GetMessage has no way to leave a message queued, so the Close is used up at once.
            closeSent = true;
            return true;
        }
        return real->GetMessage(m);
    }
    intptr_t DispatchMessage(const window::Msg& m) override { return real->DispatchMessage(m); }
    intptr_t DefWindowProc(window::Message m, uintptr_t w, intptr_t l) override { return real->DefWindowProc(m, w, l); }
    void     PostQuitMessage(int c) override { real->PostQuitMessage(c); }
    void     SetTitle(const char* t) override { title = t; real->SetTitle(t); }
    void     SetClientSize(int w, int h) override { real->SetClientSize(w, h); }
    bool     IsForeground() const override { return real->IsForeground(); }
    void*    NativeHandle() const override { return real->NativeHandle(); }

    window::Window* real;
    std::string     registered, unregistered, title;
    int             width = 0, height = 0, shows = 0;
    // closeSent is shared by PeekMessage and GetMessage, so whichever of them removes the Close
    // first, the other does not hand it out again.
    bool            closeAtOnce = true, closeSent = false;
};

// Gives each test a real SDL window and a real OpenGL api, with NotingWindow in front of the
// window. Bundle() hands these to the game through a Platform, either by way of WinMain or to a
// Game the test builds itself and stores in gGame.
class GlStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        real.reset(window::CreateSdlWindow());
        api.reset(gfx::CreateGlApi());
        // A failure here ends SetUp before noting is made, and gtest then skips the test body but
        // still runs TearDown.
        ASSERT_NE(api, nullptr) << "no OpenGL display";
        noting = std::make_unique<NotingWindow>(real.get());
    }
    void TearDown() override
    {
        // Runs even after an ASSERT has left the test body early. The game is deleted here because
        // the api and window it was given are destroyed only later, with the fixture's members.
        // When no game was made, the delete of a null pointer does nothing.
        delete gGame;
        gGame = nullptr;
    }
    Platform Bundle()
    {
        // Everything except the window and the graphics stays as TestPlatform provides it. The two
        // pointers set here are borrowed from the fixture.
        Platform p = tp.Bundle();
        p.window = noting.get();
        p.graphics = api.get();
        return p;
    }
    // Members are destroyed in reverse order, so noting goes before the real window it points to.
    TestPlatform                    tp;
    std::unique_ptr<window::Window> real;
    std::unique_ptr<gfx::Api>       api;
    std::unique_ptr<NotingWindow>   noting;
};

TEST_F(GlStartTest, AWholeStartUpAndShutDownInARealWindow)
{
    Settings s = QuietSettings();
    s.windowed = 1;
    s.width = 800;
    s.height = 600;
    // The settings have to be on disk before WinMain starts; the 800 x 600 comes back in the first
    // log row and in the size asked of Create.
    WriteSetupDat(s);
    EXPECT_EQ(WinMain(Bundle()), 0);

    // The capabilities depend on the driver the test runs on, so they are asked of the same api,
    // and the rows that vary with them are built from the answer instead of being fixed text.
    gfx::Caps caps{};
    gfx::AdapterIdentifier id{};
    api->GetDeviceCaps(0, gfx::DeviceType::Hardware, &caps);
    api->GetAdapterIdentifier(0, &id);
    Rows expected = {"Screen 800 x 600 x 16, fsaa 2, window 1, vsync 0, lights 1",
                     "Hardware vertex 1, mipmap 1, flares 1, bird 0",
                     "Dynamic VB 1, Wireframe 0, Skybox 1, FastLock 1/1",
                     "Hardware vertex 1, mipmap 1, flares 1, bird 0",
                     "Backface 1, Frustrum 1, PVS 1, clear 1",
                     "Dynamic VB/IB 0/1, bodies 1, fsaa 2, textures 0",
                     "Effects 2, music 255, sound 255, models 0",
                     "Inicializace...",
                     "Inicializace Direct3D"};
    for (const auto& r : CapsReportRows(id, caps, false)) expected.push_back(r);
    if (!caps.opAddSigned2x) expected.push_back("Warning: Karta nema addsigned2x! Nizsi kvalita zobrazovani.");
    if (caps.maxTextureBlendStages == 1)
        expected.push_back("Warning: Karta nema multitexturing! Nizsi kvalita a rychlost zobrazovani.");
    for (const std::string& r :
         {std::string("Inicializace Direct3D"), N + "Urceni spravneho formatu Z-bufferu...",
          N + "pouzijeme 16bitovy Z-buffer.", std::string("Fillmode byl nastaven."), std::string("Alpha blending zapnut."),
          std::string("Inicializace Direct3D probehla uspesne."), std::string("Inicializace DirectInput:"),
          N + "Inicializace klavesnice...", N + "SetDataFormat klavesnice...", N + "CetCooperativeLevel klavesnice...",
          N + "Klavesnice OK.", N + "Inicializace mysky...", N + "SetDataFormat mysky...",
          N + "CetCooperativeLevel mysky...", N + "Myska OK.", std::string("Inicializace DirectInput OK.")})
        expected.push_back(r);
    for (const std::string& r : MenuInitRowsWithoutArchives(800, 600)) expected.push_back(r);
    expected.push_back("Zaciname GameLoop.");
    expected.push_back("Ukonceni programu - uklidime po sobe...");
    for (const std::string& r : ObjectReleaseRows()) expected.push_back(r);
    expected.push_back("Uvolnuju efekty...");
    expected.push_back("Uvolneni efektu OK.");
    for (const std::string& r : PanelShutDownRows()) expected.push_back(r);
    for (const char* r : {"Fuckovani mysky...", "Fuckovani klavesnice...", "DirectInput uvolnen.", "Hotovo. Good bye!"})
        expected.push_back(r);
    // Compares the whole log, so a missing, extra or reordered row fails the test.
    EXPECT_EQ(LogRows(), expected);
    EXPECT_EQ(noting->registered, "Torv");
    EXPECT_EQ(noting->unregistered, "Torv");
    EXPECT_EQ(noting->title, ":: torv ::");
    EXPECT_EQ(noting->width, 800);
    EXPECT_EQ(noting->height, 600);
    EXPECT_EQ(noting->shows, 1);
}

// A reset that fails for a caller outside the frame leaves the device resettable: the next frame's
// check restores it, and the buffers released for the failed reset are made again.
TEST_F(GlStartTest, AFailedResetIsRetriedByTheNextFrame)
{
    Settings s = QuietSettings();
    s.windowed = 1;
    WriteSetupDat(s);
    // The start-up is done step by step here instead of through WinMain, which would run on to the
    // shut-down. The class is registered first because Create refers to it by name.
    noting->RegisterClass("Torv", WndProc);
    gGame = new Game(Bundle());
    ASSERT_TRUE(noting->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 1024, 768));
    noting->Show();
    ASSERT_TRUE(gGame->Init(noting.get()));
    ASSERT_NE(gGame->menu.panels, nullptr);
    // The buffer has to exist now, or finding it null after the failed reset would prove nothing.
    ASSERT_NE(gGame->menu.panels->PanelBuffer(), nullptr);
    const gfx::PresentParams kept = gGame->presentParams;
    gGame->presentParams.backBufferWidth = 1u << 20;   // no framebuffer is that wide
    EXPECT_FALSE(gGame->RestoreDevice());
    EXPECT_EQ(gGame->menu.panels->PanelBuffer(), nullptr);
    // DeviceNotReset, as in Direct3D, means that the device can be reset now, unlike a lost device
    // that still has to wait.
    EXPECT_EQ(gGame->device->TestCooperativeLevel(), gfx::Result::DeviceNotReset);
    // The good size goes back before CheckDevice, so that its reset does not ask for the
    // impossible width again.
    gGame->presentParams = kept;
    EXPECT_FALSE(gGame->CheckDevice());              // the restoring frame draws nothing
    EXPECT_FALSE(gGame->quit);
    // The second check finds the device restored and lets the frame draw.
    EXPECT_TRUE(gGame->CheckDevice());
    EXPECT_NE(gGame->menu.panels->PanelBuffer(), nullptr);
    EXPECT_NE(gGame->menu.panels->TextBuffer(), nullptr);
    noting->UnregisterClass("Torv");
}

TEST_F(GlStartTest, TheLetterboxAt1024x768ReadBackFromAScreenshot)
{
    Settings s = QuietSettings();
    s.windowed = 1;
    WriteSetupDat(s);
    noting->RegisterClass("Torv", WndProc);
    gGame = new Game(Bundle());
    ASSERT_TRUE(noting->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 1024, 768));
    noting->Show();
    ASSERT_TRUE(gGame->Init(noting.get()));
    gfx::Device* d = gGame->device;
    gfx::Viewport vp{};
    d->GetViewport(&vp);
    // A 16:9 picture 1024 wide is 1024 * 9 / 16 = 576 high, which leaves (768 - 576) / 2 = 96 rows
    // for each bar.
    EXPECT_EQ(vp.y, 96u);
    EXPECT_EQ(vp.height, 576u);

    ASSERT_EQ(d->BeginScene(), gfx::Result::Ok);
    // The clear reaches only the viewport, so the bars must keep their black. Red, green and blue
    // all differ (C0, 20, 10), so swapped channels would show up in the readback.
    EXPECT_EQ(d->ClearTarget(gfx::Clear::Target | gfx::Clear::ZBuffer, 0xFFC02010u, 1.0f), gfx::Result::Ok);
    d->EndScene();
    d->Present();

    std::filesystem::create_directory("Screenshots");
    ASSERT_TRUE(gGame->SaveScreenshot());
    ASSERT_TRUE(FileThere("Screenshots/shot0.bmp"));
    std::string bmp = ReadWholeFile("Screenshots/shot0.bmp");
    uint32_t w = 0, h = 0;
    uint32_t* px = nullptr;
    ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &w, &h, &px));
    ASSERT_EQ(w, 1024u);
    ASSERT_EQ(h, 768u);
    // Pixels are stored row by row, w to a row; the mask drops the alpha byte so that only the
    // colour is compared.
    auto at = [&](uint32_t x, uint32_t y) { return px[y * w + x] & 0x00FFFFFFu; };
    // The left edge, the middle and the right edge, each checked on both sides of the two borders:
    // the picture covers rows 96 to 96 + 576 - 1 = 671.
    for (uint32_t x : {0u, 511u, 1023u}) {
        EXPECT_EQ(at(x, 0), 0x000000u) << x;
        EXPECT_EQ(at(x, 95), 0x000000u) << x;     // the bar above
        EXPECT_EQ(at(x, 96), 0xC02010u) << x;     // the 16:9 picture
        EXPECT_EQ(at(x, 671), 0xC02010u) << x;
        EXPECT_EQ(at(x, 672), 0x000000u) << x;    // the bar below
        EXPECT_EQ(at(x, 767), 0x000000u) << x;
    }
    image::FreeArgb(px);
    noting->UnregisterClass("Torv");
}

} // namespace
