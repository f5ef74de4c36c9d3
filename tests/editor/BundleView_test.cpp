// SPDX-License-Identifier: GPL-3.0-or-later
// The editor view of the built bundle, opened the way a Linux DAW does: dlopen, createView, an X parent
// window on the display (Xvfb in CI), a frame with its own run loop, pixels read back and a corner drag
// sent as X events. Skips when no X display can be opened.
#include "HostFrame.h"
#include "ReentrantHandler.h"
#include "TestHost.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "CaseName.h"
#include "X11Pump.h" // after gtest: Xlib defines macros (None, Bool) that gtest's headers use as names
#include <cairo.h>

using namespace Steinberg;
using morl3host::HostFrame;
using morl3host::Module;
using morl3host::Plugin;

namespace
{
// A DAW's own toolkit has Cairo (and with it FreeType and Fontconfig) loaded for the process's life, so
// their process-wide caches outlive a module that is unloaded. Using Cairo here keeps it so in this
// program too; otherwise dlclose unmaps those libraries with their caches, which the leak check would
// then report as lost.
[[maybe_unused]] const int kCairoVersionOfTheHost = cairo_version();

// FFTW keeps its planner's twiddle tables in process-wide state until fftwf_cleanup(), which the bundle
// must never call (it would invalidate every plan of the host and of other plug-ins in the process).
// Hosts that analyse audio keep the library loaded; without that, unloading the bundle unmaps it with
// that state, which the leak check would then report as lost.
[[maybe_unused]] void* const kFFTWOfTheHost = dlopen ("libfftw3f.so.3", RTLD_NOW | RTLD_GLOBAL);

// Xlib reports protocol errors of every connection in the process (the bundle's too) to one handler.
int gXErrors = 0;
int countXError (Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

/** One instance of the bundle with its own module, so the last test step can unload it. */
class BundleView : public ::testing::Test
{
protected:
    static constexpr int kWidth = 680, kHeight = 650;

    void SetUp() override
    {
        mDisplay = morl3test::openTestDisplay();
        if (mDisplay == nullptr)
            GTEST_SKIP() << "no X display";
        gXErrors = 0;
        mOldErrorHandler = XSetErrorHandler (countXError);
        mParent = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 2100, 2000, 0, 0, 0);
        XMapWindow (mDisplay, mParent);
        XSync (mDisplay, False);

        std::string error;
        mModule = Module::load (MORL3_BUNDLE_MODULE, error);
        ASSERT_NE (mModule, nullptr) << error;
        morl3host::ClassInfo cls;
        ASSERT_TRUE (mModule->firstAudioClass (cls));
        mPlugin = Plugin::create (mModule, cls, error);
        ASSERT_NE (mPlugin, nullptr) << error;
        ASSERT_TRUE (mPlugin->initialized());
    }

    void TearDown() override
    {
        if (mView != nullptr)
            closeView();
        EXPECT_TRUE (mFrame.mTimers.empty()) << "a closed view left timers registered";
        EXPECT_TRUE (mFrame.mEvents.empty()) << "a closed view left fd handlers registered";
        mFrame.releaseAll();
        mPlugin.reset();
        mModule.reset();
        if (mDisplay != nullptr)
        {
            XDestroyWindow (mDisplay, mParent);
            XSync (mDisplay, False);
            EXPECT_EQ (gXErrors, 0) << "X protocol errors";
            XSetErrorHandler (mOldErrorHandler);
            XCloseDisplay (mDisplay);
        }
    }

    /// createView ("editor") and setFrame, as a host does before attaching.
    void createView()
    {
        mView = mPlugin->controller()->createView (Vst::ViewType::kEditor);
        ASSERT_NE (mView, nullptr);
        ASSERT_EQ (mView->setFrame (&mFrame), kResultOk);
    }
    void attach()
    {
        ASSERT_EQ (
            mView->attached (reinterpret_cast<void*> (mParent), kPlatformTypeX11EmbedWindowID), kResultOk);
        XSync (mDisplay, False);
    }
    void closeView()
    {
        if (mView->removed() != kResultOk)
            ADD_FAILURE() << "removed() failed";
        mView->setFrame (nullptr);
        mView->release();
        mView = nullptr;
    }

    /// createView, attach and the first frames on screen; false when the test cannot go on.
    bool openDrawn()
    {
        createView();
        attach();
        expectDrawn (kWidth, kHeight);
        return !IsSkipped() && !HasFatalFailure();
    }
    /// True while something still keeps the module loaded: RTLD_NOLOAD finds it only then.
    static bool moduleLoaded (const std::string& path)
    {
        void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose (handle);
        return handle != nullptr;
    }

    /// The view's window: the only child of the parent.
    Window child()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree (mDisplay, mParent, &root, &parent, &children, &n);
        const Window c = n == 1 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        return c;
    }
    int childWidth() { return childSize().first; }
    std::pair<int, int> childSize()
    {
        XWindowAttributes a {};
        const Window c = child();
        return c != 0 && XGetWindowAttributes (mDisplay, c, &a) != 0 ? std::pair (a.width, a.height)
                                                                     : std::pair (0, 0);
    }
    /// Share of the pixels in the window's top-left w × h that are not black (0 when unreadable or not
    /// yet on screen).
    double drawnShare (int w, int h)
    {
        const Window c = child();
        XWindowAttributes a {};
        if (c == 0 || XGetWindowAttributes (mDisplay, c, &a) == 0 || a.map_state != IsViewable)
            return 0;
        XImage* img = XGetImage (mDisplay, c, 0, 0, unsigned (w), unsigned (h), AllPlanes, ZPixmap);
        if (img == nullptr)
            return 0;
        long drawn = 0;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2)
                drawn += (XGetPixel (img, x, y) & 0xFFFFFF) != 0;
        XDestroyImage (img);
        return double (drawn) / (double ((w + 1) / 2) * double ((h + 1) / 2));
    }
    /// Pumps until the window is drawn (nine in ten pixels not black: the panel background is (18, 18, 18)).
    void expectDrawn (int w, int h)
    {
        if (pumpUntil ([&] { return drawnShare (w, h) > 0.9; }))
            return;
        FAIL() << "share of drawn pixels: " << drawnShare (w, h);
    }
    /// Pumps the run loop until pred holds or about three seconds have gone.
    bool pumpUntil (const std::function<bool()>& pred)
    {
        return morl3test::pumpUntil (mFrame, mDisplay, pred, 300);
    }
    /// Pumps until the frame's timers have fired n more times.
    void pumpFrames (long n)
    {
        const long target = mFrame.mTimerCalls + n;
        EXPECT_TRUE (pumpUntil ([&] { return mFrame.mTimerCalls >= target; }))
            << "the run loop's timer is not firing";
    }
    /// A press or release of the button, or a move with it held (none held when button is 0).
    void sendPointer (int type, int x, int y, unsigned button = Button1)
    {
        const unsigned held = button == Button1 ? Button1Mask : button == Button3 ? Button3Mask : 0;
        XEvent e {};
        e.type = type;
        e.xany.display = mDisplay;
        e.xany.window = child();
        long mask = 0;
        if (type == MotionNotify)
        {
            auto& m = e.xmotion;
            m.root = DefaultRootWindow (mDisplay);
            m.x = x;
            m.y = y;
            m.state = held;
            m.same_screen = True;
            mask = PointerMotionMask;
        }
        else
        {
            auto& b = e.xbutton;
            b.root = DefaultRootWindow (mDisplay);
            b.x = x;
            b.y = y;
            b.button = button;
            b.state = type == ButtonRelease ? held : 0;
            b.same_screen = True;
            mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        }
        XSendEvent (mDisplay, child(), False, mask, &e);
        XFlush (mDisplay);
    }

    Display* mDisplay = nullptr;
    XErrorHandler mOldErrorHandler = nullptr;
    Window mParent = 0;
    std::shared_ptr<Module> mModule;
    std::unique_ptr<Plugin> mPlugin;
    HostFrame mFrame;
    IPlugView* mView = nullptr;
};

