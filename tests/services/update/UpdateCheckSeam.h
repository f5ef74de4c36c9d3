// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Only in the test build of the update check: points every check of this process at a test endpoint.
// Without one, that build has no base address and starts no check.

#include "services/UpdateCheck.h"

#include <optional>

namespace BrisvaleAudio::detail
{
void setUpdateEndpointForTesting (std::optional<UpdateEndpoint> endpoint);
}
