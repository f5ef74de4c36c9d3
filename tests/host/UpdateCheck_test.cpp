// SPDX-License-Identifier: GPL-3.0-or-later
// The update check as a host meets it, through the module's exports: whatever the update server does, the
// host's createInstance, terminate and module unload return at once, and the module is really unmapped
// only once no thread of it runs any more.
#include "TestHost.h"
#include "TestPki.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace morl3host;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// The goal is 200 ms; the assertion leaves room for loaded CI machines and the sanitizers.
constexpr auto kHostCallBound = 1000ms;
// The product's deadline for one whole request.
constexpr int kProductDeadlineMs = 10000;

using morl3test::pki;

enum class Stall
{
    tricklingServer, // answers the TLS handshake, then one header byte every 50 ms
    silentServer, // accepts and never says a word
    neverAccepting, // the connect itself gets no answer
    hangingLookup, // the host name's lookup does not return until the test lets it
};

struct StallCase
{
    const char* label;
    Stall stall;
};

void PrintTo (const StallCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string caseName (const ::testing::TestParamInfo<StallCase>& info)
{
    return info.param.label;
}

/// The module's host-name lookup while a test runs: it blocks every caller until released, then gives
/// 127.0.0.1. Called on the module's threads, through the test bundle's entry point.
class HangingLookup
{
public:
    static bool lookUp (const char*, char* address, int capacity)
    {
        auto& self = instance();
        std::unique_lock lock (self.mMutex);
        ++self.mEntered;
        self.mWake.notify_all();
        self.mWake.wait (lock, [&] { return self.mOpen; });
        std::snprintf (address, static_cast<std::size_t> (capacity), "127.0.0.1");
        return true;
    }

    static void close()
    {
        std::lock_guard lock (instance().mMutex);
        instance().mOpen = false;
        instance().mEntered = 0;
    }

    static void open()
    {
        {
            std::lock_guard lock (instance().mMutex);
            instance().mOpen = true;
        }
        instance().mWake.notify_all();
    }

    static bool entered (std::chrono::milliseconds limit)
    {
        auto& self = instance();
        std::unique_lock lock (self.mMutex);
        return self.mWake.wait_for (lock, limit, [&] { return self.mEntered > 0; });
    }

private:
    static HangingLookup& instance()
    {
        static HangingLookup lookup;
        return lookup;
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mOpen = true;
    int mEntered = 0;
};

/// What holds the module's request in one way, and the base address that leads to it.
class StalledUpdateServer
{
public:
    explicit StalledUpdateServer (Stall stall)
        : mStall (stall)
    {
        using Kind = morl3test::MisbehavingServer::Kind;
        switch (stall)
        {
        case Stall::tricklingServer:
            mServer = std::make_unique<morl3test::MisbehavingServer> (
                Kind::trickledTlsHeaders, pki().good().certPath, pki().good().keyPath);
            break;
        case Stall::silentServer:
            mServer = std::make_unique<morl3test::MisbehavingServer> (Kind::silentAfterAccept);
            break;
        case Stall::neverAccepting:
        case Stall::hangingLookup: // a server nobody reaches: the lookup never gives its address
            mServer = std::make_unique<morl3test::MisbehavingServer> (Kind::neverAccepting);
            HangingLookup::close();
            break;
        }
    }

    ~StalledUpdateServer() { release(); }

    /// The host by name where the lookup is what stalls (the certificate names localhost too).
    std::string base() const
    {
        return mStall == Stall::hangingLookup ? "https://localhost:" + std::to_string (mServer->port())
                                              : morl3test::localBase (mServer->port());
    }

    bool stallsTheLookup() const { return mStall == Stall::hangingLookup; }

    /// Waits until the module's first request is held.
    bool holdsARequest() const
    {
        switch (mStall)
        {
        case Stall::hangingLookup:
            return HangingLookup::entered (5s);
        case Stall::neverAccepting:
            std::this_thread::sleep_for (300ms); // nothing to see from here: let the connect start
            return true;
        default:
            for (int i = 0; i < 500; ++i, std::this_thread::sleep_for (10ms))
                if (mServer->connections() > 0)
                    return true;
            return false;
        }
    }

    /// Lets a hanging lookup return (the servers hold a request only until it is cancelled).
    void release() const
    {
        if (mStall == Stall::hangingLookup)
            HangingLookup::open();
    }

private:
    Stall mStall;
    std::unique_ptr<morl3test::MisbehavingServer> mServer;
};

bool mapped (const std::string& modulePath)
{
    void* handle = ::dlopen (modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose (handle);
    return true;
}

bool unmappedWithin (const std::string& modulePath, std::chrono::milliseconds limit)
{
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for (5ms))
        if (!mapped (modulePath))
            return true;
    return !mapped (modulePath);
}

template <typename Fn> std::chrono::milliseconds timed (Fn&& fn)
{
    const auto start = Clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start);
}

void report (const char* call, std::chrono::milliseconds took)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::cout << "[ measured ] " << test->name() << ": " << call << " took " << took.count() << " ms\n";
    ::testing::Test::RecordProperty (call, std::to_string (took.count()) + " ms");
}

