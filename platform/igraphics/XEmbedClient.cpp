// SPDX-License-Identifier: GPL-3.0-or-later
#include "XEmbedClient.h"

#include "X11Util.h"

namespace iplug::igraphics
{
namespace
{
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

void XEmbedClient::Intern (Display* display)
{
    mDisplay = display;
    const char* const names[] = { "_XEMBED", "_XEMBED_INFO" };
    unsigned long* const targets[] = { &mAtomXEmbed, &mAtomXEmbedInfo };
    InternAtoms (mDisplay, names, targets);
}

void XEmbedClient::setInfo (unsigned long window, bool mapped)
{
    mWindow = window;
    const long info[2] = { 0, mapped ? kXEmbedMapped : 0 }; // protocol version, flags
    XChangeProperty (mDisplay, mWindow, mAtomXEmbedInfo, mAtomXEmbedInfo, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*> (info), 2);
}

bool XEmbedClient::HandleMessage (const XEvent& e)
{
    const auto& m = e.xclient;
    if (m.message_type != mAtomXEmbed || m.format != 32)
        return false;
    switch (m.data.l[1])
    {
    case kXEmbedEmbeddedNotify:
        mEmbedder = static_cast<unsigned long> (m.data.l[3]);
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
    if (parent == mEmbedder)
        return;
    mEmbedder = 0;
    mFocused = false;
}

void XEmbedClient::RequestFocus (unsigned long time)
{
    SendClientMessage (mDisplay, mEmbedder, mAtomXEmbed, { long (time), kXEmbedRequestFocus, 0, 0, 0 });
}
} // namespace iplug::igraphics
