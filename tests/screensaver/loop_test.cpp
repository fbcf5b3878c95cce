// The screensaver loop with a scripted host: what ends it and which frames are shown.
#include <gtest/gtest.h>

#include <deque>

#include "screensaver/screensaver.h"

namespace {
using screensaver::ScreensaverState;

// Feeds messages between frames to the real window procedure (which keeps the
// screensaver's own record); a frame may "move the cursor" (request the quit).
struct ScriptedHost final : screensaver::SaverLoopHost {
    ScreensaverState& state;
    std::deque<std::pair<int, WindowMessage>> script;   // frame number before which the message arrives
    int framesDrawn = 0, framesShown = 0, idles = 0;
    int cursorMovesInFrame = -1;
    int maxFrames = 50;

    explicit ScriptedHost(ScreensaverState& s) : state(s) {}
    bool takeMessage(WindowMessage& message) override
    {
        if (script.empty() || script.front().first > framesDrawn + idles) return false;
        message = script.front().second;
        script.pop_front();
        return true;
    }
    void handleMessage(const WindowMessage& message) override { screensaver::windowProc(message); }
    void drawFrame() override
    {
        if (framesDrawn == cursorMovesInFrame) state.quitRequested = true;
        ++framesDrawn;
    }
    void showFrame() override { ++framesShown; }
    void idle() override { ++idles; }
    bool endRequested() override { return framesDrawn + idles >= maxFrames; }
};

WindowMessage message(MessageKind kind, bool minimised = false)
{
    WindowMessage m;
    m.kind = kind;
    m.minimised = minimised;
    return m;
}
}

TEST(SaverLoop, KeyPressEndsWithoutShowingThatFrame)
{
    ScreensaverState& state = screensaver::saverState;
    ScriptedHost host(state);
    host.script.push_back({3, message(MessageKind::KeyDown)});
    EXPECT_EQ(screensaver::runSaverLoop(state, host), 0);
    EXPECT_EQ(host.framesDrawn, 4);   // the frame after the key press is drawn ...
    EXPECT_EQ(host.framesShown, 3);   // ... but never shown
}

TEST(SaverLoop, CursorMoveEndsAfterCompletingTheFrame)
{
    ScreensaverState& state = screensaver::saverState;
    ScriptedHost host(state);
    host.cursorMovesInFrame = 5;
    host.script.push_back({2, message(MessageKind::LeftDown)});   // buttons do not end it
    host.script.push_back({2, message(MessageKind::RightDown)});
    EXPECT_EQ(screensaver::runSaverLoop(state, host), 0);
    EXPECT_EQ(host.framesDrawn, 6);
    EXPECT_EQ(host.framesShown, 5);
}

TEST(SaverLoop, MinimisedDrawsNothingButAKeyStillEndsIt)
{
    ScreensaverState& state = screensaver::saverState;
    ScriptedHost host(state);
    host.script.push_back({1, message(MessageKind::Activate, true)});
    host.script.push_back({6, message(MessageKind::KeyDown)});
    EXPECT_EQ(screensaver::runSaverLoop(state, host), 0);
    EXPECT_EQ(host.framesDrawn, 1);
    EXPECT_EQ(host.framesShown, 1);
    EXPECT_EQ(host.idles, 5);
}

TEST(SaverLoop, CloseRequestAndTerminationEndTheLoop)
{
    ScreensaverState& state = screensaver::saverState;
    ScriptedHost closing(state);
    closing.script.push_back({2, message(MessageKind::Close)});
    EXPECT_EQ(screensaver::runSaverLoop(state, closing), 0);
    EXPECT_EQ(closing.framesShown, 2);

    ScriptedHost signalled(state);
    signalled.maxFrames = 7;   // endRequested turns true, as after SIGTERM
    EXPECT_EQ(screensaver::runSaverLoop(state, signalled), 0);
    EXPECT_EQ(signalled.framesShown, 7);
}
