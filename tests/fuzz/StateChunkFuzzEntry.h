// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the state-chunk reader on arbitrary bytes, with the invariants every run must keep.
// Shared by the libFuzzer target and the bounded randomized test.
#pragma once

#include "plugin/Parameters.h"
#include "plugin/StateChunk.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morl3fuzz
{
using BrisvaleAudio::defineParameters;
using BrisvaleAudio::kNumParams;
using BrisvaleAudio::readStateChunk;

/// Empty when the invariants held, else what broke.
inline std::string readArbitraryState (const std::uint8_t* data, std::size_t size)
{
    std::array<iplug::IParam, kNumParams> params;
    defineParameters (params.data());
    std::array<double, kNumParams> before {};
    for (int i = 0; i < kNumParams; ++i)
        before[static_cast<std::size_t> (i)] = params[static_cast<std::size_t> (i)].Value();

    iplug::IByteChunk chunk;
    chunk.PutBytes (data, static_cast<int> (size > (1u << 24) ? (1u << 24) : size));
    // Start at 0, and at a position taken from the data so other starts are explored too.
    const int start = size > 0 ? data[0] % 8 : 0;
    for (int s : { 0, start })
    {
        const int pos = readStateChunk (chunk, s, params.data(), kNumParams);
        if (pos != -1 && (pos < s + 8 || pos > chunk.Size()))
            return "result outside the block: " + std::to_string (pos);
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& p = params[static_cast<std::size_t> (i)];
            const double v = p.Value();
            if (!std::isfinite (v) || v < p.GetMin() || v > p.GetMax())
                return std::string ("value out of range: ") + p.GetName();
            if (pos == -1 && s == 0 && v != before[static_cast<std::size_t> (i)])
                return std::string ("refused block changed ") + p.GetName();
        }
    }
    return {};
}
} // namespace morl3fuzz
