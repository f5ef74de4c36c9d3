// SPDX-License-Identifier: GPL-3.0-or-later
// The host's side of a parameter: its UTF-8 names, units and value texts reach the host as UTF-16, cut to
// the host's 128 units without splitting a character, with bad bytes replaced.
#include "iplug/HostParameter.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
namespace vst = Steinberg::Vst;

// Reads the host's buffer up to its terminating zero, so nothing past the cut is compared.
std::u16string hostText (const vst::TChar* text)
{
    return std::u16string (text);
}

/// ASCII as it stands, every other unit as <hex>, for failure messages.
std::string printable (const std::u16string& text)
{
    std::ostringstream out;
    for (const char16_t c : text)
        if (c < 0x80)
            out << static_cast<char> (c);
        else
            out << '<' << std::hex << static_cast<int> (c) << std::dec << '>';
    return out.str();
}

// One text in both encodings: the UTF-8 handed to the parameter and the UTF-16 the host must
// receive.
struct TextCase
{
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostTexts : public ::testing::TestWithParam<TextCase>
{
};
} // namespace

TEST_P (HostTexts, NameUnitsAndItemTextsReachTheHostAsUtf16)
{
    const auto& c = GetParam();
    iplug::IParam param;
    // The same text serves as name, as the second list item and as the unit label, so one
    // conversion is checked three times; default 1 selects that item.
    param.InitEnum (c.utf8.c_str(), 1, { "off", c.utf8.c_str() }, c.utf8.c_str());
    const iplug::HostParameter host (7, param, vst::ParameterInfo::kIsList);
    EXPECT_EQ (host.getInfo().id, 7u);
    EXPECT_EQ (hostText (host.getInfo().title), c.utf16) << printable (hostText (host.getInfo().title));
    EXPECT_EQ (hostText (host.getInfo().units), c.utf16);
    vst::String128 item {};
    // With two items, normalized 1.0 is item 1, the test text.
    host.toString (1.0, item);
    EXPECT_EQ (hostText (item), c.utf16) << printable (hostText (item));
}

// Each malformed byte becomes one '?': the cut-off lead byte gives one, the two overlong bytes
// two, the three bytes of the encoded surrogate three.
INSTANTIATE_TEST_SUITE_P (Cases, HostTexts,
    ::testing::Values (TextCase { "ASCII", "Drive Mode", u"Drive Mode" },
        TextCase { "two-byte characters", "\xC2\xB5s \xC3\x97", u"\u00B5s \u00D7" },
        TextCase { "three-byte characters", "\xE2\x86\x92 dB", u"\u2192 dB" },
        TextCase { "a character outside the basic plane as a surrogate pair", "G \xF0\x9D\x84\x9E",
            u"G \U0001D11E" },
        TextCase { "a cut-off sequence", "a\xC3", u"a?" },
        TextCase { "an overlong sequence", "\xC0\xAF", u"??" },
        TextCase { "an encoded surrogate", "\xED\xA0\x80", u"???" },
        TextCase { "a stray continuation byte", "x\x80y", u"x?y" }),
    morl3test::CaseName {});

TEST (HostParameter, LongNamesAreCutToTheHostsLengthWithoutSplittingACharacter)
{
    const std::string clef = "\xF0\x9D\x84\x9E"; // two UTF-16 units
    struct Case
    {
        std::string name;
        std::u16string expected;
    };
    // The host's 128 units hold 127 plus the terminating zero: 200 letters stop at 127; 125
    // letters leave room for the pair; after 126 the pair would need 128, so all of it goes; é is
    // one unit, fits as the 127th, and b is dropped.
    const Case cases[] = {
        { std::string (200, 'a'), std::u16string (127, u'a') },
        { std::string (125, 'a') + clef, std::u16string (125, u'a') + u"\U0001D11E" },
        { std::string (126, 'a') + clef, std::u16string (126, u'a') }, // the pair no longer fits
        { std::string (126, 'a') + "\xC3\xA9" + "b", std::u16string (126, u'a') + u"\u00E9" },
    };
    for (const auto& c : cases)
    {
        iplug::IParam param;
        param.InitDouble (c.name.c_str(), 0.0, 0.0, 1.0, 0.01);
        // Id 0 and no flags: only the title is checked here.
        const iplug::HostParameter host (0, param, 0);
        EXPECT_EQ (hostText (host.getInfo().title), c.expected) << c.name.size() << " bytes";
    }
}
