// SPDX-License-Identifier: GPL-3.0-or-later
// The state block: exact writer bytes, by-name reading, and blocks that must be refused or skipped.
#include "plugin/Parameters.h"
#include "plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
// Fixture holding a full parameter array defined the same way as the parameters test.
class StateChunk : public ::testing::Test
{
protected:
    StateChunk() { defineParameters (mParams.data()); }

    // Serializes all kNumParams parameters into a new chunk, starting at position 0.
    iplug::IByteChunk written() const
    {
        iplug::IByteChunk chunk;
        writeStateChunk (chunk, mParams.data(), kNumParams);
        return chunk;
    }
    // Returns the position just after the block, counted from the chunk's start, or −1 when the
    // block is refused.
    int read (const iplug::IByteChunk& chunk, int start = 0)
    {
        return readStateChunk (chunk, start, mParams.data(), kNumParams);
    }
    std::vector<double> values() const
    {
        std::vector<double> v;
        for (const auto& p : mParams)
            v.push_back (p.Value());
        return v;
    }
    // Sets parameter i to the fraction 0.1 + 0.8·i/86 of its range. For example, Input Gain (i =
    // 0) gets −24 + 48 × 0.1 = −19.2. Stepped kinds are rounded by Set, so some bools can land
    // back on their default.
    void setNonDefaults()
    {
        for (int i = 0; i < kNumParams; ++i)
        {
            auto& p = mParams[static_cast<std::size_t> (i)];
            p.Set (p.GetMin() + (p.GetMax() - p.GetMin()) * (0.1 + 0.8 * i / double (kNumParams)));
        }
    }

    std::array<iplug::IParam, kNumParams> mParams;
};

// Builders for hand-made blocks.
void putInt (iplug::IByteChunk& c, std::int32_t v)
{
    // Appends the int's bytes in the machine's own byte order, the same way the writer's bytes are
    // checked below.
    c.Put (&v);
}
void putDouble (iplug::IByteChunk& c, double v)
{
    c.Put (&v);
}
// Entry layout: a 32-bit name length, the name's bytes with no terminator, then the value as an
// 8-byte double.
void putEntry (iplug::IByteChunk& c, const std::string& name, double value)
{
    putInt (c, static_cast<std::int32_t> (name.size()));
    c.PutBytes (name.data(), static_cast<int> (name.size()));
    putDouble (c, value);
}
// A block header: the magic int followed by the entry count.
iplug::IByteChunk header (std::int32_t count)
{
    iplug::IByteChunk c;
    putInt (c, kStateMagic);
    putInt (c, count);
    return c;
}

TEST_F (StateChunk, DefaultBlockIs2007BytesAndStartsWithMagicAndInputGain)
{
    const auto chunk = written();
    // 2007 = 8 header bytes + 86 entries × (4 length bytes + 8 value bytes) + 967 name bytes.
    ASSERT_EQ (chunk.Size(), 2007);
    const std::uint8_t* b = chunk.GetData();
    EXPECT_EQ (std::vector<std::uint8_t> (b, b + 8),
        (std::vector<std::uint8_t> { 0x4C, 0x52, 0x4F, 0x4D, 86, 0, 0, 0 }));
    EXPECT_EQ (std::vector<std::uint8_t> (b + 8, b + 12), (std::vector<std::uint8_t> { 0x0A, 0, 0, 0 }));
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (b + 12), 10), "Input Gain");
    // Eight zero bytes are the double 0.0, Input Gain's default.
    EXPECT_EQ (std::vector<std::uint8_t> (b + 22, b + 30), std::vector<std::uint8_t> (8, 0));
}

TEST_F (StateChunk, RoundTripRestoresEveryValueBitForBit)
{
    setNonDefaults();
    const auto before = values();
    const auto chunk = written();
    // Resetting to defaults first means the read must restore every value itself. Writing again
    // must then reproduce the first block byte for byte.
    for (auto& p : mParams)
        p.SetToDefault();
    EXPECT_EQ (read (chunk), chunk.Size());
    EXPECT_EQ (values(), before);
    const auto again = written();
    ASSERT_EQ (again.Size(), chunk.Size());
    EXPECT_EQ (std::memcmp (again.GetData(), chunk.GetData(), static_cast<std::size_t> (chunk.Size())), 0);
}

