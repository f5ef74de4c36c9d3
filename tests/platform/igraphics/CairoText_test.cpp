// SPDX-License-Identifier: GPL-3.0-or-later
// Text on the Cairo back end at the editor's scales: where each glyph of a word is drawn.
#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/FontManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{
struct WordCase
{
    const char* word;
    float size; // points
};

void PrintTo (const WordCase& c, std::ostream* os)
{
    *os << '"' << c.word << "\" at " << c.size;
}

/// The gaps between the ink of each glyph and the next inked one, in pixels.
std::vector<float> inkGaps (const std::vector<IRECT>& boxes)
{
    std::vector<float> gaps;
    const IRECT* last = nullptr;
    for (const auto& b : boxes)
    {
        if (b.W() <= 0.f)
            continue; // a space has no ink
        if (last != nullptr)
            gaps.push_back (b.L - last->R);
        last = &b;
    }
    return gaps;
}

class CairoText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (
            mFonts.Load ("Roboto-Regular", std::string (MORL3_TEST_FONT_DIR) + "/Roboto-Regular.ttf"));
        mCairo.SetPixelSize (64, 64);
    }
    FontManager mFonts;
    CairoBackend mCairo;
};

class TextAtSmallScales : public CairoText, public ::testing::WithParamInterface<WordCase>
{
};
} // namespace

// Below full size a glyph is a few pixels wide: the gaps between a word's glyphs must be the ones it has
// at full size, scaled down, not bent by advances rounded to whole pixels ("BJT" came out as "B JT",
// "Makeup" as "Make up", "-12" as "-1 2").
TEST_P (TextAtSmallScales, GapsBetweenAWordsGlyphsAreItsFullSizeGapsScaledDown)
{
    const auto& c = GetParam();
    const IText style (c.size, COLOR_WHITE, "Roboto-Regular");
    const auto font = mFonts.Resolve ("Roboto-Regular");
    const auto fullSize = inkGaps (mCairo.GlyphBoxes (style, font, c.word, 3.f, 20.f, 1.f));
    for (const float scale : { 0.5f, 0.75f })
    {
        const auto gaps = inkGaps (mCairo.GlyphBoxes (style, font, c.word, 3.f, 20.f, scale));
        ASSERT_EQ (gaps.size(), fullSize.size());
        float worst = 0.f;
        for (std::size_t i = 0; i < gaps.size(); ++i)
            worst = std::max (worst, std::abs (gaps[i] - fullSize[i] * scale));
        EXPECT_LT (worst, 0.35f) << "pixels off the full-size spacing at scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P (EditorTexts, TextAtSmallScales,
    ::testing::Values (WordCase { "914 Hz", 10.f }, WordCase { "Makeup", 10.f }, WordCase { "BJT", 11.f },
        WordCase { "-12", 9.f }, WordCase { "MO-RL3 v1.0.0", 11.f }, WordCase { "Threshold", 9.f }),
    morl3test::CaseName {});

// Below full size the layout is the one at full size, scaled: a text ends where it ends at full size
// (where the fonts measure it), so centred and fitted texts stay where they were put.
TEST_F (CairoText, BelowFullSizeATextEndsWhereItEndsAtFullSize)
{
    const IText style (11.f, COLOR_WHITE, "Roboto-Regular");
    const auto font = mFonts.Resolve ("Roboto-Regular");
    for (const char* text : { "Make up Gain", "\u2014 Init \u2014", "Threshold 20 Hz" })
    {
        const float atOne = mCairo.GlyphBoxes (style, font, text, 0.f, 20.f, 1.f).back().R;
        for (const float scale : { 0.5f, 0.75f })
            EXPECT_NEAR (
                mCairo.GlyphBoxes (style, font, text, 0.f, 20.f, scale).back().R / scale, atOne, 0.05f)
                << text << " at scale " << scale;
    }
}
