// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Window.h"

#include "CairoBackend.h"
#include "DropUri.h"
#include "Utf8.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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
    IKeyPress k;
    k.S = (e.state & ShiftMask) != 0;
    k.C = (e.state & ControlMask) != 0;
    k.A = (e.state & Mod1Mask) != 0;
    switch (sym)
    {
    case XK_Escape:
        k.mKey = EVirtualKey::Escape;
        break;
    case XK_Return:
    case XK_KP_Enter:
        k.mKey = EVirtualKey::Return;
        break;
    case XK_BackSpace:
        k.mKey = EVirtualKey::Backspace;
        break;
    case XK_Delete:
        k.mKey = EVirtualKey::Delete;
        break;
    case XK_Up:
        k.mKey = EVirtualKey::Up;
        break;
    case XK_Down:
        k.mKey = EVirtualKey::Down;
        break;
    case XK_Left:
        k.mKey = EVirtualKey::Left;
        break;
    case XK_Right:
        k.mKey = EVirtualKey::Right;
        break;
    case XK_Home:
        k.mKey = EVirtualKey::Home;
        break;
    case XK_End:
        k.mKey = EVirtualKey::End;
        break;
    case XK_Tab:
        k.mKey = EVirtualKey::Tab;
        break;
    default:
        // Latin-1 keysyms are their code points; Unicode keysyms carry theirs with 0x01000000.
        if (sym >= 0x20 && sym <= 0xFF)
            k.mUtf8 = EncodeUtf8 (char32_t (sym));
        else if ((sym & 0xFF000000) == 0x01000000)
            k.mUtf8 = EncodeUtf8 (char32_t (sym & 0x00FFFFFF));
        break;
    }
    return k;
}

// A 32-bit ClientMessage from us to another client's window (drag source, embedder); flushed at once
// since the other side waits on it.
void sendClientMessage (Display* display, unsigned long window, Atom type, const std::array<long, 5>& data)
{
    XEvent r {};
    r.xclient.type = ClientMessage;
    r.xclient.display = display;
    r.xclient.window = window;
    r.xclient.message_type = type;
    r.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i)
        r.xclient.data.l[i] = data[i];
    XSendEvent (display, window, False, NoEventMask, &r);
    XFlush (display);
}

// Every event but keys, which the window selects only while it uses them.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
    | LeaveWindowMask | EnterWindowMask | StructureNotifyMask | FocusChangeMask;

// XEmbed messages and the one flag of _XEMBED_INFO.
enum XEmbedMessage : long
{
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5
};
constexpr long kXEmbedMapped = 1;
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
    const char* names[] = { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndLeave",
        "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "MORL3_DROP",
        "_XEMBED", "_XEMBED_INFO" };
    unsigned long* const targets[] = { &mAtomAware, &mAtomEnter, &mAtomPosition, &mAtomStatus, &mAtomDrop,
        &mAtomLeave, &mAtomFinished, &mAtomSelection, &mAtomTypeList, &mAtomActionCopy, &mAtomUriList,
        &mAtomProperty, &mAtomXEmbed, &mAtomXEmbedInfo };
    static_assert (std::size (names) == std::size (targets));
    Atom atoms[std::size (names)] {};
    XInternAtoms (mDisplay, const_cast<char**> (names), int (std::size (names)), False, atoms);
    for (std::size_t i = 0; i < std::size (names); ++i)
        *targets[i] = atoms[i];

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
    setXEmbedInfo (0);
    mGC = XCreateGC (mDisplay, mWindow, 0, nullptr);
    const long version = 5;
    XChangeProperty (mDisplay, mWindow, mAtomAware, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*> (&version), 1);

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

void X11Window::setXEmbedInfo (long flags)
{
    const long info[2] = { 0, flags }; // protocol version, flags
    XChangeProperty (mDisplay, mWindow, mAtomXEmbedInfo, mAtomXEmbedInfo, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*> (info), 2);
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
    setXEmbedInfo (kXEmbedMapped);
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
        // Moved to another parent: whatever embedded us is done with us.
        if (e.xreparent.window == mWindow && e.xreparent.parent != mEmbedder)
        {
            mEmbedder = 0;
            mEmbedFocused = false;
        }
        if (e.xreparent.window == mWindow)
            mParent = e.xreparent.parent;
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
        handleClientMessage (e);
        break;
    case SelectionNotify:
        handleSelection (e);
        break;
    default:
        break;
    }
}

void X11Window::sendDndStatus (bool accept)
{
    sendClientMessage (mDisplay, mDndSource, mAtomStatus,
        { long (mWindow), accept ? 1 : 0, 0, 0, accept ? long (mAtomActionCopy) : 0 });
}

