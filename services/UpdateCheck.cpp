// SPDX-License-Identifier: GPL-3.0-or-later
// The background version query: shared flag per generation, address splitting, TLS set-up and limits.
#include "services/UpdateCheck.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#ifndef MORL3_UPDATE_BASE_URL
#error "MORL3_UPDATE_BASE_URL must be defined by the build (empty turns the update check off)"
#endif

namespace BrisvaleAudio
{
namespace
{

constexpr time_t kTimeoutSeconds = 5;   // connection and per-read time-outs of the client

// Whether the record below exists: 0 not built yet, 1 alive, 2 destroyed. A module-exit hook may call
// waitForPendingUpdateCheck after the record went at process exit (or before any check was asked for); it
// must then do nothing. Trivially destructible, so it can still be read while statics are destroyed.
constinit std::atomic<int> gRecordState { 0 };

// The record of the current generation. Members go in reverse order when the module is unloaded or the
// process ends: the future first (its destruction joins a running task), then the weak reference, then the
// mutex.
struct GenerationRecord
{
    GenerationRecord() noexcept { gRecordState.store (1); }
    ~GenerationRecord() { gRecordState.store (2); }

    std::mutex s_mutex;                          // held for the whole of every call
    std::weak_ptr<std::atomic<bool>> s_weak;     // the flag of the current generation
    std::future<bool> s_future;                  // the most recent task; its value is never read
};

GenerationRecord& generationRecord()
{
    // OpenSSL registers its clean-up at exit when it is first initialised. Initialising it before the record
    // exists makes that clean-up run after the record's destruction, which waits for a running check.
    [[maybe_unused]] static const bool tlsReady = OPENSSL_init_ssl (0, nullptr) == 1;
    static GenerationRecord record;
    return record;
}

struct RequestTarget
{
    std::string scheme, host, path;
    int port = 0;
};

// Splits "scheme://host[:port]/path", every search from the left. A port text that is no number or out of
// the int range throws (std::stoi). An address without "://" gives nothing.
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
    }
    else
    {
        target.host = hostPart;
        target.port = target.scheme == "https" ? 443 : 80;
    }
    return target;
}

// Bounds a whole request in time. The client reports each socket it creates; once the deadline has passed,
// a thread of this object shuts those sockets down (and any created later, at once), which makes every
// blocked connect, handshake or read of the client return. It holds duplicates of the descriptors so that a
// number the client has already closed can never be reused under it by someone else's socket.
class RequestDeadline
{
public:
    explicit RequestDeadline (std::chrono::milliseconds limit)
        : mEnd (std::chrono::steady_clock::now() + limit), mThread ([this] { run(); })
    {
    }

    ~RequestDeadline()
    {
        finish();
        for (const int fd : mSockets)
            ::close (fd);
    }

    RequestDeadline (const RequestDeadline&) = delete;
    RequestDeadline& operator= (const RequestDeadline&) = delete;

    // [request thread, from the client's socket-options hook]
    void watch (int fd)
    {
        std::lock_guard lock (mMutex);
        const int own = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0 || mExpired)
        {
            // Without a duplicate the socket cannot be watched safely; don't let it carry the request.
            ::shutdown (fd, SHUT_RDWR);
            mExpired = true;
            if (own >= 0)
                ::close (own);
            return;
        }
        mSockets.push_back (own);
    }

    bool expired() const
    {
        std::lock_guard lock (mMutex);
        return mExpired || std::chrono::steady_clock::now() >= mEnd;
    }

    // [request thread] Ends the watching; afterwards no socket is shut down any more.
    void finish()
    {
        {
            std::lock_guard lock (mMutex);
            mDone = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

private:
    void run()
    {
        std::unique_lock lock (mMutex);
        if (mWake.wait_until (lock, mEnd, [this] { return mDone; }))
            return;
        mExpired = true;
        // A socket may still be created after this (the client tries each address in turn), so keep at it.
        do
        {
            for (const int fd : mSockets)
                ::shutdown (fd, SHUT_RDWR);
        } while (! mWake.wait_for (lock, std::chrono::milliseconds (20), [this] { return mDone; }));
    }

    const std::chrono::steady_clock::time_point mEnd;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<int> mSockets;
    bool mDone = false, mExpired = false;
    std::thread mThread;   // last: starts once everything above exists
};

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
        if (! mBlocked)
            return;
        if (! mWasPending)
        {
            const timespec zero {};
            while (sigtimedwait (&mPipe, nullptr, &zero) == SIGPIPE) {}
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
    if (! caBundlePath.empty())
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
        if (value > 2147483648LL)   // beyond what any int (with its sign) can hold
            return false;
    }
    if (! anyDigit)
        return false;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return false;
    out = static_cast<int> (value);
    return true;
}

