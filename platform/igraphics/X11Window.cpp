// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Window.h"

#include "CairoBackend.h"
#include "X11Keys.h"
#include "X11Util.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace iplug::igraphics
{
namespace
{
IMouseMod modsOf (unsigned state, unsigned button = 0)
{
    IMouseMod m;
    m.L = button == 1 || (button == 0 && (state & XCB_BUTTON_MASK_1) != 0);
    m.R = button == 3 || (button == 0 && (state & XCB_BUTTON_MASK_3) != 0);
    m.S = (state & XCB_MOD_MASK_SHIFT) != 0;
    m.C = (state & XCB_MOD_MASK_CONTROL) != 0;
    m.A = (state & XCB_MOD_MASK_1) != 0;
    return m;
}

// Every event but keys, which the window selects only while it uses them.
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS
    | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW
    | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;

// How long one call of ProcessEvents may work before it leaves the rest for the next.
constexpr auto kEventBudget = std::chrono::milliseconds (4);
constexpr int kBadWindow = 3;

const xcb_screen_t* screenOfRoot (const xcb_setup_t* setup, xcb_window_t root)
{
    for (auto it = xcb_setup_roots_iterator (setup); it.rem > 0; xcb_screen_next (&it))
        if (it.data->root == root)
            return it.data;
    return nullptr;
}

struct VisualChoice
{
    const xcb_visualtype_t* visual = nullptr;
    int depth = 0;
};

/// A TrueColor visual of depth 24 in the image's own layout when the screen has one (then pixels go as
/// they are); else the screen's own visual, whose pixels the uploads convert to.
VisualChoice chooseVisual (const xcb_screen_t& screen)
{
    VisualChoice rootVisual;
    for (auto d = xcb_screen_allowed_depths_iterator (&screen); d.rem > 0; xcb_depth_next (&d))
        for (auto v = xcb_depth_visuals_iterator (d.data); v.rem > 0; xcb_visualtype_next (&v))
        {
            const auto* vt = v.data;
            if (d.data->depth == 24 && vt->_class == XCB_VISUAL_CLASS_TRUE_COLOR && vt->red_mask == 0xFF0000
                && vt->green_mask == 0xFF00 && vt->blue_mask == 0xFF)
                return { vt, 24 };
            if (vt->visual_id == screen.root_visual)
                rootVisual = { vt, d.data->depth };
        }
    return rootVisual;
}

int bitsPerPixelOf (const xcb_setup_t* setup, int depth, int& scanlinePad)
{
    const auto* f = xcb_setup_pixmap_formats (setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length (setup); ++i)
        if (f[i].depth == depth)
        {
            scanlinePad = f[i].scanline_pad;
            return f[i].bits_per_pixel;
        }
    scanlinePad = 32;
    return 32;
}

/// An 8-bit channel in the bits of mask.
std::uint32_t channelInto (std::uint32_t v, std::uint32_t mask) noexcept
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero (mask);
    const int bits = std::popcount (mask);
    const std::uint32_t scaled = bits <= 8 ? v >> (8 - bits) : (v << (bits - 8)) | (v >> (16 - bits));
    return (scaled << shift) & mask;
}
} // namespace

X11Window::X11Window (IGraphics& graphics, unsigned long parentWindow)
    : mGraphics (graphics)
{
    if (parentWindow == 0 || parentWindow > 0xFFFFFFFFul)
        return;
    mConnection = xcb_connect (nullptr, nullptr);
    if (xcb_connection_has_error (mConnection) != 0 || !open (parentWindow))
    {
        // The server frees whatever was made on the connection when it closes.
        mWindow = 0;
        xcb_disconnect (mConnection);
        mConnection = nullptr;
        return;
    }
    mGraphics.mCursorHook = [this] (bool hidden) { setCursorHidden (hidden); };
    mShmUsable = true;
    createSharedImage();
    mGraphics.SetSkipUnchangedDrawing (true);
    mGraphics.SetAllControlsDirty();
}

