// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Window.h"

#include "CairoBackend.h"
#include "X11Keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace iplug::igraphics
{
namespace
{
IMouseMod modsOf (unsigned state, unsigned button = 0)
{
    IMouseMod m;
    m.L = button == Button1 || (button == 0 && (state & Button1Mask) != 0);
    m.R = button == Button3 || (button == 0 && (state & Button3Mask) != 0);
    m.S = (state & ShiftMask) != 0;
    m.C = (state & ControlMask) != 0;
    m.A = (state & Mod1Mask) != 0;
    return m;
}

IKeyPress keyOf (XKeyEvent& e)
{
    char buf[16];
    KeySym sym = 0;
    XLookupString (&e, buf, sizeof (buf), &sym, nullptr);
    return KeyPressOf (sym, e.state);
}

// Every event but keys, which the window selects only while it uses them.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
    | LeaveWindowMask | EnterWindowMask | StructureNotifyMask | FocusChangeMask;
} // namespace

X11Window::X11Window (IGraphics& graphics, unsigned long parentWindow)
    : mGraphics (graphics)
{
    mDisplay = XOpenDisplay (nullptr);
    if (mDisplay == nullptr || parentWindow == 0)
        return;
    const auto* cairo = mGraphics.GetCairoBackend();
    mWidth = cairo != nullptr ? cairo->PixelWidth() : mGraphics.Width();
    mHeight = cairo != nullptr ? cairo->PixelHeight() : mGraphics.Height();
    mParent = parentWindow;
    // Every atom first (created when missing): interning waits for the server, and nothing may wait
    // between creating the window and giving it its properties.
    mEmbed.Intern (mDisplay);
    mDrop.Intern (mDisplay);

    const int screen = DefaultScreen (mDisplay);
    XSetWindowAttributes attrs {};
    attrs.background_pixel = BlackPixel (mDisplay, screen);
    attrs.event_mask = kEventMask;
    // Our own visual and depth, so the image format is known whatever the host's window uses.
    mDepth = DefaultDepth (mDisplay, screen);
    mVisual = DefaultVisual (mDisplay, screen);
    attrs.colormap = DefaultColormap (mDisplay, screen);
    attrs.border_pixel = 0;
    mWindow = XCreateWindow (mDisplay, parentWindow, 0, 0, unsigned (mWidth), unsigned (mHeight), 0, mDepth,
        InputOutput, static_cast<Visual*> (mVisual), CWBackPixel | CWEventMask | CWColormap | CWBorderPixel,
        &attrs);
    // XEmbed: version 0 and unmapped, in the same request buffer as the window itself, so an embedder that
    // reads the property on seeing the window created finds it. Under XEmbed the embedder maps the window.
    mEmbed.Start (mWindow);
    mGC = XCreateGC (mDisplay, mWindow, 0, nullptr);
    mDrop.Announce (mWindow);

    // A blank cursor for knob drags.
    static char empty[1] = { 0 };
    Pixmap blank = XCreateBitmapFromData (mDisplay, mWindow, empty, 1, 1);
    XColor black {};
    mBlankCursor = XCreatePixmapCursor (mDisplay, blank, blank, &black, &black, 0, 0);
    XFreePixmap (mDisplay, blank);

    mGraphics.mCursorHook = [this] (bool hidden) { setCursorHidden (hidden); };
    XFlush (mDisplay);
    mShmUsable = true;
    createSharedImage();
    mGraphics.SetSkipUnchangedDrawing (true);
    mGraphics.SetAllControlsDirty();
}

void X11Window::createSharedImage()
{
    releaseSharedImage();
    auto* cairo = mGraphics.GetCairoBackend();
    if (!mShmUsable || cairo == nullptr)
        return;
    mShared = X11SharedImage::Create (mDisplay, mVisual, mDepth, mWidth, mHeight);
    mShmUsable = mShared != nullptr; // refused once, refused for good
    if (!mShared)
        return;
    cairo->UseMemory (mShared->Data(), mShared->Stride());
    mGraphics.SetAllControlsDirty();
}

void X11Window::releaseSharedImage()
{
    if (!mShared)
        return;
    if (auto* cairo = mGraphics.GetCairoBackend())
        cairo->UseMemory (nullptr, 0);
    mShared.reset();
}

void X11Window::EnsureMapped()
{
    if (mWindow == 0 || mMapSettled)
        return;
    mMapSettled = true;
    XWindowAttributes a {};
    if (XGetWindowAttributes (mDisplay, mWindow, &a) != 0 && a.map_state != IsUnmapped)
        return;
    // Nobody mapped us: a host that only reparents. An embedder that follows the flags maps us on this
    // change; any other parent sees the window mapped.
    mEmbed.SetMapped();
    XMapWindow (mDisplay, mWindow);
    XFlush (mDisplay);
}

X11Window::~X11Window()
{
    mGraphics.mCursorHook = nullptr;
    if (mDisplay == nullptr)
        return;
    releaseSharedImage();
    if (mWindow != 0)
    {
        XFreeCursor (mDisplay, mBlankCursor);
        XFreeGC (mDisplay, static_cast<GC> (mGC));
        XDestroyWindow (mDisplay, mWindow);
    }
    XCloseDisplay (mDisplay);
}

int X11Window::ConnectionFd() const noexcept
{
    return mDisplay != nullptr ? ConnectionNumber (mDisplay) : -1;
}

void X11Window::setCursorHidden (bool hidden)
{
    if (mWindow == 0)
        return;
    if (hidden)
        XDefineCursor (mDisplay, mWindow, mBlankCursor);
    else
        XUndefineCursor (mDisplay, mWindow);
    XFlush (mDisplay);
}

void X11Window::SyncSize()
{
    const auto* cairo = mGraphics.GetCairoBackend();
    if (mWindow == 0 || cairo == nullptr)
        return;
    if (cairo->PixelWidth() != mWidth || cairo->PixelHeight() != mHeight)
    {
        mWidth = cairo->PixelWidth();
        mHeight = cairo->PixelHeight();
        XResizeWindow (mDisplay, mWindow, unsigned (mWidth), unsigned (mHeight));
        createSharedImage();
        XFlush (mDisplay);
    }
}

void X11Window::Tick()
{
    if (mWindow == 0)
        return;
    if (!mMapSettled && ++mUnmappedFrames > kMapAfterFrames)
        EnsureMapped();
    SyncSize();
    updateKeyboard();
    // Cairo draws into the image the server reads from: its last upload must be done first.
    if (mShared)
        mShared->WaitUntilRead();
    mGraphics.Frame();
    // Only what was repainted goes to the server, each area on its own.
    const auto& regions = mGraphics.GetFrameRegions();
    for (std::size_t i = 0; i < regions.size(); ++i)
        blit (int (regions[i].L), int (regions[i].T), int (regions[i].W()), int (regions[i].H()),
            i + 1 == regions.size());
    XFlush (mDisplay);
}

void X11Window::blit (int x, int y, int w, int h, bool last)
{
    const auto* cairo = mGraphics.GetCairoBackend();
    if (cairo == nullptr || cairo->Pixels() == nullptr)
        return;
    x = std::clamp (x, 0, cairo->PixelWidth());
    y = std::clamp (y, 0, cairo->PixelHeight());
    w = std::min (w, cairo->PixelWidth() - x);
    h = std::min (h, cairo->PixelHeight() - y);
    if (w <= 0 || h <= 0)
        return;
    if (mShared)
    {
        mShared->Put (mWindow, mGC, x, y, w, h, last);
        return;
    }
    XImage* img = XCreateImage (mDisplay, static_cast<Visual*> (mVisual), unsigned (mDepth), ZPixmap, 0,
        reinterpret_cast<char*> (const_cast<std::uint32_t*> (cairo->Pixels())),
        unsigned (cairo->PixelWidth()), unsigned (cairo->PixelHeight()), 32, cairo->StrideBytes());
    if (img == nullptr)
        return;
    XPutImage (mDisplay, mWindow, static_cast<GC> (mGC), img, x, y, x, y, unsigned (w), unsigned (h));
    img->data = nullptr; // the pixels belong to Cairo
    XDestroyImage (img);
}

void X11Window::ProcessEvents()
{
    if (mDisplay == nullptr)
        return;
    while (XPending (mDisplay) > 0)
    {
        XEvent e;
        XNextEvent (mDisplay, &e);
        handle (e);
    }
    updateKeyboard();
}

void X11Window::handle (XEvent& e)
{
    if (mShared && mShared->TakeNotice (e))
        return;
    switch (e.type)
    {
    case Expose:
        blit (e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        XFlush (mDisplay);
        break;
    case MapNotify:
        mMapSettled = true;
        break;
    case ReparentNotify:
        if (e.xreparent.window == mWindow)
        {
            mEmbed.OnReparented (e.xreparent.parent);
            mParent = e.xreparent.parent;
        }
        break;
    case ButtonPress:
    {
        const auto& b = e.xbutton;
        mLastTime = b.time;
        if (b.button == Button4 || b.button == Button5)
            mGraphics.OnMouseWheel (
                float (b.x), float (b.y), modsOf (b.state), b.button == Button4 ? 1.f : -1.f);
        else if (b.button == Button1 || b.button == Button3)
            mGraphics.OnMouseDown (float (b.x), float (b.y), modsOf (b.state, b.button));
        // Buttons 6 and 7 scroll sideways: ignored.
        break;
    }
    case ButtonRelease:
    {
        const auto& b = e.xbutton;
        if (b.button == Button1 || b.button == Button3)
            mGraphics.OnMouseUp (
                float (b.x), float (b.y), modsOf (b.state & ~(Button1Mask | Button3Mask), b.button));
        break;
    }
    case MotionNotify:
    {
        // Only the newest position of a burst matters.
        while (XCheckTypedWindowEvent (mDisplay, mWindow, MotionNotify, &e))
        {
        }
        mGraphics.OnMouseMove (float (e.xmotion.x), float (e.xmotion.y), modsOf (e.xmotion.state));
        break;
    }
    case LeaveNotify:
        if (e.xcrossing.mode == NotifyNormal)
            mGraphics.OnMouseOut();
        break;
    case KeyPress:
        mGraphics.OnKeyDown (keyOf (e.xkey));
        break;
    case ClientMessage:
        if (!mEmbed.HandleMessage (e))
            mDrop.HandleMessage (e);
        break;
    case SelectionNotify:
        mDrop.HandleSelection (e);
        break;
    default:
        break;
    }
}

void X11Window::updateKeyboard()
{
    if (mWindow == 0)
        return;
    const bool modal = mGraphics.IsTextEntryOpen() || mGraphics.GetPendingMenu() != nullptr;
    if (modal != mWantKeyboard)
    {
        mWantKeyboard = modal;
        if (modal)
            takeFocus();
        else
            giveBackFocus();
    }
    const bool take = modal && mEmbed.HasKeyFocus();
    if (take != mTakingKeys)
    {
        mTakingKeys = take;
        XSelectInput (mDisplay, mWindow, kEventMask | (take ? KeyPressMask : 0));
        XFlush (mDisplay);
    }
}

void X11Window::takeFocus()
{
    if (mEmbed.IsEmbedded())
    {
        mEmbed.RequestFocus (mLastTime);
        return;
    }
    XWindowAttributes a {};
    if (XGetWindowAttributes (mDisplay, mWindow, &a) == 0 || a.map_state != IsViewable)
        return;
    int revert = 0;
    Window before = 0;
    XGetInputFocus (mDisplay, &before, &revert);
    if (before == mWindow)
        return;
    mFocusBefore = before;
    mTookFocus = true;
    XSetInputFocus (mDisplay, mWindow, RevertToParent, CurrentTime);
    XFlush (mDisplay);
}

void X11Window::giveBackFocus()
{
    if (!mTookFocus)
        return;
    mTookFocus = false;
    int revert = 0;
    Window now = 0;
    XGetInputFocus (mDisplay, &now, &revert);
    if (now != mWindow)
        return; // somebody else has moved it since
    // Back where it was, when that is sure to exist (the pointer root or one of our ancestors, which
    // outlive us); else to our parent.
    const Window to = mFocusBefore == PointerRoot || isAncestor (mFocusBefore) ? mFocusBefore : mParent;
    XSetInputFocus (mDisplay, to, RevertToParent, CurrentTime);
    XFlush (mDisplay);
}

bool X11Window::isAncestor (unsigned long window) const
{
    if (window == 0)
        return false;
    for (Window w = mWindow;;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree (mDisplay, w, &root, &parent, &children, &n) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (parent == 0)
            return false;
        if (parent == window)
            return true;
        w = parent;
    }
}

} // namespace iplug::igraphics