TEST_F (StateChunk, ReadsFromTheStartPositionAndStopsBeforeTrailingBytes)
{
    iplug::IByteChunk chunk;
    putInt (chunk, 12345); // bytes before the block
    auto block = header (1);
    putEntry (block, "Comp Mix", 50);
    chunk.PutBytes (block.GetData(), block.Size());
    putInt (chunk, 1); // a trailing flag
    // Start offset 4 + header 8 + name length 4 + "Comp Mix" 8 + double 8. The trailing flag after
    // the block is left unread.
    EXPECT_EQ (read (chunk, 4), 4 + 8 + 4 + 8 + 8);
    EXPECT_EQ (mParams[kCompMix].Value(), 50);
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = mParams[static_cast<std::size_t> (i)];
        EXPECT_TRUE (i == kCompMix || p.Value() == p.GetDefault()) << p.GetName();
    }
}

TEST_F (StateChunk, CountZeroIsAcceptedAndChangesNothing)
{
    setNonDefaults();
    const auto before = values();
    // A count of zero or a negative count consumes only the 8 header bytes.
    EXPECT_EQ (read (header (0)), 8);
    EXPECT_EQ (read (header (-5)), 8); // a negative count reads no entries
    EXPECT_EQ (values(), before);
}

TEST_F (StateChunk, ValuesAreRoundedAndLimitedLikeAnyOtherSet)
{
    // Each entry goes through Set: 2.6 rounds to 3, 50000 is limited to 20000, 0.3 stays because
    // doubles are not rounded, and 7 is limited to the last drive mode, 3.
    auto chunk = header (4);
    putEntry (chunk, "Band 3 Slope", 2.6);
    putEntry (chunk, "Band 3 Freq", 50000);
    putEntry (chunk, "Input Gain", 0.3);
    putEntry (chunk, "Drive Mode", 7);
    ASSERT_GT (read (chunk), 0);
    EXPECT_EQ (mParams[kBand3Slope].Value(), 3);
    EXPECT_EQ (mParams[kBand3Freq].Value(), 20000);
    EXPECT_EQ (mParams[kInputGain].Value(), 0.3);
    EXPECT_EQ (mParams[kDriveMode].Value(), 3);
}

TEST_F (StateChunk, LaterEntryWinsUnknownNamesAreIgnoredAndCaseMatters)
{
    auto chunk = header (5);
    putEntry (chunk, "Output Gain", 3);
    putEntry (chunk, "Output Gain", -6);
    putEntry (chunk, "No Such Parameter", 1);
    putEntry (chunk, "output gain", 12);
    putEntry (chunk, "", 1);
    // Unknown and differently cased names are still consumed, so the read reaches the end of the
    // block.
    ASSERT_EQ (read (chunk), chunk.Size());
    EXPECT_EQ (mParams[kOutputGain].Value(), -6);
}

TEST_F (StateChunk, NameWithAZeroByteCountsUpToThatByte)
{
    auto chunk = header (1);
    // The length field says 13 and all 13 bytes are consumed, but the name is compared only up to
    // the zero byte.
    putEntry (chunk, std::string ("Comp Mix\0junk", 13), 25);
    ASSERT_EQ (read (chunk), chunk.Size());
    EXPECT_EQ (mParams[kCompMix].Value(), 25);
}

TEST_F (StateChunk, NonFiniteValuesAreSkippedAndTheRestApplied)
{
    auto chunk = header (4);
    putEntry (chunk, "Output Gain", 4);
    putEntry (chunk, "Output Gain", std::numeric_limits<double>::quiet_NaN());
    putEntry (chunk, "Input Gain", std::numeric_limits<double>::infinity());
    putEntry (chunk, "Comp Mix", 10);
    ASSERT_EQ (read (chunk), chunk.Size());
    // The NaN entry is skipped, so the earlier 4 stands. The infinite Input Gain leaves its
    // default of 0, and the entry after them is still applied.
    EXPECT_EQ (mParams[kOutputGain].Value(), 4);
    EXPECT_EQ (mParams[kInputGain].Value(), 0);
    EXPECT_EQ (mParams[kCompMix].Value(), 10);
}

