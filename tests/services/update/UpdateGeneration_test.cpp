// SPDX-License-Identifier: GPL-3.0-or-later
// The shared flag's generations: one flag and one request per set of live instances, a new check for the
// next set, the wait for a check still running, and the wait at module exit.
#include "UpdateCheckSeam.h"

#include "TestPki.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

using namespace BrisvaleAudio;
using namespace std::chrono_literals;

namespace
{

morl3test::TestPki& pki()
{
    static morl3test::TestPki instance;
    return instance;
}

// Answers request n (from 0) with versions[n] (the last one for later requests). A request may be held
// until the test opens its gate; nothing is held past kServerLimit.
class GatedServer
{
public:
    GatedServer (std::vector<std::string> versions, int heldRequest = -1)
        : mVersions (std::move (versions)), mHeld (heldRequest),
          mServer (pki().good().certPath, pki().good().keyPath,
                   [this] (const httplib::Request&, httplib::Response& response) { answer (response); })
    {
    }

    ~GatedServer() { open(); }

    void open()
    {
        {
            std::lock_guard lock (mMutex);
            mOpen = true;
        }
        mWake.notify_all();
    }

    bool waitForRequests (int count)
    {
        std::unique_lock lock (mMutex);
        return mWake.wait_for (lock, 5s, [&] { return mSeen >= count; });
    }

    int requests() const { return mServer.requests(); }
    std::string base() const { return morl3test::localBase (mServer.port()); }

private:
    void answer (httplib::Response& response)
    {
        std::unique_lock lock (mMutex);
        const int index = mSeen++;
        mWake.notify_all();
        if (index == mHeld)
            mWake.wait_for (lock, morl3test::kServerLimit, [this] { return mOpen; });
        const auto& version = mVersions[std::min<std::size_t> (index, mVersions.size() - 1)];
        response.set_content ("{\"version\":\"" + version + "\"}", "application/json");
    }

    const std::vector<std::string> mVersions;
    const int mHeld;
    std::mutex mMutex;
    std::condition_variable mWake;
    int mSeen = 0;
    bool mOpen = false;
    morl3test::LocalHttpServer mServer;   // last: its handler uses the members above
};

using Flag = std::shared_ptr<std::atomic<bool>>;

Flag newInstance()
{
    return checkForUpdate ("mo-rl3", 1, 3, 5);
}

class UpdateGenerations : public ::testing::Test
{
protected:
    void pointAt (const std::string& base, std::chrono::milliseconds deadline = detail::kCheckDeadline)
    {
        detail::setUpdateEndpointForTesting (detail::UpdateEndpoint { base, pki().caBundle(), deadline });
    }

    void TearDown() override
    {
        detail::waitForPendingUpdateCheck();
        detail::setUpdateEndpointForTesting (std::nullopt);
    }
};

template <typename T>
bool stillRunning (std::future<T>& f, std::chrono::milliseconds after = 300ms)
{
    return f.wait_for (after) == std::future_status::timeout;
}

} // namespace