void X11Window::sendDndFinished (bool accepted)
{
    sendClientMessage (mDisplay, mDndSource, mAtomFinished,
        { long (mWindow), accepted ? 1 : 0, accepted ? long (mAtomActionCopy) : 0, 0, 0 });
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
    const bool take = modal && (mEmbedder == 0 || (mEmbedFocused && mEmbedActive));
    if (take != mTakingKeys)
    {
        mTakingKeys = take;
        XSelectInput (mDisplay, mWindow, kEventMask | (take ? KeyPressMask : 0));
        XFlush (mDisplay);
    }
}

void X11Window::takeFocus()
{
    if (mEmbedder != 0)
    {
        sendXEmbed (kXEmbedRequestFocus); // the embedder answers with FOCUS_IN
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

void X11Window::sendXEmbed (long opcode)
{
    sendClientMessage (mDisplay, mEmbedder, mAtomXEmbed, { long (mLastTime), opcode, 0, 0, 0 });
}

void X11Window::handleXEmbed (long opcode, unsigned long data1)
{
    switch (opcode)
    {
    case kXEmbedEmbeddedNotify:
        mEmbedder = data1;
        mEmbedFocused = false;
        mEmbedActive = true;
        break;
    case kXEmbedWindowActivate:
        mEmbedActive = true;
        break;
    case kXEmbedWindowDeactivate:
        mEmbedActive = false;
        break;
    case kXEmbedFocusIn:
        mEmbedFocused = true;
        break;
    case kXEmbedFocusOut:
        mEmbedFocused = false;
        break;
    default:
        break; // modality and accelerators: nothing to do for this editor
    }
}

void X11Window::handleClientMessage (XEvent& e)
{
    const auto& m = e.xclient;
    if (m.message_type == mAtomXEmbed && m.format == 32)
        handleXEmbed (m.data.l[1], static_cast<unsigned long> (m.data.l[3]));
    else if (m.message_type == mAtomEnter)
    {
        mDndSource = static_cast<unsigned long> (m.data.l[0]);
        mDndVersion = int ((static_cast<unsigned long> (m.data.l[1]) >> 24) & 0xFF);
        mDndAccept = false;
        if ((m.data.l[1] & 1) != 0)
        {
            // More than three types: they are in the source's XdndTypeList property.
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (mDisplay, mDndSource, mAtomTypeList, 0, 1024, False, XA_ATOM, &type,
                    &format, &n, &after, &data)
                    == Success
                && data != nullptr)
            {
                const auto* atoms = reinterpret_cast<const Atom*> (data);
                for (unsigned long i = 0; i < n; ++i)
                    mDndAccept = mDndAccept || atoms[i] == mAtomUriList;
                XFree (data);
            }
        }
        else
            for (int i = 2; i <= 4; ++i)
                mDndAccept = mDndAccept || static_cast<unsigned long> (m.data.l[i]) == mAtomUriList;
    }
    else if (m.message_type == mAtomPosition)
    {
        mDndSource = static_cast<unsigned long> (m.data.l[0]);
        const int rootX = int ((static_cast<unsigned long> (m.data.l[2]) >> 16) & 0xFFFF);
        const int rootY = int (static_cast<unsigned long> (m.data.l[2]) & 0xFFFF);
        Window child = 0;
        XTranslateCoordinates (
            mDisplay, DefaultRootWindow (mDisplay), mWindow, rootX, rootY, &mDropX, &mDropY, &child);
        sendDndStatus (mDndAccept);
    }
    else if (m.message_type == mAtomDrop)
    {
        mDndSource = static_cast<unsigned long> (m.data.l[0]);
        if (mDndAccept)
            XConvertSelection (mDisplay, mAtomSelection, mAtomUriList, mAtomProperty, mWindow,
                static_cast<Time> (m.data.l[2]));
        else
            sendDndFinished (false);
    }
    else if (m.message_type == mAtomLeave)
    {
        mDndSource = 0;
        mDndAccept = false;
    }
}

void X11Window::handleSelection (XEvent& e)
{
    if (e.xselection.property != mAtomProperty || mDndSource == 0)
        return;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string list;
    if (XGetWindowProperty (mDisplay, mWindow, mAtomProperty, 0, 1 << 16, True, AnyPropertyType, &type,
            &format, &n, &after, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            list.assign (reinterpret_cast<const char*> (data), n);
        XFree (data);
    }
    const auto path = FirstLocalPathOfUriList (list);
    if (path)
        mGraphics.OnDrop (float (mDropX), float (mDropY), path->c_str());
    sendDndFinished (path.has_value());
    mDndSource = 0;
}
} // namespace iplug::igraphics
