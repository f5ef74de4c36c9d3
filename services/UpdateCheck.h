// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Background query of the maker's update server. All instances alive at the same time share one flag,
// which turns true at most once, when the server names a version newer than the running one. Failures are
// silent: the flag simply stays false.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace BrisvaleAudio
{

/** [creating thread] Returns the flag of the current generation of instances, never empty. The first call
    while no flag lives creates a new flag and starts its check on a thread of its own; when the check of an
    earlier generation is still running, this call waits for it (at most the check's deadline, apart from a
    host-name lookup). When no thread can be started, the caller gets a flag of its own that stays false and
    the next call tries again. */
std::shared_ptr<std::atomic<bool>> checkForUpdate (const std::string& slug, int major, int minor, int patch);

namespace detail
{

/** Where a check goes: "scheme://host[:port]" and the trust anchors. An empty CA bundle path means the
    system's certificate store, which is what the product uses. */
struct UpdateEndpoint
{
    std::string baseUrl;
    std::string caBundlePath;
    std::chrono::milliseconds deadline;   // for the whole request: connect, handshake, sending and reading
};

/** The endpoint built into this module: the configured base address, the system store, kCheckDeadline. */
UpdateEndpoint productUpdateEndpoint();

/** Upper bound for one whole check (connect, TLS handshake, request, answer), so that a server which trickles
    bytes cannot hold the next generation's constructor or the module's unloading for long. */
inline constexpr std::chrono::milliseconds kCheckDeadline { 10000 };

/** Largest answer body read; longer bodies fail the check. */
inline constexpr std::size_t kMaxBodyBytes = 4096;

/** [task thread] True only when the server names a version newer than major.minor.patch. Blocks for the
    length of the request; never throws except when the address cannot be built. */
bool fetchUpdateAvailable (const std::string& slug, int major, int minor, int patch);

/** The same against any endpoint (the product passes productUpdateEndpoint()). */
bool fetchUpdateAvailableFrom (const UpdateEndpoint& endpoint, const std::string& slug, int major, int minor, int patch);

/** The text value of the first "key":"value" in json (exactly that form, no blanks), as written: nothing is
    unescaped, so a value holding an escaped quote ends at its backslash. Empty when there is no match. */
std::string jsonStringField (const std::string& json, const char* key);

/** Reads "%d.%d.%d" the way the formatted scan does (blanks before each number skipped, trailing text
    ignored), except that a number outside the int range fails the read instead of being undefined.
    Returns false when fewer than three numbers are read. */
bool scanVersion (const std::string& text, int& major, int& minor, int& patch) noexcept;

/** [module exit] Waits until no update check of this module runs any more. Bounded by kCheckDeadline
    apart from a host-name lookup, which the system gives no time-out. Call it before the module is
    unloaded; later calls of checkForUpdate start new checks again. Safe at process exit, also after the
    module's statics are gone, and does nothing when no check was ever asked for. */
void waitForPendingUpdateCheck();

} // namespace detail
} // namespace BrisvaleAudio
