// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded randomized run of the fuzz entry: random bytes and mutations of real blocks, fixed seeds.
#include "StateChunkFuzzEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
// Builds the bytes a reader should accept: a fresh parameter set at its defined values, written by
// writeStateChunk and copied out of the chunk, so every mutation run can start from its own copy.
std::vector<std::uint8_t> validBlock()
{
    std::array<iplug::IParam, kNumParams> params;
    defineParameters (params.data());
    iplug::IByteChunk chunk;
    writeStateChunk (chunk, params.data(), kNumParams);
    return { chunk.GetData(), chunk.GetData() + chunk.Size() };
}

TEST (StateChunkRandom, ArbitraryBytesNeverBreakTheReadersInvariants)
{
    // A fixed seed, so the run number printed on failure always leads back to the same bytes.
    std::mt19937 rng (20261215);
    for (int run = 0; run < 3000; ++run)
    {
        // Lengths run from 0 to 95; for the empty case readArbitraryState reads from position 0
        // only.
        std::vector<std::uint8_t> bytes (rng() % 96);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t> (rng());
        // Only even runs of at least 4 bytes get the magic, so the odd half is mostly refused at
        // the very first check.
        if (bytes.size() >= 4 && run % 2 == 0) // half of them get past the magic
        {
            const std::uint8_t magic[4] = { 0x4C, 0x52, 0x4F, 0x4D };
            std::copy (magic, magic + 4, bytes.begin());
        }
        ASSERT_EQ (morl3fuzz::readArbitraryState (bytes.data(), bytes.size()), "") << "run " << run;
    }
}

TEST (StateChunkRandom, MutatedRealBlocksNeverBreakTheReadersInvariants)
{
    const auto valid = validBlock();
    std::mt19937 rng (4242);
    for (int run = 0; run < 2000; ++run)
    {
        auto bytes = valid;
        // One to four edits per run, applied one after another to the same copy.
        const int edits = 1 + static_cast<int> (rng() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 4)
            {
            case 0:
                bytes[at] = static_cast<std::uint8_t> (rng());
                break;
            case 1:
                // Truncates at a random index; an index of 0 empties the block.
                bytes.resize (at);
                break;
            case 2: // a crafted 32-bit length or count at a random place
                if (at + 4 <= bytes.size())
                {
                    // One value in three lies within 16 of the largest positive 32-bit int
                    // (0x7FFFFFF0 to 0x7FFFFFFF), so any offset added to it comes close to
                    // overflowing; the rest are arbitrary. The bytes land in host byte order.
                    const std::uint32_t v = rng() % 3 == 0 ? 0x7FFFFFFFu - (rng() % 16) : rng();
                    std::memcpy (bytes.data() + at, &v, 4);
                }
                break;
            default: // a NaN or infinity where a value may sit
                if (at + 8 <= bytes.size())
                {
                    const double v = rng() % 2 ? std::nan ("") : -HUGE_VAL;
                    std::memcpy (bytes.data() + at, &v, 8);
                }
                break;
            }
            // Stops editing an emptied block, since the next edit's rng() % bytes.size() would
            // divide by zero.
            if (bytes.empty())
                break;
        }
        ASSERT_EQ (morl3fuzz::readArbitraryState (bytes.data(), bytes.size()), "") << "run " << run;
    }
}
} // namespace
