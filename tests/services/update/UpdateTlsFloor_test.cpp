// SPDX-License-Identifier: GPL-3.0-or-later
// The check refuses TLS below 1.2 even where the system's OpenSSL set-up would still allow TLS 1.1. The
// permissive set-up is loaded into this program only (its own executable), at run time.
#include "services/UpdateCheck.h"

#include "TestPki.h"
#include "TestServers.h"

#include <gtest/gtest.h>
#include <openssl/conf.h>

#include <fstream>

using namespace BrisvaleAudio;

namespace
{

using morl3test::pki;

std::function<bool (SSL_CTX&)> serverContext (int lowest, int highest)
{
    return [lowest, highest] (SSL_CTX& ctx)
    {
        // Security level 0 on both the context and the cipher list, so that OpenSSL's own level
        // does not stop the server from offering TLS 1.1; the check under test then has to be what
        // refuses it.
        SSL_CTX_set_security_level (&ctx, 0);
        // Each OpenSSL call returns 1 on success, so the callback gives false if any step of the
        // set-up fails. Pinning the lowest and highest version to the same value yields a server
        // that speaks only that version.
        return SSL_CTX_set_min_proto_version (&ctx, lowest) == 1
            && SSL_CTX_set_max_proto_version (&ctx, highest) == 1
            && SSL_CTX_set_cipher_list (&ctx, "DEFAULT:@SECLEVEL=0") == 1
            && SSL_CTX_use_certificate_chain_file (&ctx, pki().good().certPath.c_str()) == 1
            && SSL_CTX_use_PrivateKey_file (&ctx, pki().good().keyPath.c_str(), SSL_FILETYPE_PEM) == 1;
    };
}

void answerNewVersion (const httplib::Request&, httplib::Response& response)
{
    response.set_content ("{\"version\":\"9.0.0\"}", "application/json");
}

class OldProtocolAllowedBySystem : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Writes a config whose system_default section lowers MinProtocol to TLSv1. Loading it
        // with CONF_modules_load_file applies it to this process alone, before any test of the
        // suite builds its server or client.
        const auto path = pki().folder() / "permissive-openssl.cnf";
        std::ofstream (path) << "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                                "[tls]\nMinProtocol = TLSv1\nCipherString = DEFAULT:@SECLEVEL=0\n";
        // The load returns 1 on success; without it the TLS 1.1 test below would prove nothing.
        ASSERT_EQ (CONF_modules_load_file (path.c_str(), nullptr, 0), 1);
    }

    // A client with the library's defaults only: what the system set-up alone lets through.
    static bool defaultClientGetsAnAnswer (int port)
    {
        // No protocol floor is set on this client, so whether it gets an answer shows only what
        // the loaded system set-up allows.
        httplib::SSLClient client ("127.0.0.1", port);
        client.set_ca_cert_path (pki().caBundle());
        client.set_connection_timeout (5, 0);
        client.set_read_timeout (5, 0);
        const auto result = client.Get ("/api/version/mo-rl3/");
        return result && result->status == 200;
    }
};

} // namespace

TEST_F (OldProtocolAllowedBySystem, TlsOnePointOneServerIsRefused)
{
    morl3test::LocalHttpServer server (serverContext (TLS1_1_VERSION, TLS1_1_VERSION), answerNewVersion);
    // This precondition shows that TLS 1.1 really gets through here, so the false below can only
    // come from the check's own floor.
    ASSERT_TRUE (defaultClientGetsAnAnswer (server.port()))
        << "the set-up should let TLS 1.1 through for this test";
    EXPECT_FALSE (detail::fetchUpdateAvailableFrom (
        { morl3test::localBase (server.port()), pki().caBundle(), detail::kCheckDeadline }, "mo-rl3", 1, 3,
        5));
}

TEST_F (OldProtocolAllowedBySystem, TlsOnePointTwoServerIsBelieved)
{
    morl3test::LocalHttpServer server (serverContext (TLS1_2_VERSION, TLS1_2_VERSION), answerNewVersion);
    // The same server pinned to TLS 1.2 is accepted, so the refusal above is about the protocol
    // version and not about the certificate or the set-up.
    EXPECT_TRUE (detail::fetchUpdateAvailableFrom (
        { morl3test::localBase (server.port()), pki().caBundle(), detail::kCheckDeadline }, "mo-rl3", 1, 3,
        5));
}
