// SPDX-License-Identifier: GPL-3.0-or-later
// The receiving side of XDND for the editor's window: a drag that offers a URI list is accepted over the
// whole window, and the first local file of its drop goes to the editor at the drop point.
#pragma once

#include <xcb/xcb.h>

namespace iplug::igraphics
{
class IGraphics;

class X11DropTarget
{
public:
    explicit X11DropTarget (IGraphics& graphics) noexcept
        : mGraphics (graphics)
    {
    }

    /// Interns the protocol's atoms: a round trip, so before the window exists.
    void Intern (xcb_connection_t* connection);
    /// Marks the window (a child of root) as a drop target (XdndAware, version 5).
    void Announce (unsigned long window, unsigned long root);
    /// Handles the event when it is an XDND message; false when it is none. Whatever the source says
    /// or is (gone, lying about its types) costs at most a refused drop.
    bool HandleMessage (const xcb_client_message_event_t& m);
    /// The dropped list arrived in our property: its first local file is dropped, and the source is told
    /// whether it was taken.
    void HandleSelection (const xcb_selection_notify_event_t& e);

private:
    void sendStatus (bool accept);
    void sendFinished (bool accepted);

    IGraphics& mGraphics;
    xcb_connection_t* mConnection = nullptr;
    unsigned long mWindow = 0, mRoot = 0;
    unsigned long mSource = 0;
    bool mAccept = false; // the drag offers text/uri-list
    int mDropX = 0, mDropY = 0;
    unsigned long mAtomAware = 0, mAtomEnter = 0, mAtomPosition = 0, mAtomStatus = 0, mAtomDrop = 0,
                  mAtomLeave = 0, mAtomFinished = 0, mAtomSelection = 0, mAtomTypeList = 0,
                  mAtomActionCopy = 0, mAtomUriList = 0, mAtomProperty = 0;
};
} // namespace iplug::igraphics
