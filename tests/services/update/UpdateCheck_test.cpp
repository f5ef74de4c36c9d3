// SPDX-License-Identifier: GPL-3.0-or-later
// The version query against servers on 127.0.0.1: answers, statuses, trust, transport failures and limits.
#include "services/UpdateCheck.h"

#include "CaseName.h"
#include "TestPki.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <future>
#include <mutex>

using namespace BrisvaleAudio;
using namespace std::chrono_literals;
using morl3test::LocalHttpServer;
using morl3test::MisbehavingServer;

namespace
{

const std::string kSlug = "mo-rl3";
const std::string kPath = "/api/version/mo-rl3/";

using morl3test::pki;

// Builds an endpoint that trusts the test CA bundle, so a server holding the good certificate
// verifies. The deadline defaults to the product's check deadline; the stall tests pass
// kShortDeadline so that they finish quickly.
detail::UpdateEndpoint trusting (
    const std::string& base, std::chrono::milliseconds deadline = detail::kCheckDeadline)
{
    return { base, pki().caBundle(), deadline };
}

// Asks as a client running 1.3.5 and returns the check's yes/no answer. For example, a served
// "1.3.6" gives true and "1.3.5" gives false.
bool fetch (const detail::UpdateEndpoint& endpoint)
{
    return detail::fetchUpdateAvailableFrom (endpoint, kSlug, 1, 3, 5);
}

// One answer for every request; tests set it before they ask.
struct Answer
{
    int status = 200;
    std::string body;
    // An empty location or contentEncoding leaves that header out of the reply; see answer below.
    std::string location;
    std::string contentEncoding;
};

// A TLS server with the given key pair that replies to every request with the current Answer and
// remembers the path last asked for. The handler runs on the server's threads while the test
// thread calls set and lastPath, so all three go through mMutex.
class AnsweringServer
{
public:
    explicit AnsweringServer (const morl3test::KeyPair& keys)
        : mServer (keys.certPath, keys.keyPath,
            [this] (const httplib::Request& rq, httplib::Response& rs) { answer (rq, rs); })
    {
    }

    void set (Answer answer)
    {
        std::lock_guard lock (mMutex);
        mAnswer = std::move (answer);
    }

    std::string lastPath() const
    {
        std::lock_guard lock (mMutex);
        return mLastPath;
    }

    int port() const { return mServer.port(); }
    int requests() const { return mServer.requests(); }

private:
    // Holds the lock for the whole reply, so a concurrent set cannot give one response the status
    // of one answer and the body of another.
    void answer (const httplib::Request& request, httplib::Response& response)
    {
        std::lock_guard lock (mMutex);
        mLastPath = request.path;
        response.status = mAnswer.status;
        if (!mAnswer.location.empty())
            response.set_header ("Location", mAnswer.location);
        if (!mAnswer.contentEncoding.empty())
            response.set_header ("Content-Encoding", mAnswer.contentEncoding);
        response.set_content (mAnswer.body, "application/json");
    }

    // Mutable so that the const lastPath can lock it.
    mutable std::mutex mMutex;
    Answer mAnswer;
    std::string mLastPath;
    LocalHttpServer mServer; // last: its handler uses the members above
};

// One trusted server shared by many tests. It is built on the first call and lives until the
// program ends. Each test sets its own answer before fetching, so no test depends on an answer
// left by an earlier one.
AnsweringServer& goodServer()
{
    static AnsweringServer server (pki().good());
    return server;
}

// Example: versionBody ("1.3.6") gives {"product":"mo-rl3","version":"1.3.6"}. The version is
// pasted in as it stands, with no escaping.
std::string versionBody (const std::string& version)
{
    return "{\"product\":\"mo-rl3\",\"version\":\"" + version + "\"}";
}

} // namespace

