// SPDX-License-Identifier: GPL-3.0-or-later
// The band list: rows of the enabled bands, selection, solo / mute / delete, the type menu, and
// what the host sees of each action.
#include "BandListControl.h"
#include "EditorTestSupport.h"

#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;

namespace
{
/// The real parameters, a host that offers its context menus, and the band values by band.
class PluginParams : public morl3test::PluginParamsDelegate
{
public:
    // The base's mHostOffersMenus is switched on so that the tests checking mContextMenus stays
    // empty show the list opening its own type menu even though the host would offer one.
    PluginParams() { mHostOffersMenus = true; }

    // band reads the plain value of the band's parameter; setBand writes it straight into the
    // parameter, so it records no host events, which is why tests may call it before building
    // their expected event list.
    double band (int b, int offset) const { return GetParam (bandParamIndex (b, offset))->Value(); }
    void setBand (int b, int offset, double plain) { GetParam (bandParamIndex (b, offset))->Set (plain); }
};

using Events = std::vector<PluginParams::Event>;

// Offsets within one band's parameter block, as passed to bandParamIndex; offset 4 is not used by
// these tests.
constexpr int kEnabled = 0, kType = 1, kFreq = 2, kGain = 3, kMuted = 5, kSolo = 6, kSlope = 7;

/// One complete gesture as the host sees it.
void addGesture (Events& e, int band, int offset, double norm)
{
    // Each action reaches the host as begin, value, end on one index; only the value entry carries
    // the normalised value. For the type, norm = type / 4: type 4 gives 1.0 and type 2 gives 0.5,
    // as the menu tests expect.
    const int idx = bandParamIndex (band, offset);
    e.push_back ({ "begin", idx, 0.0 });
    e.push_back ({ "value", idx, norm });
    e.push_back ({ "end", idx, 0.0 });
}

std::string fontDir()
{
    return morl3test::editorFontDir();
}

// Rows are 25 px high and 29 px apart, starting 2 px below the top, so row 8 ends at 300 + 2 + 7 ×
// 29 + 25 = 530, inside the bottom edge at 532.
const IRECT kBounds { 10, 300, 330, 532 }; // the layout's 232 px: room for eight rows

// Each test starts with an open editor holding only the list, and TearDown closes it again, also
// after a test that closed and reopened it itself.
class BandList : public ::testing::Test
{
protected:
    void SetUp() override { open (kBounds); }
    void TearDown() override { close(); }

    void open (const IRECT& bounds, IDrawBackend* backend = nullptr)
    {
        // Drawing goes into the recorder unless another backend is given. The clock reads mNow, so
        // a double click happens only when a test asks for it.
        mG = std::make_unique<IGraphics> (mDlg, 680, 650, 60, 1.f, backend != nullptr ? backend : &mRec);
        mDlg.SetUI (mG.get());
        mG->SetClock ([this] { return mNow; });
        mG->SetResourcePath (fontDir());
        ASSERT_TRUE (mG->LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
        // The control is given mSelected, and it writes its selection there; the tests read the
        // selection from that field. mBounds keeps the bounds so that row() computes the same
        // geometry the control uses.
        mList = static_cast<BandListControl*> (
            mG->AttachControl (new BandListControl (bounds, mDlg, mSelected), kCtrlTagBandList));
        mBounds = bounds;
    }
    void close()
    {
        // The check lets close run when no editor is open.
        if (mG)
            CloseEditor (mDlg, std::move (mG));
    }

    void enable (std::initializer_list<int> bands)
    {
        // Enabling goes through setBand, so it sends nothing to the host.
        for (int b : bands)
            mDlg.setBand (b, kEnabled, 1.0);
    }
    /// A press and release, a second later than the last one (no double click unless asked).
    void click (float x, float y, bool right = false, double after = 1.0)
    {
        // Time moves on before the press: by default a full second, which keeps presses apart; 0.1
        // makes the press the second half of a double click. Only one of L and R is set.
        mNow += after;
        IMouseMod m;
        m.L = !right;
        m.R = right;
        mG->OnMouseDown (x, y, m);
        mG->OnMouseUp (x, y, m);
    }
    // Rows count from 1, matching bandListRowRect; parts gives that row's column and button
    // rectangles.
    IRECT row (int n) const { return bandListRowRect (mBounds, n); }
    BandRowLayout parts (int n) const { return bandRowLayout (row (n)); }
    void clickCentre (const IRECT& r) { click (r.MW(), r.MH()); }

    /// Redraws everything and returns what the list drew.
    std::vector<DrawCall> draw()
    {
        // Every control is marked dirty so that Frame redraws all of them, and the recorder is
        // cleared first so that only this frame's calls come back.
        mG->SetAllControlsDirty();
        mRec.Clear();
        mG->Frame();
        return mRec.Calls();
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const auto& c : draw())
            if (c.mOp == "text")
                out.push_back (c.mText);
        return out;
    }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        const auto t = texts();
        // Each row draws seven texts (label, type, frequency, value, then the three button
        // letters), so the label is every seventh text. With two rows that is texts 0 and 7.
        for (std::size_t i = 0; i < t.size(); i += 7)
            out.push_back (t[i]);
        return out;
    }

