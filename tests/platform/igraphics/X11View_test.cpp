// SPDX-License-Identifier: GPL-3.0-or-later
// The VST 3 editor view in a real X window (Xvfb in CI): embedding, drawing read back from the
// server, synthetic clicks and drops, host resizing, and the run loop's handlers. Skips without a display.
#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/EditorView.h"
#include "igraphics/IGraphics.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "X11Pump.h" // after gtest: Xlib defines macros (None, Bool) that gtest's headers use as names

using namespace Steinberg;
using morl3test::ProbeControl;
using morl3test::TestDelegate;

namespace
{
class RunLoopDelegate : public TestDelegate
{
public:
    void OnViewRunLoop (Linux::IRunLoop* loop) override { mRunLoops.push_back (loop); }
    std::vector<Linux::IRunLoop*> mRunLoops;
};

// A host frame with a run loop that the test pumps by hand.
class TestFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid)
            || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 100; }
    uint32 PLUGIN_API release() override { return 100; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        mResizes.push_back (*newSize);
        return view->onSize (newSize);
    }
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* h, Linux::FileDescriptor fd) override
    {
        h->addRef();
        mEvents = h;
        mFd = fd;
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* h) override
    {
        if (h == mEvents)
        {
            mEvents->release();
            mEvents = nullptr;
        }
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* h, Linux::TimerInterval ms) override
    {
        h->addRef();
        mTimer = h;
        mInterval = ms;
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* h) override
    {
        if (h == mTimer)
        {
            mTimer->release();
            mTimer = nullptr;
        }
        return kResultOk;
    }

    /// One pass of the host's loop: events, then a frame.
    void pump()
    {
        if (mEvents != nullptr)
            mEvents->onFDIsSet (mFd);
        if (mTimer != nullptr)
            mTimer->onTimer();
    }

    Linux::IEventHandler* mEvents = nullptr;
    Linux::ITimerHandler* mTimer = nullptr;
    Linux::FileDescriptor mFd = -1;
    Linux::TimerInterval mInterval = 0;
    std::vector<ViewRect> mResizes;
};

class EmbeddedView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A server that has just started may refuse the first connection for a moment.
        for (int i = 0; i < 20 && mDisplay == nullptr && std::getenv ("DISPLAY") != nullptr; ++i)
            if ((mDisplay = XOpenDisplay (nullptr)) == nullptr)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (mDisplay == nullptr)
            GTEST_SKIP() << "no X display";
        mParent = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 1400, 1400, 0, 0, 0);
        XMapWindow (mDisplay, mParent);
        XSync (mDisplay, False);

        mDelegate.SetMakeGraphicsFunc (
            [this] { return iplug::igraphics::MakeGraphics (mDelegate, 680, 650, 60, 1.f); });
        mDelegate.SetLayoutFunc (
            [this] (iplug::igraphics::IGraphics* g)
            {
                using namespace iplug::igraphics;
                g->AttachCornerResizer();
                g->AttachPanelBackground (IColor::RGB (18, 18, 18));
                mProbe = static_cast<ProbeControl*> (g->AttachControl (
                    new ProbeControl ({ 100, 100, 200, 200 }, -1, IColor::RGB (0, 200, 0))));
            });
        mView = iplug::igraphics::CreateEditorView (mDelegate);
        mView->setFrame (&mFrame);
    }
    void TearDown() override
    {
        if (mView != nullptr)
        {
            mView->removed();
            mView->setFrame (nullptr);
            mView->release();
        }
        if (mDisplay != nullptr)
        {
            XDestroyWindow (mDisplay, mParent);
            XCloseDisplay (mDisplay);
        }
    }

    Window child()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree (mDisplay, mParent, &root, &parent, &children, &n);
        const Window c = n > 0 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        return c;
    }
    unsigned long pixelAt (int x, int y)
    {
        XImage* img = XGetImage (mDisplay, child(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr)
            return 0xDEADBEEF;
        const unsigned long p = XGetPixel (img, 0, 0) & 0xFFFFFF;
        XDestroyImage (img);
        return p;
    }
    /// Pumps the view until pred holds or about two seconds have gone.
    bool pumpUntil (const std::function<bool()>& pred) { return morl3test::pumpUntil (mFrame, mDisplay, pred, 200); }
    void sendButton (int type, int x, int y)
    {
        XEvent e {};
        e.xbutton.type = type;
        e.xbutton.display = mDisplay;
        e.xbutton.window = child();
        e.xbutton.root = DefaultRootWindow (mDisplay);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        XSendEvent (mDisplay, child(), False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush (mDisplay);
    }
    void attach()
    {
        ASSERT_EQ (
            mView->attached (reinterpret_cast<void*> (mParent), kPlatformTypeX11EmbedWindowID), kResultOk);
        XSync (mDisplay, False);
    }

    Display* mDisplay = nullptr;
    Window mParent = 0;
    RunLoopDelegate mDelegate;
    TestFrame mFrame;
    IPlugView* mView = nullptr;
    ProbeControl* mProbe = nullptr;
};
} // namespace

