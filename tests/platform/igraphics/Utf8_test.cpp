// SPDX-License-Identifier: GPL-3.0-or-later
// The one UTF-8 helper: cleaning texts for Cairo, and encoding the code points of typed keys.
#include "CaseName.h"

#include "igraphics/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

using namespace iplug::igraphics;

TEST (Utf8, InvalidBytesAreReplacedBeforeTheyReachCairo)
{
    EXPECT_EQ (SanitizeUtf8 ("— Ø ×"), "— Ø ×");
    EXPECT_EQ (SanitizeUtf8 ("a\xC3"), "a?");
    EXPECT_EQ (SanitizeUtf8 ("\xC0\xAF"), "??"); // overlong
    EXPECT_EQ (SanitizeUtf8 ("\xED\xA0\x80"), "???"); // surrogate
    std::string s = "aØ";
    Utf8PopBack (s);
    EXPECT_EQ (s, "a");
}

namespace
{
struct EncodeCase
{
    char32_t cp;
    std::size_t bytes; // 0: no character, nothing encoded
};

void PrintTo (const EncodeCase& c, std::ostream* os)
{
    char hex[16];
    std::snprintf (hex, sizeof (hex), "U+%04X", unsigned (c.cp));
    *os << hex << ", " << c.bytes << " bytes";
}

class EncodeUtf8Of : public ::testing::TestWithParam<EncodeCase>
{
};
} // namespace

TEST_P (EncodeUtf8Of, GivesTheShortestSequenceThatDecodesBackOrNothingForANonCharacter)
{
    const auto& c = GetParam();
    const std::string s = EncodeUtf8 (c.cp);
    ASSERT_EQ (s.size(), c.bytes);
    if (c.bytes == 0)
        return;
    const auto decoded = DecodeUtf8 (s, 0);
    EXPECT_EQ (decoded.length, c.bytes);
    EXPECT_EQ (decoded.codePoint, c.cp);
}

INSTANTIATE_TEST_SUITE_P (CodePoints, EncodeUtf8Of,
    ::testing::Values (EncodeCase { U'a', 1 }, EncodeCase { 0x7F, 1 }, // ASCII, up to its end
        EncodeCase { 0x80, 2 }, EncodeCase { 0xE9, 2 }, EncodeCase { 0x7FF, 2 }, // two bytes, Latin-1 keys
        EncodeCase { 0x800, 3 }, EncodeCase { 0x20AC, 3 }, EncodeCase { 0xFFFD, 3 }, // three bytes
        EncodeCase { 0xD7FF, 3 }, EncodeCase { 0xE000, 3 }, // either side of the surrogates
        EncodeCase { 0x10000, 4 }, EncodeCase { 0x1F600, 4 }, EncodeCase { 0x10FFFF, 4 },
        EncodeCase { 0xD800, 0 }, EncodeCase { 0xDFFF, 0 }, // half a surrogate pair
        EncodeCase { 0x110000, 0 }, EncodeCase { 0xFFFFFF, 0 }), // beyond Unicode
    morl3test::CaseName {});