    PluginParams mDlg;
    RecorderBackend mRec;
    std::unique_ptr<IGraphics> mG;
    BandListControl* mList = nullptr;
    IRECT mBounds;
    // -1 means no band is selected; the clock starts at 100 s, so the first click lands well after
    // time zero.
    int mSelected = -1;
    double mNow = 100.0;
};
} // namespace

// Geometry and texts --------------------------------------------------------------------------------

TEST (BandListGeometry, RowsAreTwentyFivePixelsHighTwoInFromTheSidesAndFourApart)
{
    // Row 1 lies 2 px inside each side. Row 2 starts 29 px below row 1 (302 + 29 = 331), which
    // leaves a 4 px gap between rows.
    EXPECT_EQ (bandListRowRect (kBounds, 1), IRECT (12, 302, 328, 327));
    EXPECT_EQ (bandListRowRect (kBounds, 2), IRECT (12, 331, 328, 356));
    EXPECT_EQ (bandListRowRect (kBounds, 8), IRECT (12, 505, 328, 530));
    EXPECT_LE (bandListRowRect (kBounds, 8).B, kBounds.B);
}

TEST (BandListGeometry, RowPartsSitWhereTheColumnsAndButtonsBelong)
{
    // The columns are placed from the row's left edge: the label starts 3 px in and the type 25 px
    // in. The buttons are 18 × 14 and centred on the row's middle line.
    const IRECT r { 12, 302, 328, 327 }; // centre line 314.5
    const auto p = bandRowLayout (r);
    EXPECT_EQ (p.label, IRECT (15, 305, 33, 324));
    EXPECT_EQ (p.type, IRECT (37, 305, 67, 324));
    EXPECT_EQ (p.freq, IRECT (71, 305, 206, 324));
    EXPECT_EQ (p.value, IRECT (208, 305, 260, 324));
    EXPECT_EQ (p.solo, IRECT (263, 307.5f, 281, 321.5f));
    EXPECT_EQ (p.mute, IRECT (284, 307.5f, 302, 321.5f));
    EXPECT_EQ (p.del, IRECT (305, 307.5f, 323, 321.5f));
    // Measured from the control's right edge 330: R−67…R−49, R−46…R−28, R−25…R−7.
    EXPECT_EQ (p.solo.L, 330.f - 67.f);
    EXPECT_EQ (p.del.R, 330.f - 7.f);
}

struct FreqCase
{
    double hz;
    const char* text;
};

// gtest uses this to show a parameter in test names and failure messages.
void PrintTo (const FreqCase& c, std::ostream* os)
{
    *os << c.hz << " Hz";
}

class BandListFreqText : public ::testing::TestWithParam<FreqCase>
{
};
TEST_P (BandListFreqText, FollowsTheHertzAndKilohertzFormats)
{
    EXPECT_EQ (bandFreqText (GetParam().hz), GetParam().text);
}
// Below 1000 the value shows as whole hertz, so 999.6 rounds to "1000 Hz" and still stays in Hz.
// From 1000 on, kilohertz are shown with one decimal.
INSTANTIATE_TEST_SUITE_P (Cases, BandListFreqText,
    ::testing::Values (FreqCase { 1000.0, "1.0 kHz" }, FreqCase { 999.4, "999 Hz" },
        FreqCase { 999.6, "1000 Hz" }, FreqCase { 20000.0, "20.0 kHz" }, FreqCase { 20.0, "20 Hz" },
        FreqCase { 1250.0, "1.2 kHz" }, FreqCase { 2460.0, "2.5 kHz" }),
    morl3test::CaseName {});

struct ValueCase
{
    int type;
    double gain, slope;
    const char* text;
};

void PrintTo (const ValueCase& c, std::ostream* os)
{
    *os << "type " << c.type << ", gain " << c.gain << ", slope " << c.slope;
}

