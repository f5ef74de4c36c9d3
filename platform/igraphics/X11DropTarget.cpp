// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11DropTarget.h"

#include "DropUri.h"
#include "IGraphics.h"
#include "X11Util.h"

#include <string>

namespace iplug::igraphics
{
// names and targets are paired by position, so both arrays must keep the same order and length.
void X11DropTarget::Intern (xcb_connection_t* connection)
{
    mConnection = connection;
    const char* const names[]
        = { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndLeave", "XdndFinished",
              "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "MORL3_DROP" };
    unsigned long* const targets[]
        = { &mAtomAware, &mAtomEnter, &mAtomPosition, &mAtomStatus, &mAtomDrop, &mAtomLeave, &mAtomFinished,
              &mAtomSelection, &mAtomTypeList, &mAtomActionCopy, &mAtomUriList, &mAtomProperty };
    InternAtoms (mConnection, names, targets);
}

void X11DropTarget::Announce (unsigned long window, unsigned long root)
{
    mWindow = window;
    mRoot = root;
    const std::uint32_t version = 5;
    // XdndAware holds one 32-bit atom-format value, the protocol version 5.
    xcb_change_property (mConnection, XCB_PROP_MODE_REPLACE, xcb_window_t (mWindow), xcb_atom_t (mAtomAware),
        XCB_ATOM_ATOM, 32, 1, &version);
}

void X11DropTarget::sendStatus (bool accept)
{
    // The status carries our window, an accept flag in bit 0, two zero words, and the copy action
    // or none.
    SendClientMessage (mConnection, mSource, mAtomStatus,
        { long (mWindow), accept ? 1 : 0, 0, 0, accept ? long (mAtomActionCopy) : 0 });
}

void X11DropTarget::sendFinished (bool accepted)
{
    // The finished message carries our window, the accepted flag and the copy action when
    // accepted.
    SendClientMessage (mConnection, mSource, mAtomFinished,
        { long (mWindow), accepted ? 1 : 0, accepted ? long (mAtomActionCopy) : 0, 0, 0 });
}

bool X11DropTarget::HandleMessage (const xcb_client_message_event_t& m)
{
    // XDND messages use 32-bit data; any other format is rejected before any state changes.
    if (m.format != 32)
        return false;
    const auto* l = m.data.data32;
    if (m.type == mAtomEnter)
    {
        mSource = l[0];
        mAccept = false;
        // Bit 0 of l[1] set means the source offers more than three types, so they must be read
        // from its property.
        if ((l[1] & 1) != 0)
        {
            // More than three types: they are in the source's XdndTypeList property, 32-bit atoms.
            if (auto list = GetCheckedProperty (mConnection, mSource, mAtomTypeList, XCB_ATOM_ATOM, 32, 1024))
            {
                const auto* atoms = static_cast<const xcb_atom_t*> (xcb_get_property_value (list.get()));
                for (std::uint32_t i = 0; i < list->value_len; ++i)
                    mAccept = mAccept || atoms[i] == mAtomUriList;
            }
        }
        else
            for (int i = 2; i <= 4; ++i)
                mAccept = mAccept || l[i] == mAtomUriList;
    }
    else if (m.type == mAtomPosition)
    {
        mSource = l[0];
        // Root coordinates are packed with x in the high 16 bits and y in the low ones: 0x00640032
        // gives (100, 50).
        const auto rootX = std::int16_t ((l[2] >> 16) & 0xFFFF);
        const auto rootY = std::int16_t (l[2] & 0xFFFF);
        xcb_generic_error_t* error = nullptr;
        auto at = Owned (xcb_translate_coordinates_reply (mConnection,
            xcb_translate_coordinates (
                mConnection, xcb_window_t (mRoot), xcb_window_t (mWindow), rootX, rootY),
            &error));
        std::free (error);
        // When translation fails, the previous drop point stays.
        if (at)
        {
            mDropX = at->dst_x;
            mDropY = at->dst_y;
        }
        // Every position is answered, with the decision made at Enter; a drag without a URI list
        // is refused throughout.
        sendStatus (mAccept);
    }
    else if (m.type == mAtomDrop)
    {
        mSource = l[0];
        if (mAccept)
        {
            // Asks for the selection as a URI list in our own property, stamped with the drop's
            // time; the data arrives as a SelectionNotify, and HandleSelection sends the finished
            // message.
            xcb_convert_selection (mConnection, xcb_window_t (mWindow), xcb_atom_t (mAtomSelection),
                xcb_atom_t (mAtomUriList), xcb_atom_t (mAtomProperty), xcb_timestamp_t (l[2]));
            xcb_flush (mConnection);
        }
        else
            sendFinished (false);
    }
    else if (m.type == mAtomLeave)
    {
        // Clearing the source makes a late SelectionNotify for this drag be ignored.
        mSource = 0;
        mAccept = false;
    }
    else
        return false;
    return true;
}

void X11DropTarget::HandleSelection (const xcb_selection_notify_event_t& e)
{
    // Ignores notifications for other properties and any that arrive after the drag ended.
    if (e.property != mAtomProperty || mSource == 0)
        return;
    std::string list;
    if (auto value = GetCheckedProperty (mConnection, mWindow, mAtomProperty, 0, 8, 1 << 16, true))
        list.assign (static_cast<const char*> (xcb_get_property_value (value.get())), value->value_len);
    // A missing property leaves the list empty, so no path is found and the drop is reported as
    // not taken.
    const auto path = FirstLocalPathOfUriList (list);
    if (path)
        mGraphics.OnDrop (float (mDropX), float (mDropY), path->c_str());
    // The source is told the result either way, then forgotten so a repeated notification does
    // nothing.
    sendFinished (path.has_value());
    mSource = 0;
}
} // namespace iplug::igraphics
