// SPDX-License-Identifier: GPL-3.0-or-later
// The VST 3 editor view in a real X window (Xvfb in CI): embedding, drawing read back from the
// server, synthetic clicks and drops, host resizing, and the run loop's handlers. Skips without a display.
#include "EmbeddedViewFixture.h"

using morl3test::EmbeddedView;
using morl3test::kEmbeddedNotify;
using morl3test::kFocusIn;
using morl3test::kFocusOut;
using morl3test::kRequestFocus;
using morl3test::kWindowActivate;
using namespace Steinberg;

// Nothing is attached here, so the last line also proves that an attach refused for the wrong
// platform leaves the delegate without a UI.
TEST_F (EmbeddedView, ReportsItsSizeAndOnlyTheX11EmbedPlatform)
{
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), 680);
    EXPECT_EQ (r.getHeight(), 650);
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
    // The host may not drag the size; the editor's own corner resizer asks the host instead, as a
    // later test shows.
    EXPECT_EQ (mView->canResize(), kResultFalse);
    ViewRect low (0, 0, 10000, 10); // too low for any size in the editor's aspect: the smallest
    EXPECT_EQ (mView->checkSizeConstraint (&low), kResultTrue);
    // 340 × 325 is exactly half of 680 × 650, the smallest size that keeps the editor's aspect.
    EXPECT_EQ (low.getWidth(), 340);
    EXPECT_EQ (low.getHeight(), 325);
    EXPECT_EQ (mView->attached (reinterpret_cast<void*> (mParent), kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
}

TEST_F (EmbeddedView, DrawsIntoTheHostWindowAndASyntheticClickReachesTheControl)
{
    attach();
    ASSERT_NE (mDelegate.GetUI(), nullptr);
    // The period the view asks of the host frame's timer, in milliseconds; 16 ms gives 62.5 ticks
    // a second, which the timer test thins to 60 frames.
    EXPECT_EQ (mFrame.mInterval, 16u) << "60 frames per second";
    ASSERT_NE (mFrame.mEvents, nullptr);
    // Drawing reaches the server asynchronously, so events are pumped until the control's colour
    // shows at its centre; the streamed hex value explains a timeout.
    EXPECT_TRUE (pumpUntil ([this] { return pixelAt (150, 150) == 0x00C800; }))
        << std::hex << pixelAt (150, 150);
    // A point outside the control keeps the background colour.
    EXPECT_EQ (pixelAt (50, 50), 0x121212u);

    // ButtonPress and ButtonRelease are X event types, so the click goes through the view's X
    // event handling rather than a direct call on the graphics object.
    sendButton (ButtonPress, 150, 150);
    sendButton (ButtonRelease, 150, 150);
    EXPECT_TRUE (pumpUntil ([this] { return mProbe->mEvents.size() >= 2; }));
    EXPECT_EQ (mProbe->mEvents, (std::vector<std::string> { "down", "up" }));
}

TEST_F (EmbeddedView, RemovingTheViewClosesTheEditorAndHandsBackTheRunLoop)
{
    attach();
    // Each run loop the view hands the delegate is recorded: the live one on attach, then nullptr
    // on removal.
    ASSERT_EQ (mDelegate.mRunLoops.size(), 1u);
    EXPECT_NE (mDelegate.mRunLoops[0], nullptr);
    mView->removed();
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
    EXPECT_EQ (mFrame.mTimer, nullptr);
    EXPECT_EQ (mFrame.mEvents, nullptr);
    ASSERT_EQ (mDelegate.mRunLoops.size(), 2u);
    EXPECT_EQ (mDelegate.mRunLoops[1], nullptr);
    // The sync makes the server finish the destroy before the window tree is queried.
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
    // A press just inside the bottom-right corner of the 680 × 650 editor grabs the resizer;
    // dragging 680 by 650 further asks for 1360 × 1300, twice the size, as one resize request to
    // the host.
    g->OnMouseDown (675, 645, { true });
    g->OnMouseMove (1355, 1295, { true });
    g->OnMouseUp (1355, 1295, { true });
    ASSERT_EQ (mFrame.mResizes.size(), 1u);
    EXPECT_EQ (mFrame.mResizes[0].getWidth(), 1360);
    // The scale is 2 as soon as the host took the request; the X window follows only once the
    // server has handled the resize, hence the pump below.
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
    // 300, 300 is the earlier 150, 150 scaled by 2, so the control must now be drawn there.
    EXPECT_TRUE (pumpUntil ([this] { return pixelAt (300, 300) == 0x00C800; }))
        << "the control at twice the size";
    EXPECT_FLOAT_EQ (mDelegate.GetLastScale(), 2.f);
}

TEST_F (EmbeddedView, FileDroppedOverXdndReachesTheControlUnderThePointer)
{
    attach();
    ASSERT_TRUE (pumpUntil ([this] { return child() != 0; }));
    auto atom = [this] (const char* n) { return XInternAtom (mDisplay, n, False); };
    // A 1 × 1 window off the root plays the drag source; owning XdndSelection makes the view's
    // conversion request come back to this display.
    const Window source = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput (mDisplay, source, PropertyChangeMask);
    XSetSelectionOwner (mDisplay, atom ("XdndSelection"), source, CurrentTime);
    // Every XDND client message carries the source window in l[0]; the other four longs differ by
    // message.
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
    // XdndPosition takes root coordinates, so the point 150, 150 inside the child is translated to
    // the root first.
    XTranslateCoordinates (mDisplay, child(), DefaultRootWindow (mDisplay), 150, 150, &cx, &cy, &dummy);
    // The top byte of l[1] is the protocol version, 5 here, and l[2] the first offered type; bit 0
    // of l[1] stays clear, so no longer type list is announced.
    send ("XdndEnter", 5L << 24, long (atom ("text/uri-list")), 0, 0);
    // l[2] packs the root x into the high 16 bits and y into the low 16; l[4] asks for a copy.
    send ("XdndPosition", 0, (long (cx) << 16) | long (cy), CurrentTime, long (atom ("XdndActionCopy")));
    send ("XdndDrop", 0, CurrentTime, 0, 0);

    // Answer the view's request for the selection, as a file manager would.
    bool served = false, finished = false, accepted = false;
    // A uri-list line ends in CR LF; to give the expected path the view must strip that, drop the
    // file scheme and turn %20 back into a space.
    const std::string uri = "file:///tmp/Dropped%20Preset.mrl3preset\r\n";
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            // All pending events are drained on each pump, since the selection request and
            // XdndFinished both arrive on this display among other events.
            while (XPending (mDisplay) > 0)
            {
                XEvent e;
                XNextEvent (mDisplay, &e);
                if (e.type == SelectionRequest)
                {
                    const auto& req = e.xselectionrequest;
                    // The reply is 8-bit data of the uri-list type in the property the requestor
                    // named; the SelectionNotify below tells it the property is ready.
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
                    // Bit 0 of XdndFinished's l[1] says whether the target accepted the drop.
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

// No XEmbed message is ever sent here, so the view must map its own window after a few frames.
TEST_F (EmbeddedView, AHostThatOnlyReparentsSeesTheEditorMapItselfAFewFramesLater)
{
    attach();
    ASSERT_NE (child(), 0u);
    EXPECT_FALSE (viewable (child())) << "under XEmbed the embedder maps the window";
    EXPECT_TRUE (pumpUntil ([this] { return viewable (child()); }));
    EXPECT_TRUE (pumpUntil ([this] { return pixelAt (150, 150) == 0x00C800; }));
}

TEST_F (EmbeddedView, AnXEmbedHostReadsTheInfoAtCreationMapsTheEditorItselfAndItDrawsAndTakesAClick)
{
    if (!hasXTest())
        GTEST_SKIP() << "no XTest";
    // The embedder watches its window for a child being created, as XEmbed hosts do.
    XSelectInput (mDisplay, mParent, SubstructureNotifyMask);
    // The sync puts the parent's event mask in place before attach creates the child, so its
    // CreateNotify cannot be missed.
    XSync (mDisplay, False);
    attach();
    XEvent e {};
    ASSERT_TRUE (
        pumpUntil ([&] { return XCheckTypedWindowEvent (mDisplay, mParent, CreateNotify, &e) != 0; }));
    const Window client = e.xcreatewindow.window;
    ASSERT_EQ (client, child());

    // There, at CreateNotify: protocol version 0, flags 0 (not mapped), and really not mapped.
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Two 32-bit items are read: version and flags; flags 0 means the client does not ask to be
    // mapped.
    ASSERT_EQ (XGetWindowProperty (mDisplay, client, atom ("_XEMBED_INFO"), 0, 2, False, AnyPropertyType,
                   &type, &format, &n, &after, &data),
        Success);
    ASSERT_NE (data, nullptr) << "no _XEMBED_INFO on the new window";
    EXPECT_EQ (type, atom ("_XEMBED_INFO"));
    EXPECT_EQ (format, 32);
    ASSERT_EQ (n, 2u);
    const auto* info = reinterpret_cast<const long*> (data);
    EXPECT_EQ (info[0], 0) << "version";
    EXPECT_EQ (info[1], 0) << "flags";
    XFree (data);
    EXPECT_FALSE (viewable (client));

    // Embed it: tell it, make it active, map it.
    sendXEmbed (client, kEmbeddedNotify, long (mParent), 0);
    sendXEmbed (client, kWindowActivate);
    // With the info's flags at 0, mapping is left to the embedder, which does it here after
    // EMBEDDED_NOTIFY and WINDOW_ACTIVATE.
    XMapWindow (mDisplay, client);
    XSync (mDisplay, False);
    EXPECT_TRUE (pumpUntil ([this] { return pixelAt (150, 150) == 0x00C800; }))
        << std::hex << pixelAt (150, 150);
    EXPECT_EQ (pixelAt (50, 50), 0x121212u);

    // After the XEmbed hand-over a click at the control's centre must still reach the probe as
    // down then up.
    click (150, 150);
    EXPECT_TRUE (pumpUntil ([this] { return mProbe->mEvents.size() >= 2; }));
    EXPECT_EQ (mProbe->mEvents, (std::vector<std::string> { "down", "up" }));
}

TEST_F (EmbeddedView, KeysTheEditorDoesNotUseReachTheHostWindowWhileTheTextEntryStillGetsItsOwn)
{
    if (!hasXTest())
        GTEST_SKIP() << "no XTest";
    XSelectInput (mDisplay, mParent, KeyPressMask); // the host's transport shortcuts
    attach();
    ASSERT_TRUE (pumpUntil ([this] { return viewable (child()); }));
    // The X focus sits on the host window; the editor must not take it merely because the pointer
    // is over it.
    XSetInputFocus (mDisplay, mParent, RevertToParent, CurrentTime);
    movePointerTo (150, 150);

    // The pointer is over the editor, yet space reaches the host.
    tap (XK_space);
    // Space is not a key the editor uses, so it must reach the host window's KeyPress selection
    // rather than be swallowed.
    EXPECT_TRUE (pumpUntil ([this] { return !hostKeys().empty(); })) << "the host never saw the key";
    EXPECT_EQ (hostKeys(), (std::vector<KeySym> { XK_space }));

    // The text entry takes the keys while it is open, and hands the focus back when it closes.
    click (360, 115);
    // The click at 360, 115 lands on the name field and opens its text entry.
    ASSERT_TRUE (pumpUntil ([this] { return mDelegate.GetUI()->IsTextEntryOpen(); }));
    settle(); // for the focus to move
    tap (XK_a);
    tap (XK_b);
    tap (XK_Return);
    // Return commits the entry, which hands "ab" to the field once.
    EXPECT_TRUE (pumpUntil ([this] { return !mNameField->mEntered.empty(); }));
    EXPECT_EQ (mNameField->mEntered, (std::vector<std::string> { "ab" }));
    // The host still has only the first space: a, b and Return all went to the entry.
    EXPECT_EQ (hostKeys(), (std::vector<KeySym> { XK_space })) << "the entry's keys stayed with it";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (mDisplay, &focus, &revert);
    // Closing the entry hands the X focus back to the host window it came from.
    EXPECT_EQ (focus, mParent);

    // The pointer goes back over the editor so the next space shows keys pass to the host again
    // once the entry is closed.
    movePointerTo (150, 150);
    tap (XK_space);
    EXPECT_TRUE (pumpUntil ([this] { return hostKeys().size() == 2; }));
    EXPECT_EQ (hostKeys(), (std::vector<KeySym> { XK_space, XK_space }));

    // The host's own path for keys still works: unused keys are refused, the entry takes its keys.
    EXPECT_EQ (mView->onKeyDown (' ', 0, 0), kResultFalse);
    // This entry is opened directly, not by a click, so onKeyDown is the only way keys reach it
    // here.
    mDelegate.GetUI()->CreateTextEntry (*mNameField,
        iplug::igraphics::IText (14.f, iplug::igraphics::COLOR_WHITE), mNameField->GetRECT(), "old");
    EXPECT_EQ (mView->onKeyDown ('x', 0, 0), kResultTrue);
    // The typed character replaced the initial "old".
    EXPECT_EQ (mDelegate.GetUI()->GetTextEntryText(), "x");
}

TEST_F (EmbeddedView, UnderXEmbedTheTextEntryAsksTheEmbedderForFocusAndTakesKeysOnlyWhileItHasIt)
{
    if (!hasXTest())
        GTEST_SKIP() << "no XTest";
    // The host selects key presses on its window so keys the editor lets through can be counted.
    XSelectInput (mDisplay, mParent, KeyPressMask);
    attach();
    const Window client = child();
    sendXEmbed (client, kEmbeddedNotify, long (mParent), 0);
    sendXEmbed (client, kWindowActivate);
    XMapWindow (mDisplay, client);
    ASSERT_TRUE (pumpUntil ([this] { return pixelAt (150, 150) == 0x00C800; }));
    // The embedder keeps the X focus on its own window, as embedders do.
    XSetInputFocus (mDisplay, mParent, RevertToParent, CurrentTime);

    click (360, 115);
    ASSERT_TRUE (pumpUntil ([this] { return mDelegate.GetUI()->IsTextEntryOpen(); }));
    XEvent e {};
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            // The editor must send _XEMBED REQUEST_FOCUS to its embedder instead of taking the X
            // focus; each call removes one ClientMessage, so others are passed over until this one
            // comes.
            return XCheckTypedWindowEvent (mDisplay, mParent, ClientMessage, &e) != 0
                && e.xclient.message_type == atom ("_XEMBED") && e.xclient.data.l[1] == kRequestFocus;
        }))
        << "no REQUEST_FOCUS";

    // Until the embedder gives the focus, keys are the host's.
    tap (XK_a);
    // Without FOCUS_IN from the embedder, 'a' goes to the host and the entry keeps its initial
    // "old".
    EXPECT_TRUE (pumpUntil ([this] { return hostKeys().size() == 1; }));
    EXPECT_EQ (mDelegate.GetUI()->GetTextEntryText(), "old");

    // FOCUS_IN grants the focus; settle lets the view act on it before the next key.
    sendXEmbed (client, kFocusIn);
    settle();
    tap (XK_b);
    // 'b' replaced the entry's text while the host's count stays at 1.
    EXPECT_TRUE (pumpUntil ([this] { return mDelegate.GetUI()->GetTextEntryText() == "b"; }))
        << mDelegate.GetUI()->GetTextEntryText();
    EXPECT_EQ (hostKeys().size(), 1u);

    // The host takes the focus back: the entry stays open but the keys are the host's again.
    sendXEmbed (client, kFocusOut);
    // After FOCUS_OUT the entry stays open with its text, but 'c' becomes the host's second key.
    settle();
    tap (XK_c);
    EXPECT_TRUE (pumpUntil ([this] { return hostKeys().size() == 2; }));
    EXPECT_EQ (mDelegate.GetUI()->GetTextEntryText(), "b");
    EXPECT_TRUE (mDelegate.GetUI()->IsTextEntryOpen());
}

TEST_F (EmbeddedView, ItsSixteenMillisecondTimerDrawsSixtyFramesASecondOnAverageWithTheSkippedTicksSpread)
{
    attach();
    ASSERT_NE (mFrame.mTimer, nullptr);
    EXPECT_EQ (mFrame.mInterval, 16u);
    mProbe->mRedirtyInDraw = true; // drawn (and counting, as the meters' holds do) on every frame
    // Marked clean first, so every draw counted below comes from the re-dirtying inside a draw.
    mProbe->SetDirty (false);
    // Ten seconds of a host timer that keeps its 16 ms: 625 calls.
    int frames = 0, idleInARow = 0, longestIdle = 0;
    // 625 ticks of 16 ms are 10 s; at 60 frames a second that is 600 frames, so exactly 25 ticks,
    // one in 25, must draw nothing.
    for (int tick = 0; tick < 625; ++tick)
    {
        const int before = mProbe->mDraws;
        mFrame.mTimer->onTimer();
        const bool drew = mProbe->mDraws > before;
        frames += drew ? 1 : 0;
        // Ticks since the last frame: one skipped tick raises it to 1, two in a row would raise it
        // to 2.
        idleInARow = drew ? 0 : idleInARow + 1;
        longestIdle = std::max (longestIdle, idleInARow);
    }
    EXPECT_EQ (frames, 600);
    EXPECT_EQ (longestIdle, 1) << "never two ticks in a row without a frame";
}