class BandListValueText : public ::testing::TestWithParam<ValueCase>
{
};
TEST_P (BandListValueText, ShowsSlopeForPassBandsAndSignedGainForTheOthers)
{
    const auto& c = GetParam();
    EXPECT_EQ (bandValueText (c.type, c.gain, c.slope), c.text);
}
// Types 0 and 4 show 12 dB/oct per slope step (slope 4 gives 48) and ignore the gain. The other
// types show the gain with a sign and one decimal.
INSTANTIATE_TEST_SUITE_P (Cases, BandListValueText,
    ::testing::Values (ValueCase { 2, 0.0, 1, "+0.0 dB" }, // Bell at 0 dB
        ValueCase { 2, -0.0, 1, "+0.0 dB" }, // a negative zero reads the same
        ValueCase { 4, 6.5, 2, "24 dB/oct" }, // Low Pass ignores its gain
        ValueCase { 0, -3.0, 4, "48 dB/oct" }, // High Pass
        ValueCase { 0, 0.0, 1, "12 dB/oct" }, ValueCase { 1, -3.5, 1, "-3.5 dB" }, // Low Shelf
        ValueCase { 3, 24.0, 3, "+24.0 dB" } // High Shelf
        ),
    morl3test::CaseName {});

// Drawing -------------------------------------------------------------------------------------------

TEST_F (BandList, WithNoBandEnabledOnlyTheBackgroundIsDrawnAndPressesDoNothing)
{
    // ops skips the frame and clip entries, while calls keeps them; that is why the background
    // fill and outline sit at calls[2] and calls[3].
    const auto calls = draw();
    std::vector<std::string> ops;
    for (const auto& c : calls)
        if (c.mOp != "frame" && c.mOp != "clip")
            ops.push_back (c.mOp);
    EXPECT_EQ (ops, (std::vector<std::string> { "fillRoundRect", "drawRoundRect" }));
    EXPECT_EQ (calls[2].mColor, IColor::RGB (20, 20, 20));
    EXPECT_EQ (calls[2].mRect, kBounds);
    EXPECT_EQ (calls[2].mArgs, (std::vector<float> { 3.f }));
    EXPECT_EQ (calls[3].mColor, IColor::RGB (34, 34, 34));
    EXPECT_EQ (calls[3].mArgs, (std::vector<float> { 3.f, 0.5f }));

    // A left and a right press where row 1 would be must neither select, send events nor open a
    // menu while no row exists.
    clickCentre (row (1));
    click (row (1).MW(), row (1).MH(), true);
    EXPECT_EQ (mSelected, -1);
    EXPECT_TRUE (mDlg.mEvents.empty());
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);
}

TEST_F (BandList, RowsShowTheEnabledBandsInBandOrderWithTheirSettings)
{
    // The bands are enabled out of order, yet rows follow the band number. Labels are the band
    // number plus one: band 1 becomes "B2".
    enable ({ 4, 1 });
    mDlg.setBand (1, kType, 2); // Bell
    mDlg.setBand (1, kFreq, 999.6);
    mDlg.setBand (1, kGain, -3.5);
    mDlg.setBand (4, kType, 4); // Low Pass
    mDlg.setBand (4, kFreq, 20000);
    mDlg.setBand (4, kSlope, 2);
    mDlg.setBand (4, kGain, 12);
    EXPECT_EQ (texts(),
        (std::vector<std::string> { "B2", "Bell", "1000 Hz", "-3.5 dB", "S", "M", "\xC3\x97", "B5", "LP",
            "20.0 kHz", "24 dB/oct", "S", "M", "\xC3\x97" }));

    const auto calls = draw();
    // Splits the calls into texts and everything else; the second group also holds outlines,
    // frames and clips, which are filtered out below.
    std::vector<DrawCall> text, fills;
    for (const auto& c : calls)
        (c.mOp == "text" ? text : fills).push_back (c);
    // Texts: 13 px Roboto, in their columns, label / value orange, type grey, frequency light grey.
    const auto p2 = parts (2);
    // Texts 7 to 10 are row 2's label, type, frequency and value columns.
    EXPECT_EQ (text[7].mRect, p2.label);
    EXPECT_EQ (text[7].mColor, IColor::RGB (210, 120, 40));
    EXPECT_EQ (text[8].mRect, p2.type);
    EXPECT_EQ (text[8].mColor, IColor::RGB (110, 110, 110));
    EXPECT_EQ (text[9].mRect, p2.freq);
    EXPECT_EQ (text[9].mColor, IColor::RGB (170, 170, 170));
    EXPECT_EQ (text[10].mRect, p2.value);
    EXPECT_EQ (text[10].mColor, IColor::RGB (210, 120, 40));
    for (const auto& t : text)
    {
        EXPECT_EQ (t.mSize, 13.f);
        EXPECT_EQ (t.mFont, "Roboto-Regular");
    }
    EXPECT_FLOAT_EQ (text[7].mArgs[0], p2.label.L) << "label left-aligned";
    // Texts 3 and 10 are the value columns of rows 1 and 2. They are right-aligned when the text's
    // start x plus its measured width reaches the column's right edge.
    for (std::size_t i : { 3u, 10u }) // the values end at the column's right edge
    {
        const IText style (13.f, text[i].mColor, "Roboto-Regular", EAlign::Far);
        EXPECT_NEAR (
            text[i].mArgs[0] + mG->MeasureText (style, text[i].mText.c_str()), text[i].mRect.R, 0.01f)
            << text[i].mText;
    }
    EXPECT_EQ (text[12].mColor, IColor::RGB (220, 220, 220)); // "M"
    EXPECT_EQ (text[13].mColor, IColor::RGB (160, 100, 100)); // "×"

    // Fills after the background: row, solo, mute, delete for each row; no row selected.
    std::vector<DrawCall> rounds;
    for (const auto& f : fills)
        if (f.mOp == "fillRoundRect")
            rounds.push_back (f);
    // One background fill plus four per row (row, solo, mute, delete): 1 + 2 × 4 = 9. Row 2's
    // fills therefore start at index 5.
    ASSERT_EQ (rounds.size(), 9u);
    EXPECT_EQ (rounds[5].mRect, row (2));
    EXPECT_EQ (rounds[5].mColor, IColor::RGB (26, 26, 28));
    EXPECT_EQ (rounds[6].mRect, p2.solo);
    EXPECT_EQ (rounds[6].mColor, IColor::RGB (50, 50, 50));
    EXPECT_EQ (rounds[7].mRect, p2.mute);
    EXPECT_EQ (rounds[7].mColor, IColor::RGB (50, 50, 50));
    EXPECT_EQ (rounds[8].mRect, p2.del);
    EXPECT_EQ (rounds[8].mColor, IColor::RGB (52, 28, 28));
}

