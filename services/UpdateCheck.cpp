// SPDX-License-Identifier: GPL-3.0-or-later
// One version query: address splitting, host-name lookup, TLS set-up, the deadline and the answer's limits.
#include "services/UpdateCheck.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <optional>

#ifndef MORL3_UPDATE_BASE_URL
#error "MORL3_UPDATE_BASE_URL must be defined by the build (empty turns the update check off)"
#endif

namespace BrisvaleAudio
{
namespace
{

constexpr time_t kTimeoutSeconds = 5; // connection and per-read time-outs of the client

struct RequestTarget
{
    std::string scheme, host, path;
    int port = 0;
};

// Splits "scheme://host[:port]/path", every search from the left. A port text that is no number or out of
// the int range throws (std::stoi). An address without "://", or with a port outside 1-65535, gives nothing.
std::optional<RequestTarget> splitAddress (const std::string& address)
{
    const auto schemeEnd = address.find ("://");
    if (schemeEnd == std::string::npos)
        return std::nullopt;

    RequestTarget target;
    target.scheme = address.substr (0, schemeEnd);
    const auto hostStart = schemeEnd + 3;
    const auto pathStart = address.find ('/', hostStart);
    if (pathStart == std::string::npos)
        return std::nullopt;

    const auto hostPart = address.substr (hostStart, pathStart - hostStart);
    target.path = address.substr (pathStart);

    if (const auto colon = hostPart.find (':'); colon != std::string::npos)
    {
        target.port = std::stoi (hostPart.substr (colon + 1));
        target.host = hostPart.substr (0, colon);
        if (target.port < 1 || target.port > 65535)
            return std::nullopt; // the client would quietly connect to the port modulo 65536
    }
    else
    {
        target.host = hostPart;
        target.port = target.scheme == "https" ? 443 : 80;
    }
    return target;
}

// A write to a socket the peer or the deadline has closed raises SIGPIPE, which would end the host. OpenSSL
// writes with plain write(), so block the signal on this thread while the request runs and discard one that
// the request raised.
class ScopedSigpipeBlock
{
public:
    ScopedSigpipeBlock() noexcept
    {
        sigemptyset (&mPipe);
        sigaddset (&mPipe, SIGPIPE);
        sigset_t pending;
        sigemptyset (&pending);
        mWasPending = sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
        mBlocked = pthread_sigmask (SIG_BLOCK, &mPipe, &mOld) == 0;
    }

    ~ScopedSigpipeBlock()
    {
        if (!mBlocked)
            return;
        if (!mWasPending)
        {
            const timespec zero {};
            while (sigtimedwait (&mPipe, nullptr, &zero) == SIGPIPE)
            {
            }
        }
        pthread_sigmask (SIG_SETMASK, &mOld, nullptr);
    }