struct ConstraintCase
{
    const char* name;
    int width, height, expectWidth, expectHeight;
    friend void PrintTo (const ConstraintCase& c, std::ostream* os) { *os << c.name; }
};

class BundleViewConstraint : public BundleView, public ::testing::WithParamInterface<ConstraintCase>
{
};
} // namespace

TEST_F (BundleView, OffersTheX11EmbedEditorAtItsDefaultSizeWithoutHostResizing)
{
    createView();
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ (mView->isPlatformTypeSupported (kPlatformTypeNSView), kResultFalse);
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), kWidth);
    EXPECT_EQ (r.getHeight(), kHeight);
    EXPECT_EQ (mView->canResize(), kResultFalse) << "only the editor's own corner handle resizes it";
    EXPECT_EQ (mPlugin->controller()->createView ("no such view"), nullptr);
}

TEST_P (BundleViewConstraint, ClampsTheRequestedSizeToTheEditorsRange)
{
    const auto& c = GetParam();
    createView();
    ViewRect r (0, 0, c.width, c.height);
    EXPECT_EQ (mView->checkSizeConstraint (&r), kResultTrue);
    EXPECT_EQ (r.getWidth(), c.expectWidth);
    EXPECT_EQ (r.getHeight(), c.expectHeight);
}

TEST_P (BundleViewConstraint, OnSizeTakesWhatTheConstraintAnsweredAndGetSizeReportsIt)
{
    const auto& c = GetParam();
    createView();
    attach();
    // A host that hands the request straight to onSize gets the same size as one that asks first.
    ViewRect asked (0, 0, c.width, c.height);
    ASSERT_EQ (mView->onSize (&asked), kResultOk);
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), c.expectWidth);
    EXPECT_EQ (r.getHeight(), c.expectHeight);
    EXPECT_TRUE (pumpUntil ([&] { return childSize() == std::pair (c.expectWidth, c.expectHeight); }))
        << childSize().first << " x " << childSize().second;
}