TEST_F (BandList, SelectedRowIsBlueWithAnOutlineAndMutedRowDimsItsTextsAndLightsTheButtonAmber)
{
    enable ({ 0, 2 });
    mSelected = 2;
    mDlg.setBand (2, kMuted, 1);
    mDlg.setBand (0, kSolo, 1);
    const auto calls = draw();
    std::vector<DrawCall> rounds, outlines, text;
    for (const auto& c : calls)
    {
        if (c.mOp == "fillRoundRect")
            rounds.push_back (c);
        else if (c.mOp == "drawRoundRect")
            outlines.push_back (c);
        else if (c.mOp == "text")
            text.push_back (c);
    }
    // Index 2 is row 1's solo button and index 7 is row 2's mute button, following the same order
    // of four fills per row after the background. The two outlines are the background's and the
    // selected row's.
    ASSERT_EQ (rounds.size(), 9u);
    EXPECT_EQ (rounds[1].mColor, IColor::RGB (26, 26, 28));
    EXPECT_EQ (rounds[2].mColor, IColor::RGB (30, 120, 160)) << "B1 soloed";
    EXPECT_EQ (rounds[5].mColor, IColor::RGB (38, 58, 88)) << "B3 selected";
    EXPECT_EQ (rounds[7].mColor, IColor::RGB (200, 140, 30)) << "B3 muted";
    ASSERT_EQ (outlines.size(), 2u);
    EXPECT_EQ (outlines[1].mRect, row (2));
    EXPECT_EQ (outlines[1].mColor, IColor::RGB (60, 90, 130));
    EXPECT_EQ (outlines[1].mArgs, (std::vector<float> { 3.f, 0.5f }));

    // Texts 0 to 3 are the columns of the unmuted row 1, and texts 7 to 10 are those of the muted
    // row 2, which are drawn at alpha 114.
    ASSERT_EQ (text.size(), 14u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (text[std::size_t (i)].mColor.A, 255) << i;
        EXPECT_EQ (text[std::size_t (7 + i)].mColor.A, 114) << i;
    }
    EXPECT_EQ (text[7].mColor, IColor::RGBA (210, 120, 40, 114));
    EXPECT_EQ (text[11].mColor.A, 255) << "the button letters keep full strength";
}

TEST_F (BandList, RowsThatWouldEndBelowTheControlAreNeitherDrawnNorHit)
{
    close();
    // Row 3 would span 360 to 385, past the bottom at 380, so only two of the four enabled bands
    // get rows. The press at y 370 lies inside the control but over that cut row.
    open ({ 10, 300, 330, 380 }); // 80 px: rows 1 and 2 fit, row 3 would end at 385
    enable ({ 0, 1, 2, 3 });
    EXPECT_EQ (labels(), (std::vector<std::string> { "B1", "B2" }));
    click (row (3).MW() - 100.f, 370.f); // inside the control, over the cut row's upper part
    EXPECT_EQ (mSelected, -1);
    clickCentre (parts (2).label);
    EXPECT_EQ (mSelected, 1);
}

// Selection -----------------------------------------------------------------------------------------