struct VersionCase
{
    const char* label;
    std::string body;
    bool expectNewer;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo (const VersionCase& c, std::ostream* os)
{
    *os << c.label;
}

class ServerAnswer : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P (ServerAnswer, NamesANewerVersionOnlyWhenTheVersionFieldSaysSo)
{
    const auto& c = GetParam();
    goodServer().set ({ 200, c.body, {}, {} });
    EXPECT_EQ (fetch (trusting (morl3test::localBase (goodServer().port()))), c.expectNewer) << c.label;
}

// Every case is judged against 1.3.5. "1.10.0" is newer because the minor is compared as 10 > 3,
// while as text "1.10" would sort before "1.3". The cap cases pad the body with blanks: exactly
// kMaxBodyBytes bytes still gives true, and one byte more gives false even though 2.0.0 is newer.
INSTANTIATE_TEST_SUITE_P (RunningOneThreeFive, ServerAnswer,
    ::testing::Values (VersionCase { "next patch", versionBody ("1.3.6"), true },
        VersionCase { "same version", versionBody ("1.3.5"), false },
        VersionCase { "next minor", versionBody ("1.4.0"), true },
        VersionCase { "next major", versionBody ("2.0.0"), true },
        VersionCase { "older patch line", versionBody ("1.2.9"), false },
        VersionCase { "older major", versionBody ("0.9.9"), false },
        VersionCase { "compared by number, not text", versionBody ("1.10.0"), true },
        VersionCase { "text after the third number ignored", versionBody ("1.4.0-beta"), true },
        VersionCase { "blanks before each number skipped", versionBody (" 1. 4.\t0"), true },
        VersionCase { "explicit plus sign", versionBody ("+2.0.0"), true },
        VersionCase { "negative major", versionBody ("-2.0.0"), false },
        VersionCase { "two numbers", versionBody ("1.4"), false },
        VersionCase { "letter before the first number", versionBody ("v1.4.0"), false },
        VersionCase { "blank before a point", versionBody ("1 .4.0"), false },
        VersionCase { "empty version", versionBody (""), false },
        VersionCase { "major beyond int", versionBody ("99999999999.0.0"), false },
        VersionCase { "patch beyond int", versionBody ("1.3.2147483648"), false },
        VersionCase { "thousand-digit minor", versionBody ("1." + std::string (1000, '9') + ".0"), false },
        VersionCase { "blank between colon and value", "{\"version\": \"2.0.0\"}", false },
        VersionCase { "blank between key and colon", "{\"version\" :\"2.0.0\"}", false },
        VersionCase { "number instead of text", "{\"version\":2.0.0}", false },
        VersionCase { "no version field", "{\"release\":\"2.0.0\"}", false },
        VersionCase { "empty body", "", false },
        VersionCase { "value without closing quote", "{\"version\":\"2.0.0", false },
        VersionCase {
            "first match wins, even nested", "{\"a\":{\"version\":\"2.0.0\"},\"version\":\"1.0.0\"}", true },
        VersionCase { "first match wins when it is older",
            "{\"version\":\"1.0.0\",\"b\":{\"version\":\"2.0.0\"}}", false },
        VersionCase { "body filling the cap exactly",
            versionBody ("2.0.0") + std::string (detail::kMaxBodyBytes - versionBody ("2.0.0").size(), ' '),
            true },
        VersionCase { "body one byte over the cap",
            versionBody ("2.0.0")
                + std::string (detail::kMaxBodyBytes + 1 - versionBody ("2.0.0").size(), ' '),
            false },
        VersionCase { "megabyte body", versionBody ("2.0.0") + std::string (1 << 20, ' '), false }),
    morl3test::CaseName {});

// The body names a newer version, so true here proves the answer was read. The count proves a
// single request, and the path must be kPath for kSlug.
TEST (ServerRequest, AsksForTheSlugsVersionPath)
{
    goodServer().set ({ 200, versionBody ("2.0.0"), {}, {} });
    const int before = goodServer().requests();
    ASSERT_TRUE (fetch (trusting (morl3test::localBase (goodServer().port()))));
    EXPECT_EQ (goodServer().lastPath(), kPath);
    EXPECT_EQ (goodServer().requests(), before + 1); // one request, no retries
}

TEST (ServerRequest, CompressedAnswerIsNotInflated)
{
    // A gzip stream of versionBody ("2.0.0") would be a newer version if the client inflated it.
    static const unsigned char gz[] = { 0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xab,
        0x56, 0x2a, 0x28, 0xca, 0x4f, 0x29, 0x4d, 0x2e, 0x51, 0xb2, 0x52, 0xca, 0xcd, 0xd7, 0x2d, 0xca, 0x31,
        0x56, 0xd2, 0x51, 0x2a, 0x4b, 0x2d, 0x2a, 0xce, 0xcc, 0xcf, 0x03, 0x0a, 0x19, 0xe9, 0x19, 0xe8, 0x19,
        0x28, 0xd5, 0x02, 0x00, 0x0e, 0xc7, 0x05, 0x12, 0x26, 0x00, 0x00, 0x00 };
    // The bytes are served with Content-Encoding: gzip. The test expects false, meaning the client
    // must not inflate the body before looking for the version.
    goodServer().set ({ 200, std::string (reinterpret_cast<const char*> (gz), sizeof (gz)), {}, "gzip" });
    EXPECT_FALSE (fetch (trusting (morl3test::localBase (goodServer().port()))));
}

class ServerStatus : public ::testing::TestWithParam<int>
{
};

// The body always names 2.0.0, so only the status decides the result.
TEST_P (ServerStatus, AnythingButTwoHundredGivesFalseWhateverTheBody)
{
    const int status = GetParam();
    const std::string base = morl3test::localBase (goodServer().port());
    goodServer().set (
        { status, versionBody ("2.0.0"), status / 100 == 3 ? base + kPath : std::string(), {} });
    const int before = goodServer().requests();
    EXPECT_EQ (fetch (trusting (base)), status == 200) << status;
    EXPECT_EQ (goodServer().requests(), before + 1) << "a redirect must not be followed";
}

INSTANTIATE_TEST_SUITE_P (Statuses, ServerStatus,
    ::testing::Values (200, 201, 204, 301, 302, 304, 404, 500, 503), morl3test::CaseName {});

enum class Certificate
{
    good,
    wrongHost,
    expired,
    untrusted
};

struct TrustCase
{
    const char* label;
    Certificate certificate;
    bool expectAnswer;
};

void PrintTo (const TrustCase& c, std::ostream* os)
{
    *os << c.label;
}

class ServerTrust : public ::testing::TestWithParam<TrustCase>
{
};

TEST_P (ServerTrust, OnlyAVerifiedServerForTheHostIsBelieved)
{
    const auto& c = GetParam();
    // Maps the case's certificate to a key pair from the shared test PKI. Every key pair is
    // checked against the same CA bundle by trusting.
    const auto& keys = c.certificate == Certificate::good ? pki().good()
        : c.certificate == Certificate::wrongHost         ? pki().wrongHost()
        : c.certificate == Certificate::expired           ? pki().expired()
                                                          : pki().untrusted();
    // A server of its own for each case, so it can present that case's certificate. It stops when
    // the test ends.
    AnsweringServer server (keys);
    server.set ({ 200, versionBody ("9.0.0"), {}, {} });
    // 9.0.0 is newer than 1.3.5, so the result is true only if the client accepted the server's
    // certificate.
    EXPECT_EQ (fetch (trusting (morl3test::localBase (server.port()))), c.expectAnswer) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Certificates, ServerTrust,
    ::testing::Values (TrustCase { "trusted, for 127.0.0.1", Certificate::good, true },
        TrustCase { "trusted, for another host", Certificate::wrongHost, false },
        TrustCase { "trusted, expired", Certificate::expired, false },
        TrustCase { "signed by an unknown CA", Certificate::untrusted, false }),
    morl3test::CaseName {});

TEST (ServerTrust, ProductPathTrustsTheSystemStoreAndNothingElse)
{
    AnsweringServer server (pki().good());
    server.set ({ 200, versionBody ("9.0.0"), {}, {} });
    const std::string base = morl3test::localBase (server.port());

    // The system store does not hold the throw-away CA.
    const char* previous = std::getenv ("SSL_CERT_FILE");
    // Copied, because the text getenv points to may change or go away after the setenv and
    // unsetenv calls below.
    const std::string saved = previous != nullptr ? previous : "";
    ::unsetenv ("SSL_CERT_FILE");
    // An empty CA bundle leaves verification to the process's default trust, which here holds no
    // test CA.
    EXPECT_FALSE (fetch ({ base, {}, detail::kCheckDeadline }));

    // Pointing the process's trust at it (OpenSSL's own variable) makes the same path succeed.
    ::setenv ("SSL_CERT_FILE", pki().caBundle().c_str(), 1);
    EXPECT_TRUE (fetch ({ base, {}, detail::kCheckDeadline }));

    // Puts the environment back as it was, so later tests in this process see the same trust.
    // Because only EXPECT is used above, this restore still runs when a check fails.
    if (previous != nullptr)
        ::setenv ("SSL_CERT_FILE", saved.c_str(), 1);
    else
        ::unsetenv ("SSL_CERT_FILE");
}

TEST (ServerTrust, AGoodServerChainedToAnotherCaIsRefused)
{
    AnsweringServer server (pki().good());
    server.set ({ 200, versionBody ("9.0.0"), {}, {} });
    // The good certificate does not chain to the CA in otherCaBundle, so the check must refuse it
    // even though the certificate is valid for the host.
    EXPECT_FALSE (
        fetch ({ morl3test::localBase (server.port()), pki().otherCaBundle(), detail::kCheckDeadline }));
}

// Misbehaving servers end within the deadline given to the check, well before the 5 s per-read time-out
// would end them, and leave no signal behind (SIGPIPE would end this program).
constexpr auto kShortDeadline = 1000ms;
constexpr auto kSlack = 3000ms; // still below the read time-out, which would end a stalled handshake at 5 s

// Runs fn once and returns the wall time it took on the steady clock, truncated to whole
// milliseconds.
template <typename Fn> std::chrono::milliseconds timed (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}

TEST (ServerTransport, ClosedPortGivesFalse)
{
    // Nothing listens on that port, so the connect is refused and the check must return false.
    EXPECT_FALSE (fetch (trusting (morl3test::localBase (morl3test::closedPort()))));
}

TEST (ServerTransport, StalledHandshakeEndsAtTheDeadline)
{
    // The server accepts the connection and never sends a handshake reply. The only thing that can
    // end the check early is its 1 s deadline.
    MisbehavingServer server (MisbehavingServer::Kind::silentAfterAccept);
    bool result = true;
    const auto took
        = timed ([&] { result = fetch (trusting (morl3test::localBase (server.port()), kShortDeadline)); });
    EXPECT_FALSE (result);
    EXPECT_EQ (server.connections(), 1);
    EXPECT_LT (took, kShortDeadline + kSlack);
}

TEST (ServerTransport, TrickledHeadersEndAtTheDeadline)
{
    MisbehavingServer server (
        MisbehavingServer::Kind::trickledTlsHeaders, pki().good().certPath, pki().good().keyPath);
    bool result = true;
    const auto took
        = timed ([&] { result = fetch (trusting (morl3test::localBase (server.port()), kShortDeadline)); });
    EXPECT_FALSE (result);
    EXPECT_EQ (server.connections(), 1);
    // The lower bound shows the false came from the deadline running out, not from an early error.
    EXPECT_GE (took, kShortDeadline - 100ms); // the server really kept it busy until then
    EXPECT_LT (took, kShortDeadline + kSlack);
}

TEST (ServerTransport, TrickledBodyEndsAtTheDeadline)
{
    // The handler is built before the server exists, so it reaches the server through this
    // pointer. The pointer is set below, before any request can be made.
    LocalHttpServer* self = nullptr;
    LocalHttpServer server (pki().good().certPath, pki().good().keyPath,
        [&self] (const httplib::Request&, httplib::Response& response)
        {
            response.set_chunked_content_provider ("application/json",
                [&self] (size_t offset, httplib::DataSink& sink)
                {
                    // The opening of a version value; the bytes after it are all '9'. The body
                    // never gets a closing quote, so no version can ever be read from it.
                    const std::string start = "{\"version\":\"9.";
                    std::this_thread::sleep_for (50ms);
                    const char next = offset < start.size() ? start[offset] : '9';
                    // Sends one byte every 50 ms, about 20 bytes within the 1 s deadline. It stops
                    // after 4000 bytes (over three minutes), when the server is stopping, or when
                    // a write fails, so the server's destructor is never held up by the trickle.
                    return offset < 4000 && !self->stopping() && sink.write (&next, 1);
                });
        });
    self = &server;
    bool result = true;
    const auto took
        = timed ([&] { result = fetch (trusting (morl3test::localBase (server.port()), kShortDeadline)); });
    EXPECT_FALSE (result);
    EXPECT_GE (took, kShortDeadline - 100ms);
    EXPECT_LT (took, kShortDeadline + kSlack);
}

struct StallCase
{
    const char* label;
    MisbehavingServer::Kind kind;
};

void PrintTo (const StallCase& c, std::ostream* os)
{
    *os << c.label;
}

class CancelledRequest : public ::testing::TestWithParam<StallCase>
{
};

TEST_P (CancelledRequest, EndsAtOnceWhateverTheServerIsDoing)
{
    const auto kind = GetParam().kind;
    MisbehavingServer server (kind, pki().good().certPath, pki().good().keyPath);
    // Shared with the async task by reference. The future is declared after it and after the
    // server, and a std::async future waits for its task when destroyed, so the task ends before
    // either of them goes away.
    detail::RequestDeadline deadline (detail::kCheckDeadline);
    auto request = std::async (std::launch::async,
        [&]
        {
            const auto endpoint = trusting (morl3test::localBase (server.port()));
            return detail::fetchUpdateAvailable (endpoint, deadline, kSlug, 1, 3, 5);
        });
    // A never-accepting server shows no connections to wait for, so the test just sleeps into the
    // connect. The other kinds are polled every 10 ms for up to 5 s, until the server has
    // accepted.
    if (kind == MisbehavingServer::Kind::neverAccepting)
        std::this_thread::sleep_for (300ms); // well into its connect
    else
        for (int i = 0; i < 500 && server.connections() == 0; ++i)
            std::this_thread::sleep_for (10ms);

    deadline.cancel();
    // Cancelling must end the request well within 1 s, however long kCheckDeadline still has to
    // run.
    ASSERT_EQ (request.wait_for (1s), std::future_status::ready) << "the request outlived its cancelling";
    EXPECT_FALSE (request.get());
    EXPECT_TRUE (deadline.cancelled());
}

// The labels are written as valid test names, so they are used as they stand.
INSTANTIATE_TEST_SUITE_P (Stalls, CancelledRequest,
    ::testing::Values (StallCase { "ConnectWithoutAnAnswer", MisbehavingServer::Kind::neverAccepting },
        StallCase { "HandshakeWithoutAnAnswer", MisbehavingServer::Kind::silentAfterAccept },
        StallCase { "TrickledHeaders", MisbehavingServer::Kind::trickledTlsHeaders }),
    [] (const ::testing::TestParamInfo<StallCase>& info) { return std::string (info.param.label); });

struct AddressCase
{
    const char* label;
    std::string base; // "{port}" stands for the good server's port
    bool expectAnswer;
};

void PrintTo (const AddressCase& c, std::ostream* os)
{
    *os << c.label;
}

class BaseAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (BaseAddress, IsSplitIntoSchemeHostAndPort)
{
    const auto& c = GetParam();
    goodServer().set ({ 200, versionBody ("9.0.0"), {}, {} });
    std::string base = c.base;
    if (const auto at = base.find ("{port}"); at != std::string::npos)
        base.replace (at, 6, std::to_string (goodServer().port()));
    EXPECT_EQ (fetch (trusting (base)), c.expectAnswer) << c.label << ": " << base;
}

// " +{port}" still reaches the server because the port is read like stoi, which skips leading
// blanks and accepts a sign. "HTTPS" does not match "https", so the plain client talks to a TLS
// server and fails.
INSTANTIATE_TEST_SUITE_P (Forms, BaseAddress,
    ::testing::Values (AddressCase { "explicit port", "https://127.0.0.1:{port}", true },
        AddressCase { "port read like stoi: leading blank and sign", "https://127.0.0.1: +{port}", true },
        AddressCase { "port read like stoi: trailing text ignored", "https://127.0.0.1:{port}x", true },
        AddressCase { "port that is no number", "https://127.0.0.1:port", false },
        AddressCase { "port beyond int", "https://127.0.0.1:99999999999", false },
        AddressCase { "scheme compared case-sensitively: plain client", "HTTPS://127.0.0.1:{port}", false },
        AddressCase { "plain HTTP to a TLS server", "http://127.0.0.1:{port}", false },
        AddressCase { "no scheme separator", "127.0.0.1:{port}", false },
        AddressCase { "empty address", "", false }),
    morl3test::CaseName {});

TEST (BaseAddress, APortBeyond65535IsRefusedInsteadOfWrappingAround)
{
    goodServer().set ({ 200, versionBody ("9.0.0"), {}, {} });
    const int before = goodServer().requests();
    // For example, port 40000 becomes 105536, which is 40000 again if taken modulo 65536. An
    // unchanged request count shows that no connection reached the good server.
    EXPECT_FALSE (fetch (trusting ("https://127.0.0.1:" + std::to_string (goodServer().port() + 65536))));
    EXPECT_EQ (goodServer().requests(), before);
}

TEST (BaseAddress, OtherSchemesUseThePlainClient)
{
    // A plain HTTP server; localBase with "http" gives the plain-client path, which needs no CA
    // bundle.
    LocalHttpServer server ([] (const httplib::Request&, httplib::Response& response)
        { response.set_content (versionBody ("2.0.0"), "application/json"); });
    EXPECT_TRUE (fetch ({ morl3test::localBase (server.port(), "http"), {}, detail::kCheckDeadline }));
}

struct FieldCase
{
    const char* label;
    std::string json;
    std::string expect;
};

void PrintTo (const FieldCase& c, std::ostream* os)
{
    *os << c.label;
}

class JsonStringField : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P (JsonStringField, ReturnsTheRawTextOfTheFirstExactMatch)
{
    const auto& c = GetParam();
    EXPECT_EQ (detail::jsonStringField (c.json, "version"), c.expect) << c.label;
}

INSTANTIATE_TEST_SUITE_P (Texts, JsonStringField,
    ::testing::Values (FieldCase { "plain field", R"({"version":"1.2.3"})", "1.2.3" },
        FieldCase { "escaped quote ends at the backslash", R"({"version":"1.2\"3"})", "1.2\\" },
        FieldCase { "unicode escape kept", R"({"version":"\u0031.2.3"})", "\\u0031.2.3" },
        FieldCase { "empty value", R"({"version":""})", "" },
        FieldCase { "escaped look-alike inside a string is no match",
            R"({"note":"\"version\":\"7.0.0\"","version":"1.0.0"})", "1.0.0" },
        FieldCase { "pattern inside a string value wins", R"({"note":"x "version":"7.0.0" y"})", "7.0.0" },
        FieldCase { "a longer key ending in the name is no match",
            R"({"oldversion":"0.1.0","version":"1.0.0"})", "1.0.0" },
        FieldCase { "no closing quote", R"({"version":"1.2.3)", "" },
        FieldCase { "blank after the colon", R"({"version": "1.2.3"})", "" },
        FieldCase { "no such key", R"({"Version":"1.2.3"})", "" }, FieldCase { "empty text", "", "" }),
    morl3test::CaseName {});