TEST_F (EmbeddedView, ReportsItsSizeAndOnlyTheX11EmbedPlatform)
{
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), 680);
    EXPECT_EQ (r.getHeight(), 650);
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (mView->canResize(), kResultFalse);
    ViewRect low (0, 0, 10000, 10); // too low for any size in the editor's aspect: the smallest
    EXPECT_EQ (mView->checkSizeConstraint (&low), kResultTrue);
    EXPECT_EQ (low.getWidth(), 340);
    EXPECT_EQ (low.getHeight(), 325);
    EXPECT_EQ (mView->attached (reinterpret_cast<void*> (mParent), kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
}

TEST_F (EmbeddedView, DrawsIntoTheHostWindowAndASyntheticClickReachesTheControl)
{
    attach();
    ASSERT_NE (mDelegate.GetUI(), nullptr);
    EXPECT_EQ (mFrame.mInterval, 16u) << "60 frames per second";
    ASSERT_NE (mFrame.mEvents, nullptr);
    EXPECT_TRUE (pumpUntil ([this] { return pixelAt (150, 150) == 0x00C800; }))
        << std::hex << pixelAt (150, 150);
    EXPECT_EQ (pixelAt (50, 50), 0x121212u);

    sendButton (ButtonPress, 150, 150);
    sendButton (ButtonRelease, 150, 150);
    EXPECT_TRUE (pumpUntil ([this] { return mProbe->mEvents.size() >= 2; }));
    EXPECT_EQ (mProbe->mEvents, (std::vector<std::string> { "down", "up" }));
}

TEST_F (EmbeddedView, RemovingTheViewClosesTheEditorAndHandsBackTheRunLoop)
{
    attach();
    ASSERT_EQ (mDelegate.mRunLoops.size(), 1u);
    EXPECT_NE (mDelegate.mRunLoops[0], nullptr);
    mView->removed();
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
    EXPECT_EQ (mFrame.mTimer, nullptr);
    EXPECT_EQ (mFrame.mEvents, nullptr);
    ASSERT_EQ (mDelegate.mRunLoops.size(), 2u);
    EXPECT_EQ (mDelegate.mRunLoops[1], nullptr);
    XSync (mDisplay, False);
    EXPECT_EQ (child(), 0u) << "the child window is gone";
    // A second attach opens a fresh editor.
    attach();
    EXPECT_NE (mDelegate.GetUI(), nullptr);
}

TEST_F (EmbeddedView, CornerResizerAsksTheHostAndTheHostsOnSizeScalesTheWindow)
{
    attach();
    auto* g = mDelegate.GetUI();
    g->OnMouseDown (675, 645, { true });
    g->OnMouseMove (1355, 1295, { true });
    g->OnMouseUp (1355, 1295, { true });
    ASSERT_EQ (mFrame.mResizes.size(), 1u);
    EXPECT_EQ (mFrame.mResizes[0].getWidth(), 1360);
    EXPECT_FLOAT_EQ (g->GetDrawScale(), 2.f);
    ViewRect r;
    mView->getSize (&r);
    EXPECT_EQ (r.getHeight(), 1300);
    XWindowAttributes a {};
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            XGetWindowAttributes (mDisplay, child(), &a);
            return a.width == 1360;
        }));
    EXPECT_TRUE (pumpUntil ([this] { return pixelAt (300, 300) == 0x00C800; }))
        << "the control at twice the size";
    EXPECT_FLOAT_EQ (mDelegate.GetLastScale(), 2.f);
}

TEST_F (EmbeddedView, FileDroppedOverXdndReachesTheControlUnderThePointer)
{
    attach();
    ASSERT_TRUE (pumpUntil ([this] { return child() != 0; }));
    auto atom = [this] (const char* n) { return XInternAtom (mDisplay, n, False); };
    const Window source = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput (mDisplay, source, PropertyChangeMask);
    XSetSelectionOwner (mDisplay, atom ("XdndSelection"), source, CurrentTime);
    auto send = [&] (const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = mDisplay;
        e.xclient.window = child();
        e.xclient.message_type = atom (type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long (source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent (mDisplay, child(), False, NoEventMask, &e);
        XFlush (mDisplay);
    };
    int cx = 0, cy = 0;
    Window dummy = 0;
    XTranslateCoordinates (mDisplay, child(), DefaultRootWindow (mDisplay), 150, 150, &cx, &cy, &dummy);
    send ("XdndEnter", 5L << 24, long (atom ("text/uri-list")), 0, 0);
    send ("XdndPosition", 0, (long (cx) << 16) | long (cy), CurrentTime, long (atom ("XdndActionCopy")));
    send ("XdndDrop", 0, CurrentTime, 0, 0);

    // Answer the view's request for the selection, as a file manager would.
    bool served = false, finished = false, accepted = false;
    const std::string uri = "file:///tmp/Dropped%20Preset.mrl3preset\r\n";
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            while (XPending (mDisplay) > 0)
            {
                XEvent e;
                XNextEvent (mDisplay, &e);
                if (e.type == SelectionRequest)
                {
                    const auto& req = e.xselectionrequest;
                    XChangeProperty (mDisplay, req.requestor, req.property, atom ("text/uri-list"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*> (uri.data()),
                        int (uri.size()));
                    XEvent n {};
                    n.xselection.type = SelectionNotify;
                    n.xselection.requestor = req.requestor;
                    n.xselection.selection = req.selection;
                    n.xselection.target = req.target;
                    n.xselection.property = req.property;
                    n.xselection.time = req.time;
                    XSendEvent (mDisplay, req.requestor, False, NoEventMask, &n);
                    XFlush (mDisplay);
                    served = true;
                }
                else if (e.type == ClientMessage && e.xclient.message_type == atom ("XdndFinished"))
                {
                    finished = true;
                    accepted = (e.xclient.data.l[1] & 1) != 0;
                }
            }
            return finished;
        }));
    EXPECT_TRUE (served);
    EXPECT_TRUE (accepted);
    EXPECT_EQ (mProbe->mDropped, (std::vector<std::string> { "/tmp/Dropped Preset.mrl3preset" }));
    XDestroyWindow (mDisplay, source);
}
