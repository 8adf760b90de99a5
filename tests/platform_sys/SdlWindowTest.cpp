// The SDL window on a real (virtual) display.
#include "platform/input/SdlInput.h"
#include "platform/system/System.h"
#include "platform/window/SdlWindow.h"
#include "tests/harness/Harness.h"

#include <SDL.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

// Sends a window synthetic SDL events, a window manager's close request and real key presses, and
// checks what comes out as messages or input state. GameProc is the window procedure: it records
// what it gets in seen and notes a Close in quitRequest. Both are globals, as a procedure is a
// plain function with no object behind it, so the fixture clears them before it makes a window.
// Queued events reach GameProc only when Drain dispatches them, while Destroy is delivered
// directly. The focus fixture also waits for the keyboard focus, which the input device tests
// need.
int SendWindowManagerClose(SDL_Window* window);     // X11Close.cpp

namespace {

using window::Message;

struct Seen { Message m; uintptr_t wParam; intptr_t lParam; };
// Showing a window can already leave messages here, so tests that compare the whole list clear it
// again after SetUp.
std::vector<Seen> seen;
bool              quitRequest = false;

// Close is answered without the default procedure, which would destroy the window. Destroy posts
// the Quit that makes GetMessage return false.
intptr_t GameProc(window::Window* w, Message m, uintptr_t wParam, intptr_t lParam)
{
    seen.push_back({m, wParam, lParam});
    switch (m) {
    case Message::Close:   quitRequest = true; return 0;
    case Message::Destroy: w->PostQuitMessage(0); return 0;
    default:               return w->DefWindowProc(m, wParam, lParam);
    }
}

std::vector<Message> Kinds()
{
    std::vector<Message> out;
    for (const Seen& s : seen)
        out.push_back(s.m);
    return out;
}

class SdlWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen.clear();
        quitRequest = false;
        w.reset(window::CreateSdlWindow());
        ASSERT_TRUE(w->RegisterClass("Torv", GameProc));
        ASSERT_TRUE(w->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 640, 480));
        // Borrowed from w, which stays the owner; not to be used after w.reset().
        sdl = static_cast<SDL_Window*>(w->NativeHandle());
        ASSERT_NE(sdl, nullptr);
        w->Show();
        w->Update();
        // Handles the messages of creating and showing the window now, so that they do not turn up
        // in the middle of a test.
        Drain();
    }
    // Dispatches everything waiting, as the main loop does each pass.
    void Drain()
    {
        window::Msg msg{};
        // With false the message stays in the queue, so GetMessage takes the same one and has no
        // need to wait. Its result is not looked at, so a Quit does not end this loop.
        while (w->PeekMessage(&msg, false)) {
            w->GetMessage(&msg);
            w->DispatchMessage(msg);
        }
    }
    void PushWindowEvent(uint8_t event, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        // The window's own id is needed: an event with another id never reaches the procedure, as
        // FocusAndSizeBecomeMessages checks.
        e.window.windowID = SDL_GetWindowID(sdl);
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        // SDL_PushEvent gives 1 when the event is queued, 0 when a filter dropped it and a
        // negative number on error.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    std::unique_ptr<window::Window> w;
    SDL_Window* sdl = nullptr;
};

TEST_F(SdlWindowFixture, IsAnOpenGlWindowWithTheGivenTitleAndSize)
{
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), ":: torv ::");
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    w->SetTitle("other");
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "other");
    w->SetClientSize(800, 600);
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(SdlWindowFixture, CloseAndDestroyReachTheProcedure)
{
    seen.clear();
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    window::Msg msg{};
    // Looks without removing, so the Drain below still delivers this same Close.
    ASSERT_TRUE(w->PeekMessage(&msg, false));
    EXPECT_EQ(msg.message, Message::Close);
    Drain();
    EXPECT_TRUE(quitRequest);
    EXPECT_EQ(Kinds(), std::vector<Message>{Message::Close});
    EXPECT_NE(w->NativeHandle(), nullptr);           // the game's procedure keeps the window
    // Letting go of the object sends Destroy at once, with no Drain; seen is global and can still
    // be read afterwards.
    w.reset();
    EXPECT_EQ(Kinds(), (std::vector<Message>{Message::Close, Message::Destroy}));
}