#if MORL3_UPDATE_TEST_SEAM
std::mutex gTestEndpointMutex;
std::optional<detail::UpdateEndpoint> gTestEndpoint;
#endif

} // namespace

namespace detail
{

#if MORL3_UPDATE_TEST_SEAM
void setUpdateEndpointForTesting (std::optional<UpdateEndpoint> endpoint)
{
    std::lock_guard lock (gTestEndpointMutex);
    gTestEndpoint = std::move (endpoint);
}
#endif

UpdateEndpoint productUpdateEndpoint()
{
#if MORL3_UPDATE_TEST_SEAM
    {
        std::lock_guard lock (gTestEndpointMutex);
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
        if (! scanInt (text, pos, parts[i]))
            return false;
    }
    major = parts[0];
    minor = parts[1];
    patch = parts[2];
    return true;
}

bool fetchUpdateAvailable (const std::string& slug, int major, int minor, int patch)
{
    return fetchUpdateAvailableFrom (productUpdateEndpoint(), slug, major, minor, patch);
}

bool fetchUpdateAvailableFrom (const UpdateEndpoint& endpoint, const std::string& slug, int major, int minor, int patch)
{
    const std::string address = endpoint.baseUrl + "/api/version/" + slug + "/";

    try
    {
        ScopedSigpipeBlock noSigpipe;   // first in, last out: the client's destruction may write too
        const auto target = splitAddress (address);
        if (! target)
            return false;

        std::unique_ptr<httplib::ClientImpl> client;
        if (target->scheme == "https")
        {
            auto tls = std::make_unique<httplib::SSLClient> (target->host, target->port);
            if (! tls->is_valid() || ! configureTls (*tls, target->host, endpoint.caBundlePath))
                return false;
            client = std::move (tls);
        }
        else
        {
            client = std::make_unique<httplib::ClientImpl> (target->host, target->port);
        }

        client->set_connection_timeout (kTimeoutSeconds, 0);
        client->set_read_timeout (kTimeoutSeconds, 0);
        client->set_follow_location (false);
        client->set_keep_alive (false);
        client->set_decompress (false);   // no inflating of whatever a server sends

        RequestDeadline deadline (endpoint.deadline);
        client->set_socket_options ([&deadline] (socket_t fd) { deadline.watch (fd); });

        std::string body;
        bool statusOk = false;
        const auto result = client->Get (
            target->path,
            [&] (const httplib::Response& response)
            {
                statusOk = response.status == 200;   // anything else ends the request before the body
                return statusOk && ! deadline.expired();
            },
            [&] (const char* data, std::size_t length)
            {
                if (deadline.expired() || length > kMaxBodyBytes - body.size())
                    return false;
                body.append (data, length);
                return true;
            });
        const bool inTime = ! deadline.expired();
        deadline.finish();
        client.reset();

        if (! result || ! statusOk || ! inTime || result->status != 200)
            return false;

        int a = 0, b = 0, c = 0;
        if (! scanVersion (jsonStringField (body, "version"), a, b, c))
            return false;
        return isNewer (a, b, c, major, minor, patch);
    }
    catch (...)
    {
        return false;
    }
}

void waitForPendingUpdateCheck()
{
    if (gRecordState.load() != 1)
        return;   // no check was ever asked for, or the record (whose end joined any task) is gone
    auto& record = generationRecord();
    std::lock_guard lock (record.s_mutex);
    record.s_future = {};   // joins the task's thread if it still runs
}

} // namespace detail

std::shared_ptr<std::atomic<bool>> checkForUpdate (const std::string& slug, int major, int minor, int patch)
{
    auto& record = generationRecord();
    std::lock_guard lock (record.s_mutex);

    if (auto live = record.s_weak.lock())
        return live;

    auto flag = std::make_shared<std::atomic<bool>> (false);
    if (detail::productUpdateEndpoint().baseUrl.empty())
    {
        record.s_weak = flag;   // the check is switched off: the generation shares a flag that stays false
        return flag;
    }

    std::future<bool> task;
    try
    {
        task = std::async (std::launch::async,
                           [weak = std::weak_ptr<std::atomic<bool>> (flag), slug, major, minor, patch]
                           {
                               const bool ok = detail::fetchUpdateAvailable (slug, major, minor, patch);
                               if (ok)
                                   if (const auto live = weak.lock())
                                       live->store (true);
                               return ok;
                           });
    }
    catch (const std::system_error&)
    {
        // No thread for the check: this instance goes on without one, and the next first instance tries again.
        return flag;
    }

    record.s_weak = flag;
    record.s_future = std::move (task);   // waits here for a still-running task of an earlier generation
    return flag;
}

} // namespace BrisvaleAudio
