// SPDX-License-Identifier: GPL-3.0-or-later
// The framework's idle timer: the plug-in's OnIdle every 20 ms on a host run loop.
#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace iplug
{
class IPlugAPIBase;

/** [ui] Calls `OnIdle` of its owner every kIntervalMs on one host run loop: the host context's when the
    host offers one, otherwise that of an open view's frame, for as long as that view stays open. Nothing
    thrown by the hook unwinds into the host's run loop. */
class IdleTimer
{
public:
    static constexpr Steinberg::uint32 kIntervalMs = 20;

    explicit IdleTimer (IPlugAPIBase& owner) noexcept;
    ~IdleTimer();
    IdleTimer (const IdleTimer&) = delete;
    IdleTimer& operator= (const IdleTimer&) = delete;

    /// Runs on `runLoop` (the host context's) unless it runs already; a loop that refuses the timer is
    /// left alone.
    void start (Steinberg::Linux::IRunLoop* runLoop);
    /// A view's frame offers its run loop, or null when the view goes: the timer runs on it while no
    /// other loop drives it, and stops with the view that started it.
    void onViewRunLoop (Steinberg::Linux::IRunLoop* runLoop);
    void stop();

private:
    class Handler;

    IPlugAPIBase& mOwner;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> mRunLoop;
    Steinberg::IPtr<Handler> mHandler;
    bool mStartedByView = false;
};
} // namespace iplug
