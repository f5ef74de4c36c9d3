// SPDX-License-Identifier: GPL-3.0-or-later
// The preset text: writer, reader and escaping, byte for byte, and their independence of the locale.
#include "CaseName.h"
#include "PresetTestSupport.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>

using namespace BrisvaleAudio;
using enum iplug::IParam::EParamType;
using BrisvaleAudio::PresetManager;
using morl3test::ParamHost;

namespace
{
// Eight lines per band in a fixed key order, each ending in a comma because more parameters
// follow.
std::string bandLines (int b)
{
    const std::string n = "  \"Band " + std::to_string (b) + " ";
    return n + "Enabled\": 0,\n" + n + "Type\": 2,\n" + n + "Freq\": 1000,\n" + n + "Gain\": 0,\n" + n
        + "Q\": 1,\n" + n + "Muted\": 0,\n" + n + "Solo\": 0,\n" + n + "Slope\": 1,\n";
}

/// The text every existing preset file of a default instance holds.
std::string defaultText (const std::string& nameLine)
{
    // nameLine is inserted without escaping, so callers pass names that need none.
    std::string t = "{\n"
                    "  \"version\": 1,\n"
                    "  \"name\": \""
        + nameLine
        + "\",\n"
          "  \"Input Gain\": 0,\n"
          "  \"Input Polarity\": 0,\n"
          "  \"Exp Threshold\": -72,\n"
          "  \"Exp Ratio\": 2,\n"
          "  \"Exp Range\": 40,\n"
          "  \"Exp Attack\": 10,\n"
          "  \"Exp Release\": 100,\n"
          "  \"Expander Active\": 0,\n";
    // The eight bands' lines sit between the expander lines and the compressor lines.
    for (int b = 1; b <= 8; ++b)
        t += bandLines (b);
    // Output Gain is the last line and has no trailing comma before the closing brace.
    t += "  \"Comp Threshold\": 0,\n"
         "  \"Comp Ratio\": 2,\n"
         "  \"Comp Knee\": 3,\n"
         "  \"Comp Attack\": 10,\n"
         "  \"Comp Release\": 30,\n"
         "  \"Compressor Active\": 0,\n"
         "  \"Drive Active\": 0,\n"
         "  \"Drive Amount\": 0,\n"
         "  \"Drive Mode\": 0,\n"
         "  \"Drive Makeup\": 0,\n"
         "  \"Drive Mix\": 100,\n"
         "  \"Comp Mix\": 100,\n"
         "  \"EQ Active\": 1,\n"
         "  \"Output Gain\": 0\n"
         "}\n";
    return t;
}

} // namespace

TEST (PresetText, DefaultInstanceWritesTheKnownTextByteForByte)
{
    ParamHost host;
    EXPECT_EQ (PresetManager::toJson ("Vocal Bus", host), defaultText ("Vocal Bus"));
}

TEST (PresetText, StartsWithTheFixedOpeningAndHasOneLinePerParameter)
{
    ParamHost host;
    const auto text = PresetManager::toJson ("", host);
    // 29 characters: the opening brace and line feed, the version line, and the name key up to its
    // opening quote.
    EXPECT_EQ (text.substr (0, 29), "{\n  \"version\": 1,\n  \"name\": \"");
    // 90 line feeds: the brace, version and name lines, 86 parameter lines (8 input and expander,
    // 64 band, 14 compressor, drive and output), and the closing brace.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 90);
    // Lines end in a bare line feed, with no carriage return.
    EXPECT_EQ (text.find ('\r'), std::string::npos);
}

struct EscCase
{
    const char* in;
    const char* out;
};

void PrintTo (const EscCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.in);
}

class Escaping : public ::testing::TestWithParam<EscCase>
{
};
TEST_P (Escaping, ReplacesOnlyLineFeedBackslashAndQuote)
{
    EXPECT_EQ (PresetManager::esc (GetParam().in), GetParam().out);
}
// Carriage returns, tabs and other control bytes pass unchanged, and so do non-ASCII UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P (Cases, Escaping,
    ::testing::Values (EscCase { "", "" }, EscCase { "plain", "plain" }, EscCase { "a\nb", "a\\nb" },
        EscCase { "a\\b", "a\\\\b" }, EscCase { "say \"hi\"", "say \\\"hi\\\"" },
        EscCase { "\\n", "\\\\n" }, // a backslash then 'n'
        EscCase { "cr\rtab\t\x01", "cr\rtab\t\x01" }, // other controls stay
        EscCase { "Grüße ✓", "Grüße ✓" }),
    morl3test::NumberedCaseName {});

