// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Background query of the maker's update server. All instances alive at the same time share one flag,
// which turns true at most once, when the server names a version newer than the running one. Failures are
// silent: the flag simply stays false.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace BrisvaleAudio
{

/** [creating thread] Returns the flag of the current generation of instances, never empty. The first call
    while no flag lives creates a new flag and starts its check on a thread of its own. A check of an earlier
    generation that still runs is cancelled first (its answer would be dropped anyway) and given at most
    detail::kCancelWait to end; the network never holds this call longer. When no thread can be started,
    the caller gets a flag of its own that stays false and the next call tries again. */
std::shared_ptr<std::atomic<bool>> checkForUpdate (const std::string& slug, int major, int minor, int patch);

namespace detail
{

/** Where a check goes: "scheme://host[:port]" and the trust anchors. An empty CA bundle path means the
    system's certificate store, which is what the product uses. */
struct UpdateEndpoint
{
    std::string baseUrl;
    std::string caBundlePath;
    std::chrono::milliseconds deadline; // for the whole request: connect, handshake, sending and reading
};

/** The endpoint built into this module: the configured base address, the system store, kCheckDeadline. */
UpdateEndpoint productUpdateEndpoint();

/** Upper bound for one whole check (connect, TLS handshake, request, answer), so that a server which trickles
    bytes cannot keep a check's thread busy for long. The host-name lookup counts towards it, but nothing can
    cut a lookup short: a check whose lookup outlasts the deadline ends when the lookup returns. */
inline constexpr std::chrono::milliseconds kCheckDeadline { 10000 };

/** Largest answer body read; longer bodies fail the check. */
inline constexpr std::size_t kMaxBodyBytes = 4096;

/** How long a caller that cancelled a check waits for it to end. A check blocked where it cannot be
    interrupted (a host-name lookup) is left running: it holds the module mapped until it has ended. */
inline constexpr std::chrono::milliseconds kCancelWait { 100 };

/** Bounds one request in time and lets another thread end it early. The request reports each socket it
    creates; once the deadline has passed or cancel() was called, a watchdog thread shuts those sockets
    down (and any created later, at once), which makes every blocked connect, handshake or read return. It
    holds duplicates of the descriptors, so a number the client has already closed can never be reused
    under it by someone else's socket. */
class RequestDeadline
{
public:
    /** The limit counts from here. */
    explicit RequestDeadline (std::chrono::milliseconds limit);
    ~RequestDeadline();
    RequestDeadline (const RequestDeadline&) = delete;
    RequestDeadline& operator= (const RequestDeadline&) = delete;

    /** [any] Ends the request as if its deadline had passed; its answer counts for nothing. */
    void cancel();
    bool cancelled() const;
    /** [any] Past the deadline, or cancelled. */
    bool expired() const;

    /** [request thread] Starts the watchdog; call it once, before the first socket. */
    void startWatching();
    /** [request thread, from the client's socket-options hook] */
    void watch (int fd);
    /** [request thread] Ends the watching: afterwards no socket is shut down any more. */
    void finish();

private:
    void run();

    const std::chrono::steady_clock::time_point mEnd;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<int> mSockets;
    bool mDone = false, mExpired = false, mCancelled = false;
    std::thread mThread;
};

/** [task thread] True only when the server names a version newer than major.minor.patch. Blocks for the
    length of the request, which the deadline bounds and may cancel; never throws except when the address
    cannot be built. */
bool fetchUpdateAvailable (const UpdateEndpoint& endpoint, RequestDeadline& deadline, const std::string& slug,
    int major, int minor, int patch);

/** The same with a deadline of its own, endpoint.deadline. */
bool fetchUpdateAvailableFrom (
    const UpdateEndpoint& endpoint, const std::string& slug, int major, int minor, int patch);

/** The text value of the first "key":"value" in json (exactly that form, no blanks), as written: nothing is
    unescaped, so a value holding an escaped quote ends at its backslash. Empty when there is no match. */
std::string jsonStringField (const std::string& json, const char* key);

/** Reads "%d.%d.%d" the way the formatted scan does (blanks before each number skipped, trailing text
    ignored), except that a number outside the int range fails the read instead of being undefined.
    Returns false when fewer than three numbers are read. */
bool scanVersion (const std::string& text, int& major, int& minor, int& patch) noexcept;

/** [module exit] Cancels the running update check and waits for it at most kCancelWait. A check that is
    still blocked after that keeps the module mapped until it has ended, so the host may unload the module
    right away. Later calls of checkForUpdate start new checks again. Safe at process exit, also after the
    module's statics are gone, and does nothing when no check was ever asked for. */
void cancelPendingUpdateCheck();

} // namespace detail
} // namespace BrisvaleAudio
