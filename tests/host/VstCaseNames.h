// SPDX-License-Identifier: GPL-3.0-or-later
// Words for the SDK values that parameterised host tests vary: sample sizes, process modes, arrangements.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <ostream>
#include <string>

namespace morl3host
{
inline std::string arrangementName (Steinberg::Vst::SpeakerArrangement a)
{
    namespace arr = Steinberg::Vst::SpeakerArr;
    switch (a)
    {
    case arr::kEmpty:
        return "no speakers";
    case arr::kMono:
        return "mono";
    case arr::kStereo:
        return "stereo";
    case arr::kStereoSurround:
        return "stereo surround";
    case arr::k51:
        return "5.1";
    default:
        return "arrangement " + std::to_string (a);
    }
}
} // namespace morl3host

// Found by gtest through the enums' own namespace.
namespace Steinberg::Vst
{
inline void PrintTo (SymbolicSampleSizes s, std::ostream* os)
{
    *os << (s == kSample32 ? "32-bit samples" : s == kSample64 ? "64-bit samples" : "unknown sample size");
}

inline void PrintTo (ProcessModes m, std::ostream* os)
{
    *os << (m == kRealtime   ? "realtime"
            : m == kPrefetch ? "prefetch"
            : m == kOffline  ? "offline"
                             : "unknown mode");
}
} // namespace Steinberg::Vst
