// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded randomized runs of the update answer entry, and the version scan at the edges of int.
#include "CaseName.h"
#include "UpdateAnswerFuzzEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Draws mostly from characters the field search and the scan react to (digits, signs, dot, the
// blanks strtoll skips, quote, braces, the key's letters); one byte in five comes from the full
// range and may be NUL or a high byte.
char answerByte (std::mt19937& rng)
{
    static const char alphabet[] = "0123456789.-+ \t\n\r\v\f\"{}:,version";
    // sizeof minus one keeps the array's terminating NUL out of the alphabet draws.
    return rng() % 5 == 0 ? static_cast<char> (rng()) : alphabet[rng() % (sizeof (alphabet) - 1)];
}

// One time in three an edge text: the ends of the int range and one past them, signed zeros, a
// padded INT_MAX, a value beyond long long, 2^32, or an empty number.
std::string number (std::mt19937& rng)
{
    static const char* const edges[] = { "2147483647", "2147483648", "-2147483648", "-2147483649", "+0", "-0",
        "00000000000000002147483647", "99999999999999999999", "4294967296", "" };
    if (rng() % 3 == 0)
        return edges[rng() % 10];
    // Otherwise a random int shifted right by 0 to 31 bits, so magnitudes spread from full width
    // down to 0 or -1.
    return std::to_string (static_cast<int> (rng()) >> (rng() % 32));
}

void expectClean (const std::string& body, int run)
{
    const auto* data = reinterpret_cast<const std::uint8_t*> (body.data());
    // The body is printed with the run number, so a failing input can be replayed by hand.
    ASSERT_EQ (morl3fuzz::runUpdateAnswer (data, body.size()), "") << "run " << run << ": " << body;
}

TEST (UpdateAnswerRandom, ArbitraryBodiesKeepTheFieldSearchAndScanInvariants)
{
    std::mt19937 rng (20261215);
    for (int run = 0; run < 20000; ++run)
    {
        // Bodies of 0 to 63 characters, each drawn by answerByte.
        std::string body (rng() % 64, '\0');
        for (auto& c : body)
            c = answerByte (rng);
        expectClean (body, run);
    }
}

TEST (UpdateAnswerRandom, AnswersOfTheServersShapeKeepTheFieldSearchAndScanInvariants)
{
    std::mt19937 rng (31337);
    static const char* const blanks[] = { "", " ", "\t", "\n ", "\v\f\r" };
    for (int run = 0; run < 20000; ++run)
    {
        std::string version;
        for (int i = 0; i < 3; ++i)
            version += (i > 0 && rng() % 16 != 0 ? "." : "") + std::string (blanks[rng() % 5]) + number (rng);
        if (rng() % 4 == 0)
            version += rng() % 2 ? "-beta" : ".7";
        std::string body = "{\"slug\":\"mo-rl3\",\"version\":\"" + version + "\"}";
        // One body in four gets a byte overwritten anywhere, which can break the quotes around the
        // key or the value.
        if (rng() % 4 == 0 && !body.empty())
            body[rng() % body.size()] = answerByte (rng);
        expectClean (body, run);
        // The version text also goes through as a whole body, so its direct scan is checked too.
        expectClean (version, run);
    }
}

struct ScanCase
{
    const char* text;
    bool ok;
    int major, minor, patch;
};

// Prints a case as its text, which gives gtest a readable parameter in failure output.
void PrintTo (const ScanCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.text);
}

class VersionScanEdges : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P (VersionScanEdges, ReadsExactlyTheNumbersThatFitInInt)
{
    const auto& c = GetParam();
    const auto got = morl3fuzz::scan (c.text);
    ASSERT_EQ (got.ok, c.ok) << c.text;
    if (c.ok)
    {
        EXPECT_EQ (got.major, c.major);
        EXPECT_EQ (got.minor, c.minor);
        EXPECT_EQ (got.patch, c.patch);
    }
    // Besides matching the expected numbers, the text must agree with the reference scan and
    // survive re-formatting.
    EXPECT_EQ (morl3fuzz::checkVersionScan (c.text), "");
}

// Leading zeros beyond twenty digits still fit, text after the third number is ignored, and a
// blank before a dot or between sign and digits refuses; refused cases carry zeros that are never
// compared.
INSTANTIATE_TEST_SUITE_P (IntRange, VersionScanEdges,
    ::testing::Values (ScanCase { "2147483647.0.2147483647", true, 2147483647, 0, 2147483647 },
        ScanCase { "-2147483648.-1.+1", true, INT_MIN, -1, 1 },
        ScanCase { "00000000000000000000002147483647.1.2", true, 2147483647, 1, 2 },
        ScanCase { " \t1.\n2.\r3 and more", true, 1, 2, 3 }, ScanCase { "2147483648.0.0", false, 0, 0, 0 },
        ScanCase { "1.-2147483649.0", false, 0, 0, 0 },
        ScanCase { "1.2.99999999999999999999999", false, 0, 0, 0 }, ScanCase { "1 .2.3", false, 0, 0, 0 },
        ScanCase { "1.2.- 3", false, 0, 0, 0 }, ScanCase { "1.2", false, 0, 0, 0 },
        ScanCase { "", false, 0, 0, 0 }),
    morl3test::NumberedCaseName {});

TEST (UpdateAnswerRandom, FieldSearchStopsAtTheFirstQuoteAndTakesTheFirstMatch)
{
    using BrisvaleAudio::detail::jsonStringField;
    // An escaped quote is not understood: the value ends at its quote, leaving "1.2\".
    EXPECT_EQ (jsonStringField ("{\"version\":\"1.2\\\"3\"}", "version"), "1.2\\");
    // With a duplicated key the first match wins.
    EXPECT_EQ (jsonStringField ("{\"version\":\"1\",\"version\":\"2\"}", "version"), "1");
    // Without a closing quote the result is empty.
    EXPECT_EQ (jsonStringField ("{\"version\":\"1.2.3", "version"), "");
    // A blank after the colon keeps "version":" from matching, so the result is empty.
    EXPECT_EQ (jsonStringField ("{\"version\": \"1.2.3\"}", "version"), "");
    // The explicit length of 16 keeps the embedded NUL and the closing quote inside the string, so
    // the search sees bytes past the NUL.
    EXPECT_EQ (morl3fuzz::checkStringField (std::string ("\"version\":\"1.\0002\"", 16), "version"), "");
}
} // namespace
