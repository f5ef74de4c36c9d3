// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's X11 child window inside the host's window: events to IGraphics, frames blitted from
// the Cairo image, file drops over XDND. Main thread only.
#pragma once

#include "IGraphics.h"

#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace iplug::igraphics
{
class X11Window
{
public:
    /// Opens its own connection to the display and creates the child window of parent, mapped.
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

private:
    void handle (_XEvent& e);
    void blit (int x, int y, int w, int h);
    void setCursorHidden (bool hidden);
    void handleClientMessage (_XEvent& e);
    void handleSelection (_XEvent& e);
    void sendDndStatus (bool accept);
    void sendDndFinished (bool accepted);

    IGraphics& mGraphics;
    Display* mDisplay = nullptr;
    unsigned long mWindow = 0;
    void* mGC = nullptr;
    unsigned long mBlankCursor = 0;
    int mDepth = 24;
    void* mVisual = nullptr;
    int mWidth = 0, mHeight = 0;

    // XDND
    unsigned long mDndSource = 0;
    bool mDndAccept = false;
    int mDndVersion = 5;
    int mDropX = 0, mDropY = 0;
    unsigned long mAtomAware = 0, mAtomEnter = 0, mAtomPosition = 0, mAtomStatus = 0, mAtomDrop = 0,
                  mAtomLeave = 0, mAtomFinished = 0, mAtomSelection = 0, mAtomTypeList = 0,
                  mAtomActionCopy = 0, mAtomUriList = 0, mAtomProperty = 0;
};
} // namespace iplug::igraphics