TEST_F (BandList, ClickOnTheSecondRowSelectsItsBandWithoutTouchingTheHost)
{
    enable ({ 1, 4 });
    // The frame leaves the list clean, so IsDirty afterwards shows that the press itself asked for
    // a redraw.
    mG->Frame();
    clickCentre (parts (2).label);
    EXPECT_EQ (mSelected, 4);
    EXPECT_TRUE (mDlg.mEvents.empty()) << "no framework gesture brackets the press";
    EXPECT_TRUE (mList->IsDirty());

    clickCentre (parts (2).freq); // again: stays selected
    EXPECT_EQ (mSelected, 4);
    // The solo button starts 5.5 px below the row's top, so a press 1 px below the top hits the
    // row and not the button.
    click (parts (1).solo.MW(), row (1).T + 1.f); // above the "S" button: a selection, not a solo
    EXPECT_EQ (mSelected, 1);
    EXPECT_TRUE (mDlg.mEvents.empty());
}

TEST_F (BandList, SelectionRedrawsEveryControlSoTheCurveShowsIt)
{
    // An empty control over the area above the list. It turns dirty only if selecting a row
    // redraws controls other than the list.
    struct Probe : IControl
    {
        Probe()
            : IControl ({ 10, 20, 330, 280 })
        {
        }
        void Draw (IGraphics&) override { }
    };
    auto* curve = mG->AttachControl (new Probe);
    enable ({ 0 });
    mG->Frame();
    ASSERT_FALSE (curve->IsDirty());
    clickCentre (parts (1).type);
    EXPECT_TRUE (curve->IsDirty());
}

class BandListMisses : public BandList, public ::testing::WithParamInterface<std::array<float, 2>>
{
};
TEST_P (BandListMisses, PressInTheGapsAndMarginsDoesNothing)
{
    enable ({ 2, 6 });
    const auto [dx, dy] = GetParam();
    // Offsets are measured from the control's top-left corner. Row 1 spans 2 to 27 on y and 2 to
    // 318 on x, row 2 spans 31 to 56, so every point below lies on an edge, in a gap or in a
    // margin. Both the left and the right press must miss.
    click (kBounds.L + dx, kBounds.T + dy);
    click (kBounds.L + dx, kBounds.T + dy, true);
    EXPECT_EQ (mSelected, -1);
    EXPECT_TRUE (mDlg.mEvents.empty());
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);
    EXPECT_TRUE (mDlg.mContextMenus.empty());
}
INSTANTIATE_TEST_SUITE_P (Points, BandListMisses,
    ::testing::Values (std::array<float, 2> { 100, 1 }, // top margin
        std::array<float, 2> { 100, 27 }, // bottom edge of row 1 (outside)
        std::array<float, 2> { 100, 29 }, // gap between rows 1 and 2
        std::array<float, 2> { 100, 30.9f }, std::array<float, 2> { 1.9f, 14 }, // left margin
        std::array<float, 2> { 318, 14 }, // right edge of the row (outside)
        std::array<float, 2> { 100, 60 }),
    morl3test::CaseName {}); // below the last row

// Buttons -------------------------------------------------------------------------------------------

TEST_F (BandList, SoloMovesToTheBandWithEightClearingGesturesAndASecondPressLeavesNoneSoloed)
{
    enable ({ 2, 5 });
    mDlg.setBand (2, kSolo, 1);
    clickCentre (parts (2).solo); // row "B6"
    Events expected;
    // Solo is exclusive: a press first clears solo on all eight bands, including ones already off,
    // and then sets solo on the pressed band.
    for (int k = 0; k < 8; ++k)
        addGesture (expected, k, kSolo, 0.0);
    addGesture (expected, 5, kSolo, 1.0);
    EXPECT_EQ (mDlg.mEvents, expected);
    EXPECT_EQ (mDlg.band (2, kSolo), 0.0);
    EXPECT_EQ (mDlg.band (5, kSolo), 1.0);
    EXPECT_EQ (mSelected, -1) << "a button press selects nothing";

    mDlg.mEvents.clear();
    clickCentre (parts (2).solo);
    // A press on the band that is already soloed sends only the eight clearing gestures, which are
    // 8 × 3 = 24 events, the head of the earlier list.
    expected.resize (24);
    EXPECT_EQ (mDlg.mEvents, expected);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (mDlg.band (k, kSolo), 0.0) << k;
}

TEST_F (BandList, MuteFlipsOnlyItsBandAndAQuickSecondClickDoesNotFlipItBack)
{
    enable ({ 0, 1 });
    mDlg.setBand (0, kMuted, 1);
    mG->Frame();
    // Band 0's mute was set beforehand and must stay as it was, since only band 1's mute flips.
    clickCentre (parts (2).mute);
    Events expected;
    addGesture (expected, 1, kMuted, 1.0);
    EXPECT_EQ (mDlg.mEvents, expected);
    EXPECT_EQ (mDlg.band (0, kMuted), 1.0);
    EXPECT_TRUE (mList->IsDirty());

    // A press 0.1 s after the last one counts as the second press of a double click, and it is
    // ignored on the button.
    click (parts (2).mute.MW(), parts (2).mute.MH(), false, 0.1); // second press of a double click
    EXPECT_EQ (mDlg.mEvents, expected);
    EXPECT_EQ (mDlg.band (1, kMuted), 1.0);

    clickCentre (parts (2).mute); // a later press does
    addGesture (expected, 1, kMuted, 0.0);
    EXPECT_EQ (mDlg.mEvents, expected);
}

