// SPDX-License-Identifier: GPL-3.0-or-later
// Drives a test host frame's run loop against a real X server until a condition holds.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace morl3test
{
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
} // namespace morl3test