    ScopedSigpipeBlock (const ScopedSigpipeBlock&) = delete;
    ScopedSigpipeBlock& operator= (const ScopedSigpipeBlock&) = delete;

private:
    sigset_t mPipe {}, mOld {};
    bool mWasPending = false, mBlocked = false;
};

// TLS 1.2 or later, and the host name checked by OpenSSL's chain verification as well as by the client's
// own check afterwards. Trust anchors: the given bundle, or the system store when it is empty.
bool configureTls (httplib::SSLClient& client, const std::string& host, const std::string& caBundlePath)
{
    SSL_CTX* ctx = client.ssl_context();
    if (ctx == nullptr || SSL_CTX_set_min_proto_version (ctx, TLS1_2_VERSION) != 1)
        return false;

    X509_VERIFY_PARAM* param = SSL_CTX_get0_param (ctx);
    in6_addr scratch {};
    const bool isAddress = ::inet_pton (AF_INET, host.c_str(), &scratch) == 1
        || ::inet_pton (AF_INET6, host.c_str(), &scratch) == 1;
    if (isAddress)
    {
        if (X509_VERIFY_PARAM_set1_ip_asc (param, host.c_str()) != 1)
            return false;
    }
    else
    {
        X509_VERIFY_PARAM_set_hostflags (param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host (param, host.c_str(), host.size()) != 1)
            return false;
    }

    client.enable_server_certificate_verification (true);
    if (!caBundlePath.empty())
        client.set_ca_cert_path (caBundlePath);
    return true;
}

bool isNewer (int a, int b, int c, int major, int minor, int patch) noexcept
{
    if (a != major)
        return a > major;
    if (b != minor)
        return b > minor;
    return c > patch;
}

bool isScanBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d": blanks, an optional sign, at least one digit. Advances pos past what was read.
bool scanInt (const std::string& text, std::size_t& pos, int& out) noexcept
{
    while (pos < text.size() && isScanBlank (text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';

    long long value = 0;
    bool anyDigit = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        anyDigit = true;
        value = value * 10 + (text[pos] - '0');
        if (value > 2147483648LL) // beyond what any int (with its sign) can hold
            return false;
    }
    if (!anyDigit)
        return false;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return false;
    out = static_cast<int> (value);
    return true;
}

#if MORL3_UPDATE_TEST_SEAM
std::mutex gTestMutex;
std::optional<detail::UpdateEndpoint> gTestEndpoint;
std::function<std::vector<std::string> (const std::string&)> gTestLookup;
#endif

// The addresses of host as numeric texts, in the order the system gives them; empty when it has none.
std::vector<std::string> lookUpHost (const std::string& host)
{
#if MORL3_UPDATE_TEST_SEAM
    std::function<std::vector<std::string> (const std::string&)> lookUp;
    {
        std::lock_guard lock (gTestMutex);
        lookUp = gTestLookup;
    }
    if (lookUp)
        return lookUp (host);
#endif
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo (host.c_str(), nullptr, &hints, &found) != 0)
        return {};
    const std::unique_ptr<addrinfo, decltype (&::freeaddrinfo)> owner (found, &::freeaddrinfo);

    std::vector<std::string> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
    {
        char text[NI_MAXHOST];
        if (::getnameinfo (a->ai_addr, a->ai_addrlen, text, sizeof (text), nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.emplace_back (text);
    }
    return addresses;
}

// One GET of target's path from the given address, as a client of target's host name: the TLS name check
// and the server name sent are the host's. Reads at most kMaxBodyBytes of the body into body.
httplib::Result getThrough (const RequestTarget& target, const std::string& numericAddress,
    const std::string& caBundlePath, detail::RequestDeadline& deadline, std::string& body, bool& statusOk)
{
    std::unique_ptr<httplib::ClientImpl> client;
    if (target.scheme == "https")
    {
        auto tls = std::make_unique<httplib::SSLClient> (target.host, target.port);
        if (!tls->is_valid() || !configureTls (*tls, target.host, caBundlePath))
            return httplib::Result (nullptr, httplib::Error::SSLConnection);
        client = std::move (tls);
    }
    else
    {
        client = std::make_unique<httplib::ClientImpl> (target.host, target.port);
    }

    client->set_hostname_addr_map ({ { target.host, numericAddress } }); // no second lookup
    client->set_connection_timeout (kTimeoutSeconds, 0);
    client->set_read_timeout (kTimeoutSeconds, 0);
    client->set_follow_location (false);
    client->set_keep_alive (false);
    client->set_decompress (false); // no inflating of whatever a server sends
    client->set_socket_options ([&deadline] (socket_t fd) { deadline.watch (fd); });

    return client->Get (
        target.path,
        [&] (const httplib::Response& response)
        {
            statusOk = response.status == 200; // anything else ends the request before the body
            return statusOk && !deadline.expired();
        },
        [&] (const char* data, std::size_t length)
        {
            if (deadline.expired() || length > detail::kMaxBodyBytes - body.size())
                return false;
            body.append (data, length);
            return true;
        });
}

} // namespace

namespace detail
{

#if MORL3_UPDATE_TEST_SEAM
void setUpdateEndpointForTesting (std::optional<UpdateEndpoint> endpoint)
{
    std::lock_guard lock (gTestMutex);
    gTestEndpoint = std::move (endpoint);
}

void setHostLookupForTesting (std::function<std::vector<std::string> (const std::string& host)> lookUp)
{
    std::lock_guard lock (gTestMutex);
    gTestLookup = std::move (lookUp);
}
#endif

UpdateEndpoint productUpdateEndpoint()
{
#if MORL3_UPDATE_TEST_SEAM
    {
        std::lock_guard lock (gTestMutex);
        if (gTestEndpoint)
            return *gTestEndpoint;
    }
#endif
    return { MORL3_UPDATE_BASE_URL, {}, kCheckDeadline };
}

std::string jsonStringField (const std::string& json, const char* key)
{
    const std::string pattern = std::string ("\"") + key + "\":\"";
    const auto found = json.find (pattern);
    if (found == std::string::npos)
        return {};
    const auto start = found + pattern.size();
    const auto end = json.find ('"', start);
    if (end == std::string::npos)
        return {};
    return json.substr (start, end - start);
}

bool scanVersion (const std::string& text, int& major, int& minor, int& patch) noexcept
{
    std::size_t pos = 0;
    int parts[3] {};
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        if (!scanInt (text, pos, parts[i]))
            return false;
    }
    major = parts[0];
    minor = parts[1];
    patch = parts[2];
    return true;
}

RequestDeadline::RequestDeadline (std::chrono::milliseconds limit)
    : mEnd (std::chrono::steady_clock::now() + limit)
{
}

RequestDeadline::~RequestDeadline()
{
    finish();
}

void RequestDeadline::cancel()
{
    {
        std::lock_guard lock (mMutex);
        if (mDone)
            return;
        mCancelled = mExpired = true;
    }
    mWake.notify_all();
}

bool RequestDeadline::cancelled() const
{
    std::lock_guard lock (mMutex);
    return mCancelled;
}

bool RequestDeadline::expired() const
{
    std::lock_guard lock (mMutex);
    return mExpired || std::chrono::steady_clock::now() >= mEnd;
}

void RequestDeadline::startWatching()
{
    std::lock_guard lock (mMutex);
    if (!mThread.joinable() && !mDone)
        mThread = std::thread ([this] { run(); });
}

void RequestDeadline::watch (int fd)
{
    std::lock_guard lock (mMutex);
    const int own = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
    {
        // Without a duplicate the socket cannot be watched safely; don't let it carry the request.
        ::shutdown (fd, SHUT_RDWR);
        mExpired = true;
        return;
    }
    // Also once expired: this socket connects only after the hook, and only then does a shutdown take.
    mSockets.push_back (own);
}

void RequestDeadline::finish()
{
    {
        std::lock_guard lock (mMutex);
        mDone = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    std::lock_guard lock (mMutex);
    for (const int fd : mSockets)
        ::close (fd);
    mSockets.clear();
}

void RequestDeadline::run()
{
    std::unique_lock lock (mMutex);
    if (mWake.wait_until (lock, mEnd, [this] { return mDone || mExpired; }) && mDone)
        return;
    mExpired = true;
    // A socket may still be created after this and only then connect (a shutdown before connect does
    // nothing), so keep at it until the request has let go.
    do
    {
        for (const int fd : mSockets)
            ::shutdown (fd, SHUT_RDWR);
    } while (!mWake.wait_for (lock, std::chrono::milliseconds (20), [this] { return mDone; }));
}

bool fetchUpdateAvailableFrom (
    const UpdateEndpoint& endpoint, const std::string& slug, int major, int minor, int patch)
{
    RequestDeadline deadline (endpoint.deadline);
    return fetchUpdateAvailable (endpoint, deadline, slug, major, minor, patch);
}

bool fetchUpdateAvailable (const UpdateEndpoint& endpoint, RequestDeadline& deadline, const std::string& slug,
    int major, int minor, int patch)
{
    const std::string address = endpoint.baseUrl + "/api/version/" + slug + "/";

    try
    {
        ScopedSigpipeBlock noSigpipe; // first in, last out: the client's destruction may write too
        const auto target = splitAddress (address);
        if (!target)
            return false;

        // Nothing can interrupt a lookup: a cancelled or overdue request ends as soon as it returns.
        const auto addresses = lookUpHost (target->host);
        if (deadline.expired())
            return false;
        deadline.startWatching();

        std::string body;
        bool statusOk = false;
        httplib::Result result (nullptr, httplib::Error::Connection);
        for (const auto& numeric : addresses)
        {
            body.clear();
            statusOk = false;
            result = getThrough (*target, numeric, endpoint.caBundlePath, deadline, body, statusOk);
            // Like a client given the name itself: the next address only when this one took no connection.
            const bool noConnection = result.error() == httplib::Error::Connection
                || result.error() == httplib::Error::ConnectionTimeout;
            if (result || !noConnection || deadline.expired())
                break;
        }
        const bool inTime = !deadline.expired();
        deadline.finish();

        if (!result || !statusOk || !inTime || result->status != 200)
            return false;

        int a = 0, b = 0, c = 0;
        if (!scanVersion (jsonStringField (body, "version"), a, b, c))
            return false;
        return isNewer (a, b, c, major, minor, patch);
    }
    catch (...)
    {
        deadline.finish();
        return false;
    }
}

} // namespace detail
} // namespace BrisvaleAudio
