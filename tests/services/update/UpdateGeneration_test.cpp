// SPDX-License-Identifier: GPL-3.0-or-later
// The shared flag's generations: one flag and one request per set of live instances, a new check for the
// next set that cancels the old one instead of waiting for it, and the cancelling at module exit.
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

using morl3test::pki;

// Answers request n (from 0) with versions[n] (the last one for later requests). A request may be held
// until the test opens its gate; nothing is held past kServerLimit.
class GatedServer
{
public:
    GatedServer (std::vector<std::string> versions, int heldRequest = -1)
        : mVersions (std::move (versions))
        , mHeld (heldRequest)
        , mServer (pki().good().certPath, pki().good().keyPath,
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
    int port() const { return mServer.port(); }
    std::string base() const { return morl3test::localBase (port()); }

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
    morl3test::LocalHttpServer mServer; // last: its handler uses the members above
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
        detail::cancelPendingUpdateCheck();
        EXPECT_TRUE (detail::waitForUpdateCheckForTesting (5s));
        detail::setHostLookupForTesting ({});
        detail::setUpdateEndpointForTesting (std::nullopt);
    }
};

// The generous CI bound on a call that must not wait on the network (the goal is 200 ms).
constexpr auto kNoWait = 1s;

template <typename Fn> std::chrono::milliseconds timed (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}

} // namespace

TEST_F (UpdateGenerations, InstancesAliveTogetherShareOneFlagAndOneRequest)
{
    GatedServer server ({ "2.0.0" }, 0);
    pointAt (server.base());

    const Flag first = newInstance();
    ASSERT_TRUE (server.waitForRequests (1));
    const Flag second = newInstance(); // returns while the first instance's request is still held

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_FALSE (first->load());

    server.open();
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (10s));
    EXPECT_TRUE (first->load());
    EXPECT_TRUE (second->load());

    const Flag third = newInstance(); // same generation, flag already set: true at once, no new request
    EXPECT_EQ (third, first);
    EXPECT_TRUE (third->load());
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (UpdateGenerations, FailedCheckIsNotRetriedUntilTheNextGeneration)
{
    GatedServer server ({ "1.3.5", "1.3.6" });
    pointAt (server.base());

    Flag first = newInstance();
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (10s));
    Flag second = newInstance();
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (10s));
    EXPECT_EQ (first, second);
    EXPECT_FALSE (second->load());
    EXPECT_EQ (server.requests(), 1);

    first.reset();
    second.reset();
    const Flag next = newInstance();
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (10s));
    EXPECT_EQ (server.requests(), 2);
    EXPECT_TRUE (next->load());
}

TEST_F (UpdateGenerations, NewGenerationCancelsTheOldCheckWhoseAnswerIsDropped)
{
    GatedServer server ({ "2.0.0", "1.0.0" }, 0); // the old check would say "newer", the new one "not"
    pointAt (server.base());

    Flag old = newInstance();
    ASSERT_TRUE (server.waitForRequests (1));
    const std::weak_ptr<std::atomic<bool>> oldWeak = old;
    old.reset();
    EXPECT_TRUE (oldWeak.expired()) << "the record and the task must hold the flag only weakly";

    Flag fresh;
    EXPECT_LT (timed ([&] { fresh = newInstance(); }), kNoWait)
        << "the new generation must not wait for the old check";
    EXPECT_TRUE (server.waitForRequests (2)) << "the new generation has a check of its own";

    server.open(); // the old request's answer, had it still been waiting for one
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (10s));
    EXPECT_FALSE (fresh->load()) << "the old generation's answer must not reach the new flag";
    EXPECT_EQ (server.requests(), 2);
}