TEST_F (BandList, DoubleClickOnARowNeitherSelectsNorResetsTheBandsToDefaults)
{
    enable ({ 0 });
    mDlg.setBand (0, kFreq, 5000);
    // The first press selects; the selection is then cleared by hand so that a selection made by
    // the double-click press would show.
    clickCentre (parts (1).freq);
    mSelected = -1;
    click (parts (1).freq.MW(), parts (1).freq.MH(), false, 0.1);
    EXPECT_EQ (mSelected, -1);
    EXPECT_TRUE (mDlg.mEvents.empty());
    EXPECT_EQ (mDlg.band (0, kFreq), 5000.0);
    EXPECT_EQ (mDlg.band (0, kEnabled), 1.0);
}

TEST_F (BandList, DeleteClearsEnabledMutedAndSoloKeepsTheSettingsAndClearsOnlyItsOwnSelection)
{
    enable ({ 1, 3, 5 });
    mDlg.setBand (3, kMuted, 1);
    mDlg.setBand (3, kSolo, 1);
    mDlg.setBand (3, kType, 0);
    mDlg.setBand (3, kFreq, 80);
    mDlg.setBand (3, kSlope, 3);
    mSelected = 3;
    // Band 3 is the second of the enabled bands 1, 3 and 5. Deleting it sends three gestures
    // (enabled, muted, solo to 0) and clears the selection, because band 3 was the selected band.
    clickCentre (parts (2).del);
    Events expected;
    addGesture (expected, 3, kEnabled, 0.0);
    addGesture (expected, 3, kMuted, 0.0);
    addGesture (expected, 3, kSolo, 0.0);
    EXPECT_EQ (mDlg.mEvents, expected);
    EXPECT_EQ (mSelected, -1);
    EXPECT_EQ (mDlg.band (3, kType), 0.0);
    EXPECT_EQ (mDlg.band (3, kFreq), 80.0);
    EXPECT_EQ (mDlg.band (3, kSlope), 3.0);
    EXPECT_EQ (labels(), (std::vector<std::string> { "B2", "B6" })) << "the rows below move up";

    mSelected = 5;
    // Deleting band 1 while band 5 is selected leaves that selection as it was.
    clickCentre (parts (1).del); // "B2"
    EXPECT_EQ (mSelected, 5);
    EXPECT_EQ (labels(), (std::vector<std::string> { "B6" }));
}

// Type menu -----------------------------------------------------------------------------------------

TEST_F (BandList, RightPressOpensTheTypeMenuWithTheCurrentTypeTickedAndAChoiceSetsItInOneGesture)
{
    enable ({ 0, 3 });
    mDlg.setBand (3, kType, 3); // High Shelf
    const IRECT r = parts (2).freq;
    // A right press over any column of row 2 opens the type menu for that row's band, here band 3,
    // and remembers that band as menuBand.
    click (r.MW(), r.MH(), true);
    EXPECT_TRUE (mDlg.mContextMenus.empty()) << "not the host's parameter menu";
    EXPECT_EQ (mSelected, -1) << "a right press selects nothing";
    EXPECT_TRUE (mDlg.mEvents.empty());
    EXPECT_EQ (mList->menuBand(), 3);

    IPopupMenu* menu = mG->GetPendingMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_STREQ (menu->GetTitle(), "");
    // Five items with tags 0 to 4, in the order of kBandTypeItemNames; only the current type, 3,
    // is ticked.
    ASSERT_EQ (menu->NItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (menu->GetItem (i)->GetText(), kBandTypeItemNames[std::size_t (i)]);
        EXPECT_EQ (menu->GetItem (i)->GetTag(), i);
        EXPECT_EQ (menu->GetItem (i)->GetChecked(), i == 3) << i;
    }
    EXPECT_EQ (mG->GetMenuRECT().L, r.MW()) << "opens at the pointer";

    // Item 4 becomes one gesture with norm 4 / 4 = 1.0, and the remembered band is cleared
    // afterwards.
    ASSERT_TRUE (mG->ChooseMenuItem (4)); // "Low Pass"
    Events expected;
    addGesture (expected, 3, kType, 1.0);
    EXPECT_EQ (mDlg.mEvents, expected);
    EXPECT_EQ (mDlg.band (3, kType), 4.0);
    EXPECT_EQ (mList->menuBand(), -1);
    EXPECT_EQ (texts()[8], "LP");
}