TEST (PresetText, NullTextEscapesToEmpty)
{
    EXPECT_EQ (PresetManager::esc (nullptr), "");
}

// --- Numbers as written ------------------------------------------------------------------------------

struct WriteCase
{
    iplug::IParam::EParamType type;
    double value;
    const char* text;
};

void PrintTo (const WriteCase& c, std::ostream* os)
{
    const bool isDouble = c.type == kTypeDouble, isInt = c.type == kTypeInt;
    *os << (isDouble ? "double " : isInt ? "int " : c.type == kTypeBool ? "bool " : "enum ") << c.value;
}

class NumberWriting : public ::testing::TestWithParam<WriteCase>
{
};
TEST_P (NumberWriting, MatchesStreamDefaults)
{
    const auto& c = GetParam();
    // A host with one parameter, so the expected text holds a single parameter line.
    ParamHost host (1);
    switch (c.type)
    {
    case kTypeBool:
        host[0].InitBool ("P", c.value != 0.0);
        break;
    case kTypeEnum:
        host[0].InitEnum ("P", static_cast<int> (c.value), { "a", "b", "c", "d" });
        break;
    case kTypeInt:
        host[0].InitInt ("P", static_cast<int> (c.value), -1000000, 1000000);
        break;
    default:
        host[0].InitDouble ("P", c.value, -1e12, 1e12, 0.5);
        break;
    }
    const auto text = PresetManager::toJson ("n", host);
    // The only parameter line is also the last, so it has no trailing comma.
    EXPECT_EQ (text, std::string ("{\n  \"version\": 1,\n  \"name\": \"n\",\n  \"P\": ") + c.text + "\n}\n");
}
INSTANTIATE_TEST_SUITE_P (Cases, NumberWriting,
    ::testing::Values (WriteCase { kTypeDouble, 1234.5678, "1234.57" }, WriteCase { kTypeDouble, 0.5, "0.5" },
        WriteCase { kTypeDouble, -72.0, "-72" }, WriteCase { kTypeDouble, 1e6, "1e+06" },
        WriteCase { kTypeDouble, 999999.0, "999999" }, WriteCase { kTypeDouble, 123456789.0, "1.23457e+08" },
        WriteCase { kTypeDouble, 1.5e-5, "1.5e-05" }, WriteCase { kTypeDouble, 0.0001, "0.0001" },
        WriteCase { kTypeDouble, 0.1 + 0.2, "0.3" }, WriteCase { kTypeDouble, -0.0, "-0" },
        WriteCase { kTypeInt, 3.0, "3" },
        WriteCase { kTypeInt, 1000000.0, "1e+06" }, // ints are written as doubles
        WriteCase { kTypeBool, 1.0, "1" }, WriteCase { kTypeEnum, 3.0, "3" }),
    morl3test::CaseName {});

// --- The reader ----------------------------------------------------------------------------------------

struct ReadCase
{
    const char* text;
    double expected; // NaN expects a NaN
    bool fallback; // expects the fallback (-123)
};

void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.text);
}