TEST (JsonStringField, UsesTheGivenKey)
{
    EXPECT_EQ (detail::jsonStringField (R"({"version":"1.0.0","channel":"beta"})", "channel"), "beta");
}

struct ScanCase
{
    const char* text;
    bool ok;
    int a, b, c;
};

void PrintTo (const ScanCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class VersionScan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P (VersionScan, ReadsThreeIntsOrFailsWithoutTouchingThem)
{
    const auto& c = GetParam();
    // The -7 sentinels show that a failed scan leaves all three outputs untouched.
    int a = -7, b = -7, d = -7;
    EXPECT_EQ (detail::scanVersion (c.text, a, b, d), c.ok);
    if (c.ok)
        EXPECT_EQ (std::tie (a, b, d), std::tie (c.a, c.b, c.c));
    else
        EXPECT_EQ (std::tie (a, b, d), std::make_tuple (-7, -7, -7));
}

INSTANTIATE_TEST_SUITE_P (Texts, VersionScan,
    ::testing::Values (ScanCase { "1.3.5", true, 1, 3, 5 }, ScanCase { "0001.02.0", true, 1, 2, 0 },
        ScanCase { "2147483647.0.-2147483648", true, INT_MAX, 0, INT_MIN },
        ScanCase { "2147483648.0.0", false, 0, 0, 0 }, ScanCase { "0.0.-2147483649", false, 0, 0, 0 },
        ScanCase { "\n1.\v2.\f3 and more", true, 1, 2, 3 }, ScanCase { "1.2.3.4", true, 1, 2, 3 },
        ScanCase { "1..3", false, 0, 0, 0 }, ScanCase { "1.2.", false, 0, 0, 0 },
        ScanCase { "1.-.3", false, 0, 0, 0 }, ScanCase { "- 1.2.3", false, 0, 0, 0 },
        ScanCase { "1,2,3", false, 0, 0, 0 }, ScanCase { "", false, 0, 0, 0 }),
    morl3test::NumberedCaseName {});
