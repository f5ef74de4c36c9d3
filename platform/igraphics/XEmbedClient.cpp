// SPDX-License-Identifier: GPL-3.0-or-later
#include "XEmbedClient.h"

#include "X11Util.h"

#include <cstdint>

namespace iplug::igraphics
{
namespace
{
// XEmbed messages and the one flag of _XEMBED_INFO.
enum XEmbedMessage : long
{
    // Message codes go in the second 32-bit word of an `_XEMBED` client message, which is where
    // HandleMessage reads them.
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5
};
// Bit 0 of the flags word, which setInfo writes as the second of the property's two 32-bit values.
constexpr std::uint32_t kXEmbedMapped = 1;
} // namespace

// Keeps the connection for the later setInfo and RequestFocus calls, and fills both atom fields
// through InternAtoms.
void XEmbedClient::Intern (xcb_connection_t* connection)
{
    mConnection = connection;
    const char* const names[] = { "_XEMBED", "_XEMBED_INFO" };
    unsigned long* const targets[] = { &mAtomXEmbed, &mAtomXEmbedInfo };
    InternAtoms (mConnection, names, targets);
}

void XEmbedClient::setInfo (unsigned long window, bool mapped)
{
    mWindow = window;
    const std::uint32_t info[2] = { 0, mapped ? kXEmbedMapped : 0u }; // protocol version, flags
    xcb_change_property (mConnection, XCB_PROP_MODE_REPLACE, xcb_window_t (mWindow),
        xcb_atom_t (mAtomXEmbedInfo), xcb_atom_t (mAtomXEmbedInfo), 32, 2, info);
}

bool XEmbedClient::HandleMessage (const xcb_client_message_event_t& m)
{
    // A client message that is not `_XEMBED`, or not in 32-bit format, is left to the caller; the
    // format check guards the `data32` reads below.
    if (m.type != mAtomXEmbed || m.format != 32)
        return false;
    switch (long (m.data.data32[1]))
    {
    case kXEmbedEmbeddedNotify:
        // The embedder names its window in the fourth word. Focus starts out lost until FOCUS_IN
        // arrives, and the embedder's window counts as active.
        mEmbedder = m.data.data32[3];
        mFocused = false;
        mActive = true;
        break;
    case kXEmbedWindowActivate:
        mActive = true;
        break;
    case kXEmbedWindowDeactivate:
        mActive = false;
        break;
    case kXEmbedFocusIn:
        mFocused = true;
        break;
    case kXEmbedFocusOut:
        mFocused = false;
        break;
    default:
        break; // modality and accelerators: nothing to do for this editor
    }
    return true;
}

void XEmbedClient::OnReparented (unsigned long parent) noexcept
{
    // A reparent to the same embedder keeps its state. Any other parent clears it, so HasKeyFocus
    // becomes true and RequestFocus sends nothing.
    if (parent == mEmbedder)
        return;
    mEmbedder = 0;
    mFocused = false;
}

void XEmbedClient::OnWindowGone (unsigned long window) noexcept
{
    // Checking for 0 first keeps a 0 window from matching the "no embedder" value.
    if (window == 0 || window != mEmbedder)
        return;
    mEmbedder = 0;
    mFocused = false;
}

void XEmbedClient::RequestFocus (unsigned long time)
{
    if (mEmbedder == 0)
        return;
    // The words are the time, the message, then a detail and two data words, all 0.
    SendClientMessage (mConnection, mEmbedder, mAtomXEmbed, { long (time), kXEmbedRequestFocus, 0, 0, 0 });
}
} // namespace iplug::igraphics
