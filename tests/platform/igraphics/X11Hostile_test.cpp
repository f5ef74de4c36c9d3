// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's window against a host that gets the order wrong and against other clients on the same
// display that lie, vanish or flood it: whatever they do, the editor's connection reports nothing to the
// program's Xlib handlers, the program carries on, and a view whose window can't go on closes quietly.
#include "EmbeddedViewFixture.h"
#include "PrivateXServer.h"

#include "igraphics/EditorSession.h"
#include "igraphics/InputRouter.h"
#include "igraphics/X11Window.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using morl3test::EmbeddedView;
using morl3test::gTestXErrors;
using morl3test::ProbeControl;
using namespace Steinberg;

namespace
{
constexpr int16 kEscape = 6; // the VST 3 virtual key

/// A drag target that keeps every position it was dragged to.
class DragLog : public ProbeControl
{
public:
    using ProbeControl::ProbeControl;
    void OnMouseDrag (float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& m) override
    {
        ProbeControl::OnMouseDrag (x, y, dX, dY, m);
        mDrags.push_back ({ x, y });
    }
    std::vector<std::pair<float, float>> mDrags;
};

class HostileX11 : public EmbeddedView
{
protected:
    /// Pumps until the view has let go of the connection's fd handler: it closed its window.
    bool windowClosed()
    {
        return morl3test::pumpUntil (
            mFrame, mDisplay, [this] { return mFrame.mEvents == nullptr; }, 200);
    }
    /// Any event from the test's connection to the editor's window.
    void sendTo (Window w, XEvent e, long mask)
    {
        e.xany.display = mDisplay;
        e.xany.window = w;
        XSendEvent (mDisplay, w, False, mask, &e);
    }
    void sendClient (Window w, const char* type, const std::array<long, 5>& data)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.message_type = atom (type);
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            e.xclient.data.l[i] = data[std::size_t (i)];
        sendTo (w, e, NoEventMask);
        XFlush (mDisplay);
    }
    /// XdndStatus answers the editor sent to window, in order: whether each accepted.
    std::vector<bool> statusesTo (Window w)
    {
        std::vector<bool> accepted;
        XSync (mDisplay, False);
        for (XEvent e; XCheckTypedWindowEvent (mDisplay, w, ClientMessage, &e);)
            if (e.xclient.message_type == atom ("XdndStatus"))
                accepted.push_back ((e.xclient.data.l[1] & 1) != 0);
        return accepted;
    }
    /// A window id no client has made.
    Window nonexistent() const { return (mParent | 0xFFFF) - 7; }
    bool drawsTheProbe()
    {
        return pumpUntil ([this] { return pixelAt (150, 150) == 0x00C800; });
    }
};
} // namespace