class ValueReading : public ::testing::TestWithParam<ReadCase>
{
};
TEST_P (ValueReading, ReadsOnlyWhatTheFormatAllows)
{
    const auto& c = GetParam();
    constexpr double kFallback = -123.0;
    // Every case looks up the same key; cases that expect failure must yield kFallback unchanged.
    const double got = PresetManager::jsonDouble (c.text, "Input Gain", kFallback);
    if (c.fallback)
        EXPECT_EQ (got, kFallback) << c.text;
    else if (std::isnan (c.expected))
        EXPECT_TRUE (std::isnan (got)) << c.text;
    else
    {
        EXPECT_EQ (got, c.expected) << c.text;
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign is checked on its own.
        EXPECT_EQ (std::signbit (got), std::signbit (c.expected)) << c.text;
    }
}
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Accepted: exactly one space after the colon, then optional white space; a number in strtod-like
// syntax, including 0x1.8p1 = 1.5 × 2 = 3, inf and NaN; trailing junk is ignored, and the first
// match wins. Rejected: other spacing, quoted or literal values, overflow, and a differently cased
// or unquoted key.
INSTANTIATE_TEST_SUITE_P (Cases, ValueReading,
    ::testing::Values (ReadCase { "\"Input Gain\": 0.5", 0.5, false },
        ReadCase { "junk {\"Input Gain\": 2.5xyz, more", 2.5, false },
        ReadCase { "\"Input Gain\":  \t\n\r\v\f 7", 7.0, false }, // white space after the one space
        ReadCase { "\"Input Gain\": +2.5e-1", 0.25, false }, ReadCase { "\"Input Gain\": 1e+06", 1e6, false },
        ReadCase { "\"Input Gain\": -0", -0.0, false }, ReadCase { "\"Input Gain\": 0x1.8p1", 3.0, false },
        ReadCase { "\"Input Gain\": inf", kInf, false },
        ReadCase { "\"Input Gain\": -Infinity", -kInf, false },
        ReadCase { "\"Input Gain\": NaN", kNaN, false },
        ReadCase { "\"Input Gain\": 3,\n\"Input Gain\": 4", 3.0, false },
        ReadCase { "\"Input Gain\":0.5", 0, true }, ReadCase { "\"Input Gain\" : 0.5", 0, true },
        ReadCase { "\"Input Gain\": \"0.5\"", 0, true }, ReadCase { "\"Input Gain\": true", 0, true },
        ReadCase { "\"Input Gain\": null", 0, true }, ReadCase { "\"Input Gain\": ,", 0, true },
        ReadCase { "\"Input Gain\": ", 0, true }, ReadCase { "\"Input Gain\": 1e999", 0, true },
        ReadCase { "\"Input Gain\": -1e999", 0, true }, ReadCase { "\"input gain\": 1", 0, true },
        ReadCase { "Input Gain: 1", 0, true },
        ReadCase { "\"Input Gain\": x,\n\"Input Gain\": 4", 0, true }, // only the first counts
        ReadCase { "", 0, true }),
    morl3test::NumberedCaseName {});

// Names containing a quote, a backslash or a line feed are escaped by the writer, and the reader
// must look each one up in the same escaped form to find its own value.
TEST (PresetText, KeysWithQuotesBackslashesAndLineFeedsFindTheirOwnValues)
{
    ParamHost host (3);
    host[0].InitDouble ("say \"x\"", 1.5, -10, 10, 0.5);
    host[1].InitDouble ("back\\slash", 2.5, -10, 10, 0.5);
    host[2].InitDouble ("two\nlines", 3.5, -10, 10, 0.5);
    const auto text = PresetManager::toJson ("n", host);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (PresetManager::jsonDouble (text, host[i].GetName(), 0.0), host.value (i))
            << host[i].GetName();
}

TEST (PresetText, AHostileNameCannotPoseAsAParameterKey)
{
    ParamHost host;
    // Once escaped, each inner quote is preceded by a backslash. The embedded Input Gain key then
    // reads \"Input Gain\", so it can never match the real key, and the final backslash is doubled
    // so it cannot swallow the name's closing quote.
    const std::string name = "a\",\n  \"Input Gain\": 12,\n  \"x\\";
    const auto text = PresetManager::toJson (name, host);
    // The real key is found, with the default value 0 rather than the 12 embedded in the name.
    EXPECT_EQ (PresetManager::jsonDouble (text, "Input Gain", -1.0), 0.0);
    for (int i = 0; i < host.NParams(); ++i)
        EXPECT_EQ (PresetManager::jsonDouble (text, host[i].GetName(), -1e300), host.value (i)) << i;
}

TEST (PresetText, RoundTripKeepsSteppedValuesAndSixDigitsOfDoubles)
{
    ParamHost written;
    // Moves every parameter away from its default, so a reader that returned defaults would fail.
    morl3test::setAwayFromDefaults (written);
    written[kBand1Freq].Set (1234.5678);
    const auto text = PresetManager::toJson ("Round trip", written);

    for (int i = 0; i < written.NParams(); ++i)
    {
        const double read = PresetManager::jsonDouble (text, written[i].GetName(), -1e300);
        // Only this value has more than six significant digits, so it comes back rounded to
        // 1234.57.
        if (i == kBand1Freq)
            EXPECT_EQ (read, 1234.57);
        else
            EXPECT_EQ (read, written.value (i)) << written[i].GetName();
    }
}