// One rule: the 680 : 650 aspect and the scale range 0.5 to 3, the largest size that fits the request.
INSTANTIATE_TEST_SUITE_P (Sizes, BundleViewConstraint,
    ::testing::Values (ConstraintCase { "DefaultSizeStays", 680, 650, 680, 650 },
        ConstraintCase { "BelowTheMinimum", 100, 100, 340, 325 },
        ConstraintCase { "EmptyAndInverted", 0, -40, 340, 325 },
        ConstraintCase { "AboveTheMaximum", 10000, 10000, 2040, 1950 },
        ConstraintCase { "SmallestHoldsItself", 340, 325, 340, 325 },
        ConstraintCase { "LargestHoldsItself", 2040, 1950, 2040, 1950 },
        ConstraintCase { "ALowWindowDecidesByItsHeight", 3000, 300, 340, 325 },
        ConstraintCase { "AWideWindowDecidesByItsHeight", 3000, 1300, 1360, 1300 },
        ConstraintCase { "ATallWindowDecidesByItsWidth", 1000, 3000, 1000, 956 },
        ConstraintCase { "OnePixelTooShortForTheWidth", 879, 839, 878, 839 },
        ConstraintCase { "TheHeightFollowsTheWidthsRounding", 879, 841, 879, 840 }),
    [] (const ::testing::TestParamInfo<ConstraintCase>& info) { return std::string (info.param.name); });

TEST_F (BundleView, AttachedViewDrawsIntoTheHostWindowFromTheFramesRunLoop)
{
    createView();
    attach();
    ASSERT_NE (child(), 0u) << "the view embeds one window in the parent";
    EXPECT_EQ (childWidth(), kWidth);
    ASSERT_FALSE (mFrame.mTimers.empty()) << "the view drives its frames from the host's run loop";
    EXPECT_FALSE (mFrame.mEvents.empty()) << "and reads its X connection when the host sees input";
    EXPECT_EQ (mFrame.mTimers.front().intervalMs, 16u) << "60 frames per second";
    pumpFrames (5);
    expectDrawn (kWidth, kHeight);
}

namespace
{
struct CornerDragCase
{
    const char* name;
    int dx, dy; // how far the handle is dragged
    int width, height; // the size asked for, taken and reported
    friend void PrintTo (const CornerDragCase& c, std::ostream* os) { *os << c.name; }
};
class BundleViewCornerDrag : public BundleView, public ::testing::WithParamInterface<CornerDragCase>
{
};
} // namespace

TEST_P (BundleViewCornerDrag, DraggingTheCornerHandleAsksTheHostForTheNewSizeAndTakesIt)
{
    const auto& c = GetParam();
    if (!openDrawn())
        return;

    // Press inside the 20 × 20 handle, drag, release.
    sendPointer (ButtonPress, kWidth - 10, kHeight - 10);
    sendPointer (MotionNotify, kWidth - 10 + c.dx, kHeight - 10 + c.dy);
    sendPointer (ButtonRelease, kWidth - 10 + c.dx, kHeight - 10 + c.dy);
    ASSERT_TRUE (pumpUntil ([this] { return !mFrame.mResizes.empty(); })) << "no resizeView request";
    EXPECT_EQ (mFrame.mResizes.back().getWidth(), c.width);
    EXPECT_EQ (mFrame.mResizes.back().getHeight(), c.height);

    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), c.width) << "onSize took the new size";
    EXPECT_EQ (r.getHeight(), c.height);
    EXPECT_TRUE (pumpUntil ([&] { return childSize() == std::pair (c.width, c.height); }))
        << childSize().first << " x " << childSize().second;
    expectDrawn (c.width, c.height); // the grown window is drawn whole, down to its last row
}

