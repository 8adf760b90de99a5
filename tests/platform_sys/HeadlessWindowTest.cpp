/*
 * Checks the display-free window by driving its message path from end to end: a class name is tied
 * to a procedure, a window is created from that class, and posted messages are peeked or fetched
 * from a queue and dispatched to the procedure. Two procedures are used, one that swallows Close
 * and one that leaves it to the default handling. Both append to the file-level record of
 * messages, so a test can compare the exact order seen.
 */
#include "platform/window/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using window::Message;

// What the procedure saw, in order, and what the game's procedure does with close and destroy.
std::vector<Message> seen;
bool                 quitRequest = false;

// Returning 0 for Close without calling DefWindowProc is what keeps the window alive. Destroy
// turns into a posted quit message, and the rest takes the default path that DefaultHandled
// counts.
intptr_t GameProc(window::Window* w, Message m, uintptr_t wParam, intptr_t lParam)
{
    seen.push_back(m);
    switch (m) {
    case Message::Close:   quitRequest = true; return 0;
    case Message::Destroy: w->PostQuitMessage(0); return 0;
    default:               return w->DefWindowProc(m, wParam, lParam);
    }
}

class Headless : public ::testing::Test {
protected:
    // The record and the flag live at file level and outlast each fixture object, so they must be
    // cleared before every test.
    void SetUp() override
    {
        seen.clear();
        quitRequest = false;
    }
};

TEST_F(Headless, CreateNeedsTheRegisteredClass)
{
    window::HeadlessWindow w;
    EXPECT_FALSE(w.Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 640, 480));
    ASSERT_TRUE(w.RegisterClass("Torv", GameProc));
    EXPECT_FALSE(w.RegisterClass("Torv", GameProc));       // taken
    EXPECT_FALSE(w.RegisterClass("Other", nullptr));
    ASSERT_TRUE(w.Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 640, 480));
    w.Show();
    w.Update();
    w.SetTitle("other");
    EXPECT_EQ(w.ClassName(), "Torv");
    EXPECT_EQ(w.Title(), "other");
    EXPECT_EQ(w.StyleBits(), window::Style::OverlappedWindow);
    EXPECT_EQ(w.Width(), 640);
    EXPECT_EQ(w.Height(), 480);
    EXPECT_EQ(w.ShowCalls(), 1);
    EXPECT_EQ(w.UpdateCalls(), 1);
    EXPECT_EQ(w.NativeHandle(), nullptr);
    w.UnregisterClass("Torv");
    // Unregistering frees the name even though the window made from it still exists.
    EXPECT_TRUE(w.RegisterClass("Torv", GameProc));
}

TEST_F(Headless, CloseAndDestroyReachTheProcedure)
{
    {
        // The inner scope ends the window's life before the record is compared, so the Destroy
        // sent on destruction is already in it. Creation itself adds no message to the record.
        window::HeadlessWindow w;
        ASSERT_TRUE(w.RegisterClass("Torv", GameProc));
        ASSERT_TRUE(w.Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 800, 600));
        w.Post(Message::Close);
        window::Msg msg{};
        // With false the message stays queued, which is why GetMessage below still finds the same
        // Close.
        ASSERT_TRUE(w.PeekMessage(&msg, false));
        EXPECT_EQ(msg.message, Message::Close);
        ASSERT_TRUE(w.GetMessage(&msg));
        EXPECT_EQ(w.DispatchMessage(msg), 0);
        EXPECT_TRUE(quitRequest);
        EXPECT_FALSE(w.Destroyed());                          // the game's procedure keeps the window
        EXPECT_FALSE(w.PeekMessage(&msg, true));
    }
    // The destructor sent Destroy; the procedure answered with the quit message.
    EXPECT_EQ(seen, (std::vector<Message>{Message::Close, Message::Destroy}));
}

TEST_F(Headless, DefaultCloseDestroysAndQuitEndsGetMessage)
{
    window::HeadlessWindow w;
    ASSERT_TRUE(w.RegisterClass("Plain", [](window::Window* win, Message m, uintptr_t wp, intptr_t lp) -> intptr_t {
        seen.push_back(m);
        if (m == Message::Destroy) {
            win->PostQuitMessage(3);
            return 0;
        }
        return win->DefWindowProc(m, wp, lp);
    }));
    ASSERT_TRUE(w.Create("Plain", "t", 0, 0, 0, 320, 240));
    w.Post(Message::Close);
    window::Msg msg{};
    ASSERT_TRUE(w.GetMessage(&msg));
    // Default handling of Close destroys the window within this call: the procedure is entered
    // again with Destroy, which posts Quit with exit code 3.
    w.DispatchMessage(msg);
    EXPECT_TRUE(w.Destroyed());
    EXPECT_EQ(w.DefaultHandled(Message::Close), 1u);
    // GetMessage returns false both for Quit and for an empty queue, so only the message field
    // tells the two apart.
    EXPECT_FALSE(w.GetMessage(&msg));                         // the posted Quit
    EXPECT_EQ(msg.message, Message::Quit);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(w.GetMessage(&msg));                         // empty: never blocks
    EXPECT_EQ(msg.message, Message::None);
    EXPECT_EQ(seen, (std::vector<Message>{Message::Close, Message::Destroy}));
}

TEST_F(Headless, MessagesComeInOrderWithTheirParameters)
{
    window::HeadlessWindow w;
    ASSERT_TRUE(w.RegisterClass("Torv", GameProc));
    ASSERT_TRUE(w.Create("Torv", "t", 0, 0, 0, 640, 480));
    w.SetForeground(false);
    w.SetClientSize(1024, 768);
    w.SetClientSize(1024, 768);                               // no change, no message
    w.Post(Message::Paint);
    EXPECT_FALSE(w.IsForeground());
    EXPECT_EQ(w.Pending(), 3);
    struct Want { Message m; uintptr_t wParam; intptr_t lParam; };
    // Size packs the width into the low 16 bits and the height above them: 1024 + 768 * 65536 =
    // 50332672. The order is that of the calls above, with the second SetClientSize adding
    // nothing.
    const Want want[] = {{Message::ActivateApp, 0, 0}, {Message::Size, 0, 1024 | (768 << 16)}, {Message::Paint, 0, 0}};
    for (const Want& x : want) {
        window::Msg msg{};
        ASSERT_TRUE(w.PeekMessage(&msg, true));
        EXPECT_EQ(msg.message, x.m);
        EXPECT_EQ(msg.wParam, x.wParam);
        EXPECT_EQ(msg.lParam, x.lParam);
        w.DispatchMessage(msg);
    }
    EXPECT_EQ(w.Dispatched(Message::Size), 1u);
    EXPECT_EQ(w.DefaultHandled(Message::ActivateApp), 1u);
    EXPECT_EQ(w.ClientWidth(), 1024);
    w.SetForeground(true);
    EXPECT_TRUE(w.IsForeground());
}

TEST_F(Headless, FullQueueDropsTheNewest)
{
    window::HeadlessWindow w;
    int accepted = 0;
    for (int i = 0; i < 1000; ++i)
        accepted += w.Post(Message::Paint, uintptr_t(i));
    // Post returns whether the message was taken, so the sum counts the accepted ones: 256 of
    // 1000. The oldest, with wParam 0, is still at the front.
    EXPECT_EQ(accepted, 256);
    window::Msg msg{};
    ASSERT_TRUE(w.PeekMessage(&msg, true));
    EXPECT_EQ(msg.wParam, 0u);
}

} // namespace
