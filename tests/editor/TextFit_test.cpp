// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting texts to a width with the bundle's font: the size first, then a cut between whole characters.
#include "EditorTestSupport.h"
#include "TextFit.h"

#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"
#include "igraphics/Utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace iplug::igraphics;
using BrisvaleAudio::fitText;

namespace
{
// The outcome each case expects from fitText.
enum class Fit
{
    AsItIs,
    Smaller,
    Cut
};

struct FitCase
{
    const char* name;
    std::string text;
    // width is the pixel budget; minSize is the smallest size fitText may shrink to before it cuts
    // the text.
    float width, minSize;
    Fit expect;
    // Gives gtest the case name to print on failure.
    friend void PrintTo (const FitCase& c, std::ostream* os) { *os << c.name; }
};

class TextFit : public ::testing::TestWithParam<FitCase>
{
protected:
    void SetUp() override
    {
        mG.SetResourcePath (morl3test::editorFontDir());
        // Asserted so that no measurement runs against a font that failed to load.
        ASSERT_TRUE (mG.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    }
    // Measures with the same font independently of fitText, so the test can check fits on its own.
    float width (const std::string& text, float size) const
    {
        return mG.MeasureText (IText (size, COLOR_WHITE, "Roboto-Regular"), text.c_str());
    }

    morl3test::PluginParamsDelegate mDelegate;
    RecorderBackend mRec;
    IGraphics mG { mDelegate, 680, 650, 60, 1.f, &mRec };
};

// U+2026, three bytes in UTF-8, appended after a cut.
const std::string kEllipsis = "\u2026";
} // namespace

TEST_P (TextFit, TakesTheLargestSizeThenTheLongestWholeCharacterStartThatFits)
{
    const auto& c = GetParam();
    const auto fitted
        = fitText (mG, IText (13.f, COLOR_WHITE, "Roboto-Regular"), c.text.c_str(), c.width, c.minSize);
    // SanitizeUtf8 leaves valid UTF-8 unchanged, so equality shows no multi-byte sequence was
    // split.
    EXPECT_EQ (SanitizeUtf8 (fitted.text), fitted.text) << "never cut inside a character";
    switch (c.expect)
    {
    case Fit::AsItIs:
        EXPECT_EQ (fitted.text, c.text);
        EXPECT_EQ (fitted.size, 13.f);
        break;
    case Fit::Smaller:
        EXPECT_EQ (fitted.text, c.text);
        EXPECT_LT (fitted.size, 13.f);
        EXPECT_GE (fitted.size, c.minSize);
        EXPECT_LE (width (fitted.text, fitted.size), c.width);
        // Half a point larger must overflow, showing the chosen size is the largest that fits.
        EXPECT_GT (width (fitted.text, fitted.size + 0.5f), c.width) << "the largest size that fits";
        break;
    case Fit::Cut:
    {
        // Cutting happens only once the size has already dropped to minSize.
        EXPECT_EQ (fitted.size, c.minSize);
        ASSERT_GE (fitted.text.size(), kEllipsis.size());
        // Everything before the trailing ellipsis.
        const std::string kept = fitted.text.substr (0, fitted.text.size() - kEllipsis.size());
        EXPECT_EQ (fitted.text.substr (kept.size()), kEllipsis);
        // rfind with position 0 returns 0 only when kept is a prefix of the original text.
        EXPECT_EQ (c.text.rfind (kept, 0), 0u) << "the start of the text";
        EXPECT_TRUE (kept.empty() || kept.back() != ' ');
        if (!kept.empty())
        {
            EXPECT_LE (width (fitted.text, fitted.size), c.width);
            // One more character would not fit.
            std::size_t next = kept.size();
            // Spaces before the next character are skipped, since the cut never keeps trailing
            // spaces. For a kept "Warm Vocal", the probe becomes "Warm Vocal C…".
            while (next < c.text.size() && c.text[next] == ' ')
                ++next;
            // Adds one whole character: 2 bytes for each Ø, 1 byte for ASCII.
            next += Utf8SequenceLength (c.text, next);
            EXPECT_GT (width (c.text.substr (0, next) + kEllipsis, fitted.size), c.width);
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P (Texts, TextFit,
    ::testing::Values (FitCase { "ShortLabel", "Rat", 40.f, 9.f, Fit::AsItIs },
        FitCase { "EmptyText", "", 10.f, 9.f, Fit::AsItIs },
        FitCase { "ValueInTheInputRow", "-24.0 dB", 35.f, 9.f, Fit::Smaller },
        FitCase { "LabelInTheDriveRow", "Makeup", 45.f, 9.f, Fit::Smaller },
        FitCase { "NameInThePresetStrip", "Warm Vocal Chain For The Late Night Session Take Two", 120.f, 11.f,
            Fit::Cut },
        FitCase { "NameOfTwoByteCharacters",
            "\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8\u00D8", 40.f, 13.f,
            Fit::Cut },
        FitCase { "NoRoomForAnyCharacter", "Chorus", 6.f, 11.f, Fit::Cut }),
    [] (const auto& info) { return std::string (info.param.name); });
