// SPDX-License-Identifier: GPL-3.0-or-later
// The framework's idle timer on the host's run loop.
#include "IdleTimer.h"

#include "IPluginBase.h"

#include "base/source/fobject.h"

namespace iplug
{
// The run loop's callback; holds no reference to the plug-in, which disconnects it before it goes.
class IdleTimer::Handler final : public Steinberg::FObject, public Steinberg::Linux::ITimerHandler
{
public:
    explicit Handler (IPlugAPIBase& owner)
        : mOwner (&owner)
    {
    }
    void disconnect() noexcept { mOwner = nullptr; }

    void PLUGIN_API onTimer() override
    {
        if (mOwner == nullptr)
            return;
        try
        {
            mOwner->OnIdle();
        }
        catch (...)
        {
            // Nothing may unwind into the host's run loop.
        }
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Linux::ITimerHandler_iid))
        {
            addRef();
            *obj = static_cast<Steinberg::Linux::ITimerHandler*> (this);
            return Steinberg::kResultOk;
        }
        return FObject::queryInterface (iid, obj);
    }
    REFCOUNT_METHODS (Steinberg::FObject)
    OBJ_METHODS (Handler, Steinberg::FObject)

private:
    IPlugAPIBase* mOwner;
};

IdleTimer::IdleTimer (IPlugAPIBase& owner) noexcept
    : mOwner (owner)
{
}

IdleTimer::~IdleTimer()
{
    stop();
}

void IdleTimer::start (Steinberg::Linux::IRunLoop* runLoop)
{
    if (mHandler || runLoop == nullptr)
        return;
    auto handler = Steinberg::owned (new Handler (mOwner));
    if (runLoop->registerTimer (handler, kIntervalMs) != Steinberg::kResultOk)
    {
        handler->disconnect();
        return;
    }
    mRunLoop = runLoop;
    mHandler = handler;
}

void IdleTimer::onViewRunLoop (Steinberg::Linux::IRunLoop* runLoop)
{
    if (runLoop == nullptr)
    {
        if (mStartedByView)
            stop();
        return;
    }
    if (mHandler)
        return; // the host context's run loop (or an earlier view's) already drives it
    start (runLoop);
    mStartedByView = static_cast<bool> (mHandler);
}

void IdleTimer::stop()
{
    if (!mHandler)
        return;
    mHandler->disconnect();
    if (mRunLoop)
        mRunLoop->unregisterTimer (mHandler);
    mHandler = nullptr;
    mRunLoop = nullptr;
    mStartedByView = false;
}
} // namespace iplug
