// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's X11 child window inside the host's window: events to IGraphics, frames blitted from the
// Cairo image, keys taken only while the editor uses them; it speaks XEmbed as a client and takes file
// drops over XDND. Main thread only.
//
// The window has a connection of its own, through XCB: a request that fails comes back to it as an
// answer, and a connection that breaks is a state it reports, so nothing another client or the host does
// to the window ends up in the host's error handlers or ends the process.
#pragma once

#include "DirtyRegion.h"
#include "IGraphics.h"
#include "X11DropTarget.h"
#include "X11SharedImage.h"
#include "XEmbedClient.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <xcb/xcb.h>
struct _XCBKeySymbols;

namespace iplug::igraphics
{
class X11Window
{
public:
    /// Opens its own connection to the display and creates the child window of parent, unmapped: an
    /// XEmbed embedder maps it; when nobody has a few frames later, Tick maps it itself. Not open when
    /// the display or the parent can't be had; then nothing of it is left on the server.
    X11Window (IGraphics& graphics, unsigned long parentWindow);
    ~X11Window();
    X11Window (const X11Window&) = delete;
    X11Window& operator= (const X11Window&) = delete;

    bool IsOpen() const noexcept { return mWindow != 0; }
    /// The window can't go on: its connection broke (the server went, or another client killed it) or
    /// the window went with its parent. Its owner closes it; nothing else of it does anything.
    bool IsLost() const noexcept;
    int ConnectionFd() const noexcept;
    unsigned long WindowId() const noexcept { return mWindow; }
    /// Handles the queued events, for a bounded time: kMaxEventsPerCall at most, and what is left waits
    /// for the next call.
    void ProcessEvents();
    /// One frame: repaint what is dirty and put it, and what the server asked to have shown again, on
    /// screen.
    void Tick();
    /// Follows a new scale (pixel size of the editor).
    void SyncSize();
    /// Maps the window unless somebody (the embedder) already has.
    void EnsureMapped();

    /// True when frames go through memory shared with the server.
    bool UsesSharedMemory() const noexcept { return mShared != nullptr; }
    bool SharedMemoryPassedAsFile() const noexcept { return mShared && mShared->PassedAsFile(); }
    /// Image uploads (requests) of the last frame.
    int PutsInLastFrame() const noexcept { return mPutsInFrame; }

    /// Frames a parent has to map the window before the window maps itself (a host that only reparents).
    static constexpr int kMapAfterFrames = 6;
    /// The most events one call of ProcessEvents handles.
    static constexpr int kMaxEventsPerCall = 256;

private:
    bool open (unsigned long parentWindow);
    void handle (xcb_generic_event_t& e);
    void handleError (const xcb_generic_error_t& e);
    xcb_generic_event_t* nextEvent();
    /// Puts pixels of the image on screen; last: the final one of a frame's uploads.
    void blit (int x, int y, int w, int h, bool last = true);
    /// Without shared memory: the area through the connection, in rows that fit the server's longest
    /// request, converted to the window's pixel format.
    void upload (int x, int y, int w, int h);
    /// The image in memory shared with the server, which Cairo then draws into, when the server takes
    /// it; else uploads go through the connection.
    void createSharedImage();
    void releaseSharedImage();
    void setCursorHidden (bool hidden);
    /// Key events are taken only while a menu or the text entry is open (and, embedded, has the focus);
    /// otherwise they pass on to the host's window as if the editor were not there.
    void updateKeyboard();
    void takeFocus();
    void giveBackFocus();
    bool isAncestor (unsigned long window) const;
    void flush();

    IGraphics& mGraphics;
    xcb_connection_t* mConnection = nullptr;
    _XCBKeySymbols* mKeySymbols = nullptr;
    unsigned long mWindow = 0, mRoot = 0, mGC = 0, mBlankCursor = 0, mColormap = 0;
    int mWidth = 0, mHeight = 0;
    bool mGone = false; // the window was destroyed under us
    std::unique_ptr<X11SharedImage> mShared;
    bool mShmUsable = false;
    unsigned long mParent = 0;
    unsigned long mLastTime = 0; // server time of the last press, for focus requests
    xcb_generic_event_t* mHeld = nullptr; // read while merging motion, handled next

    // The window's pixels: depth, and how the image's 0xAARRGGBB becomes one (when not the same).
    struct PixelFormat
    {
        int depth = 24, bitsPerPixel = 32;
        std::uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF;
        bool lsbFirst = true;
        bool SameAsImage() const noexcept
        {
            return bitsPerPixel == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && lsbFirst;
        }
    } mFormat;
    std::size_t mMaxRequestBytes = 0;
    std::vector<std::uint8_t> mUpload; // rows on their way through the connection
    int mPutsInFrame = 0, mPuts = 0;
    DirtyRegion mExposed; // pixels the server asked to have shown again, put in the next frame

    // Mapping and keyboard
    bool mMapSettled = false; // mapped by somebody, or by ourselves after waiting
    int mUnmappedFrames = 0;
    bool mWantKeyboard = false, mTakingKeys = false, mTookFocus = false;
    unsigned long mFocusBefore = 0;

    XEmbedClient mEmbed;
    X11DropTarget mDrop { mGraphics };
};
} // namespace iplug::igraphics
