// SPDX-License-Identifier: GPL-3.0-or-later
// The client side of XEmbed for the editor's window: the info property that says whether we want to be
// mapped, the embedder's messages (who embeds us, its window active, our focus), and focus requests.
#pragma once

#include <xcb/xcb.h>

namespace iplug::igraphics
{
class XEmbedClient
{
public:
    /// Interns the protocol's atoms: a round trip, so before the window exists.
    void Intern (xcb_connection_t* connection);
    /// Gives the new window its _XEMBED_INFO: version 0, unmapped (under XEmbed the embedder maps it).
    void Start (unsigned long window) { setInfo (window, false); }
    /// Asks for the window to be mapped, for an embedder that follows the flags.
    void SetMapped() { setInfo (mWindow, true); }

    /// Handles the event when it is an XEmbed message; false when it is none.
    bool HandleMessage (const xcb_client_message_event_t& m);
    /// The window moved to another parent: whatever embedded us elsewhere is done with us.
    void OnReparented (unsigned long parent) noexcept;
    /// The server says window does not exist: when it is the embedder, it is gone and asked no more.
    void OnWindowGone (unsigned long window) noexcept;

    /// An embedder speaks the protocol to us.
    bool IsEmbedded() const noexcept { return mEmbedder != 0; }
    /// Keys may be taken: always without an embedder, else while it gives us the focus in its active window.
    bool HasKeyFocus() const noexcept { return mEmbedder == 0 || (mFocused && mActive); }
    /// Asks the embedder for the focus (it answers with FOCUS_IN), at the server time of the last press.
    void RequestFocus (unsigned long time);

private:
    void setInfo (unsigned long window, bool mapped);

    xcb_connection_t* mConnection = nullptr;
    unsigned long mWindow = 0;
    unsigned long mEmbedder = 0; // from EMBEDDED_NOTIFY; 0 while no embedder speaks the protocol
    bool mFocused = false, mActive = true;
    unsigned long mAtomXEmbed = 0, mAtomXEmbedInfo = 0;
};
} // namespace iplug::igraphics
