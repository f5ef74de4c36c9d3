// SPDX-License-Identifier: GPL-3.0-or-later
// The host-name lookup of a request, through the test seam: the address looked up is the one connected to,
// under the host's name for TLS; every address is tried until one takes the connection; a lookup that
// outlasts the deadline ends the request before it connects.
#include "UpdateCheckSeam.h"

#include "TestPki.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace BrisvaleAudio;
using namespace std::chrono_literals;

namespace
{

using morl3test::pki;

void answerNewVersion (const httplib::Request&, httplib::Response& response)
{
    response.set_content ("{\"version\":\"9.0.0\"}", "application/json");
}

class HostLookup : public ::testing::Test
{
protected:
    /// Every lookup of this test gives these addresses (and is recorded).
    void lookUpAs (std::vector<std::string> addresses, std::chrono::milliseconds delay = 0ms)
    {
        detail::setHostLookupForTesting (
            [this, addresses, delay] (const std::string& host)
            {
                std::this_thread::sleep_for (delay);
                std::lock_guard lock (mMutex);
                mHosts.push_back (host);
                return addresses;
            });
    }

    std::vector<std::string> hostsLookedUp() const
    {
        std::lock_guard lock (mMutex);
        return mHosts;
    }

    static bool fetch (const std::string& base, std::chrono::milliseconds deadline = detail::kCheckDeadline)
    {
        return detail::fetchUpdateAvailableFrom ({ base, pki().caBundle(), deadline }, "mo-rl3", 1, 3, 5);
    }

    void TearDown() override { detail::setHostLookupForTesting ({}); }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mHosts;
};

} // namespace

TEST_F (HostLookup, TheAddressLookedUpIsConnectedToUnderTheHostsName)
{
    // Its certificate names updates.elsewhere.example, which no resolver knows: only the lookup leads there.
    morl3test::LocalHttpServer server (
        pki().wrongHost().certPath, pki().wrongHost().keyPath, answerNewVersion);
    lookUpAs ({ "127.0.0.1" });
    EXPECT_TRUE (fetch ("https://updates.elsewhere.example:" + std::to_string (server.port())));
    EXPECT_EQ (hostsLookedUp(), std::vector<std::string> { "updates.elsewhere.example" });
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (HostLookup, TheNameStillHasToMatchTheCertificate)
{
    morl3test::LocalHttpServer server (
        pki().wrongHost().certPath, pki().wrongHost().keyPath, answerNewVersion);
    lookUpAs ({ "127.0.0.1" });
    EXPECT_FALSE (fetch ("https://localhost:" + std::to_string (server.port())));
}

TEST_F (HostLookup, EveryAddressIsTriedUntilOneTakesTheConnection)
{
    morl3test::LocalHttpServer server (pki().good().certPath, pki().good().keyPath, answerNewVersion);
    lookUpAs ({ "127.0.0.3", "127.0.0.1" }); // nobody listens on the first
    EXPECT_TRUE (fetch ("https://localhost:" + std::to_string (server.port())));
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (HostLookup, ANameWithoutAddressesGivesFalse)
{
    morl3test::LocalHttpServer server (pki().good().certPath, pki().good().keyPath, answerNewVersion);
    lookUpAs ({});
    EXPECT_FALSE (fetch ("https://localhost:" + std::to_string (server.port())));
    EXPECT_EQ (server.requests(), 0);
}

TEST_F (HostLookup, ALookupThatOutlastsTheDeadlineEndsTheRequestBeforeItConnects)
{
    morl3test::LocalHttpServer server (pki().good().certPath, pki().good().keyPath, answerNewVersion);
    lookUpAs ({ "127.0.0.1" }, 400ms);
    EXPECT_FALSE (fetch ("https://localhost:" + std::to_string (server.port()), 200ms));
    EXPECT_EQ (server.requests(), 0);
}
