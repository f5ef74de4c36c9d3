// SPDX-License-Identifier: GPL-3.0-or-later
// Only in the test bundle: C entry points through which the host tests point the module's update check at
// a local server and put a host-name lookup of their own in place of the system's.
#include "UpdateCheckSeam.h"

#include <chrono>
#include <string>
#include <vector>

extern "C"
{
    __attribute__ ((visibility ("default"))) void morl3TestPointUpdateCheckAt (
        const char* baseUrl, const char* caBundlePath, int deadlineMs)
    {
        BrisvaleAudio::detail::setUpdateEndpointForTesting (BrisvaleAudio::detail::UpdateEndpoint {
            baseUrl, caBundlePath, std::chrono::milliseconds (deadlineMs) });
    }

    /// lookUp writes one numeric address for host, or returns false; null puts the system's lookup back.
    __attribute__ ((visibility ("default"))) void morl3TestSetHostLookup (
        bool (*lookUp) (const char* host, char* address, int capacity))
    {
        if (lookUp == nullptr)
        {
            BrisvaleAudio::detail::setHostLookupForTesting ({});
            return;
        }
        BrisvaleAudio::detail::setHostLookupForTesting (
            [lookUp] (const std::string& host)
            {
                char address[64] {};
                if (!lookUp (host.c_str(), address, sizeof (address)))
                    return std::vector<std::string> {};
                return std::vector<std::string> { address };
            });
    }
}
