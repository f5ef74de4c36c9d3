// SPDX-License-Identifier: GPL-3.0-or-later
// Small Xlib helpers shared by the editor's window and the protocols it speaks.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstddef>

namespace iplug::igraphics
{
/// Interns the names (created when missing) into the targets, in one round trip to the server.
template <std::size_t N>
void InternAtoms (Display* display, const char* const (&names)[N], unsigned long* const (&targets)[N])
{
    Atom atoms[N] {};
    XInternAtoms (display, const_cast<char**> (names), int (N), False, atoms);
    for (std::size_t i = 0; i < N; ++i)
        *targets[i] = atoms[i];
}

/// A 32-bit ClientMessage from us to another client's window (drag source, embedder); flushed at once
/// since the other side waits on it.
inline void SendClientMessage (
    Display* display, unsigned long window, Atom type, const std::array<long, 5>& data)
{
    XEvent r {};
    r.xclient.type = ClientMessage;
    r.xclient.display = display;
    r.xclient.window = window;
    r.xclient.message_type = type;
    r.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
        r.xclient.data.l[i] = data[i];
    XSendEvent (display, window, False, NoEventMask, &r);
    XFlush (display);
}
} // namespace iplug::igraphics
