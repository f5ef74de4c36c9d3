// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded randomized runs of the preset text entry: random bytes, mutated written texts and
// written-then-read values, fixed seeds.
#include "CaseName.h"
#include "PresetTextFuzzEntry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
// A complete text written from a default table, used as the base for mutations.
std::string writtenText()
{
    morl3fuzz::PresetParams host;
    return BrisvaleAudio::PresetManager::toJson ("Random", host);
}

/// Bytes that make up preset texts, so random texts reach the number reader often.
char presetByte (std::mt19937& rng)
{
    // Characters common in preset texts, so random input often reaches the number reader.
    static const char alphabet[] = "\"{}:, \n\\0123456789.-+eEinfaINFAxXp";
    // One byte in four is fully random, any char including NUL. sizeof minus 1 skips the
    // alphabet's terminating NUL.
    return rng() % 4 == 0 ? static_cast<char> (rng()) : alphabet[rng() % (sizeof (alphabet) - 1)];
}

// Same layout that roundTripPresetText reads: 8 native-order bytes per double, then the name
// bytes.
std::vector<std::uint8_t> bytesOfDoubles (const std::vector<double>& values, const std::string& name)
{
    std::vector<std::uint8_t> bytes (values.size() * 8);
    std::memcpy (bytes.data(), values.data(), bytes.size());
    bytes.insert (bytes.end(), name.begin(), name.end());
    return bytes;
}

TEST (PresetTextRandom, ArbitraryTextsKeepEveryParameterFiniteInRangeAndOnItsSteps)
{
    // A fixed seed makes every failing run reproducible by its run number.
    std::mt19937 rng (20261215);
    for (int run = 0; run < 1500; ++run)
    {
        // Lengths from 0 to 199 bytes.
        std::string text (rng() % 200, '\0');
        for (auto& c : text)
            c = presetByte (rng);
        ASSERT_EQ (morl3fuzz::readArbitraryPresetText (text), "") << "run " << run;
    }
}

TEST (PresetTextRandom, MutatedWrittenTextsKeepEveryParameterFiniteInRangeAndOnItsSteps)
{
    const std::string valid = writtenText();
    static const char* const numbers[] = { "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1e-999",
        "0x1p9999", "1e308", "-1e308", "4.9e-324", "0.5", "-0", "2.5", "1.4999999999" };
    std::mt19937 rng (4242);
    for (int run = 0; run < 1500; ++run)
    {
        std::string text = valid;
        // Between 1 and 4 edits. The loop stops early if a truncation emptied the text.
        const int edits = 1 + static_cast<int> (rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e)
        {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4)
            {
            case 0:
                text[at] = presetByte (rng);
                break;
            case 1:
                text.resize (at);
                break;
            case 2: // another number right after a key
                // Replaces the characters between the next ": " and the following comma or newline
                // with one of the edge numbers. With neither present, it only inserts.
                if (const auto colon = text.find (": ", at); colon != std::string::npos)
                {
                    const auto end = text.find_first_of (",\n", colon);
                    text.replace (
                        colon + 2, end == std::string::npos ? 0 : end - colon - 2, numbers[rng() % 15]);
                }
                break;
            default:
                text.insert (at, 1, presetByte (rng));
                break;
            }
        }
        ASSERT_EQ (morl3fuzz::readArbitraryPresetText (text), "") << "run " << run << "\n" << text;
    }
}

TEST (PresetTextRandom, SplicedWrittenTextsKeepEveryParameterFiniteInRangeAndOnItsSteps)
{
    std::mt19937 rng (77);
    for (int run = 0; run < 1000; ++run)
    {
        // 3 to 42 bytes. The first three pick the splice: bytes 0 and 1 form a 16-bit offset taken
        // modulo the text length plus one, and byte 2 cuts 0 to 11 characters.
        std::vector<std::uint8_t> bytes (3 + rng() % 40);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t> (presetByte (rng));
        bytes[0] = static_cast<std::uint8_t> (rng());
        bytes[1] = static_cast<std::uint8_t> (rng());
        bytes[2] = static_cast<std::uint8_t> (rng() % 12);
        ASSERT_EQ (morl3fuzz::readSplicedPresetText (bytes.data(), bytes.size()), "") << "run " << run;
    }
}

TEST (PresetTextRandom, WrittenValuesAndNamesReadBackToSixSignificantDigits)
{
    std::mt19937_64 rng (9001);
    for (int run = 0; run < 400; ++run)
    {
        morl3fuzz::PresetParams table;
        std::vector<double> values;
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& p = table[i];
            // The top 53 bits times 2^-53 give a uniform u in [0, 1).
            const double u = static_cast<double> (rng() >> 11) * 0x1p-53;
            // Every third run uses raw bit patterns, including NaN and infinities.
            values.push_back (run % 3 == 0 ? std::bit_cast<double> (rng()) // any bit pattern, limited by Set
                                           : p.GetMin() + u * (p.GetMax() - p.GetMin()));
        }
        std::string name (rng() % 24, '\0');
        for (auto& c : name)
            c = static_cast<char> (rng() % 3 == 0 ? '"' : rng() % 2 ? '\\' : static_cast<char> (rng()));
        if (run % 5 == 0)
            name = "x\", \"" + std::string (table[static_cast<int> (rng() % kNumParams)].GetName()) + "\": 1";
        const auto bytes = bytesOfDoubles (values, name);
        ASSERT_EQ (morl3fuzz::roundTripPresetText (bytes.data(), bytes.size()), "") << "run " << run;
    }
}

/// Values that sit at the edges of what a double or the written form can hold.
class PresetTextEdgeValues : public ::testing::TestWithParam<double>
{
};

TEST_P (PresetTextEdgeValues, EveryParameterAtTheValueReadsBackToSixSignificantDigits)
{
    // Every parameter receives the same value, and Set limits it to each parameter's own range.
    const std::vector<double> values (kNumParams, GetParam());
    const auto bytes = bytesOfDoubles (values, "Edge");
    EXPECT_EQ (morl3fuzz::roundTripPresetText (bytes.data(), bytes.size()), "");
}

INSTANTIATE_TEST_SUITE_P (Doubles, PresetTextEdgeValues,
    ::testing::Values (0.0, -0.0, 1e-300, -1e-300, std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), 1e-310, -1e-310, 0.4999995, 0.5000005, 999999.5, -999999.5,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()),
    morl3test::NumberedCaseName {});
} // namespace

namespace
{
TEST (PresetTextRandom, NumbersBelowTheNormalRangeAreReadAsWrittenNotDropped)
{
    using BrisvaleAudio::PresetManager;
    // 2.22507e-308 lies just below the smallest normal double, about 2.2250738e-308, so it is
    // subnormal and must still be read.
    EXPECT_EQ (PresetManager::jsonDouble ("\"Input Gain\": 2.22507e-308", "Input Gain", 5.0), 2.22507e-308);
    EXPECT_EQ (PresetManager::jsonDouble ("\"Input Gain\": -1e-310", "Input Gain", 5.0), -1e-310);
    // Underflows to 0, which the reader returns.
    EXPECT_EQ (PresetManager::jsonDouble ("\"Input Gain\": 1e-999", "Input Gain", 5.0), 0.0);
    // Out of double range, so the fallback 5.0 comes back.
    EXPECT_EQ (
        PresetManager::jsonDouble ("\"Input Gain\": 1e999", "Input Gain", 5.0), 5.0); // too large: unreadable
}
} // namespace