class HostCallsDuringAStalledCheck : public ::testing::TestWithParam<StallCase>
{
protected:
    void SetUp() override
    {
        mServer = std::make_unique<StalledUpdateServer> (GetParam().stall);
        std::string error;
        mModule = Module::load (MORL3_SEAM_BUNDLE_MODULE, error);
        ASSERT_NE (mModule, nullptr) << error;
        mPath = mModule->path();
        ASSERT_TRUE (mModule->firstAudioClass (mClass));

        using PointFn = void (*) (const char*, const char*, int);
        using LookUpFn = bool (*) (const char*, char*, int);
        const auto pointAt = reinterpret_cast<PointFn> (mModule->symbol ("morl3TestPointUpdateCheckAt"));
        const auto setLookUp
            = reinterpret_cast<void (*) (LookUpFn)> (mModule->symbol ("morl3TestSetHostLookup"));
        ASSERT_NE (pointAt, nullptr);
        ASSERT_NE (setLookUp, nullptr);
        pointAt (mServer->base().c_str(), pki().caBundle().c_str(), kProductDeadlineMs);
        if (mServer->stallsTheLookup())
            setLookUp (&HangingLookup::lookUp);
    }

    void TearDown() override
    {
        mModule.reset();
        mServer->release();
        EXPECT_TRUE (unmappedWithin (mPath, 5s)) << "a thread of the module still runs after its unloading";
        mServer.reset();
    }

    std::unique_ptr<Plugin> create (bool initialize = true)
    {
        Plugin::Options options;
        options.initialize = initialize;
        std::string error;
        auto plugin = Plugin::create (mModule, mClass, options, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /// An instance whose generation's request is now held.
    std::unique_ptr<Plugin> instanceWithAHeldRequest()
    {
        auto plugin = create();
        EXPECT_TRUE (mServer->holdsARequest()) << "the instance's update request was never held";
        return plugin;
    }

    std::unique_ptr<StalledUpdateServer> mServer;
    std::shared_ptr<Module> mModule;
    ClassInfo mClass;
    std::string mPath;
};

} // namespace

TEST_P (HostCallsDuringAStalledCheck, CreatingTheFirstInstanceOfANewGenerationReturnsAtOnce)
{
    auto old = instanceWithAHeldRequest();
    old.reset(); // the old generation ends; its request is still held

    std::unique_ptr<Plugin> fresh;
    const auto took = timed ([&] { fresh = create (false); });
    report ("createInstance", took);
    ASSERT_NE (fresh, nullptr);
    EXPECT_LT (took, kHostCallBound);
}

TEST_P (HostCallsDuringAStalledCheck, TerminatingAndReleasingAnInstanceReturnAtOnce)
{
    auto plugin = instanceWithAHeldRequest();
    const auto terminating = timed ([&] { plugin->terminate(); });
    const auto releasing = timed ([&] { plugin.reset(); });
    report ("terminate", terminating);
    report ("release", releasing);
    EXPECT_LT (terminating, kHostCallBound);
    EXPECT_LT (releasing, kHostCallBound);
}

TEST_P (HostCallsDuringAStalledCheck, UnloadingTheModuleReturnsAtOnce)
{
    instanceWithAHeldRequest().reset();
    // The module's last reference: factory release, ModuleExit and dlclose, as a host unloads it.
    const auto took = timed ([&] { mModule.reset(); });
    report ("module unload", took);
    EXPECT_LT (took, kHostCallBound);
}

TEST_P (HostCallsDuringAStalledCheck, TheModuleIsUnmappedOnlyOnceItsLastCheckHasEnded)
{
    instanceWithAHeldRequest().reset();
    mModule.reset();
    if (mServer->stallsTheLookup())
    {
        // The lookup cannot be interrupted: its thread holds the module until the lookup returns.
        std::this_thread::sleep_for (200ms);
        EXPECT_TRUE (mapped (mPath)) << "unmapped under a thread that will still return into it";
        mServer->release();
    }
    EXPECT_TRUE (unmappedWithin (mPath, 2s));
}

INSTANTIATE_TEST_SUITE_P (Stalls, HostCallsDuringAStalledCheck,
    ::testing::Values (StallCase { "TricklingServer", Stall::tricklingServer },
        StallCase { "SilentServer", Stall::silentServer },
        StallCase { "NeverAcceptingServer", Stall::neverAccepting },
        StallCase { "HangingHostNameLookup", Stall::hangingLookup }),
    caseName);