bool X11Window::open (unsigned long parentWindow)
{
    auto* c = mConnection;
    const auto parent = xcb_window_t (parentWindow);
    // The parent's screen decides root, depth and visual; a parent that does not exist is an answer.
    xcb_generic_error_t* error = nullptr;
    auto geometry = Owned (xcb_get_geometry_reply (c, xcb_get_geometry (c, parent), &error));
    std::free (error);
    const xcb_setup_t* setup = xcb_get_setup (c);
    const xcb_screen_t* screen = geometry ? screenOfRoot (setup, geometry->root) : nullptr;
    if (screen == nullptr)
        return false;
    const VisualChoice visual = chooseVisual (*screen);
    if (visual.visual == nullptr)
        return false;
    mRoot = screen->root;
    int pad = 32;
    mFormat.depth = visual.depth;
    mFormat.bitsPerPixel = bitsPerPixelOf (setup, visual.depth, pad);
    mFormat.red = visual.visual->red_mask;
    mFormat.green = visual.visual->green_mask;
    mFormat.blue = visual.visual->blue_mask;
    mFormat.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    mMaxRequestBytes = std::size_t (xcb_get_maximum_request_length (c)) * 4;
    mKeySymbols = xcb_key_symbols_alloc (c);

    const auto* cairo = mGraphics.GetCairoBackend();
    mWidth = cairo != nullptr ? cairo->PixelWidth() : mGraphics.Width();
    mHeight = cairo != nullptr ? cairo->PixelHeight() : mGraphics.Height();
    mParent = parentWindow;
    // Every atom first (created when missing): interning waits for the server, and nothing may wait
    // between creating the window and giving it its properties.
    mEmbed.Intern (c);
    mDrop.Intern (c);

    // Our own visual, depth and colormap, so the image format is known whatever the host's window uses.
    mColormap = xcb_generate_id (c);
    xcb_create_colormap (
        c, XCB_COLORMAP_ALLOC_NONE, xcb_colormap_t (mColormap), mRoot, visual.visual->visual_id);
    const std::uint32_t values[] = { screen->black_pixel, 0, kEventMask, std::uint32_t (mColormap) };
    const xcb_window_t window = xcb_generate_id (c);
    const auto created = xcb_create_window_checked (c, std::uint8_t (mFormat.depth), window, parent, 0, 0,
        std::uint16_t (mWidth), std::uint16_t (mHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        visual.visual->visual_id,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    mWindow = window;
    // XEmbed: version 0 and unmapped, in the same request buffer as the window itself, so an embedder that
    // reads the property on seeing the window created finds it. Under XEmbed the embedder maps the window.
    mEmbed.Start (mWindow);
    mGC = xcb_generate_id (c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc (c, xcb_gcontext_t (mGC), window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    mDrop.Announce (mWindow, mRoot);

    // A blank cursor for knob drags: a cleared 1 × 1 bitmap as shape and mask.
    const xcb_pixmap_t blank = xcb_generate_id (c);
    xcb_create_pixmap (c, 1, blank, window, 1, 1);
    const xcb_gcontext_t clear = xcb_generate_id (c);
    const std::uint32_t zero = 0;
    xcb_create_gc (c, clear, blank, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t all { 0, 0, 1, 1 };
    xcb_poly_fill_rectangle (c, blank, clear, 1, &all);
    xcb_free_gc (c, clear);
    mBlankCursor = xcb_generate_id (c);
    xcb_create_cursor (c, xcb_cursor_t (mBlankCursor), blank, blank, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap (c, blank);

    // The parent may be gone between the two requests, or be a window we may not make children in.
    error = xcb_request_check (c, created);
    const bool ok = error == nullptr;
    std::free (error);
    return ok;
}

void X11Window::createSharedImage()
{
    releaseSharedImage();
    auto* cairo = mGraphics.GetCairoBackend();
    if (!mShmUsable || cairo == nullptr || !mFormat.SameAsImage())
        return;
    mShared = X11SharedImage::Create (mConnection, mRoot, mFormat.depth, mWidth, mHeight);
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

bool X11Window::IsLost() const noexcept
{
    return mConnection != nullptr && (mGone || xcb_connection_has_error (mConnection) != 0);
}

void X11Window::flush()
{
    xcb_flush (mConnection);
}

void X11Window::EnsureMapped()
{
    if (mWindow == 0 || mMapSettled || IsLost())
        return;
    mMapSettled = true;
    xcb_generic_error_t* error = nullptr;
    auto a = Owned (xcb_get_window_attributes_reply (
        mConnection, xcb_get_window_attributes (mConnection, xcb_window_t (mWindow)), &error));
    std::free (error);
    if (a && a->map_state != XCB_MAP_STATE_UNMAPPED)
        return;
    // Nobody mapped us: a host that only reparents. An embedder that follows the flags maps us on this
    // change; any other parent sees the window mapped.
    mEmbed.SetMapped();
    xcb_map_window (mConnection, xcb_window_t (mWindow));
    flush();
}

X11Window::~X11Window()
{
    mGraphics.mCursorHook = nullptr;
    if (mConnection == nullptr)
        return;
    std::free (mHeld);
    releaseSharedImage();
    if (mKeySymbols != nullptr)
        xcb_key_symbols_free (mKeySymbols);
    // Closing the connection frees the window and everything else made on it, gone already or not.
    xcb_disconnect (mConnection);
}

int X11Window::ConnectionFd() const noexcept
{
    return mConnection != nullptr ? xcb_get_file_descriptor (mConnection) : -1;
}

void X11Window::setCursorHidden (bool hidden)
{
    if (mWindow == 0 || IsLost())
        return;
    const std::uint32_t cursor = hidden ? std::uint32_t (mBlankCursor) : 0;
    xcb_change_window_attributes (mConnection, xcb_window_t (mWindow), XCB_CW_CURSOR, &cursor);
    flush();
}

void X11Window::SyncSize()
{
    const auto* cairo = mGraphics.GetCairoBackend();
    if (mWindow == 0 || cairo == nullptr || IsLost())
        return;
    if (cairo->PixelWidth() != mWidth || cairo->PixelHeight() != mHeight)
    {
        mWidth = cairo->PixelWidth();
        mHeight = cairo->PixelHeight();
        const std::uint32_t size[] = { std::uint32_t (mWidth), std::uint32_t (mHeight) };
        xcb_configure_window (
            mConnection, xcb_window_t (mWindow), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        mExposed.Clear();
        createSharedImage();
        flush();
    }
}

void X11Window::Tick()
{
    if (mWindow == 0 || IsLost())
        return;
    if (!mMapSettled && ++mUnmappedFrames > kMapAfterFrames)
        EnsureMapped();
    SyncSize();
    updateKeyboard();
    // Cairo draws into the image the server reads from: its last upload must be done first.
    if (mShared)
        mShared->WaitUntilRead();
    mGraphics.Frame();
    // Only what was repainted, and what the server asked to have shown again, goes to the server, each
    // area on its own.
    for (const auto& r : mGraphics.GetFrameRegions())
        mExposed.Add (r);
    mPuts = 0;
    const auto& areas = mExposed.Rects();
    for (std::size_t i = 0; i < areas.size(); ++i)
    {
        const auto& r = areas[i];
        const int x = int (std::floor (r.L)), y = int (std::floor (r.T));
        blit (x, y, int (std::ceil (r.R)) - x, int (std::ceil (r.B)) - y, i + 1 == areas.size());
    }
    mExposed.Clear();
    mPutsInFrame = mPuts;
    flush();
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
        ++mPuts;
        return;
    }
    upload (x, y, w, h);
}

void X11Window::upload (int x, int y, int w, int h)
{
    const auto* cairo = mGraphics.GetCairoBackend();
    const int bytesPerPixel = mFormat.bitsPerPixel / 8;
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return;
    const std::size_t rowBytes = (std::size_t (w) * std::size_t (bytesPerPixel) + 3) / 4 * 4;
    constexpr std::size_t kPutHeader = 24;
    if (mMaxRequestBytes <= kPutHeader + rowBytes)
        return;
    const int rowsPerPut
        = int (std::min<std::size_t> ((mMaxRequestBytes - kPutHeader) / rowBytes, std::size_t (h)));
    mUpload.resize (rowBytes * std::size_t (rowsPerPut));
    const auto* pixels = cairo->Pixels();
    const std::size_t stride = std::size_t (cairo->StrideBytes()) / 4;
    for (int top = y; top < y + h; top += rowsPerPut)
    {
        const int rows = std::min (rowsPerPut, y + h - top);
        for (int row = 0; row < rows; ++row)
        {
            const std::uint32_t* src = pixels + std::size_t (top + row) * stride + std::size_t (x);
            std::uint8_t* dst = mUpload.data() + std::size_t (row) * rowBytes;
            if (mFormat.SameAsImage())
            {
                std::memcpy (dst, src, std::size_t (w) * 4);
                continue;
            }
            for (int i = 0; i < w; ++i)
            {
                const std::uint32_t p = src[i];
                const std::uint32_t v = channelInto ((p >> 16) & 0xFF, mFormat.red)
                    | channelInto ((p >> 8) & 0xFF, mFormat.green) | channelInto (p & 0xFF, mFormat.blue);
                for (int b = 0; b < bytesPerPixel; ++b)
                    dst[std::size_t (i * bytesPerPixel + b)]
                        = std::uint8_t (v >> (8 * (mFormat.lsbFirst ? b : bytesPerPixel - 1 - b)));
            }
        }
        xcb_put_image (mConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t (mWindow), xcb_gcontext_t (mGC),
            std::uint16_t (w), std::uint16_t (rows), std::int16_t (x), std::int16_t (top), 0,
            std::uint8_t (mFormat.depth), std::uint32_t (rowBytes * std::size_t (rows)), mUpload.data());
        ++mPuts;
    }
}

xcb_generic_event_t* X11Window::nextEvent()
{
    if (mHeld != nullptr)
        return std::exchange (mHeld, nullptr);
    return xcb_poll_for_event (mConnection);
}

void X11Window::ProcessEvents()
{
    if (mConnection == nullptr || IsLost())
        return;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kMaxEventsPerCall && !IsLost(); ++n)
    {
        if ((n & 15) == 15 && std::chrono::steady_clock::now() - start > kEventBudget)
            break;
        auto e = Owned (nextEvent());
        if (!e)
            break;
        // Only the newest position of a burst of motion matters; a motion that follows anything else
        // (a release above all) is not merged across it.
        while ((e->response_type & 0x7F) == XCB_MOTION_NOTIFY)
        {
            xcb_generic_event_t* next = xcb_poll_for_queued_event (mConnection);
            if (next == nullptr)
                break;
            if ((next->response_type & 0x7F) != XCB_MOTION_NOTIFY
                || reinterpret_cast<xcb_motion_notify_event_t*> (next)->event != mWindow)
            {
                mHeld = next;
                break;
            }
            e.reset (next);
        }
        handle (*e);
    }
    updateKeyboard();
}

void X11Window::handleError (const xcb_generic_error_t& e)
{
    // A failed request is an answer: the window it named is gone.
    if (e.error_code != kBadWindow)
        return;
    if (e.resource_id == mWindow)
        mGone = true;
    mEmbed.OnWindowGone (e.resource_id);
}

void X11Window::handle (xcb_generic_event_t& e)
{
    if (e.response_type == 0)
    {
        handleError (reinterpret_cast<const xcb_generic_error_t&> (e));
        return;
    }
    if (mShared && mShared->TakeNotice (e))
        return;
    switch (e.response_type & 0x7F)
    {
    case XCB_EXPOSE:
    {
        // Shown again at the next frame, with whatever else is exposed until then.
        const auto& x = reinterpret_cast<const xcb_expose_event_t&> (e);
        if (x.window == mWindow)
            mExposed.Add (IRECT (float (x.x), float (x.y), float (x.x + x.width), float (x.y + x.height)));
        break;
    }
    case XCB_MAP_NOTIFY:
        mMapSettled = true;
        break;
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&> (e).window == mWindow)
            mGone = true;
        break;
    case XCB_REPARENT_NOTIFY:
    {
        const auto& r = reinterpret_cast<const xcb_reparent_notify_event_t&> (e);
        if (r.window == mWindow)
        {
            mEmbed.OnReparented (r.parent);
            mParent = r.parent;
        }
        break;
    }
    case XCB_BUTTON_PRESS:
    {
        const auto& b = reinterpret_cast<const xcb_button_press_event_t&> (e);
        mLastTime = b.time;
        if (b.detail == 4 || b.detail == 5)
            mGraphics.OnMouseWheel (
                float (b.event_x), float (b.event_y), modsOf (b.state), b.detail == 4 ? 1.f : -1.f);
        else if (b.detail == 1 || b.detail == 3)
            mGraphics.OnMouseDown (float (b.event_x), float (b.event_y), modsOf (b.state, b.detail));
        // Buttons 6 and 7 scroll sideways: ignored.
        break;
    }
    case XCB_BUTTON_RELEASE:
    {
        const auto& b = reinterpret_cast<const xcb_button_release_event_t&> (e);
        if (b.detail == 1 || b.detail == 3)
            mGraphics.OnMouseUp (float (b.event_x), float (b.event_y),
                modsOf (b.state & ~unsigned (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_3), b.detail));
        break;
    }
    case XCB_MOTION_NOTIFY:
    {
        const auto& m = reinterpret_cast<const xcb_motion_notify_event_t&> (e);
        mGraphics.OnMouseMove (float (m.event_x), float (m.event_y), modsOf (m.state));
        break;
    }
    case XCB_LEAVE_NOTIFY:
        if (reinterpret_cast<const xcb_leave_notify_event_t&> (e).mode == XCB_NOTIFY_MODE_NORMAL)
            mGraphics.OnMouseOut();
        break;
    case XCB_KEY_PRESS:
    {
        const auto& k = reinterpret_cast<const xcb_key_press_event_t&> (e);
        mGraphics.OnKeyDown (KeyPressOf (KeysymOf (mKeySymbols, k.detail, k.state), k.state));
        break;
    }
    case XCB_MAPPING_NOTIFY:
        if (mKeySymbols != nullptr)
            xcb_refresh_keyboard_mapping (mKeySymbols, reinterpret_cast<xcb_mapping_notify_event_t*> (&e));
        break;
    case XCB_CLIENT_MESSAGE:
    {
        const auto& m = reinterpret_cast<const xcb_client_message_event_t&> (e);
        if (!mEmbed.HandleMessage (m))
            mDrop.HandleMessage (m);
        break;
    }
    case XCB_SELECTION_NOTIFY:
        mDrop.HandleSelection (reinterpret_cast<const xcb_selection_notify_event_t&> (e));
        break;
    default:
        break;
    }
}

void X11Window::updateKeyboard()
{
    if (mWindow == 0 || IsLost())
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
        const std::uint32_t mask = kEventMask | (take ? XCB_EVENT_MASK_KEY_PRESS : 0);
        xcb_change_window_attributes (mConnection, xcb_window_t (mWindow), XCB_CW_EVENT_MASK, &mask);
        flush();
    }
}

void X11Window::takeFocus()
{
    if (mEmbed.IsEmbedded())
    {
        mEmbed.RequestFocus (mLastTime);
        return;
    }
    xcb_generic_error_t* error = nullptr;
    auto a = Owned (xcb_get_window_attributes_reply (
        mConnection, xcb_get_window_attributes (mConnection, xcb_window_t (mWindow)), &error));
    std::free (error);
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE)
        return;
    auto focus = Owned (xcb_get_input_focus_reply (mConnection, xcb_get_input_focus (mConnection), nullptr));
    if (!focus || focus->focus == mWindow)
        return;
    mFocusBefore = focus->focus;
    mTookFocus = true;
    // Unmapped since the check, the window can't take the focus: the server's refusal is the answer.
    xcb_set_input_focus (mConnection, XCB_INPUT_FOCUS_PARENT, xcb_window_t (mWindow), XCB_CURRENT_TIME);
    flush();
}

void X11Window::giveBackFocus()
{
    if (!mTookFocus)
        return;
    mTookFocus = false;
    auto focus = Owned (xcb_get_input_focus_reply (mConnection, xcb_get_input_focus (mConnection), nullptr));
    if (!focus || focus->focus != mWindow)
        return; // somebody else has moved it since
    // Back where it was, when that is sure to exist (the pointer root or one of our ancestors, which
    // outlive us); else to our parent.
    const unsigned long to
        = mFocusBefore == XCB_INPUT_FOCUS_POINTER_ROOT || isAncestor (mFocusBefore) ? mFocusBefore : mParent;
    xcb_set_input_focus (mConnection, XCB_INPUT_FOCUS_PARENT, xcb_window_t (to), XCB_CURRENT_TIME);
    flush();
}

bool X11Window::isAncestor (unsigned long window) const
{
    if (window == 0)
        return false;
    for (xcb_window_t w = xcb_window_t (mWindow);;)
    {
        xcb_generic_error_t* error = nullptr;
        auto tree = Owned (xcb_query_tree_reply (mConnection, xcb_query_tree (mConnection, w), &error));
        std::free (error);
        if (!tree || tree->parent == 0)
            return false;
        if (tree->parent == window)
            return true;
        w = tree->parent;
    }
}

} // namespace iplug::igraphics
