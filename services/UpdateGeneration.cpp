// SPDX-License-Identifier: GPL-3.0-or-later
// The shared flag per generation of instances, the one check of each generation on a thread of its own,
// and the cancelling of checks whose answer nobody will read.
#include "services/ModuleThread.h"
#include "services/UpdateCheck.h"

#include <openssl/ssl.h>

#include <utility>

namespace BrisvaleAudio
{
namespace
{

// One generation's check, shared by the record and the check's thread.
class PendingCheck
{
public:
    explicit PendingCheck (std::chrono::milliseconds limit)
        : deadline (limit)
    {
    }

    detail::RequestDeadline deadline;

    // [check thread] Its work is done; what remains of the thread touches nothing shared.
    void markEnded()
    {
        {
            std::lock_guard lock (mMutex);
            mEnded = true;
        }
        mWake.notify_all();
    }

    bool waitEnded (std::chrono::milliseconds limit)
    {
        std::unique_lock lock (mMutex);
        return mWake.wait_for (lock, limit, [this] { return mEnded; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mEnded = false;
};

// The old check's answer is dropped anyway: cancel it first, then give it a moment to end. One that is still
// blocked goes on alone; it holds the module mapped until it ends, and it stores nothing.
void endCheck (const std::shared_ptr<PendingCheck>& check)
{
    if (check == nullptr)
        return;
    check->deadline.cancel();
    check->waitEnded (detail::kCancelWait);
}

// Whether the record below exists: 0 not built yet, 1 alive, 2 destroyed. A module-exit hook may call
// cancelPendingUpdateCheck after the record went at process exit (or before any check was asked for); it
// must then do nothing. Trivially destructible, so it can still be read while statics are destroyed.
constinit std::atomic<int> gRecordState { 0 };

// The record of the current generation, destroyed when the module is unmapped or the process ends.
struct GenerationRecord
{
    GenerationRecord() noexcept { gRecordState.store (1); }
    ~GenerationRecord()
    {
        gRecordState.store (2);
        endCheck (s_pending);
    }

    std::mutex s_mutex; // guards the two below
    std::weak_ptr<std::atomic<bool>> s_weak; // the flag of the current generation
    std::shared_ptr<PendingCheck> s_pending; // the most recent check
};

GenerationRecord& generationRecord()
{
    // OpenSSL registers its clean-up at exit when it is first initialised. Initialising it before the record
    // exists makes that clean-up run after the record's destruction, which cancels a running check.
    [[maybe_unused]] static const bool tlsReady = OPENSSL_init_ssl (0, nullptr) == 1;
    static GenerationRecord record;
    return record;
}

} // namespace

namespace detail
{

void cancelPendingUpdateCheck()
{
    if (gRecordState.load() != 1)
        return; // no check was ever asked for, or the record (which cancelled any check) is gone
    auto& record = generationRecord();
    std::shared_ptr<PendingCheck> pending;
    {
        std::lock_guard lock (record.s_mutex);
        pending = record.s_pending;
    }
    endCheck (pending);
}

#if MORL3_UPDATE_TEST_SEAM
bool waitForUpdateCheckForTesting (std::chrono::milliseconds limit)
{
    auto& record = generationRecord();
    std::shared_ptr<PendingCheck> pending;
    {
        std::lock_guard lock (record.s_mutex);
        pending = record.s_pending;
    }
    return pending == nullptr || pending->waitEnded (limit);
}
#endif

} // namespace detail

std::shared_ptr<std::atomic<bool>> checkForUpdate (const std::string& slug, int major, int minor, int patch)
{
    auto& record = generationRecord();
    std::shared_ptr<std::atomic<bool>> flag;
    std::shared_ptr<PendingCheck> replaced;
    {
        std::lock_guard lock (record.s_mutex);
        if (auto live = record.s_weak.lock())
            return live;

        flag = std::make_shared<std::atomic<bool>> (false);
        const auto endpoint = detail::productUpdateEndpoint();
        if (endpoint.baseUrl.empty())
        {
            record.s_weak = flag; // the check is switched off: the generation shares a flag that stays false
            return flag;
        }

        auto pending = std::make_shared<PendingCheck> (endpoint.deadline);
        const bool started = detail::startDetachedModuleThread (
            [pending, endpoint, weak = std::weak_ptr<std::atomic<bool>> (flag), slug, major, minor, patch]
            {
                const bool ok
                    = detail::fetchUpdateAvailable (endpoint, pending->deadline, slug, major, minor, patch);
                if (ok && !pending->deadline.cancelled())
                    if (const auto live = weak.lock())
                        live->store (true);
                pending->markEnded();
            });
        if (!started)
            return flag; // this instance goes on without a check, and the next first instance tries again

        record.s_weak = flag;
        replaced = std::exchange (record.s_pending, std::move (pending));
    }
    endCheck (replaced); // outside the record's lock: instances of the new generation need not wait for it
    return flag;
}

} // namespace BrisvaleAudio