TEST_F (UpdateGenerations, InstancesAliveTogetherShareOneFlagAndOneRequest)
{
    GatedServer server ({ "2.0.0" }, 0);
    pointAt (server.base());

    const Flag first = newInstance();
    ASSERT_TRUE (server.waitForRequests (1));
    const Flag second = newInstance();   // returns while the first instance's request is still held

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_FALSE (first->load());

    server.open();
    detail::waitForPendingUpdateCheck();
    EXPECT_TRUE (first->load());
    EXPECT_TRUE (second->load());

    const Flag third = newInstance();    // same generation, flag already set: true at once, no new request
    EXPECT_EQ (third, first);
    EXPECT_TRUE (third->load());
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (UpdateGenerations, FailedCheckIsNotRetriedUntilTheNextGeneration)
{
    GatedServer server ({ "1.3.5", "1.3.6" });
    pointAt (server.base());

    Flag first = newInstance();
    detail::waitForPendingUpdateCheck();
    Flag second = newInstance();
    detail::waitForPendingUpdateCheck();
    EXPECT_EQ (first, second);
    EXPECT_FALSE (second->load());
    EXPECT_EQ (server.requests(), 1);

    first.reset();
    second.reset();
    const Flag next = newInstance();
    detail::waitForPendingUpdateCheck();
    EXPECT_EQ (server.requests(), 2);
    EXPECT_TRUE (next->load());
}

TEST_F (UpdateGenerations, NewGenerationWaitsForTheOldCheckWhoseResultIsDropped)
{
    GatedServer server ({ "2.0.0", "1.0.0" }, 0);   // the old check would say "newer", the new one "not"
    pointAt (server.base());

    Flag old = newInstance();
    ASSERT_TRUE (server.waitForRequests (1));
    const std::weak_ptr<std::atomic<bool>> oldWeak = old;
    old.reset();
    EXPECT_TRUE (oldWeak.expired()) << "the record and the task must hold the flag only weakly";

    auto creation = std::async (std::launch::async, newInstance);
    EXPECT_TRUE (stillRunning (creation)) << "the new generation must wait for the old check";
    EXPECT_TRUE (server.waitForRequests (2)) << "the new check starts before the wait";

    server.open();
    ASSERT_EQ (creation.wait_for (10s), std::future_status::ready);
    const Flag fresh = creation.get();
    detail::waitForPendingUpdateCheck();

    EXPECT_FALSE (fresh->load()) << "the old generation's answer must not reach the new flag";
    EXPECT_EQ (server.requests(), 2);
}

TEST_F (UpdateGenerations, ModuleExitWaitsForTheRunningCheck)
{
    GatedServer server ({ "2.0.0" }, 0);
    pointAt (server.base());

    const Flag flag = newInstance();
    ASSERT_TRUE (server.waitForRequests (1));
    auto exit = std::async (std::launch::async, detail::waitForPendingUpdateCheck);
    EXPECT_TRUE (stillRunning (exit));

    server.open();
    ASSERT_EQ (exit.wait_for (10s), std::future_status::ready);
    EXPECT_TRUE (flag->load()) << "the task had finished, store included, when the wait returned";
}

TEST_F (UpdateGenerations, ModuleExitCalledAfterTheRecordWentAtProcessExitDoesNothing)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");   // a fresh process, in which the record does not exist yet
    EXPECT_EXIT (
        {
            // Registered before the record is built, so it runs after the record's destruction: a host that
            // calls the module's exit from an exit handler of its own.
            std::atexit (+[] { detail::waitForPendingUpdateCheck(); });
            pointAt (morl3test::localBase (morl3test::closedPort()));
            const Flag flag = newInstance();
            std::exit (flag != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (UpdateGenerations, TricklingServerHoldsTheNextGenerationAtMostAboutTenSeconds)
{
    morl3test::MisbehavingServer server (morl3test::MisbehavingServer::Kind::trickledTlsHeaders,
                                         pki().good().certPath, pki().good().keyPath);
    pointAt (morl3test::localBase (server.port()));   // the product's deadline

    Flag old = newInstance();
    // The server serves one connection at a time: make sure it is the old check's that trickles.
    for (int i = 0; i < 500 && server.connections() == 0; ++i)
        std::this_thread::sleep_for (10ms);
    ASSERT_EQ (server.connections(), 1);
    old.reset();
    const auto start = std::chrono::steady_clock::now();
    const Flag fresh = newInstance();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT (waited, detail::kCheckDeadline + 2s);
    EXPECT_GT (waited, 6s) << "the trickle should have outlasted one read time-out";
    EXPECT_FALSE (fresh->load());
}

TEST_F (UpdateGenerations, EmptyBaseAddressStartsNoCheck)
{
    GatedServer server ({ "2.0.0" });
    detail::setUpdateEndpointForTesting (detail::UpdateEndpoint { "", pki().caBundle(), detail::kCheckDeadline });

    const Flag first = newInstance();
    const Flag second = newInstance();
    detail::waitForPendingUpdateCheck();
    EXPECT_EQ (first, second);
    EXPECT_FALSE (first->load());
    EXPECT_EQ (server.requests(), 0);
}