INSTANTIATE_TEST_SUITE_P (Drags, BundleViewCornerDrag,
    ::testing::Values (CornerDragCase { "ByHalfTheSize", 340, 325, 1020, 975 },
        // Scale 1.2932: 879.4 x 840.6 pixels. The height follows the rounded width (840.2), so the host
        // is asked for the rows the view then covers (it used to ask for 841 and cover 840).
        CornerDragCase { "ToAnUnevenScale", 200, 190, 879, 840 }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
struct ContentScaleCase
{
    const char* name;
    float cornerScale; // the user's, from an earlier opening
    float contentScale; // the host's
    int width, height; // what the view becomes
    friend void PrintTo (const ContentScaleCase& c, std::ostream* os) { *os << c.name; }
};
class BundleViewContentScale : public BundleView, public ::testing::WithParamInterface<ContentScaleCase>
{
protected:
    IPlugViewContentScaleSupport* scaleSupport()
    {
        void* obj = nullptr;
        // Asked with the raw id, as a host that links no FUID definitions does.
        if (mView->queryInterface (IPlugViewContentScaleSupport_iid, &obj) != kResultOk)
            return nullptr;
        mView->release(); // the view itself outlives the pointer
        return static_cast<IPlugViewContentScaleSupport*> (obj);
    }
};
} // namespace

TEST_P (BundleViewContentScale, TheHostsFactorMultipliesTheUsersScaleWithinTheLimits)
{
    const auto& c = GetParam();
    // The user's scale of an earlier opening.
    createView();
    attach();
    ViewRect corner (0, 0, int (kWidth * c.cornerScale), int (kHeight * c.cornerScale));
    ASSERT_EQ (mFrame.resizeView (mView, &corner), kResultTrue);
    closeView();

    // Told before attached (as some hosts do): the size it reports already includes the factor.
    createView();
    auto* support = scaleSupport();
    ASSERT_NE (support, nullptr) << "the view offers IPlugViewContentScaleSupport";
    EXPECT_EQ (support->setContentScaleFactor (c.contentScale), kResultTrue);
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (std::pair (r.getWidth(), r.getHeight()), std::pair (c.width, c.height));
    attach();
    EXPECT_TRUE (pumpUntil ([&] { return childSize() == std::pair (c.width, c.height); }))
        << childSize().first << " x " << childSize().second;

    // Told while open (the window moved to another screen): the view asks the host for its new size.
    mFrame.mResizes.clear();
    EXPECT_EQ (support->setContentScaleFactor (1.f), kResultTrue);
    ASSERT_FALSE (mFrame.mResizes.empty());
    const ViewRect back = mFrame.mResizes.back();
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (std::pair (r.getWidth(), r.getHeight()), std::pair (back.getWidth(), back.getHeight()));
    EXPECT_EQ (back.getWidth(), int (std::lround (kWidth * std::clamp (c.cornerScale, 0.5f, 3.f))));
    EXPECT_EQ (support->setContentScaleFactor (0.f), kInvalidArgument);
}

INSTANTIATE_TEST_SUITE_P (Factors, BundleViewContentScale,
    ::testing::Values (ContentScaleCase { "HiDpiDoublesTheDefault", 1.f, 2.f, 1360, 1300 },
        ContentScaleCase { "OneAndAHalfTimesTheUsersOneAndAHalf", 1.5f, 1.5f, 1530, 1463 },
        ContentScaleCase { "NeverAboveTheLargestView", 2.f, 2.f, 2040, 1950 },
        ContentScaleCase { "NeverBelowTheSmallest", 0.5f, 0.5f, 340, 325 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (BundleView, ReopenedEditorKeepsTheSizeOfTheLastOpening)
{
    createView();
    attach();
    pumpFrames (3);
    ViewRect bigger (0, 0, 1360, 1300);
    ASSERT_EQ (mFrame.resizeView (mView, &bigger), kResultTrue);
    closeView();

    createView();
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), 1360);
    EXPECT_EQ (r.getHeight(), 1300);
    attach();
    EXPECT_TRUE (pumpUntil ([this] { return childWidth() == 1360; })) << childWidth();
}

TEST_F (BundleView, RemovingTheViewHandsBackEveryHandlerAndTheModuleUnloads)
{
    createView();
    attach();
    pumpFrames (3);
    const std::string path = mModule->path();

    ASSERT_EQ (mView->removed(), kResultOk);
    XSync (mDisplay, False);
    EXPECT_TRUE (mFrame.mTimers.empty()) << "timers left registered";
    EXPECT_TRUE (mFrame.mEvents.empty()) << "fd handlers left registered";
    EXPECT_EQ (child(), 0u) << "the view's window is gone from the parent";
    mFrame.pump(); // nothing left to call into
    mView->setFrame (nullptr);
    mView->release();
    mView = nullptr;

    mPlugin.reset();
    mModule.reset();
    XSync (mDisplay, False);
    EXPECT_EQ (gXErrors, 0);
    EXPECT_FALSE (moduleLoaded (path)) << "the module stayed loaded after its last instance and factory";
}

TEST_F (BundleView, TheEditorsFontsThatCairoStillCachesAreFreedSafelyAfterTheModuleIsUnloaded)
{
    if (!openDrawn())
        return;
    closeView();
    mPlugin.reset();
    mModule.reset();

    // The host draws text at many sizes with the Cairo it shares with the editor: the font cache lets go
    // of the faces the editor left in it, long after the module's code is gone.
    cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create (surface);
    for (int size = 1; size <= 600; ++size)
    {
        cairo_set_font_size (cr, size);
        cairo_show_text (cr, "x");
    }
    EXPECT_EQ (cairo_status (cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy (cr);
    cairo_surface_destroy (surface);
}

// The view against a host's order of calls ---------------------------------------------------------------

namespace
{
constexpr int kInputKnobX = 46, kInputKnobY = 72; // the Input row's gain knob, at scale 1
constexpr int kCornerX = 680 - 10, kCornerY = 650 - 10; // inside the corner handle of the 680 x 650 editor
constexpr Vst::ParamID kInputGainId = 0;

using Edit = morl3host::ComponentHandler::Edit;
using EditKind = morl3host::ComponentHandler::EditKind;

int countOf (const std::vector<Edit>& edits, EditKind kind)
{
    return int (
        std::count_if (edits.begin(), edits.end(), [kind] (const Edit& e) { return e.kind == kind; }));
}
} // namespace

TEST_F (BundleView, TheViewKeepsThePlugInAliveWhileTheHostReleasesItAndPumpsTheView)
{
    createView();
    attach();
    pumpFrames (3);
    const std::string path = mModule->path();

    // The host terminates and releases the instance with its editor still open, and its loop runs on: the
    // meters are drawn from the plug-in's state on every frame.
    mPlugin.reset();
    pumpFrames (10);
    expectDrawn (kWidth, kHeight);

    closeView(); // the last reference to the instance goes with the view
    mModule.reset();
    EXPECT_FALSE (moduleLoaded (path)) << "the view kept the instance after it went";
}

TEST_F (BundleView, AReleaseLostWhileTheParentWasUnmappedEndsTheDragAtTheNextPlainMove)
{
    if (!openDrawn())
        return;
    auto& host = mPlugin->handler();
    host.clear();

    sendPointer (ButtonPress, kInputKnobX, kInputKnobY);
    sendPointer (MotionNotify, kInputKnobX, kInputKnobY - 8);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (host.edits(), EditKind::perform) > 0; }))
        << "the drag edits";
    const int performsWhileHeld = countOf (host.edits(), EditKind::perform);

    // The host hides its window mid-drag: the release goes elsewhere. Shown again, the pointer moves on
    // over the knob with no button held.
    XUnmapWindow (mDisplay, mParent);
    XSync (mDisplay, False);
    mFrame.pump();
    XMapWindow (mDisplay, mParent);
    XSync (mDisplay, False);
    expectDrawn (kWidth, kHeight);
    for (int dy : { 16, 24, 32 })
        sendPointer (MotionNotify, kInputKnobX, kInputKnobY - dy, 0);
    pumpFrames (5);

    const auto edits = host.edits();
    EXPECT_EQ (countOf (edits, EditKind::perform), performsWhileHeld)
        << "moves without a button edit nothing";
    EXPECT_EQ (countOf (edits, EditKind::begin), 1);
    ASSERT_EQ (countOf (edits, EditKind::end), 1) << "the drag's gesture ends";
    EXPECT_EQ (edits.back().kind, EditKind::end);
    EXPECT_EQ (edits.back().id, kInputGainId);
}

TEST_F (BundleView, AHostWhoseResizeRunsItsEventLoopGetsEveryMoveOfTheDragWithoutNesting)
{
    if (!openDrawn())
        return;

    // Before answering, the host's resize runs its loop, and the user's next move has come in by then.
    constexpr int kMoves = 30, kStep = 4;
    int moved = 0;
    mFrame.mInsideResize = [&] (IPlugView*)
    {
        if (moved < kMoves)
        {
            ++moved;
            sendPointer (MotionNotify, kCornerX + moved * kStep, kCornerY + moved * kStep);
            XSync (mDisplay, False);
            mFrame.waitForWork();
        }
        mFrame.pump();
        return true;
    };
    sendPointer (ButtonPress, kCornerX, kCornerY);
    sendPointer (MotionNotify, kCornerX + kStep / 2, kCornerY + kStep / 2);
    EXPECT_TRUE (pumpUntil ([&] { return int (mFrame.mResizes.size()) > kMoves; })) << mFrame.mResizes.size();
    mFrame.mInsideResize = nullptr;
    sendPointer (ButtonRelease, kCornerX + kMoves * kStep, kCornerY + kMoves * kStep);
    pumpFrames (2);

    EXPECT_EQ (mFrame.mDeepestResize, 1) << "the view handled input again inside its own resize request";
    ASSERT_EQ (int (mFrame.mResizes.size()), kMoves + 1) << "one request for each move";
    for (std::size_t i = 1; i < mFrame.mResizes.size(); ++i)
        EXPECT_GT (mFrame.mResizes[i].getWidth(), mFrame.mResizes[i - 1].getWidth()) << "request " << i;
    ViewRect r;
    ASSERT_EQ (mView->getSize (&r), kResultOk);
    EXPECT_EQ (r.getWidth(), mFrame.mResizes.back().getWidth());
}

namespace
{
/** A host that acts inside the calls the view makes: its component handler reacts to edits and offers a
    context menu. */
class BundleViewHostCalls : public BundleView
{
protected:
    void SetUp() override
    {
        BundleView::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ (mPlugin->controller()->setComponentHandler (&mHost), kResultOk);
    }

    /// What a DAW does when the user closes the editor's window: removed(), and its reference goes.
    void closeFromInside()
    {
        mEditsBeforeClose = int (mHost.edits().size());
        IPlugView* view = std::exchange (mView, nullptr);
        EXPECT_EQ (view->removed(), kResultOk);
        view->release();
    }

    morl3host::ReentrantHandler mHost;
    int mEditsBeforeClose = -1;
};

using morl3host::ReentrantHandler;
using PointerEvents = std::vector<std::pair<int, std::pair<int, int>>>; // event type, view pixel

/** Where the host closes the editor (inside the handler's call, or when there is none inside the frame's
    resizeView), and the user's input that leads there. */
struct CloseInsideCase
{
    const char* name;
    std::optional<ReentrantHandler::Call> call;
    PointerEvents pointer;
    unsigned button;
    friend void PrintTo (const CloseInsideCase& c, std::ostream* os) { *os << c.name; }
};

class BundleViewClosedInside : public BundleViewHostCalls,
                               public ::testing::WithParamInterface<CloseInsideCase>
{
};

const PointerEvents kKnobClick { { ButtonPress, { kInputKnobX, kInputKnobY } },
    { ButtonRelease, { kInputKnobX, kInputKnobY } } };
const PointerEvents kKnobDrag { { ButtonPress, { kInputKnobX, kInputKnobY } },
    { MotionNotify, { kInputKnobX, kInputKnobY - 10 } }, { MotionNotify, { kInputKnobX, kInputKnobY - 20 } },
    { ButtonRelease, { kInputKnobX, kInputKnobY - 20 } } };
const PointerEvents kCornerDrag { { ButtonPress, { kCornerX, kCornerY } },
    { MotionNotify, { kCornerX + 40, kCornerY + 40 } }, { MotionNotify, { kCornerX + 80, kCornerY + 80 } },
    { ButtonRelease, { kCornerX + 80, kCornerY + 80 } } };
} // namespace

TEST_P (BundleViewClosedInside, TheEditorClosesWhenTheCallReturnsAndTheInstanceOpensItAgain)
{
    const auto& c = GetParam();
    if (!openDrawn())
        return;
    mHost.clear();
    if (c.call)
        mHost.reactOnce (*c.call, [this] { closeFromInside(); });
    else
        mFrame.mInsideResize = [this] (IPlugView*)
        {
            mFrame.mInsideResize = nullptr;
            closeFromInside();
            return false;
        };

    for (const auto& [type, at] : c.pointer)
        sendPointer (type, at.first, at.second, c.button);
    ASSERT_TRUE (pumpUntil ([this] { return mView == nullptr; })) << "the host never closed the editor";
    for (int i = 0; i < 5; ++i)
        mFrame.pump();
    XSync (mDisplay, False);

    EXPECT_TRUE (mFrame.mTimers.empty()) << "timers left registered";
    EXPECT_TRUE (mFrame.mEvents.empty()) << "fd handlers left registered";
    EXPECT_EQ (child(), 0u) << "the editor's window is gone";
    // The host sees whole gestures, and after it closed the editor at most the end of the one open.
    const auto edits = mHost.edits();
    EXPECT_EQ (countOf (edits, EditKind::begin), countOf (edits, EditKind::end));
    for (std::size_t i = std::size_t (std::max (mEditsBeforeClose, 0)); i < edits.size(); ++i)
        EXPECT_EQ (edits[i].kind, EditKind::end) << "edit " << i << " came after the editor closed";

    createView();
    attach();
    expectDrawn (kWidth, kHeight);
}

INSTANTIATE_TEST_SUITE_P (Callbacks, BundleViewClosedInside,
    ::testing::Values (
        CloseInsideCase { "ContextMenuOfAKnob", ReentrantHandler::Call::popup, kKnobClick, Button3 },
        CloseInsideCase { "BeginOfAKnobDrag", ReentrantHandler::Call::begin, kKnobDrag, Button1 },
        CloseInsideCase { "ValueOfAKnobDrag", ReentrantHandler::Call::perform, kKnobDrag, Button1 },
        CloseInsideCase { "EndOfAKnobDrag", ReentrantHandler::Call::end, kKnobDrag, Button1 },
        CloseInsideCase { "ResizeOfACornerDrag", std::nullopt, kCornerDrag, Button1 }),
    morl3test::CaseName {});

TEST_F (BundleViewHostCalls, TheHostsContextMenuIsForTheViewThatIsOpen)
{
    // A second view, asked for and released unopened, is not the one the menu belongs to.
    createView();
    IPlugView* spare = mPlugin->controller()->createView (Vst::ViewType::kEditor);
    ASSERT_NE (spare, nullptr);
    spare->release();
    attach();
    expectDrawn (kWidth, kHeight);
    if (IsSkipped() || HasFatalFailure())
        return;

    sendPointer (ButtonPress, kInputKnobX, kInputKnobY, Button3);
    sendPointer (ButtonRelease, kInputKnobX, kInputKnobY, Button3);
    ASSERT_TRUE (pumpUntil ([this] { return !mHost.menuViews().empty(); })) << "no context menu asked for";
    EXPECT_EQ (mHost.menuViews().back(), mView);
}

namespace
{
int gIOErrors = 0;
int countIOError (Display*)
{
    ++gIOErrors;
    return 0;
}
} // namespace

TEST_F (BundleView, TheEditorsErrorsNeverReachTheHostsXlibHandlersWhichStayInstalledAfterUnload)
{
    const XIOErrorHandler oldIOHandler = XSetIOErrorHandler (countIOError);
    // Two editors of two instances: one refused a parent that does not exist, one whose parent the host
    // destroys before removed(), one whose connection another client kills.
    createView();
    EXPECT_EQ (mView->attached (reinterpret_cast<void*> (mParent | 0xFFF0), kPlatformTypeX11EmbedWindowID),
        kResultFalse);
    const Window doomed
        = XCreateSimpleWindow (mDisplay, DefaultRootWindow (mDisplay), 0, 0, 900, 900, 0, 0, 0);
    XMapWindow (mDisplay, doomed);
    XSync (mDisplay, False);
    ASSERT_EQ (mView->attached (reinterpret_cast<void*> (doomed), kPlatformTypeX11EmbedWindowID), kResultOk);
    std::string error;
    morl3host::ClassInfo cls;
    ASSERT_TRUE (mModule->firstAudioClass (cls));
    auto second = Plugin::create (mModule, cls, error);
    ASSERT_NE (second, nullptr) << error;
    IPlugView* other = second->controller()->createView (Vst::ViewType::kEditor);
    ASSERT_NE (other, nullptr);
    other->setFrame (&mFrame);
    ASSERT_EQ (other->attached (reinterpret_cast<void*> (mParent), kPlatformTypeX11EmbedWindowID), kResultOk);
    pumpFrames (8);
    XDestroyWindow (mDisplay, doomed);
    XKillClient (mDisplay, child());
    XSync (mDisplay, False);
    EXPECT_TRUE (pumpUntil ([&] { return mFrame.mEvents.empty(); }))
        << "both views let go of their connections";
    pumpFrames (3);
    EXPECT_EQ (other->removed(), kResultOk);
    other->setFrame (nullptr);
    other->release();
    second.reset();
    closeView();
    mPlugin.reset();
    mModule.reset();
    XSync (mDisplay, False);
    EXPECT_EQ (gXErrors, 0) << "the editors' errors reached the host's handler";
    EXPECT_EQ (gIOErrors, 0);
    EXPECT_EQ (XSetErrorHandler (countXError), &countXError) << "the host's handler is still installed";
    EXPECT_EQ (XSetIOErrorHandler (oldIOHandler), &countIOError);
}

namespace
{
/** The preset strip of the bundle's editor across closing and reopening the view, used with real pointer
    input (XTest) on a preset file in the test program's temporary home. */
class BundleViewPresets : public BundleView
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv ("HOME");
        ASSERT_NE (home, nullptr);
        mPresetFile = std::string (home) + "/.local/share/BrisvaleAudio/MO-RL3/Presets/Keep.morl3";
        BundleView::SetUp(); // the instance creates the folder and finds it empty
        if (IsSkipped() || HasFatalFailure())
            return;
        int event = 0, error = 0, major = 0, minor = 0;
        if (XTestQueryExtension (mDisplay, &event, &error, &major, &minor) == 0)
            GTEST_SKIP() << "no XTest";
        std::FILE* f = std::fopen (mPresetFile.c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fputs ("{\n  \"version\": 1,\n  \"name\": \"Keep\",\n  \"Input Gain\": 4.5\n}\n", f);
        std::fclose (f);
        std::string why;
        morl3host::ClassInfo cls;
        ASSERT_TRUE (mModule->firstAudioClass (cls));
        mPlugin = Plugin::create (mModule, cls, why); // a new instance lists the file
        ASSERT_NE (mPlugin, nullptr) << why;
    }
    void TearDown() override
    {
        BundleView::TearDown();
        std::remove (mPresetFile.c_str());
    }

    void openView()
    {
        createView();
        attach();
        expectDrawn (kWidth, kHeight);
    }
    /// Button 1 pressed and released at (x, y) of the editor, then a few frames.
    void click (int x, int y)
    {
        morl3test::xtestClick (mDisplay, child(), x, y);
        pumpFrames (6);
    }
    /// Pixels of the window inside [l, r) × [t, b) whose red, green and blue pass the test.
    int pixelsWhere (int l, int t, int r, int b, const std::function<bool (int, int, int)>& test)
    {
        XImage* img
            = XGetImage (mDisplay, child(), l, t, unsigned (r - l), unsigned (b - t), AllPlanes, ZPixmap);
        if (img == nullptr)
            return 0;
        int n = 0;
        for (int y = 0; y < b - t; ++y)
            for (int x = 0; x < r - l; ++x)
            {
                const unsigned long p = XGetPixel (img, x, y);
                n += test (int ((p >> 16) & 0xFF), int ((p >> 8) & 0xFF), int (p & 0xFF));
            }
        XDestroyImage (img);
        return n;
    }
    /// Pixels of exactly this colour, give or take 2 in each channel: faces, not antialiased edges.
    int pixelsOf (int l, int t, int r, int b, int red, int green, int blue)
    {
        return pixelsWhere (l, t, r, b,
            [=] (int R, int G, int B)
            { return std::abs (R - red) <= 2 && std::abs (G - green) <= 2 && std::abs (B - blue) <= 2; });
    }
    int orangePixels (int l, int t, int r, int b)
    {
        return pixelsWhere (l, t, r, b, [] (int R, int, int B) { return R - B > 60; });
    }
    int brightPixels (int l, int t, int r, int b)
    {
        return pixelsWhere (l, t, r, b, [] (int R, int G, int B) { return R > 150 && G > 150 && B > 150; });
    }
    std::string presetText()
    {
        std::string text;
        if (std::FILE* f = std::fopen (mPresetFile.c_str(), "rb"))
        {
            for (int c; (c = std::fgetc (f)) != EOF;)
                text += char (c);
            std::fclose (f);
        }
        return text;
    }

    // The strip's places in the editor at scale 1.
    static constexpr int kNameY = 40, kSaveX = 604;
    std::string mPresetFile;
};
} // namespace