// The close button of a window manager: WM_DELETE_WINDOW from the display reaches the procedure
// as Close, and the window stays until the program lets it go.
TEST_F(SdlWindowFixture, CloseFromTheDisplayReachesTheProcedure)
{
    int sent = SendWindowManagerClose(sdl);
    if (sent < 0)
        GTEST_SKIP() << "not an X11 display";
    ASSERT_EQ(sent, 1);
    // Clearing after the send loses nothing, as the Close is recorded only once Drain dispatches
    // it.
    seen.clear();
    // The request travels through the X server, so its arrival is polled for: 400 rounds of 5 ms,
    // about two seconds at most, ending at the first Close.
    for (int i = 0; i < 400 && !quitRequest; ++i) {
        Drain();
        SDL_Delay(5);
    }
    EXPECT_TRUE(quitRequest);
    std::vector<Message> kinds = Kinds();                // focus may come and go meanwhile
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Message::Close), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Message::Destroy), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
}

// SDL raises SDL_QUIT on an interrupt or terminate signal too. The event names no window, yet must
// arrive as exactly one Close, the same path the close button takes.
TEST_F(SdlWindowFixture, QuitSignalBecomesClose)
{
    seen.clear();
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Drain();
    EXPECT_EQ(Kinds(), std::vector<Message>{Message::Close});
}

TEST_F(SdlWindowFixture, FocusAndSizeBecomeMessages)
{
    seen.clear();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 5, 5);    // nothing the game sees
    {
        SDL_Event other{};                             // another window's events are not ours
        other.type = SDL_WINDOWEVENT;
        // Any id other than the window's own will do. Were it let through, this Close would set
        // quitRequest and add a fourth message.
        other.window.windowID = SDL_GetWindowID(sdl) + 100;
        other.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&other), 1);
    }
    Drain();
    // Five events went in; the move and the other window's close leave no trace, and the rest keep
    // their order.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].m, Message::ActivateApp);
    // ActivateApp carries 0 in wParam for focus lost and 1 for focus gained.
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[1].m, Message::ActivateApp);
    EXPECT_EQ(seen[1].wParam, 1u);
    EXPECT_EQ(seen[2].m, Message::Size);
    // The width sits in the low 16 bits and the height above them: 1024 + 768 × 65536 = 50332672.
    EXPECT_EQ(seen[2].lParam, 1024 | (768 << 16));
    EXPECT_FALSE(quitRequest);
}

TEST_F(SdlWindowFixture, DefaultCloseDestroysOnceAndQuitEndsGetMessage)
{
    seen.clear();
    // The default answer to Close destroys the window, and GameProc sees Destroy before the call
    // returns. The second call finds no window left, sends nothing and still returns 0.
    EXPECT_EQ(w->DefWindowProc(Message::Close, 0, 0), 0);
    EXPECT_EQ(w->DefWindowProc(Message::Close, 0, 0), 0);
    EXPECT_EQ(Kinds(), std::vector<Message>{Message::Destroy});
    window::Msg msg{};
    // GetMessage returns false for Quit but fills in msg all the same.
    EXPECT_FALSE(w->GetMessage(&msg));                // the Quit the procedure posted
    EXPECT_EQ(msg.message, Message::Quit);
    w.reset();
    EXPECT_EQ(Kinds(), std::vector<Message>{Message::Destroy});   // not a second time
}

// These need the keyboard focus, which any other window on the display can take: they run on a
// display of their own (see CMakeLists.txt).
class SdlWindowFocus : public SdlWindowFixture {
protected:
    void SetUp() override
    {
        // The base makes w and sdl, which the focus request below needs.
        SdlWindowFixture::SetUp();
        SDL_SetWindowInputFocus(sdl);
        // Focus is granted by the display some time after the request, and IsForeground can change
        // only as events are handled, hence Drain in each round. The wait is about two seconds at
        // most.
        for (int i = 0; i < 400 && !w->IsForeground(); ++i) {
            Drain();
            SDL_Delay(5);
        }
        ASSERT_TRUE(w->IsForeground()) << "the window never got the focus";
    }
};