// --- Locale independence -----------------------------------------------------------------------------

/// Runs with the process in a German locale, as a host that calls setlocale (LC_ALL, "") on a German
/// desktop does, and with the same global C++ locale; both are restored afterwards.
class GermanLocale : public ::testing::Test
{
protected:
    static constexpr const char* kName = "de_DE.UTF-8";

    void SetUp() override
    {
        // Copied into a string, because the pointer returned by setlocale may be overwritten by
        // later calls.
        mOldC = std::setlocale (LC_ALL, nullptr);
        // Generate the locale when it is missing (needs root and the locale sources), before the first
        // attempt to use it: the C library does not look at the archive again once a lookup failed.
        [[maybe_unused]] const int rc
            = std::system ("locale -a 2>/dev/null | grep -qix 'de_DE.utf-\\?8' || localedef -i de_DE -f "
                           "UTF-8 de_DE.UTF-8 >/dev/null 2>&1");
        // Skipped tests leave mChanged false, so TearDown restores nothing.
        if (std::setlocale (LC_ALL, kName) == nullptr)
            GTEST_SKIP() << "locale " << kName << " is not available and cannot be generated";
        mChanged = true;
        // The global C++ locale is set too, so stream-based formatting sees the German locale as
        // well.
        mOldGlobal = std::locale::global (std::locale (kName));
        // Confirms the comma decimal separator, so the tests below really run under a locale that
        // differs from "C".
        ASSERT_STREQ (std::localeconv()->decimal_point, ",");
    }
    void TearDown() override
    {
        if (!mChanged)
            return;
        // Restored before the C locale: setting a named global C++ locale also sets the C locale,
        // so the final setlocale call puts the exact saved C setting back.
        std::locale::global (mOldGlobal);
        std::setlocale (LC_ALL, mOldC.c_str());
    }

private:
    std::string mOldC;
    std::locale mOldGlobal;
    bool mChanged = false;
};

TEST_F (GermanLocale, WriterUsesDecimalPointsWithoutGrouping)
{
    ParamHost host;
    host[kBand1Freq].Set (1234.5678);
    host[kBand2Q].Set (0.5);
    host[kBand3Freq].Set (12345.0);
    const auto text = PresetManager::toJson ("Vocal Bus", host);
    EXPECT_NE (text.find ("\"Band 1 Freq\": 1234.57,\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("\"Band 2 Q\": 0.5,\n"), std::string::npos);
    // 12345 is written without a thousands separator.
    EXPECT_NE (text.find ("\"Band 3 Freq\": 12345,\n"), std::string::npos);

    ParamHost defaults;
    // The default instance's text is byte-identical to the one written under the "C" locale.
    EXPECT_EQ (PresetManager::toJson ("Vocal Bus", defaults), defaultText ("Vocal Bus"));
}

TEST_F (GermanLocale, ReaderTakesTheDecimalPoint)
{
    EXPECT_EQ (PresetManager::jsonDouble ("\"Input Gain\": 0.5", "Input Gain", -1.0), 0.5);
    // -12.25e1 is -122.5, read with a decimal point despite the comma locale.
    EXPECT_EQ (PresetManager::jsonDouble ("\"Input Gain\": -12.25e1", "Input Gain", -1.0), -122.5);
    // A comma ends the number, as it does in the "C" locale.
    EXPECT_EQ (PresetManager::jsonDouble ("\"Input Gain\": 0,5", "Input Gain", -1.0), 0.0);
}

TEST_F (GermanLocale, TextsRoundTrip)
{
    ParamHost written;
    morl3test::setAwayFromDefaults (written);
    const auto text = PresetManager::toJson ("Lokal", written);
    for (int i = 0; i < written.NParams(); ++i)
        EXPECT_EQ (PresetManager::jsonDouble (text, written[i].GetName(), -1e300), written.value (i))
            << written[i].GetName();
}
