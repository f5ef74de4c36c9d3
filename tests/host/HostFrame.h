// SPDX-License-Identifier: GPL-3.0-or-later
// A Linux DAW's window frame for an editor view: resizeView answered with the view's onSize, and the
// IRunLoop that drives the view (timers on the steady clock, fd handlers when poll() sees input).
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace morl3host
{
/** The host's window frame: resizeView answers at once with the view's onSize, as a DAW that accepts
    every size does. Also the Linux run loop: timers on the steady clock and fd handlers called when
    poll() reports input, both only from pump() on the caller's (main) thread. Holds a reference to each
    registered handler until it is unregistered. */
class HostFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    using tresult = Steinberg::tresult;
    using Clock = std::chrono::steady_clock;

    ~HostFrame() { releaseAll(); }

    /// Drops the handlers still registered; must run while their module is loaded.
    void releaseAll()
    {
        for (auto& t : mTimers)
            t.handler->release();
        for (auto& e : mEvents)
            e.handler->release();
        mTimers.clear();
        mEvents.clear();
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        // Compared with the raw ids: the programs using this link no definition of the view interfaces'
        // FUIDs.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame_iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Owned by its user and outlives the view.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        using namespace Steinberg;
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        mResizes.push_back (*newSize);
        mDeepestResize = std::max (mDeepestResize, ++mResizeDepth);
        const auto inside = mInsideResize; // the reaction may replace itself
        const bool viewStays = !inside || inside (view);
        const tresult r = viewStays && view->onSize (newSize) == kResultOk ? kResultTrue : kResultFalse;
        --mResizeDepth;
        return r;
    }

    tresult PLUGIN_API registerEventHandler (
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || fd < 0)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        mEvents.push_back ({ handler, fd });
        return Steinberg::kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        return removeHandler (mEvents, handler);
    }
    tresult PLUGIN_API registerTimer (
        Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval ms) override
    {
        if (handler == nullptr || ms == 0)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        mTimers.push_back ({ handler, ms, Clock::now() + std::chrono::milliseconds (ms) });
        return Steinberg::kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        return removeHandler (mTimers, handler);
    }

    /// One pass of the loop: handlers of readable fds, then every due timer once.
    void pump()
    {
        std::vector<pollfd> fds;
        for (const auto& e : mEvents)
            fds.push_back ({ e.fd, POLLIN, 0 });
        if (!fds.empty() && poll (fds.data(), fds.size(), 0) > 0)
            for (const auto& p : fds)
                if ((p.revents & POLLIN) != 0)
                    callEventHandlerOf (p.fd);
        const auto now = Clock::now();
        // A handler may unregister timers while it runs: call from a copy, skipping the removed ones.
        const auto due = mTimers;
        for (const auto& t : due)
        {
            auto live = std::find_if (
                mTimers.begin(), mTimers.end(), [&] (auto& x) { return x.handler == t.handler; });
            if (live == mTimers.end() || live->due > now)
                continue;
            live->due = now + std::chrono::milliseconds (live->intervalMs);
            t.handler->onTimer();
            ++mTimerCalls;
        }
    }

    /// Sleeps until a registered fd has input or the next timer is due, as a host's loop idles.
    void waitForWork() const
    {
        auto next = Clock::now() + std::chrono::milliseconds (100);
        for (const auto& t : mTimers)
            next = std::min (next, t.due);
        std::vector<pollfd> fds;
        for (const auto& e : mEvents)
            fds.push_back ({ e.fd, POLLIN, 0 });
        const auto wait = std::chrono::ceil<std::chrono::milliseconds> (next - Clock::now()).count();
        if (wait > 0)
            poll (fds.data(), fds.size(), static_cast<int> (wait));
    }

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval intervalMs;
        Clock::time_point due;
    };
    struct Events
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    std::vector<Timer> mTimers;
    std::vector<Events> mEvents;
    std::vector<Steinberg::ViewRect> mResizes;
    long mTimerCalls = 0;
    /// Runs inside resizeView before the view's onSize, as a host whose resize runs its event loop or
    /// closes the editor; false: the view is gone and is asked nothing more.
    std::function<bool (Steinberg::IPlugView*)> mInsideResize;
    int mResizeDepth = 0, mDeepestResize = 0; // resizeView calls running now, and the most at once

private:
    void callEventHandlerOf (int fd)
    {
        auto it = std::find_if (mEvents.begin(), mEvents.end(), [fd] (auto& e) { return e.fd == fd; });
        if (it == mEvents.end())
            return;
        Steinberg::Linux::IEventHandler* h = it->handler;
        h->addRef(); // the handler may unregister itself while it runs
        h->onFDIsSet (fd);
        h->release();
    }
    template <typename List, typename Handler> tresult removeHandler (List& list, Handler* handler)
    {
        auto it
            = std::find_if (list.begin(), list.end(), [handler] (auto& x) { return x.handler == handler; });
        if (it == list.end())
            return Steinberg::kInvalidArgument;
        it->handler->release();
        list.erase (it);
        return Steinberg::kResultTrue;
    }
};
} // namespace morl3host
