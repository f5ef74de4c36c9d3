// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's X11 child window inside the host's window: events to IGraphics, frames blitted from the
// Cairo image, keys taken only while the editor uses them; it speaks XEmbed as a client and takes file
// drops over XDND. Main thread only.
#pragma once

#include "IGraphics.h"
#include "X11DropTarget.h"
#include "X11SharedImage.h"
#include "XEmbedClient.h"

#include <memory>
#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace iplug::igraphics
{
class X11Window
{
public:
    /// Opens its own connection to the display and creates the child window of parent, unmapped: an
    /// XEmbed embedder maps it; when nobody has a few frames later, Tick maps it itself.
    X11Window (IGraphics& graphics, unsigned long parentWindow);
    ~X11Window();
    X11Window (const X11Window&) = delete;
    X11Window& operator= (const X11Window&) = delete;

    bool IsOpen() const noexcept { return mWindow != 0; }
    int ConnectionFd() const noexcept;
    unsigned long WindowId() const noexcept { return mWindow; }
    /// Handles every queued event.
    void ProcessEvents();
    /// One frame: repaint what is dirty and put it on screen.
    void Tick();
    /// Follows a new scale (pixel size of the editor).
    void SyncSize();
    /// Maps the window unless somebody (the embedder) already has.
    void EnsureMapped();

    /// Frames a parent has to map the window before the window maps itself (a host that only reparents).
    static constexpr int kMapAfterFrames = 6;

private:
    void handle (_XEvent& e);
    /// Puts pixels of the image on screen; last: the final one of a frame's uploads.
    void blit (int x, int y, int w, int h, bool last = true);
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

    IGraphics& mGraphics;
    Display* mDisplay = nullptr;
    unsigned long mWindow = 0;
    void* mGC = nullptr;
    unsigned long mBlankCursor = 0;
    int mDepth = 24;
    void* mVisual = nullptr;
    int mWidth = 0, mHeight = 0;
    std::unique_ptr<X11SharedImage> mShared;
    bool mShmUsable = false;
    unsigned long mParent = 0;
    unsigned long mLastTime = 0; // server time of the last press, for focus requests

    // Mapping and keyboard
    bool mMapSettled = false; // mapped by somebody, or by ourselves after waiting
    int mUnmappedFrames = 0;
    bool mWantKeyboard = false, mTakingKeys = false, mTookFocus = false;
    unsigned long mFocusBefore = 0;

    XEmbedClient mEmbed;
    X11DropTarget mDrop { mGraphics };
};
} // namespace iplug::igraphics