TEST_F (HostileX11, AParentThatDoesNotExistIsRefusedWithNothingLeftBehind)
{
    for (const unsigned long bogus : { (unsigned long)nonexistent(), 0x1'0000'0001ul, ~0ul })
    {
        EXPECT_EQ (
            mView->attached (reinterpret_cast<void*> (bogus), kPlatformTypeX11EmbedWindowID), kResultFalse)
            << std::hex << bogus;
        EXPECT_EQ (mDelegate.GetUI(), nullptr) << "the editor was closed again";
        EXPECT_EQ (mFrame.mEvents, nullptr);
        EXPECT_EQ (mFrame.mTimer, nullptr);
    }
    // The same view then opens on a parent that exists.
    attach();
    EXPECT_TRUE (drawsTheProbe());
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (HostileX11, AParentDestroyedBeforeRemovedClosesTheWindowQuietlyAndRemovedStillWorks)
{
    attach();
    ASSERT_TRUE (drawsTheProbe());
    XDestroyWindow (mDisplay, mParent);
    XSync (mDisplay, False);
    EXPECT_TRUE (windowClosed());
    EXPECT_NE (mFrame.mTimer, nullptr) << "the view lives on until the host removes it";
    mFrame.pump();
    EXPECT_EQ (mView->removed(), kResultOk);
    EXPECT_EQ (mFrame.mTimer, nullptr);
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
    mParent = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 10, 10, 0, 0, 0);
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (HostileX11, AnotherClientKillingTheEditorsConnectionClosesTheViewAndTheProgramCarriesOn)
{
    attach();
    ASSERT_TRUE (drawsTheProbe());
    XKillClient (mDisplay, child()); // as xkill does, on the client that made the window
    XSync (mDisplay, False);
    EXPECT_TRUE (windowClosed());
    EXPECT_EQ (child(), 0u) << "the server freed the window with its client";
    for (int i = 0; i < 5; ++i)
        mFrame.pump();
    EXPECT_EQ (mView->removed(), kResultOk);
    // A fresh attach opens on a connection of its own again.
    attach();
    EXPECT_TRUE (drawsTheProbe());
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (HostileX11, XdndFromASourceThatIsGoneOrLiesAboutItsTypeListIsRefusedAndTheNextDragStillWorks)
{
    attach();
    ASSERT_TRUE (drawsTheProbe());
    const Window target = child();
    const long uriList = long (atom ("text/uri-list"));
    int rx = 0, ry = 0;
    Window unused = 0;
    XTranslateCoordinates (mDisplay, target, DefaultRootWindow (mDisplay), 150, 150, &rx, &ry, &unused);
    const long where = (long (rx) << 16) | long (ry);

    // A source that does not exist, with its types in a list property on it, then its positions.
    sendClient (target, "XdndEnter", { long (nonexistent()), (5L << 24) | 1, 0, 0, 0 });
    sendClient (target, "XdndPosition", { long (nonexistent()), 0, where, CurrentTime, 0 });
    sendClient (target, "XdndDrop", { long (nonexistent()), 0, CurrentTime, 0, 0 });
    settle();

    // A source whose XdndTypeList claims ATOM but holds 8-bit items: as many bytes as it says atoms, among
    // which the uri list's atom would be if the bytes were read as atoms past their end.
    const Window liar = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 1, 1, 0, 0, 0);
    std::vector<unsigned char> bytes (4096, 0x11);
    XChangeProperty (
        mDisplay, liar, atom ("XdndTypeList"), XA_ATOM, 8, PropModeReplace, bytes.data(), int (bytes.size()));
    sendClient (target, "XdndEnter", { long (liar), (5L << 24) | 1, 0, 0, 0 });
    sendClient (target, "XdndPosition", { long (liar), 0, where, CurrentTime, 0 });
    settle();
    EXPECT_EQ (statusesTo (liar), (std::vector<bool> { false }));
    sendClient (target, "XdndLeave", { long (liar), 0, 0, 0, 0 });

    // A source that quits in the middle of its drag.
    const Window quitter = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 1, 1, 0, 0, 0);
    sendClient (target, "XdndEnter", { long (quitter), 5L << 24, uriList, 0, 0 });
    XDestroyWindow (mDisplay, quitter);
    sendClient (target, "XdndPosition", { long (quitter), 0, where, CurrentTime, 0 });
    sendClient (target, "XdndDrop", { long (quitter), 0, CurrentTime, 0, 0 });
    settle();

    // A source that tells the truth, with its list in the property as 32-bit atoms.
    const long list[]
        = { long (atom ("UTF8_STRING")), long (atom ("text/plain")), long (atom ("STRING")), uriList };
    XChangeProperty (mDisplay, liar, atom ("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*> (list), 4);
    sendClient (target, "XdndEnter", { long (liar), (5L << 24) | 1, 0, 0, 0 });
    sendClient (target, "XdndPosition", { long (liar), 0, where, CurrentTime, 0 });
    settle();
    EXPECT_EQ (statusesTo (liar), (std::vector<bool> { true }));
    sendClient (target, "XdndLeave", { long (liar), 0, 0, 0, 0 });
    XDestroyWindow (mDisplay, liar);

    EXPECT_NE (mFrame.mEvents, nullptr) << "the window is still open";
    sendButton (ButtonPress, 150, 150);
    sendButton (ButtonRelease, 150, 150);
    EXPECT_TRUE (pumpUntil ([this] { return mProbe->mEvents.size() >= 2; }));
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (HostileX11, AnEmbedderThatDoesNotExistIsForgottenWhenTheEntryAsksItForTheFocus)
{
    attach();
    ASSERT_TRUE (drawsTheProbe());
    const Window client = child();
    sendXEmbed (client, morl3test::kEmbeddedNotify, long (nonexistent()), 0);
    settle();
    // The name field's entry asks the embedder it was told of for the focus.
    sendButton (ButtonPress, 360, 115);
    sendButton (ButtonRelease, 360, 115);
    ASSERT_TRUE (pumpUntil ([this] { return mDelegate.GetUI()->IsTextEntryOpen(); }));
    settle();
    EXPECT_NE (mFrame.mEvents, nullptr) << "the window is still open";
    // No embedder any more: the entry takes the keys itself, from the X focus, as without XEmbed.
    XSelectInput (mDisplay, mParent, KeyPressMask);
    mView->onKeyDown (0, kEscape, 0);
    settle();
    // A press this close to the one that opened the entry would count as its double-click's second.
    std::this_thread::sleep_for (
        std::chrono::duration<double> (iplug::igraphics::InputRouter::kDoubleClickSeconds + 0.1));
    sendButton (ButtonPress, 360, 115);
    sendButton (ButtonRelease, 360, 115);
    ASSERT_TRUE (pumpUntil ([this] { return mDelegate.GetUI()->IsTextEntryOpen(); }));
    settle();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (mDisplay, &focus, &revert);
    EXPECT_EQ (focus, client) << "the editor took the X focus, no longer asking the missing embedder";
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (HostileX11, TheParentUnmappedAndMappedWhileTheEntryTakesAndGivesBackTheFocusCostsNothing)
{
    attach();
    ASSERT_TRUE (drawsTheProbe());
    // Another client keeps unmapping and mapping the parent, so that the parent is unmapped now and then
    // between the editor's check that it is viewable and its focus request.
    std::atomic<bool> stop { false };
    std::thread flicker (
        [&]
        {
            Display* other = XOpenDisplay (nullptr);
            if (other == nullptr)
                return;
            for (bool mapped = false; !stop; mapped = !mapped)
            {
                if (mapped)
                    XMapWindow (other, mParent);
                else
                    XUnmapWindow (other, mParent);
                XSync (other, False);
            }
            XMapWindow (other, mParent);
            XSync (other, False);
            XCloseDisplay (other);
        });
    auto* g = mDelegate.GetUI();
    for (int i = 0; i < 300 && mFrame.mEvents != nullptr; ++i)
    {
        g->CreateTextEntry (*mNameField, iplug::igraphics::IText (14.f, iplug::igraphics::COLOR_WHITE),
            mNameField->GetRECT(), "old");
        mFrame.pump();
        mView->onKeyDown (0, kEscape, 0);
        mFrame.pump();
    }
    stop = true;
    flicker.join();
    EXPECT_NE (mFrame.mEvents, nullptr) << "the window is still open";
    EXPECT_TRUE (drawsTheProbe());
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (HostileX11, AMotionThatCameAfterTheReleaseIsNotMergedIntoTheDrag)
{
    DragLog* knob = nullptr;
    mDelegate.SetLayoutFunc (
        [&] (iplug::igraphics::IGraphics* g)
        {
            g->AttachPanelBackground (iplug::igraphics::IColor::RGB (18, 18, 18));
            knob = static_cast<DragLog*> (g->AttachControl (new DragLog ({ 100, 100, 200, 200 })));
        });
    attach();
    ASSERT_TRUE (pumpUntil ([this] { return viewable (child()); }));
    // Press, two motions of the drag, release, then a motion with no button: all queued while the host
    // is busy, so the editor reads them in one go.
    const Window w = child();
    auto motion = [&] (int x, int y, unsigned state)
    {
        XEvent e {};
        e.xmotion.type = MotionNotify;
        e.xmotion.root = DefaultRootWindow (mDisplay);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        e.xmotion.same_screen = True;
        sendTo (w, e, PointerMotionMask);
    };
    sendButton (ButtonPress, 150, 150);
    motion (150, 140, Button1Mask);
    motion (150, 130, Button1Mask);
    sendButton (ButtonRelease, 150, 130);
    motion (400, 600, 0);
    XSync (mDisplay, False);
    ASSERT_TRUE (pumpUntil ([&] { return knob->mEvents.size() >= 3; }));
    ASSERT_FALSE (knob->mDrags.empty());
    EXPECT_EQ (knob->mDrags.back(), (std::pair<float, float> { 150.f, 130.f }))
        << "the drag ended where the release was";
    EXPECT_EQ (knob->mEvents[0], "down");
    EXPECT_EQ (knob->mEvents[2], "up");
}

namespace
{
/// The editor's window itself on the test display, without the view around it: what it sends.
class EditorWindow : public EmbeddedView
{
protected:
    void open()
    {
        mGraphics = iplug::igraphics::OpenEditor (mDelegate);
        ASSERT_NE (mGraphics, nullptr);
        mWindow = std::make_unique<iplug::igraphics::X11Window> (*mGraphics, mParent);
        ASSERT_TRUE (mWindow->IsOpen());
        mWindow->EnsureMapped();
        for (int i = 0; i < 100 && !viewable (child()); ++i)
        {
            XSync (mDisplay, False);
            mWindow->ProcessEvents();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ASSERT_TRUE (viewable (child()));
        mWindow->Tick();
    }
    /** Whether the child shows `rgb` at (x, y) within about two seconds, the window ticking meanwhile. The
        window's frames travel on a connection of their own, which the server may serve after this one's
        request for the pixel. */
    bool shows (int x, int y, unsigned long rgb)
    {
        for (int i = 0; i < 200; ++i)
        {
            XSync (mDisplay, False);
            if (pixelAt (x, y) == rgb)
                return true;
            mWindow->ProcessEvents();
            mWindow->Tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }
    void TearDown() override
    {
        mWindow.reset();
        if (mGraphics)
            iplug::igraphics::CloseEditor (mDelegate, std::move (mGraphics));
        EmbeddedView::TearDown();
    }
    std::unique_ptr<iplug::igraphics::IGraphics> mGraphics;
    std::unique_ptr<iplug::igraphics::X11Window> mWindow;
};
} // namespace

TEST_F (EditorWindow, AFloodOfExposesAndWheelEventsIsHandledABoundedBatchPerCallAndPutOncePerFrame)
{
    open();
    const Window w = child();
    constexpr int kFlood = 3000;
    for (int i = 0; i < kFlood; ++i)
    {
        XEvent e {};
        if (i % 2 == 0)
        {
            e.xexpose.type = Expose;
            e.xexpose.x = (i * 7) % 600;
            e.xexpose.y = (i * 13) % 600;
            e.xexpose.width = 680;
            e.xexpose.height = 650;
            e.xany.window = w;
            XSendEvent (mDisplay, w, False, ExposureMask, &e);
        }
        else
        {
            e.xbutton.type = ButtonPress;
            e.xbutton.window = w;
            e.xbutton.x = e.xbutton.y = 150;
            e.xbutton.button = Button4;
            e.xbutton.same_screen = True;
            XSendEvent (mDisplay, w, False, ButtonPressMask, &e);
        }
    }
    XSync (mDisplay, False);
    int calls = 0;
    std::size_t wheels = 0, mostPerCall = 0;
    for (; calls < 1000 && wheels < std::size_t (kFlood / 2); ++calls)
    {
        mWindow->ProcessEvents();
        mostPerCall = std::max (mostPerCall, mProbe->mEvents.size() - wheels);
        wheels = mProbe->mEvents.size();
        mWindow->Tick();
        EXPECT_LE (mWindow->PutsInLastFrame(), int (iplug::igraphics::DirtyRegion::kMaxRects))
            << "a frame puts the exposed areas once, not once per Expose";
    }
    EXPECT_EQ (wheels, std::size_t (kFlood / 2)) << "every event was handled in the end";
    EXPECT_LE (mostPerCall, std::size_t (iplug::igraphics::X11Window::kMaxEventsPerCall / 2 + 1));
    EXPECT_GE (calls, kFlood / iplug::igraphics::X11Window::kMaxEventsPerCall);
    EXPECT_TRUE (shows (150, 150, 0x00C800)) << std::hex << pixelAt (150, 150);
}

TEST_F (EditorWindow, OnALocalServerFramesGoThroughMemoryPassedAsAFile)
{
    open();
    EXPECT_TRUE (mWindow->UsesSharedMemory());
    EXPECT_TRUE (mWindow->SharedMemoryPassedAsFile()) << "the server offers MIT-SHM 1.2";
    EXPECT_TRUE (shows (150, 150, 0x00C800)) << std::hex << pixelAt (150, 150);
}

namespace
{
/// The editor on a server of its own: screen 0 of 16 bits, screen 1 of 24, neither shared memory nor
/// requests longer than 256 KB, so every frame goes through the connection in pieces.
class OtherScreens : public EmbeddedView
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (mServer.Running()) << "Xvfb did not start";
        EmbeddedView::SetUp();
    }
    /// The parent's pixel at (x, y) of the child, as 0xRRGGBB at 8 bits a channel whatever the depth.
    unsigned long rgbAt (Window w, int x, int y)
    {
        if (!viewable (w))
            return 0xDEADBEEF;
        XImage* img = XGetImage (mDisplay, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr)
            return 0xDEADBEEF;
        const unsigned long p = XGetPixel (img, 0, 0);
        auto channel = [p] (unsigned long mask)
        {
            const int shift = __builtin_ctzl (mask), bits = __builtin_popcountl (mask);
            return (((p & mask) >> shift) * 255 + ((1ul << bits) - 1) / 2) / ((1ul << bits) - 1);
        };
        const unsigned long rgb
            = (channel (img->red_mask) << 16) | (channel (img->green_mask) << 8) | channel (img->blue_mask);
        XDestroyImage (img);
        return rgb;
    }
    /// Every channel of a within a 5-bit step of b's.
    static bool nearly (unsigned long a, unsigned long b)
    {
        for (int shift : { 0, 8, 16 })
            if (std::abs (long ((a >> shift) & 0xFF) - long ((b >> shift) & 0xFF)) > 8)
                return false;
        return true;
    }
    morl3test::PrivateXServer mServer { { "-screen", "0", "1024x768x16", "-screen", "1", "1024x768x24",
        "-extension", "MIT-SHM", "-extension", "BIG-REQUESTS" } };
};
} // namespace

TEST_F (OtherScreens, OnASixteenBitScreenThePixelsAreRight)
{
    ASSERT_EQ (DefaultDepth (mDisplay, 0), 16);
    attach();
    // Each channel as near as 5 or 6 bits come: a 32-bit pixel sent as is would read back as noise.
    EXPECT_TRUE (pumpUntil ([this] { return nearly (rgbAt (child(), 150, 150), 0x00C800); }))
        << std::hex << rgbAt (child(), 150, 150);
    for (const auto& [x, y] : { std::pair (50, 50), std::pair (5, 640), std::pair (670, 640) })
        EXPECT_TRUE (nearly (rgbAt (child(), x, y), 0x121212))
            << x << ", " << y << ": " << std::hex << rgbAt (child(), x, y);
    EXPECT_EQ (gTestXErrors, 0);
}

TEST_F (OtherScreens, AParentOnTheSecondScreenGetsTheEditorDrawnThere)
{
    ASSERT_GE (ScreenCount (mDisplay), 2);
    const Window second = XCreateSimpleWindow (mDisplay, RootWindow (mDisplay, 1), 0, 0, 900, 900, 0, 0, 0);
    XMapWindow (mDisplay, second);
    XSync (mDisplay, False);
    ASSERT_EQ (mView->attached (reinterpret_cast<void*> (second), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE (
        pumpUntil ([&] { return rgbAt (morl3test::firstChild (mDisplay, second), 150, 150) == 0x00C800; }))
        << std::hex << rgbAt (morl3test::firstChild (mDisplay, second), 150, 150);
    EXPECT_EQ (rgbAt (morl3test::firstChild (mDisplay, second), 670, 640), 0x121212u);
    mView->removed();
    XDestroyWindow (mDisplay, second);
    XSync (mDisplay, False);
    EXPECT_EQ (gTestXErrors, 0);
}