TEST_F(SdlWindowFocus, ExclusiveMouseIsRelativeModeWhileFocused)
{
    std::unique_ptr<input::Api> api(input::CreateSdlInput(w.get()));
    ASSERT_NE(api, nullptr);
    input::Device* raw = nullptr;
    ASSERT_EQ(api->CreateDevice(input::DeviceKind::Mouse, &raw), input::Result::Ok);
    // The caller owns the device. Declared after api, it is destroyed before it.
    std::unique_ptr<input::Device> mouse(raw);
    ASSERT_EQ(mouse->SetDataFormat(input::DeviceKind::Mouse), input::Result::Ok);
    ASSERT_EQ(mouse->SetCooperativeLevel(w.get(), input::Coop::Exclusive | input::Coop::Foreground),
              input::Result::Ok);
    // Asking for exclusive use changes nothing yet; the mouse is captured from Acquire until
    // Unacquire.
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    ASSERT_EQ(mouse->Acquire(), input::Result::Ok);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    input::MouseState m{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof m, &m), input::Result::Ok);
    EXPECT_EQ(mouse->Unacquire(), input::Result::Ok);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

// Real key presses through the X server reach the 256-byte state under their classic codes.
TEST_F(SdlWindowFocus, KeysTypedOnTheDisplayReadAsScanCodes)
{
    const char* xdotool = "/usr/bin/xdotool";                 // installed by scripts/install-deps
    ASSERT_EQ(access(xdotool, X_OK), 0);
    std::unique_ptr<input::Api> api(input::CreateSdlInput(w.get()));
    input::Device* raw = nullptr;
    ASSERT_EQ(api->CreateDevice(input::DeviceKind::Keyboard, &raw), input::Result::Ok);
    std::unique_ptr<input::Device> keyboard(raw);
    ASSERT_EQ(keyboard->SetDataFormat(input::DeviceKind::Keyboard), input::Result::Ok);
    ASSERT_EQ(keyboard->SetCooperativeLevel(w.get(), input::Coop::NonExclusive | input::Coop::Foreground),
              input::Result::Ok);
    ASSERT_EQ(keyboard->Acquire(), input::Result::Ok);

    // The first entry is the program's own name and nullptr ends the list. The keys are pressed
    // and not released, so they stay down while the state is polled.
    const char* down[] = {"xdotool", "keydown", "grave", "keydown", "Shift_R", "keydown", "Up", "keydown", "m", nullptr};
    ASSERT_EQ(sys::RealSystem()->RunAndWait(xdotool, down), 0);
    uint8_t keys[256] = {};
    // M is pressed last, so once its top bit is set the keys before it have arrived too. Gives up
    // after 200 rounds of 5 ms, about a second.
    for (int i = 0; i < 200 && !(keys[input::Key::M] & 0x80); ++i) {
        SDL_Delay(5);
        ASSERT_EQ(keyboard->GetDeviceState(256, keys), input::Result::Ok);
        Drain();
    }
    const char* up[] = {"xdotool", "keyup", "grave", "keyup", "Shift_R", "keyup", "Up", "keyup", "m", nullptr};
    // Releases the keys before the checks, so that a failed one does not leave them held on the
    // display. The array keeps the state read while they were down.
    sys::RealSystem()->RunAndWait(xdotool, up);
    // xdotool may hold a modifier of its own to reach a key sym; the typed keys are what counts.
    EXPECT_EQ(keys[input::Key::Grave], 0x80);
    // The right Shift has a code of its own, apart from the left one.
    EXPECT_EQ(keys[input::Key::RShift], 0x80);
    EXPECT_EQ(keys[input::Key::Up], 0x80);
    EXPECT_EQ(keys[input::Key::M], 0x80);
    EXPECT_EQ(keys[input::Key::A], 0);
    EXPECT_EQ(keys[input::Key::Escape], 0);
    EXPECT_EQ(keys[input::Key::Numpad8], 0);           // the arrow is not its keypad twin
}

} // namespace

namespace {

TEST(HarnessWithSdlWindow, GivesARealWindowToTheGame)
{
    harness::Options options;
    options.sdlWindow = true;
    // This test has no fixture to clear the list left by earlier tests.
    seen.clear();
    {
        harness::Harness h(options);
        ASSERT_TRUE(h.Ready());
        // With a real window there is no headless one to reach through the harness.
        EXPECT_EQ(h.headless, nullptr);
        ASSERT_TRUE(h.platform.window->RegisterClass("Torv", GameProc));
        ASSERT_TRUE(h.platform.window->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 320, 240));
        EXPECT_NE(h.platform.window->NativeHandle(), nullptr);
    }
    // Checked after the inner block, because it is the end of the harness that destroys the
    // window.
    EXPECT_EQ(Kinds(), std::vector<Message>{Message::Destroy});
}

} // namespace
