// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Window.h"

#include "CairoBackend.h"
#include "DropUri.h"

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

std::string utf8Of (unsigned long cp)
{
    std::string s;
    if (cp < 0x80)
        s += char (cp);
    else if (cp < 0x800)
        s += { char (0xC0 | (cp >> 6)), char (0x80 | (cp & 0x3F)) };
    else if (cp < 0x10000)
        s += { char (0xE0 | (cp >> 12)), char (0x80 | ((cp >> 6) & 0x3F)), char (0x80 | (cp & 0x3F)) };
    else if (cp < 0x110000)
        s += { char (0xF0 | (cp >> 18)), char (0x80 | ((cp >> 12) & 0x3F)), char (0x80 | ((cp >> 6) & 0x3F)),
            char (0x80 | (cp & 0x3F)) };
    return s;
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
            k.mUtf8 = utf8Of (sym);
        else if ((sym & 0xFF000000) == 0x01000000)
            k.mUtf8 = utf8Of (sym & 0x00FFFFFF);
        break;
    }
    return k;
}

// A 32-bit ClientMessage from us to the drag source; flushed at once since the source waits on it.
void sendXdndMessage (Display* display, unsigned long source, Atom type, const std::array<long, 5>& data)
{
    XEvent r {};
    r.xclient.type = ClientMessage;
    r.xclient.display = display;
    r.xclient.window = source;
    r.xclient.message_type = type;
    r.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i)
        r.xclient.data.l[i] = data[i];
    XSendEvent (display, source, False, NoEventMask, &r);
    XFlush (display);
}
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
    const int screen = DefaultScreen (mDisplay);
    XSetWindowAttributes attrs {};
    attrs.background_pixel = BlackPixel (mDisplay, screen);
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
        | LeaveWindowMask | EnterWindowMask | KeyPressMask | StructureNotifyMask | FocusChangeMask;
    // Our own visual and depth, so the image format is known whatever the host's window uses.
    mDepth = DefaultDepth (mDisplay, screen);
    mVisual = DefaultVisual (mDisplay, screen);
    attrs.colormap = DefaultColormap (mDisplay, screen);
    attrs.border_pixel = 0;
    mWindow = XCreateWindow (mDisplay, parentWindow, 0, 0, unsigned (mWidth), unsigned (mHeight), 0, mDepth,
        InputOutput, static_cast<Visual*> (mVisual), CWBackPixel | CWEventMask | CWColormap | CWBorderPixel,
        &attrs);
    mGC = XCreateGC (mDisplay, mWindow, 0, nullptr);

    auto atom = [this] (const char* n) { return XInternAtom (mDisplay, n, False); };
    mAtomAware = atom ("XdndAware");
    mAtomEnter = atom ("XdndEnter");
    mAtomPosition = atom ("XdndPosition");
    mAtomStatus = atom ("XdndStatus");
    mAtomDrop = atom ("XdndDrop");
    mAtomLeave = atom ("XdndLeave");
    mAtomFinished = atom ("XdndFinished");
    mAtomSelection = atom ("XdndSelection");
    mAtomTypeList = atom ("XdndTypeList");
    mAtomActionCopy = atom ("XdndActionCopy");
    mAtomUriList = atom ("text/uri-list");
    mAtomProperty = atom ("MORL3_DROP");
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
    XMapWindow (mDisplay, mWindow);
    XFlush (mDisplay);
    mGraphics.SetAllControlsDirty();
}

X11Window::~X11Window()
{
    mGraphics.mCursorHook = nullptr;
    if (mDisplay == nullptr)
        return;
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
        XFlush (mDisplay);
    }
}

void X11Window::Tick()
{
    if (mWindow == 0)
        return;
    SyncSize();
    const IRECT px = mGraphics.Frame();
    if (!px.HasNoArea())
        blit (int (px.L), int (px.T), int (px.W()), int (px.H()));
}

void X11Window::blit (int x, int y, int w, int h)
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
    XImage* img = XCreateImage (mDisplay, static_cast<Visual*> (mVisual), unsigned (mDepth), ZPixmap, 0,
        reinterpret_cast<char*> (const_cast<std::uint32_t*> (cairo->Pixels())),
        unsigned (cairo->PixelWidth()), unsigned (cairo->PixelHeight()), 32, cairo->StrideBytes());
    if (img == nullptr)
        return;
    XPutImage (mDisplay, mWindow, static_cast<GC> (mGC), img, x, y, x, y, unsigned (w), unsigned (h));
    img->data = nullptr; // the pixels belong to Cairo
    XDestroyImage (img);
    XFlush (mDisplay);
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
}

void X11Window::handle (XEvent& e)
{
    switch (e.type)
    {
    case Expose:
        blit (e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        break;
    case ButtonPress:
    {
        const auto& b = e.xbutton;
        if (b.button == Button4 || b.button == Button5)
            mGraphics.OnMouseWheel (
                float (b.x), float (b.y), modsOf (b.state), b.button == Button4 ? 1.f : -1.f);
        else if (b.button == Button1 || b.button == Button3)
            mGraphics.OnMouseDown (float (b.x), float (b.y), modsOf (b.state, b.button));
        // Buttons 6 and 7 scroll sideways: ignored.
        if (mGraphics.IsTextEntryOpen() || mGraphics.GetPendingMenu() != nullptr)
            XSetInputFocus (mDisplay, mWindow, RevertToParent, CurrentTime);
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
    sendXdndMessage (mDisplay, mDndSource, mAtomStatus,
        { long (mWindow), accept ? 1 : 0, 0, 0, accept ? long (mAtomActionCopy) : 0 });
}

void X11Window::sendDndFinished (bool accepted)
{
    sendXdndMessage (mDisplay, mDndSource, mAtomFinished,
        { long (mWindow), accepted ? 1 : 0, accepted ? long (mAtomActionCopy) : 0, 0, 0 });
}

void X11Window::handleClientMessage (XEvent& e)
{
    const auto& m = e.xclient;
    if (m.message_type == mAtomEnter)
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
