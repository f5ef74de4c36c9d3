// SPDX-License-Identifier: GPL-3.0-or-later
// The VST 3 editor view embedded in a window of a real X server (Xvfb in CI), with a host frame whose
// run loop the test pumps by hand, and the X requests a host or another client makes to it.
#pragma once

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
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "X11Pump.h" // after gtest: Xlib defines macros (None, Bool) that gtest's headers use as names

namespace morl3test
{
using namespace Steinberg;

/// Protocol errors on the test's own connection (the editor has its own, which never reports here); the
/// tests provoke some on purpose, which must not end the program.
inline int gTestXErrors = 0;
inline int countTestXError (Display*, XErrorEvent*)
{
    ++gTestXErrors;
    return 0;
}

class RunLoopDelegate : public TestDelegate
{
public:
    void OnViewRunLoop (IPlugView*, Linux::IRunLoop* loop) override { mRunLoops.push_back (loop); }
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

/// A field that opens the text entry on a press, as the preset strip's name field does.
class NameField : public ProbeControl
{
public:
    explicit NameField (const iplug::igraphics::IRECT& r)
        : ProbeControl (r, -1, iplug::igraphics::IColor::RGB (60, 60, 200))
    {
    }
    void OnMouseDown (float, float, const iplug::igraphics::IMouseMod&) override
    {
        GetUI()->CreateTextEntry (
            *this, iplug::igraphics::IText (14.f, iplug::igraphics::COLOR_WHITE), GetRECT(), "old");
    }
};

class EmbeddedView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDisplay = morl3test::openTestDisplay();
        if (mDisplay == nullptr)
            GTEST_SKIP() << "no X display";
        gTestXErrors = 0;
        mOldErrorHandler = XSetErrorHandler (countTestXError);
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
                mNameField
                    = static_cast<NameField*> (g->AttachControl (new NameField ({ 300, 100, 420, 130 })));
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
            XSync (mDisplay, False);
            XSetErrorHandler (mOldErrorHandler);
            XCloseDisplay (mDisplay);
        }
    }

    Window child() { return firstChild (mDisplay, mParent); }
    bool viewable (Window w)
    {
        XWindowAttributes a {};
        return w != 0 && XGetWindowAttributes (mDisplay, w, &a) != 0 && a.map_state == IsViewable;
    }
    /// The pixel on the server, or 0xDEADBEEF while the window is not on screen (not yet mapped).
    unsigned long pixelAt (int x, int y)
    {
        if (!viewable (child()))
            return 0xDEADBEEF;
        XImage* img = XGetImage (mDisplay, child(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr)
            return 0xDEADBEEF;
        const unsigned long p = XGetPixel (img, 0, 0) & 0xFFFFFF;
        XDestroyImage (img);
        return p;
    }
    /// Pumps the view until pred holds or about two seconds have gone.
    bool pumpUntil (const std::function<bool()>& pred)
    {
        return morl3test::pumpUntil (mFrame, mDisplay, pred, 200);
    }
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

    /// A few rounds of the host's loop, for what has no sign of its own to wait for.
    void settle()
    {
        morl3test::pumpUntil (
            mFrame, mDisplay, [] { return false; }, 10);
    }
    /// Real input through XTest: the pointer to (x, y) of the editor, then button 1 pressed and released.
    void click (int x, int y) { morl3test::xtestClick (mDisplay, child(), x, y); }
    void movePointerTo (int x, int y)
    {
        int rx = 0, ry = 0;
        Window unused = 0;
        XTranslateCoordinates (mDisplay, child(), DefaultRootWindow (mDisplay), x, y, &rx, &ry, &unused);
        XTestFakeMotionEvent (mDisplay, -1, rx, ry, CurrentTime);
        XFlush (mDisplay);
    }
    void tap (KeySym key)
    {
        const unsigned code = XKeysymToKeycode (mDisplay, key);
        XTestFakeKeyEvent (mDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent (mDisplay, code, False, CurrentTime);
        XFlush (mDisplay);
    }
    /// Key presses that reached the host's window so far (keysyms), taken from the test's queue.
    std::vector<KeySym> hostKeys()
    {
        XSync (mDisplay, False);
        for (XEvent e; XCheckTypedWindowEvent (mDisplay, mParent, KeyPress, &e);)
            mHostKeys.push_back (XLookupKeysym (&e.xkey, 0));
        return mHostKeys;
    }
    bool hasXTest()
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension (mDisplay, &event, &error, &major, &minor) != 0;
    }
    Atom atom (const char* name) { return XInternAtom (mDisplay, name, False); }
    /// An _XEMBED message from the embedder (the parent) to the editor's window.
    void sendXEmbed (Window client, long message, long data1 = 0, long data2 = 0)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = client;
        e.xclient.message_type = atom ("_XEMBED");
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = message;
        e.xclient.data.l[3] = data1;
        e.xclient.data.l[4] = data2;
        XSendEvent (mDisplay, client, False, NoEventMask, &e);
        XFlush (mDisplay);
    }

    Display* mDisplay = nullptr;
    int (*mOldErrorHandler) (Display*, XErrorEvent*) = nullptr;
    Window mParent = 0;
    RunLoopDelegate mDelegate;
    TestFrame mFrame;
    IPlugView* mView = nullptr;
    ProbeControl* mProbe = nullptr;
    NameField* mNameField = nullptr;
    std::vector<KeySym> mHostKeys;
};

// The XEmbed messages the tests send and expect.
constexpr long kEmbeddedNotify = 0, kWindowActivate = 1, kRequestFocus = 3, kFocusIn = 4, kFocusOut = 5;
} // namespace morl3test