// Blocks the reader refuses whole: −1 and no parameter changes, not even for entries before the fault.
struct Hostile
{
    const char* what;
    iplug::IByteChunk (*make)();
    int start = 0;
};

void PrintTo (const Hostile& c, std::ostream* os)
{
    *os << c.what;
}

class RefusedBlock : public StateChunk, public ::testing::WithParamInterface<Hostile>
{
};
TEST_P (RefusedBlock, ReturnsMinusOneAndChangesNothing)
{
    setNonDefaults();
    const auto before = values();
    EXPECT_EQ (read (GetParam().make(), GetParam().start), -1);
    EXPECT_EQ (values(), before);
}

// A valid first entry, so a refused block must also leave Comp Mix unchanged, not just the
// parameters after the fault.
iplug::IByteChunk withGoodFirstEntry (std::int32_t count)
{
    auto c = header (count);
    putEntry (c, "Comp Mix", 1);
    return c;
}

INSTANTIATE_TEST_SUITE_P (Cases, RefusedBlock,
    ::testing::Values (Hostile { "empty", [] { return iplug::IByteChunk {}; } },
        Hostile { "three bytes",
            []
            {
                iplug::IByteChunk c;
                c.PutBytes ("MOR", 3);
                return c;
            } },
        Hostile { "magic only",
            []
            {
                iplug::IByteChunk c;
                putInt (c, kStateMagic);
                return c;
            } },
        Hostile { "wrong magic",
            []
            {
                auto c = header (0);
                // Overwrites the first byte of the magic in place through the chunk's data
                // pointer.
                const_cast<std::uint8_t*> (c.GetData())[0] = 'X';
                return c;
            } },
        Hostile { "start past the end", [] { return header (0); }, 100 },
        Hostile { "negative start", [] { return header (0); }, -4 },
        Hostile { "start where start + 8 overflows 32 bits", [] { return header (0); },
            std::numeric_limits<int>::max() - 5 },
        Hostile { "count larger than the entries", [] { return withGoodFirstEntry (2); } },
        Hostile { "huge count", [] { return withGoodFirstEntry (0x7FFFFFFF); } },
        Hostile { "last entry lacks its final byte",
            []
            {
                auto c = withGoodFirstEntry (2);
                putEntry (c, "Output Gain", 2);
                iplug::IByteChunk cut;
                // Copies everything but the last byte, so the second entry's double is one byte
                // short.
                cut.PutBytes (c.GetData(), c.Size() - 1);
                return cut;
            } },
        Hostile { "name length past the block",
            []
            {
                auto c = withGoodFirstEntry (2);
                // A second entry that claims 1000 name bytes when only 8 bytes follow.
                putInt (c, 1000);
                putDouble (c, 1);
                return c;
            } },
        Hostile { "name length overflowing 32 bits",
            []
            {
                auto c = withGoodFirstEntry (2);
                // Adding this length to the current position would overflow a 32-bit int.
                putInt (c, 0x7FFFFFF8);
                putDouble (c, 1);
                return c;
            } },
        Hostile { "negative name length",
            []
            {
                auto c = withGoodFirstEntry (2);
                putInt (c, -12);
                putDouble (c, 1);
                return c;
            } },
        Hostile { "name length of minus one",
            []
            {
                auto c = withGoodFirstEntry (2);
                putInt (c, -1);
                putDouble (c, 1);
                // Two doubles follow, so there are enough bytes left that only the negative length
                // itself can cause the refusal.
                putDouble (c, 1);
                return c;
            } }),
    [] (const auto& info)
    {
        // Gtest test names may contain only letters, digits and underscores, so every other
        // character in the description becomes '_'.
        std::string n = info.param.what;
        for (auto& ch : n)
            if (!std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return n;
    });
} // namespace
