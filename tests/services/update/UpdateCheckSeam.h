// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Only in the test build of the update check: points every check of this process at a test endpoint, puts a
// test's own host-name lookup in place of the system's, and waits for the current check. Without an
// endpoint, that build has no base address and starts no check.

#include "services/UpdateCheck.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace BrisvaleAudio::detail
{
void setUpdateEndpointForTesting (std::optional<UpdateEndpoint> endpoint);

/** The lookup gives the host's addresses as numeric texts; an empty function puts the system's back. */
void setHostLookupForTesting (std::function<std::vector<std::string> (const std::string& host)> lookUp);

/** Waits until the current generation's check (the last one started) has ended; false when it still runs
    after limit. True when there is none. */
bool waitForUpdateCheckForTesting (std::chrono::milliseconds limit);
} // namespace BrisvaleAudio::detail