TEST_F (UpdateGenerations, ModuleExitCancelsTheRunningCheckAndItStoresNothing)
{
    GatedServer server ({ "2.0.0" }, 0);
    pointAt (server.base());

    const Flag flag = newInstance();
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_LT (timed (detail::cancelPendingUpdateCheck), kNoWait);
    EXPECT_TRUE (detail::waitForUpdateCheckForTesting (2s))
        << "the cancelled check ends while the server still holds it";

    server.open();
    EXPECT_FALSE (flag->load()) << "a cancelled check sets nothing";
    const Flag later = newInstance();
    EXPECT_EQ (later, flag) << "the generation lives on, without a second check";
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (UpdateGenerations, AHangingLookupHoldsNeitherTheNextGenerationNorModuleExit)
{
    GatedServer server ({ "2.0.0" });
    pointAt ("https://localhost:" + std::to_string (server.port()));
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    int lookups = 0, returned = 0;
    detail::setHostLookupForTesting (
        [&] (const std::string&)
        {
            std::unique_lock lock (mutex);
            ++lookups;
            wake.notify_all();
            wake.wait (lock, [&] { return open; });
            ++returned;
            wake.notify_all();
            return std::vector<std::string> { "127.0.0.1" };
        });
    const auto lookupsReach = [&] (int count, const int& counter)
    {
        std::unique_lock lock (mutex);
        return wake.wait_for (lock, 5s, [&] { return counter >= count; });
    };

    Flag old = newInstance();
    ASSERT_TRUE (lookupsReach (1, lookups));
    old.reset();
    Flag fresh;
    EXPECT_LT (timed ([&] { fresh = newInstance(); }), kNoWait);
    ASSERT_TRUE (lookupsReach (2, lookups)) << "the new generation's check runs beside the blocked one";
    EXPECT_LT (timed (detail::cancelPendingUpdateCheck), kNoWait);

    {
        std::lock_guard lock (mutex);
        open = true;
    }
    wake.notify_all();
    ASSERT_TRUE (lookupsReach (2, returned));
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (5s));
    EXPECT_FALSE (fresh->load()) << "both checks were cancelled while they looked the name up";
    EXPECT_EQ (server.requests(), 0) << "a check cancelled during its lookup never connects";
    detail::setHostLookupForTesting ({}); // it refers to this test's locals
}

TEST_F (UpdateGenerations, ModuleExitCalledAfterTheRecordWentAtProcessExitDoesNothing)
{
    GTEST_FLAG_SET (
        death_test_style, "threadsafe"); // a fresh process, in which the record does not exist yet
    EXPECT_EXIT (
        {
            // Registered before the record is built, so it runs after the record's destruction: a host that
            // calls the module's exit from an exit handler of its own.
            std::atexit (+[] { detail::cancelPendingUpdateCheck(); });
            pointAt (morl3test::localBase (morl3test::closedPort()));
            const Flag flag = newInstance();
            std::exit (flag != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST_F (UpdateGenerations, TheProcessEndsAtOnceUnderACheckThatNeverReturns)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT (
        {
            pointAt ("https://localhost:1");
            detail::setHostLookupForTesting (
                [] (const std::string&)
                {
                    std::this_thread::sleep_for (
                        std::chrono::hours (1)); // touches nothing that exit destroys
                    return std::vector<std::string> {};
                });
            const Flag flag = newInstance(); // alive until the process ends: the host quits with it
            std::exit (flag != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
    EXPECT_LT (std::chrono::steady_clock::now() - start, 5s) << "including the start of the child process";
}

TEST_F (UpdateGenerations, ATricklingServerHoldsACheckAtMostItsDeadline)
{
    morl3test::MisbehavingServer server (
        morl3test::MisbehavingServer::Kind::trickledTlsHeaders, pki().good().certPath, pki().good().keyPath);
    pointAt (morl3test::localBase (server.port())); // the product's deadline

    const auto start = std::chrono::steady_clock::now();
    const Flag flag = newInstance();
    ASSERT_TRUE (detail::waitForUpdateCheckForTesting (detail::kCheckDeadline + 2s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ (server.connections(), 1);
    EXPECT_GT (took, 6s) << "the trickle should have outlasted one read time-out";
    EXPECT_LT (took, detail::kCheckDeadline + 2s);
    EXPECT_FALSE (flag->load());
}

TEST_F (UpdateGenerations, EmptyBaseAddressStartsNoCheck)
{
    GatedServer server ({ "2.0.0" });
    detail::setUpdateEndpointForTesting (
        detail::UpdateEndpoint { "", pki().caBundle(), detail::kCheckDeadline });

    const Flag first = newInstance();
    const Flag second = newInstance();
    EXPECT_TRUE (detail::waitForUpdateCheckForTesting (1s));
    EXPECT_EQ (first, second);
    EXPECT_FALSE (first->load());
    EXPECT_EQ (server.requests(), 0);
}
