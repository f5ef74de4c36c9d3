// SPDX-License-Identifier: GPL-3.0-or-later
// Value types, the popup menu's items and control value slots.
#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"

#include <gtest/gtest.h>

#include <limits>

using namespace iplug::igraphics;

// The rectangle is {L, T, R, B} = {10, 20, 30, 60}. The right and bottom edges are excluded, so
// (30,40) and (20,60) miss while (10,20) hits. A NaN coordinate never counts as inside.
TEST (IRECT, ContainsIsHalfOpenAndHelpersKeepGeometry)
{
    const IRECT r { 10, 20, 30, 60 };
    EXPECT_TRUE (r.Contains (10, 20));
    EXPECT_FALSE (r.Contains (30, 40));
    EXPECT_FALSE (r.Contains (20, 60));
    EXPECT_FALSE (r.Contains (std::numeric_limits<float>::quiet_NaN(), 30));
    // Inset by 6 on every side gives 10+6, 20+6, 30−6 and 60−6. MW and MH are the midpoints
    // (10+30)/2 = 20 and (20+60)/2 = 40.
    EXPECT_EQ (r.GetInset (6), IRECT (16, 26, 24, 54));
    EXPECT_FLOAT_EQ (r.MW(), 20.f);
    EXPECT_FLOAT_EQ (r.MH(), 40.f);
    EXPECT_TRUE (IRECT().Empty());
    // Disjoint rectangles intersect to the default, empty rectangle, and a union with an empty
    // rectangle leaves the other unchanged.
    EXPECT_EQ (r.Intersect ({ 100, 100, 200, 200 }), IRECT());
    EXPECT_EQ (r.Union (IRECT()), r);
}

TEST (IColor, FactoriesNameTheOrderAndClampChannels)
{
    const IColor c = IColor::RGB (210, 120, 40);
    EXPECT_EQ (c.R, 210);
    EXPECT_EQ (c.B, 40);
    EXPECT_EQ (c.A, 255);
    // Channels outside 0..255 are clamped, so 300 becomes 255 and −5 becomes 0. RGBA keeps alpha
    // as given, while RGB sets it to 255.
    const IColor t = IColor::RGBA (300, -5, 0, 220);
    EXPECT_EQ (t.R, 255);
    EXPECT_EQ (t.G, 0);
    EXPECT_EQ (t.A, 220);
}

TEST (StrFormat, FormatsLongTextsWhole)
{
    // A 1000-character argument checks that the whole formatted text comes back, with nothing cut
    // off.
    const std::string longText (1000, 'x');
    EXPECT_EQ (iplug::StrFormat ("%s|%d", longText.c_str(), 7), longText + "|7");
    // −3.25 is exact in binary, so the expected "-3.2" pins down how %.1f rounds this tie.
    EXPECT_EQ (iplug::StrFormat ("%.1f dB", -3.25), "-3.2 dB");
}

TEST (IPopupMenu, ClearResetsItemsChoiceAndOptions)
{
    IPopupMenu m;
    m.AddItem ("A");
    m.AddItem ("B", 42);
    m.SetPrefix (2);
    m.SetMultiCheck (true);
    m.SetChosenItemIdx (1);
    EXPECT_EQ (m.GetChosenItem()->GetTag(), 42);
    m.CheckItem (0, true);
    EXPECT_TRUE (m.GetItem (0)->GetChecked());
    // Index 5 is past the two items, so the choice falls back to −1 instead of keeping index 1.
    m.SetChosenItemIdx (5);
    EXPECT_EQ (m.GetChosenItemIdx(), -1);
    // Clear(true) resets the prefix and the multi-check flag as well as the items.
    m.Clear (true);
    EXPECT_EQ (m.NItems(), 0);
    EXPECT_EQ (m.GetPrefix(), 0);
    EXPECT_FALSE (m.GetMultiCheck());
}

TEST (IControl, ValueSlotsBindParametersAndSetDirtySendsThemWithTheAction)
{
    morl3test::TestDelegate dlg;
    RecorderBackend rec;
    IGraphics g (dlg, 680, 650, 60, 1.f, &rec);
    int actions = 0;
    auto* c = static_cast<morl3test::ProbeControl*> (g.AttachControl (
        new morl3test::ProbeControl ({ 0, 0, 10, 10 }, morl3test::TestDelegate::kGain), 5, "Grp"));
    c->SetActionFunction ([&] (IControl*) { ++actions; });
    // Slot 0 stays bound to kGain from the constructor and slot 1 is bound to kMix, so kMode maps
    // to no slot and gives −1.
    c->SetNVals (2);
    c->SetParamIdx (morl3test::TestDelegate::kMix, 1);
    EXPECT_EQ (c->GetValIdxForParam (morl3test::TestDelegate::kMix), 1);
    EXPECT_EQ (c->GetValIdxForParam (morl3test::TestDelegate::kMode), -1);
    EXPECT_EQ (c->GetParam (1), dlg.GetParam (morl3test::TestDelegate::kMix));
    EXPECT_EQ (g.GetControlWithTag (5), c);
    EXPECT_STREQ (c->GetGroup(), "Grp");

    // NaN is stored as 0 and 2.0 is clamped to 1, which keeps values in the normalised 0..1 range.
    c->SetValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (c->GetValue(), 0.0);
    c->SetValue (2.0);
    EXPECT_DOUBLE_EQ (c->GetValue(), 1.0);
    c->SetValue (0.25, 1);
    // SetDirty(true) with no index sends every slot in slot order; Summary prints kGain as 0 and
    // kMix as 3. The 0.25 in kMix's slot reads back as 25 and is marked as coming from the UI. The
    // action function runs once.
    c->SetDirty (true);
    EXPECT_EQ (dlg.Summary(), "value 0, value 3");
    EXPECT_DOUBLE_EQ (dlg.GetParam (morl3test::TestDelegate::kMix)->Value(), 25.0);
    EXPECT_EQ (dlg.mChanges.back().source, iplug::EParamSource::kUI);
    EXPECT_EQ (actions, 1);
    // With an index, only that slot is sent. Across this call and SetDirty(false), the action
    // function runs once more, for two runs in all.
    c->SetDirty (true, 1);
    EXPECT_EQ (dlg.Summary(), "value 0, value 3, value 3");
    c->SetDirty (false);
    EXPECT_EQ (actions, 2);

    int inGroup = 0, withMix = 0;
    g.ForControlInGroup ("Grp", [&] (IControl*) { ++inGroup; });
    // The callback receives the slot index bound to the parameter, so withMix sums to 1.
    g.ForControlWithParam (morl3test::TestDelegate::kMix, [&] (IControl*, int valIdx) { withMix += valIdx; });
    EXPECT_EQ (inGroup, 1);
    EXPECT_EQ (withMix, 1);
}
