// SPDX-License-Identifier: GPL-3.0-or-later
// Drives a test host frame's run loop against a real X server until a condition holds, and clicks in a
// window with real input.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace morl3test
{
/// A connection to the test's X server, or null without one. A server that has just started may refuse
/// the first connection for a moment.
inline Display* openTestDisplay()
{
    Display* display = nullptr;
    for (int i = 0; i < 20 && display == nullptr && std::getenv ("DISPLAY") != nullptr; ++i)
        if ((display = XOpenDisplay (nullptr)) == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    return display;
}

/// The first child of parent (0 when it has none): the editor's window in its host's.
inline Window firstChild (Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    XQueryTree (display, parent, &root, &up, &children, &n);
    const Window c = n > 0 ? children[0] : 0;
    if (children != nullptr)
        XFree (children);
    return c;
}

/// Pumps the frame and syncs with the X server every 10 ms until pred holds; false after `tries` rounds.
template <typename Frame>
bool pumpUntil (Frame& frame, Display* display, const std::function<bool()>& pred, int tries)
{
    for (int i = 0; i < tries; ++i)
    {
        frame.pump();
        XSync (display, False);
        if (pred())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

/// Through XTest, as a person's input reaches the server: the pointer to (x, y) of the window, then
/// button 1 pressed and released.
inline void xtestClick (Display* display, Window window, int x, int y)
{
    int rx = 0, ry = 0;
    Window unused = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rx, &ry, &unused);
    XTestFakeMotionEvent (display, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}
} // namespace morl3test