TEST_F (BundleViewPresets, ReopenedEditorShowsTheLoadedPresetAndSaveOverwritesItAfterAutomationWhileClosed)
{
    // The USER tag's face, the orange SAVE face: colours nothing else in the strip has.
    const auto userTag = [this] { return pixelsOf (480, 34, 524, 46, 20, 26, 20); };
    const auto orangeSave = [this] { return pixelsOf (588, 32, 620, 48, 30, 22, 14); };
    openView();
    EXPECT_EQ (userTag(), 0) << "nothing loaded";
    EXPECT_EQ (brightPixels (13, 30, 460, 50), 0) << "\"\u2014 Init \u2014\" is dim";
    click (100, kNameY); // the list opens below the name button: its title, then "Keep"
    click (100, 80);
    ASSERT_TRUE (pumpUntil ([&] { return userTag() > 100; })) << "the USER tag of the loaded preset";
    Vst::IEditController* controller = mPlugin->controller();
    EXPECT_DOUBLE_EQ (controller->getParamNormalized (0), (4.5 + 24.0) / 48.0) << "Input Gain loaded";
    closeView();

    // Automation while the editor is closed: a real change marks the preset, a change back clears it,
    // and the last change stays.
    controller->setParamNormalized (0, 0.75);
    controller->setParamNormalized (0, (4.5 + 24.0) / 48.0);
    controller->setParamNormalized (0, 0.75); // +12 dB

    openView();
    EXPECT_GT (userTag(), 100) << "the USER tag is back";
    EXPECT_GT (brightPixels (13, 30, 100, 50), 5) << "the preset's name, not \"\u2014 Init \u2014\"";
    EXPECT_GT (orangePixels (462, 34, 474, 46), 3) << "the modified mark";
    EXPECT_GT (orangeSave(), 100) << "SAVE turned orange";

    click (kSaveX, kNameY);
    EXPECT_NE (presetText().find ("\"Input Gain\": 12,"), std::string::npos) << presetText();
    EXPECT_TRUE (pumpUntil ([&] { return orangePixels (462, 34, 474, 46) == 0; }))
        << "the mark goes once the file holds the values";
    EXPECT_EQ (orangeSave(), 0);
    EXPECT_GT (userTag(), 100);
}