TEST_F (BandList, ChoosingTheCurrentTypeStillSendsItsGestureAndTheMenuIsRebuiltAtEachPress)
{
    enable ({ 6 });
    mDlg.setBand (6, kType, 2);
    click (parts (1).label.MW(), parts (1).label.MH(), true);
    // Picking the type that is already set still sends its gesture, with norm 2 / 4 = 0.5.
    ASSERT_TRUE (mG->ChooseMenuItem (2));
    Events expected;
    addGesture (expected, 6, kType, 0.5);
    EXPECT_EQ (mDlg.mEvents, expected);

    mDlg.setBand (6, kType, 0);
    // After the type is changed behind the menu's back, a new right press builds a fresh menu:
    // item 0 is ticked and no item is chosen.
    click (parts (1).label.MW(), parts (1).label.MH(), true);
    IPopupMenu* menu = mG->GetPendingMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->NItems(), 5);
    EXPECT_TRUE (menu->GetItem (0)->GetChecked());
    EXPECT_FALSE (menu->GetItem (2)->GetChecked());
    EXPECT_EQ (menu->GetChosenItemIdx(), -1);
}

TEST_F (BandList, DismissingTheMenuChangesNothing)
{
    enable ({ 2 });
    mSelected = 2;
    click (parts (1).type.MW(), parts (1).type.MH(), true);
    ASSERT_NE (mG->GetPendingMenu(), nullptr);
    // A press far outside the menu closes it without a choice.
    click (600, 50); // outside the menu
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);
    EXPECT_TRUE (mDlg.mEvents.empty());
    EXPECT_EQ (mDlg.band (2, kType), 2.0);
    EXPECT_EQ (mSelected, 2);
    EXPECT_EQ (mList->menuBand(), 2) << "kept until the next right press";

    // A selection callback without a menu must also send nothing.
    mList->OnPopupMenuSelection (nullptr, 0);
    EXPECT_TRUE (mDlg.mEvents.empty());
}

TEST_F (BandList, MenuAnswerWithoutAnOpenBandIsIgnored)
{
    IPopupMenu menu;
    menu.AddItem ("High Pass");
    menu.SetChosenItemIdx (0);
    // No right press has set a band here, so even a menu with a chosen item changes nothing.
    mList->OnPopupMenuSelection (&menu, 0);
    EXPECT_TRUE (mDlg.mEvents.empty());
}

TEST_F (BandList, ClosingTheEditorWithTheMenuOpenCallsNothingBack)
{
    enable ({ 0 });
    click (parts (1).type.MW(), parts (1).type.MH(), true);
    ASSERT_NE (mG->GetPendingMenu(), nullptr);
    // Closing while the menu is pending must not deliver a menu answer to the list.
    close();
    EXPECT_TRUE (mDlg.mEvents.empty());
}

// Host edits ----------------------------------------------------------------------------------------

TEST_F (BandList, HostEnablingABandMarksTheListDirtyAndItsRowAppearsInBandOrder)
{
    enable ({ 0, 5 });
    mG->Frame();
    ASSERT_FALSE (mList->IsDirty());
    mDlg.setBand (2, kEnabled, 1);
    // The host path: the value is set first, then the UI is told about that index, which marks the
    // list dirty. The new row for band 2 appears between the rows of bands 0 and 5.
    SendParameterValueToUI (mDlg, bandParamIndex (2, kEnabled));
    EXPECT_TRUE (mList->IsDirty());
    EXPECT_EQ (labels(), (std::vector<std::string> { "B1", "B3", "B6" }));

    mG->Frame();
    // After a clean frame, a change to a parameter outside the bands leaves the list clean.
    SendParameterValueToUI (mDlg, kInputGain); // not a band parameter
    EXPECT_FALSE (mList->IsDirty());
}

TEST_F (BandList, HostDisablingTheSelectedBandKeepsTheSelectionUntilItComesBack)
{
    enable ({ 1, 4 });
    clickCentre (parts (2).label);
    ASSERT_EQ (mSelected, 4);
    mDlg.setBand (4, kEnabled, 0);
    SendParameterValueToUI (mDlg, bandParamIndex (4, kEnabled));
    // The selection survives while its band is disabled, but no row is drawn in the selected
    // colour.
    EXPECT_EQ (mSelected, 4);
    for (const auto& c : draw())
        EXPECT_FALSE (c.mOp == "fillRoundRect" && c.mColor == IColor::RGB (38, 58, 88));
    // When the band is enabled again, row 2 is drawn selected once more without any new click.
    mDlg.setBand (4, kEnabled, 1);
    bool selectedDrawn = false;
    for (const auto& c : draw())
        selectedDrawn
            |= c.mOp == "fillRoundRect" && c.mColor == IColor::RGB (38, 58, 88) && c.mRect == row (2);
    EXPECT_TRUE (selectedDrawn);
}

TEST_F (BandList, MarkingTheListDirtyNeverSendsItsUnreadSlotsToTheHost)
{
    enable ({ 0, 1 }); // set behind the slots' back: the slots still hold the old values
    mDlg.setBand (1, kFreq, 4000);
    mG->Frame();
    // Both ways of marking the list dirty are tried; neither may send values to the host or
    // overwrite the parameters.
    mList->SetDirty(); // what a caller finding the list by its tag may write
    mG->GetControlWithTag (kCtrlTagBandList)->SetDirty (true, 2);
    EXPECT_TRUE (mList->IsDirty());
    EXPECT_TRUE (mDlg.mEvents.empty());
    EXPECT_EQ (mDlg.band (1, kEnabled), 1.0);
    EXPECT_EQ (mDlg.band (1, kFreq), 4000.0);
}

TEST_F (BandList, ActionsCalledDirectlySendOneGestureEach)
{
    enable ({ 0 });
    // Called directly, without a mouse, the two toggles are not treated as a double click: each
    // sends its own gesture, 1.0 then 0.0.
    mList->toggleMute (0);
    mList->toggleMute (0);
    Events expected;
    addGesture (expected, 0, kMuted, 1.0);
    addGesture (expected, 0, kMuted, 0.0);
    EXPECT_EQ (mDlg.mEvents, expected);
}

// Picture -------------------------------------------------------------------------------------------

TEST (BandListGallery, RendersAPngWithTheSelectedRowAndTheLitButtons)
{
    PluginParams dlg;
    int selected = 1;
    // A separate editor at scale 2 that uses the Cairo backend, so that real pixels can be written
    // to a PNG and read back.
    IGraphics g (dlg, 340, 250, 60, 2.f);
    g.SetResourcePath (fontDir());
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground (IColor::RGB (18, 18, 18));
    const IRECT bounds { 4, 9, 336, 241 };
    g.AttachControl (new BandListControl (bounds, dlg, selected), kCtrlTagBandList);
    // Six bands take the types 0 to 4, with gains of b × 1.5 − 4 (band 0: −4.0, band 5: 3.5) and
    // slope 4 everywhere except band 0.
    const double types[] = { 0, 1, 2, 2, 3, 4 }, freqs[] = { 30, 120, 999.6, 2500, 8000, 18000 };
    for (int b = 0; b < 6; ++b)
    {
        dlg.setBand (b, kEnabled, 1);
        dlg.setBand (b, kType, types[b]);
        dlg.setBand (b, kFreq, freqs[b]);
        dlg.setBand (b, kGain, b * 1.5 - 4.0);
        dlg.setBand (b, kSlope, b == 0 ? 2 : 4);
    }
    // Band 2 (row 3) is soloed and band 3 (row 4) is muted. Their button probes sit 58 and 87 px
    // below row 1's middle, which are two and three row pitches of 29 px.
    dlg.setBand (2, kSolo, 1);
    dlg.setBand (3, kMuted, 1);
    g.Frame();
    const auto* cairo = g.GetCairoBackend();
    ASSERT_TRUE (cairo->WritePNG ((morl3test::editorPngDir() / "bandlist@2x.png").string()));

    // Coordinates are doubled because the editor draws at scale 2.
    auto at = [&] (float x, float y) { return cairo->PixelAt (int (x * 2.f), int (y * 2.f)); };
    const IRECT row2 = bandListRowRect (bounds, 2);
    // Row L + 23 falls between the label column (L + 3 to L + 21) and the type column (from L +
    // 25), so only the row fill lies under the probe.
    EXPECT_EQ (at (row2.L + 23.f, row2.T + 2.f), 0xFF263A58u) << "selected row";
    const IRECT row1 = bandListRowRect (bounds, 1);
    EXPECT_EQ (at (row1.L + 23.f, row1.T + 2.f), 0xFF1A1A1Cu) << "plain row";
    EXPECT_EQ (at (bandRowLayout (bandListRowRect (bounds, 3)).solo.L + 1.f, row1.MH() + 58.f), 0xFF1E78A0u)
        << "lit solo";
    EXPECT_EQ (at (bandRowLayout (bandListRowRect (bounds, 4)).mute.L + 1.f, row1.MH() + 87.f), 0xFFC88C1Eu)
        << "lit mute";
    // Only six bands are enabled, so no row 7 exists and the probe sees the list background.
    EXPECT_EQ (at (bounds.L + 100.f, bandListRowRect (bounds, 7).MH()), 0xFF141414u) << "list background";
}
