// SPDX-License-Identifier: GPL-3.0-or-later
// The level meter and the gain-reduction meter: value mapping, frame-counted ballistics, what each frame
// draws (recorder back end) and a gallery picture (Cairo back end).
#include "EditorTestSupport.h"
#include "GRMeterControl.h"
#include "InputMeterControl.h"

#include "../platform/igraphics/TestDelegate.h"
#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/RecorderBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;

namespace
{
// NaN and infinity are used by the mapping cases and by the NaN test below, which check that
// non-finite values from the audio side neither break the mapping nor stick in the meter's state.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Both meters draw this dash in place of a number when a readout has nothing to show, so tests
// compare against one shared value.
const std::string kDash = "—";

// Keeps only the recorded calls whose op name matches, in recorded order, so a test can index the
// nth fill, line or text of a frame.
std::vector<DrawCall> callsOf (const std::vector<DrawCall>& calls, const std::string& op)
{
    std::vector<DrawCall> out;
    for (const auto& c : calls)
        if (c.mOp == op)
            out.push_back (c);
    return out;
}

// Returns the text of a frame in draw order. For the level meter that is left peak, left RMS,
// right peak, right RMS; for the gain-reduction meter it is the label, then any channel readouts.
std::vector<std::string> textsOf (const std::vector<DrawCall>& calls)
{
    std::vector<std::string> out;
    for (const auto& c : callsOf (calls, "text"))
        out.push_back (c.mText);
    return out;
}

// Filled rectangles with a linear pattern are the level or reduction fills, and plain-coloured
// fills are bar backgrounds. An empty result therefore means neither bar shows any signal.
std::vector<DrawCall> gradientFills (const std::vector<DrawCall>& calls)
{
    std::vector<DrawCall> out;
    for (const auto& c : callsOf (calls, "fillRect"))
        if (c.mPattern.mType == EPatternType::Linear)
            out.push_back (c);
    return out;
}

// Compares edge by edge with a small tolerance because layouts are computed in float, and values
// such as 213 × 2/3 are not exact.
void expectRect (const IRECT& actual, const IRECT& expected)
{
    EXPECT_NEAR (actual.L, expected.L, 1e-4f);
    EXPECT_NEAR (actual.T, expected.T, 1e-4f);
    EXPECT_NEAR (actual.R, expected.R, 1e-4f);
    EXPECT_NEAR (actual.B, expected.B, 1e-4f);
}

void expectStops (const IPattern& p, const std::vector<IColorStop>& expected)
{
    // The stop count is asserted first so the loop never reads past the end of a shorter list.
    // Colours must match exactly; offsets only within float rounding.
    ASSERT_EQ (p.mStops.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (p.mStops[i].mColor, expected[i].mColor) << "stop " << i;
        EXPECT_FLOAT_EQ (p.mStops[i].mOffset, expected[i].mOffset) << "stop " << i;
    }
}

/// One editor on the recorder back end with one meter attached; frame() runs one redraw-timer tick
/// and returns what it drew.
class MeterFixture : public ::testing::Test
{
protected:
    // Clearing before the tick makes the returned calls belong to this one frame only. frames()
    // below does not clear, so it only advances the ballistics when what was drawn does not
    // matter.
    std::vector<DrawCall> frame()
    {
        mRec.Clear();
        mG.Frame();
        return mRec.Calls();
    }
    void frames (int n)
    {
        for (int i = 0; i < n; ++i)
            mG.Frame();
    }
    // The controls read these atomics when they draw, so values set here take effect on the next
    // tick.
    static void set (std::atomic<float> (&pair)[2], float left, float right)
    {
        pair[0].store (left);
        pair[1].store (right);
    }

    morl3test::TestDelegate mDelegate;
    RecorderBackend mRec;
    // The window is larger than any meter bounds used here, so each meter is drawn whole. The
    // recorder pointer sends all drawing to mRec.
    IGraphics mG { mDelegate, 680, 650, 60, 1.f, &mRec };
};

// Level meter ----------------------------------------------------------------------------------------

struct PositionCase
{
    // Input sample level and the bar position it should map to.
    float linear, expected;
};

// Names each generated case after its input value so failures are readable.
void PrintTo (const PositionCase& c, std::ostream* os)
{
    *os << "linear " << c.linear;
}

class LevelPosition : public ::testing::TestWithParam<PositionCase>
{
};
} // namespace

TEST_P (LevelPosition, MapsMinusSixtyToZeroDbOntoTheBar)
{
    EXPECT_NEAR (InputMeterControl::levelPosition (GetParam().linear), GetParam().expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Cases, LevelPosition,
    ::testing::Values (PositionCase { 0.f, 0.f }, PositionCase { -0.5f, 0.f }, // silence and below
        PositionCase { 1e-7f, 0.f }, // below the 1e-6 floor
        PositionCase { 0.001f, 0.f }, // −60 dBFS
        PositionCase { 0.01f, 1.f / 3.f }, // −40 dBFS
        PositionCase { 0.5f, 0.8997f }, // −6.02 dBFS
        PositionCase { 1.f, 1.f }, PositionCase { 4.f, 1.f }, // full scale and over
        PositionCase { kInf, 1.f }, PositionCase { kNaN, 0.f }),
    morl3test::CaseName {});

namespace
{
class LevelMeter : public MeterFixture
{
protected:
    void SetUp() override
    {
        mMeter = static_cast<InputMeterControl*> (
            mG.AttachControl (new InputMeterControl (kBounds, mPeak, mRMS)));
    }

    // The bounds are 300 × 23: two 10-high bars with a 3-pixel gap between them, each bar 213
    // wide, then a 3-pixel gap and 84 pixels of readouts.
    static constexpr IRECT kBounds { 10.f, 20.f, 310.f, 43.f }; // h = 10: bars 213 wide
    // Peak and RMS per channel, index 0 for left and 1 for right, both starting silent.
    std::atomic<float> mPeak[2] { 0.f, 0.f };
    std::atomic<float> mRMS[2] { 0.f, 0.f };
    InputMeterControl* mMeter = nullptr;
};
} // namespace

TEST_F (LevelMeter, SplitsItsRectangleIntoTwoStackedBarsWithReadoutsToTheRight)
{
    // layoutFor is static, so the geometry can be checked without drawing. The two readout rows
    // line up with the two bars.
    const auto l = InputMeterControl::layoutFor (kBounds);
    expectRect (l.bar[0], { 10, 20, 223, 30 });
    expectRect (l.bar[1], { 10, 33, 223, 43 });
    expectRect (l.readout[0], { 226, 20, 310, 30 });
    expectRect (l.readout[1], { 226, 33, 310, 43 });
}

TEST_F (LevelMeter, SilenceFromTheStartShowsEmptyBarsNoMarkerAndDashesInAllFourReadouts)
{
    // Runs three frames so that both the first silent tick and the steady state are checked. Each
    // must draw two background fills, two half-pixel outlines and four grey dashes, with no
    // gradient and no marker line.
    for (int i = 0; i < 3; ++i)
    {
        const auto calls = frame();
        EXPECT_TRUE (gradientFills (calls).empty());
        EXPECT_TRUE (callsOf (calls, "drawLine").empty());
        const auto fills = callsOf (calls, "fillRect");
        ASSERT_EQ (fills.size(), 2u);
        EXPECT_EQ (fills[0].mColor, IColor::RGB (14, 14, 16));
        expectRect (fills[0].mRect, { 10, 20, 223, 30 });
        expectRect (fills[1].mRect, { 10, 33, 223, 43 });
        const auto outlines = callsOf (calls, "drawRect");
        ASSERT_EQ (outlines.size(), 2u);
        EXPECT_EQ (outlines[0].mColor, IColor::RGB (30, 30, 34));
        EXPECT_EQ (outlines[0].mArgs, std::vector<float> { 0.5f });
        const auto texts = callsOf (calls, "text");
        ASSERT_EQ (texts.size(), 4u);
        for (const auto& t : texts)
        {
            EXPECT_EQ (t.mText, kDash);
            EXPECT_EQ (t.mColor, IColor::RGB (52, 52, 56));
            EXPECT_EQ (t.mSize, 12.f);
        }
        // Peak half, then RMS half, left channel before right.
        expectRect (texts[0].mRect, { 226, 20, 268, 30 });
        // The 84-wide readout area splits into two 42-wide halves at x = 268.
        expectRect (texts[1].mRect, { 268, 20, 310, 30 });
        expectRect (texts[2].mRect, { 226, 33, 268, 43 });
        expectRect (texts[3].mRect, { 268, 33, 310, 43 });
    }
}

TEST_F (LevelMeter, EveryDrawAsksForTheNextFrameSoTheMeterAnimatesWhileTheEditorIsOpen)
{
    mG.Frame();
    // IsDirty is still true right after a frame, so the control marks itself for redraw while
    // drawing. Five ticks then record five frames with one clip each, showing the meter redrew on
    // every tick.
    EXPECT_TRUE (mMeter->IsDirty());
    mRec.Clear();
    frames (5);
    EXPECT_EQ (mRec.NFrames(), 5);
    EXPECT_EQ (callsOf (mRec.Calls(), "clip").size(), 5u);
}

TEST_F (LevelMeter, HalfScalePeakIsHeldNinetyFramesThenFallsToZeroInFourHundredFiftyMore)
{
    set (mPeak, 0.5f, 0.f);
    mG.Frame();
    // Peak 0.5 maps to 0.8997 and starts a 90-frame hold. The counter runs down over the next 90
    // ticks while the value and the readout stay at −6.0.
    EXPECT_NEAR (mMeter->peakHold (0), 0.8997f, 1e-4f);
    EXPECT_EQ (mMeter->holdFrames (0), 90);
    set (mPeak, 0.f, 0.f);

    for (int i = 0; i < 90; ++i)
    {
        const auto texts = textsOf (frame());
        ASSERT_EQ (texts[0], "-6.0") << "frame " << i;
    }
    EXPECT_NEAR (mMeter->peakHold (0), 0.8997f, 1e-4f);
    EXPECT_EQ (mMeter->holdFrames (0), 0);

    // Once the counter reaches 0, each tick lowers the hold by 0.002, so 0.8997 becomes 0.8977.
    // Reaching 0 takes 0.8997 / 0.002 ≈ 449.8 steps, so the hold is still positive after 449 ticks
    // and exactly 0, not negative, on the 450th.
    frames (1);
    EXPECT_NEAR (mMeter->peakHold (0), 0.8977f, 1e-4f);
    frames (448);
    EXPECT_GT (mMeter->peakHold (0), 0.f) << "still falling after 449 frames";
    const auto nearEnd = frame(); // the 450th: the hold reaches 0
    EXPECT_EQ (mMeter->peakHold (0), 0.f);
    // With the hold at 0, the peak readout shows a dash and no marker line is drawn.
    EXPECT_EQ (textsOf (nearEnd)[0], kDash);
    EXPECT_TRUE (callsOf (nearEnd, "drawLine").empty());
    EXPECT_EQ (mMeter->peakHold (1), 0.f) << "the right channel saw only silence";
}

// A readout shows 60 × position − 60 dB. The lowest number shown is at position 0.001, i.e. 0.06 −
// 60 = −59.94, printed as "-59.9". Below that threshold the dash appears.
TEST_F (LevelMeter, PeakReadoutTurnsToADashOnceTheFallingHoldIsBelowOneThousandth)
{
    set (mPeak, 0.5f, 0.5f);
    mG.Frame();
    set (mPeak, 0.f, 0.f);
    std::string last;
    bool sawDash = false;
    // 600 ticks cover the 90-frame hold plus the roughly 450-frame fall. The loop stops at the
    // first dash.
    for (int i = 0; i < 600 && !sawDash; ++i)
    {
        const auto texts = textsOf (frame());
        if (texts[0] == kDash)
        {
            sawDash = true;
            EXPECT_LT (mMeter->peakHold (0), 0.001f);
        }
        else
        {
            EXPECT_GE (mMeter->peakHold (0), 0.001f);
            last = texts[0];
        }
    }
    EXPECT_TRUE (sawDash);
    EXPECT_EQ (last, "-59.9");
}

TEST_F (LevelMeter, HoldRisesAtOnceButFallsOnlyToTheCurrentPeak)
{
    set (mPeak, 0.5f, 0.5f);
    mG.Frame();
    set (mPeak, 1.f, 0.5f);
    mG.Frame();
    // A louder peak replaces the hold in the same frame, without waiting for the current hold to
    // end.
    EXPECT_FLOAT_EQ (mMeter->peakHold (0), 1.f);
    set (mPeak, 0.5f, 0.5f);
    frames (90);
    EXPECT_FLOAT_EQ (mMeter->peakHold (0), 1.f);
    frames (60); // 1 − 0.8997 = 50.2 steps of fall
    // After 90 held ticks at 1.0, the hold falls 0.002 per tick but stops at the live peak's
    // position instead of going lower. Its counter is back at 90 afterwards, so a steady peak that
    // meets the hold refreshes it.
    EXPECT_NEAR (mMeter->peakHold (0), 0.8997f, 1e-4f);
    EXPECT_EQ (mMeter->holdFrames (0), 90) << "the steady peak holds the marker again";
}

TEST_F (LevelMeter, HoldMarkerIsAYellowLineWithAWhiteCoreAtTheHeldPosition)
{
    // Only the right channel has a peak, so exactly one marker pair is expected, drawn across the
    // lower bar from y 33 to 43.
    set (mPeak, 0.f, 0.5f);
    const auto lines = callsOf (frame(), "drawLine");
    ASSERT_EQ (lines.size(), 2u) << "right channel only";
    // The marker x is bar left + position × bar width = 10 + 0.89966 × 213 ≈ 201.63. The tolerance
    // covers float rounding in the control.
    const float x = 10.f + 0.89966f * 213.f;
    EXPECT_EQ (lines[0].mColor, IColor::RGB (220, 200, 60));
    // Line arguments are x1, y1, x2, y2 and thickness, so equal x values make the marker vertical.
    EXPECT_NEAR (lines[0].mArgs[0], x, 1e-2f);
    EXPECT_NEAR (lines[0].mArgs[2], x, 1e-2f);
    EXPECT_FLOAT_EQ (lines[0].mArgs[1], 33.f);
    EXPECT_FLOAT_EQ (lines[0].mArgs[3], 43.f);
    EXPECT_FLOAT_EQ (lines[0].mArgs[4], 1.5f);
    EXPECT_EQ (lines[1].mColor, IColor::RGBA (255, 255, 255, 80));
    // The white core repeats the same endpoints; dropping the last argument compares everything
    // except the thickness, which is a thinner 0.5.
    EXPECT_EQ (std::vector<float> (lines[1].mArgs.begin(), lines[1].mArgs.end() - 1),
        std::vector<float> (lines[0].mArgs.begin(), lines[0].mArgs.end() - 1));
    EXPECT_FLOAT_EQ (lines[1].mArgs[4], 0.5f);
}

TEST_F (LevelMeter, BarFollowsTheRmsAtOnceWithAGradientSpanningTheWholeBar)
{
    // Left RMS 0.1 fills two thirds of the bar immediately, because the bar itself is not
    // smoothed. The right channel at full scale fills its bar entirely.
    set (mRMS, 0.1f, 1.f); // −20 dBFS: position 2/3
    const auto fills = gradientFills (frame());
    ASSERT_EQ (fills.size(), 2u);
    expectRect (fills[0].mRect, { 10, 20, 10 + 213.f * 2.f / 3.f, 30 });
    expectRect (fills[1].mRect, { 10, 33, 223, 43 });
    const IPattern& p = fills[0].mPattern;
    // The gradient runs horizontally across the whole bar, from 10 to 223, whatever the fill
    // width. A given x therefore always shows the same colour, and only how much is revealed
    // changes with level.
    EXPECT_FLOAT_EQ (p.mX1, 10.f);
    EXPECT_FLOAT_EQ (p.mX2, 223.f);
    EXPECT_FLOAT_EQ (p.mY1, 20.f);
    EXPECT_FLOAT_EQ (p.mY2, 20.f);
    expectStops (p,
        { { IColor::RGB (28, 90, 28), 0.f }, { IColor::RGB (50, 150, 50), 0.6f },
            { IColor::RGB (190, 170, 30), 0.8f }, { IColor::RGB (180, 60, 20), 0.92f },
            { IColor::RGB (150, 20, 20), 1.f } });
    // Each bar's gradient sits on its own row, so the right bar's starts at y 33.
    EXPECT_FLOAT_EQ (fills[1].mPattern.mY1, 33.f);
}

TEST_F (LevelMeter, RmsReadoutApproachesASteadyLevelByEightPercentOfTheDistancePerFrame)
{
    set (mRMS, 0.1f, 0.1f);
    // Unlike the bar, the RMS readout is smoothed: each tick moves it 8% of the way to the target.
    // Starting from 0 toward 2/3, the first tick gives 0.0533, shown as −56.8.
    const float target = 2.f / 3.f;
    float expected = 0.f;
    for (int i = 1; i <= 30; ++i)
    {
        // The loop recomputes the same recurrence and compares every step, so a different rate or
        // a skipped first frame shows up at once.
        expected += (target - expected) * 0.08f;
        const auto calls = frame();
        ASSERT_NEAR (mMeter->rmsSmoothed (0), expected, 1e-5f) << "frame " << i;
        if (i == 1)
        {
            const auto t = callsOf (calls, "text");
            EXPECT_EQ (t[1].mText, "-56.8"); // 60 × 0.0533 − 60
            EXPECT_EQ (t[1].mColor, IColor::RGB (80, 160, 80));
            EXPECT_EQ (t[0].mText, kDash) << "no peak was reported";
        }
    }
    // After more than 300 further ticks, the remaining gap (0.92^331 of the start) is far below
    // display precision, so both RMS readouts show −20.0.
    frames (300);
    const auto t = callsOf (frame(), "text");
    EXPECT_EQ (t[1].mText, "-20.0");
    EXPECT_EQ (t[3].mText, "-20.0");
}

TEST_F (LevelMeter, ReadoutsAreRightAlignedInTheirHalves)
{
    set (mPeak, 1.f, 1.f);
    set (mRMS, 1.f, 1.f);
    // 200 ticks settle the smoothed RMS at full scale, so all four readouts show numbers rather
    // than dashes.
    frames (200);
    const auto texts = callsOf (frame(), "text");
    ASSERT_EQ (texts.size(), 4u);
    EXPECT_EQ (texts[0].mText, "0.0");
    EXPECT_EQ (texts[0].mColor, IColor::RGB (200, 180, 80));
    // A style matching the readout font with far alignment, used here only to measure each
    // string's width.
    const IText style (12.f, COLOR_WHITE, "Roboto-Regular", EAlign::Far);
    for (const auto& t : texts)
        EXPECT_NEAR (t.mArgs[0] + mG.MeasureText (style, t.mText.c_str()), t.mRect.R, 0.5f);
}

TEST_F (LevelMeter, NotANumberFromTheAudioSideReadsAsSilenceAndDoesNotStickInTheSmoothing)
{
    set (mRMS, kNaN, kNaN);
    set (mPeak, kNaN, kNaN);
    frames (3);
    EXPECT_EQ (mMeter->rmsSmoothed (0), 0.f);
    EXPECT_EQ (mMeter->peakHold (0), 0.f);
    set (mRMS, 1.f, 1.f);
    mG.Frame();
    // NaN input leaves both the smoothed RMS and the hold at 0. The next frame at full scale then
    // reaches exactly 0.08, one smoothing step from 0. Had a NaN entered the recurrence, the
    // result would have stayed NaN.
    EXPECT_NEAR (mMeter->rmsSmoothed (0), 0.08f, 1e-6f);
}

TEST (LevelMeterUnbound, NullPairsReadAsSilence)
{
    morl3test::TestDelegate dlg;
    RecorderBackend rec;
    IGraphics g (dlg, 400, 100, 60, 1.f, &rec);
    // Null pointers are accepted for both pairs. The meter then draws as if silent, with all four
    // readouts dashed.
    g.AttachControl (new InputMeterControl ({ 0, 0, 300, 23 }, nullptr, nullptr));
    g.Frame();
    const auto texts = textsOf (rec.Calls());
    EXPECT_EQ (texts, std::vector<std::string> (4, kDash));
}

// Gain-reduction meter -------------------------------------------------------------------------------

namespace
{
struct ReductionCase
{
    // Linear gain, the meter's range in dB, and the expected fill fraction.
    float gain, rangeDb, expected;
};

void PrintTo (const ReductionCase& c, std::ostream* os)
{
    *os << "gain " << c.gain << " over " << c.rangeDb << " dB";
}

class Reduction : public ::testing::TestWithParam<ReductionCase>
{
};
} // namespace

TEST_P (Reduction, MapsLinearGainOntoTheMetersRange)
{
    const auto& c = GetParam();
    // The reduction is the dB of gain loss divided by the range, clamped to 0…1. Gain 0.5 is 6.02
    // dB: a third of 18 and about half of 12. Unity or higher gives 0, gain at or below zero
    // counts as full reduction, and NaN counts as none.
    EXPECT_NEAR (GRMeterControl::reduction (c.gain, c.rangeDb), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Cases, Reduction,
    ::testing::Values (ReductionCase { 0.5f, 18.f, 0.3345f }, // expander: a third
        ReductionCase { 0.5f, 12.f, 0.5017f }, // compressor: half
        ReductionCase { 1.f, 12.f, 0.f }, ReductionCase { 2.f, 12.f, 0.f }, // unity and boost
        ReductionCase { 0.125f, 18.f, 1.f }, // 18.06 dB: just past full scale
        ReductionCase { 0.f, 12.f, 1.f }, ReductionCase { -1.f, 18.f, 1.f }, // zero gain: full
        ReductionCase { kNaN, 12.f, 0.f }),
    morl3test::CaseName {});

namespace
{
class GainReductionMeter : public MeterFixture
{
protected:
    // Each test attaches its own meter so it can choose the range and label, fed by the fixture's
    // gain pair.
    GRMeterControl* attach (float rangeDb, const char* label)
    {
        mMeter = static_cast<GRMeterControl*> (
            mG.AttachControl (new GRMeterControl (kBounds, mGain, label, rangeDb)));
        return mMeter;
    }

    // The bounds are 46 × 120: a 14-high label strip, then two 20 × 91 bars side by side with
    // 2-pixel margins and gap, then 9-high readouts beneath.
    static constexpr IRECT kBounds { 100.f, 50.f, 146.f, 170.f }; // bars 20 × 91
    // Gains start at unity, meaning no reduction on either channel.
    std::atomic<float> mGain[2] { 1.f, 1.f };
    GRMeterControl* mMeter = nullptr;
};
} // namespace

TEST_F (GainReductionMeter, SplitsItsRectangleIntoLabelTwoBarsAndReadouts)
{
    // The label runs across the top, the bars from y 66 to 157, and the readouts from 159 to 168,
    // each readout under its own bar.
    const auto l = GRMeterControl::layoutFor (kBounds);
    expectRect (l.label, { 100, 50, 146, 64 });
    expectRect (l.bar[0], { 102, 66, 122, 157 });
    expectRect (l.bar[1], { 124, 66, 144, 157 });
    expectRect (l.readout[0], { 102, 159, 122, 168 });
    expectRect (l.readout[1], { 124, 159, 144, 168 });
}

TEST_F (GainReductionMeter, UnityOrHigherGainShowsEmptyBarsAndOnlyTheLabel)
{
    attach (12.f, "COMP");
    // Unity on the left and a boost on the right both read as no reduction. Only the label text is
    // drawn, and both bars show just their background and outline.
    set (mGain, 1.f, 1.5f);
    for (int i = 0; i < 3; ++i)
    {
        const auto calls = frame();
        EXPECT_TRUE (gradientFills (calls).empty());
        EXPECT_TRUE (callsOf (calls, "drawLine").empty());
        const auto texts = callsOf (calls, "text");
        ASSERT_EQ (texts.size(), 1u);
        EXPECT_EQ (texts[0].mText, "COMP");
        EXPECT_EQ (texts[0].mColor, IColor::RGB (68, 68, 72));
        EXPECT_EQ (texts[0].mSize, 12.f);
        expectRect (texts[0].mRect, { 100, 50, 146, 64 });
        const auto fills = callsOf (calls, "fillRect");
        ASSERT_EQ (fills.size(), 2u);
        EXPECT_EQ (fills[0].mColor, IColor::RGB (22, 22, 24));
        const auto outlines = callsOf (calls, "drawRect");
        ASSERT_EQ (outlines.size(), 2u);
        EXPECT_EQ (outlines[1].mColor, IColor::RGB (38, 38, 42));
        EXPECT_EQ (outlines[1].mArgs, std::vector<float> { 0.5f });
        expectRect (outlines[1].mRect, { 124, 66, 144, 157 });
    }
    EXPECT_TRUE (mMeter->IsDirty()) << "redraws every frame";
}

namespace
{
struct HalfGainCase
{
    // The meter range and the fill fraction that a gain of 0.5 gives on it.
    float rangeDb, reduction;
};

void PrintTo (const HalfGainCase& c, std::ostream* os)
{
    *os << c.rangeDb << " dB range";
}

class GainReductionAtHalfGain : public GainReductionMeter, public ::testing::WithParamInterface<HalfGainCase>
{
};
} // namespace

TEST_P (GainReductionAtHalfGain, FillsItsShareOfTheBarFromTheBottomAndReadsSixDb)
{
    attach (GetParam().rangeDb, "EXP");
    set (mGain, 0.5f, 0.5f);
    const auto calls = frame();
    const auto fills = gradientFills (calls);
    ASSERT_EQ (fills.size(), 2u);
    // The fill grows from the bottom, so its top is bar top + (1 − reduction) × bar height. On the
    // 12 dB range that is 66 + (1 − 0.5017) × 91 ≈ 111.3.
    const float top = 66.f + (1.f - GetParam().reduction) * 91.f;
    expectRect (fills[0].mRect, { 102, top, 122, 157 });
    expectRect (fills[1].mRect, { 124, top, 144, 157 });
    // The gradient spans the whole bar, top to bottom.
    const IPattern& p = fills[0].mPattern;
    // The gradient is vertical and spans the full bar from y 66 to 157. The colours of the top
    // stops therefore only appear at deep reduction.
    EXPECT_FLOAT_EQ (p.mX1, 102.f);
    EXPECT_FLOAT_EQ (p.mX2, 102.f);
    EXPECT_FLOAT_EQ (p.mY1, 66.f);
    EXPECT_FLOAT_EQ (p.mY2, 157.f);
    expectStops (p,
        { { IColor::RGB (240, 160, 48), 0.f }, { IColor::RGB (210, 120, 40), 0.3f },
            { IColor::RGB (74, 143, 205), 0.65f }, { IColor::RGB (42, 90, 154), 1.f } });

    const auto texts = callsOf (calls, "text");
    ASSERT_EQ (texts.size(), 3u);
    EXPECT_EQ (texts[0].mText, "EXP");
    for (int c = 1; c <= 2; ++c)
    {
        // Readouts show dB of reduction, 6.02 rounded to one decimal, whatever the range, in the
        // colour of the gradient's first stop.
        EXPECT_EQ (texts[c].mText, "6.0");
        EXPECT_EQ (texts[c].mSize, 11.f);
        EXPECT_EQ (texts[c].mColor, IColor::RGB (240, 160, 48));
    }
    expectRect (texts[1].mRect, { 102, 159, 122, 168 });
    expectRect (texts[2].mRect, { 124, 159, 144, 168 });

    const auto lines = callsOf (calls, "drawLine");
    // Two lines per channel: the hold marker and its thinner white core. They run horizontally at
    // the fill's top, because hold and live value are equal on the first frame.
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0].mColor, IColor::RGB (240, 160, 48));
    EXPECT_NEAR (lines[0].mArgs[1], top, 1e-3f);
    EXPECT_EQ (lines[0].mArgs[0], 102.f);
    EXPECT_EQ (lines[0].mArgs[2], 122.f);
    EXPECT_FLOAT_EQ (lines[0].mArgs[4], 1.5f);
    EXPECT_EQ (lines[1].mColor, IColor::RGBA (255, 255, 255, 100));
    EXPECT_FLOAT_EQ (lines[1].mArgs[4], 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Ranges, GainReductionAtHalfGain,
    ::testing::Values (HalfGainCase { 18.f, 0.334478f }, // expander: 6.0206 dB of 18
        HalfGainCase { 12.f, 0.501717f }),
    morl3test::CaseName {}); // compressor: of 12

TEST_F (GainReductionMeter, HeldReductionStaysNinetyFramesThenFallsAndItsReadoutDisappears)
{
    attach (12.f, "COMP");
    // One frame at gain 0.5 on the left sets a 90-frame hold, then the gain returns to unity. The
    // bar follows the live value and empties at once, while the readout keeps the held 6.0.
    set (mGain, 0.5f, 1.f);
    mG.Frame();
    set (mGain, 1.f, 1.f);
    for (int i = 0; i < 90; ++i)
    {
        const auto calls = frame();
        ASSERT_TRUE (gradientFills (calls).empty()) << "the bar shows the live value";
        ASSERT_EQ (textsOf (calls), (std::vector<std::string> { "COMP", "6.0" })) << "frame " << i;
    }
    frames (1);
    // After the hold, the value falls 0.004 per tick, so 0.5017 becomes 0.4977. 124 more ticks
    // leave about 0.0017, still above 0; the next clamps it to 0, and the readout and marker
    // vanish.
    EXPECT_NEAR (mMeter->hold (0), 0.5017f - 0.004f, 1e-4f);
    frames (124); // 0.5017 / 0.004 = 125.4 steps
    EXPECT_GT (mMeter->hold (0), 0.f);
    EXPECT_LT (mMeter->hold (0), 0.004f);
    const auto last = frame();
    EXPECT_EQ (mMeter->hold (0), 0.f);
    EXPECT_EQ (textsOf (last), std::vector<std::string> { "COMP" });
    EXPECT_TRUE (callsOf (last, "drawLine").empty());
}

TEST_F (GainReductionMeter, ChannelsHoldIndependentlyAndADeeperReductionRaisesTheHoldAtOnce)
{
    attach (18.f, "EXP");
    set (mGain, 0.5f, 1.f);
    mG.Frame();
    // The right channel stayed at unity, so it never gets a hold.
    EXPECT_EQ (mMeter->hold (1), 0.f);
    set (mGain, 0.25f, 1.f);
    const auto texts = textsOf (frame());
    // Gain 0.25 is 12.04 dB, which is 0.6689 of 18 and above the held 0.3345. The hold jumps up
    // and its counter restarts at 90, and the right channel still adds no readout.
    EXPECT_NEAR (mMeter->hold (0), 0.6689f, 1e-4f);
    EXPECT_EQ (mMeter->holdFrames (0), 90);
    EXPECT_EQ (texts, (std::vector<std::string> { "EXP", "12.0" }));
}

TEST_F (GainReductionMeter, ZeroGainFillsTheWholeBarAndReadsTheFullRange)
{
    attach (18.f, "EXP");
    set (mGain, 0.f, 0.f);
    const auto calls = frame();
    const auto fills = gradientFills (calls);
    ASSERT_EQ (fills.size(), 2u);
    // Zero gain clamps to full reduction, so both bars fill completely and each readout shows the
    // whole range, 18.0.
    expectRect (fills[0].mRect, { 102, 66, 122, 157 });
    EXPECT_EQ (textsOf (calls), (std::vector<std::string> { "EXP", "18.0", "18.0" }));
}

TEST (GainReductionMeterUnbound, NullPairReadsAsNoReduction)
{
    morl3test::TestDelegate dlg;
    RecorderBackend rec;
    IGraphics g (dlg, 400, 200, 60, 1.f, &rec);
    // With no gain pair, the meter reads as unity and only the label is drawn.
    g.AttachControl (new GRMeterControl ({ 0, 0, 46, 120 }, nullptr, "COMP", 12.f));
    g.Frame();
    EXPECT_EQ (textsOf (rec.Calls()), std::vector<std::string> { "COMP" });
}

// Gallery --------------------------------------------------------------------------------------------

TEST (MetersGallery, RendersBothMetersToAPng)
{
    morl3test::TestDelegate dlg;
    // No recorder is passed and the scale is 2, so this editor draws through Cairo at twice the
    // logical size. A pixel at logical (x, y) sits at (2x, 2y).
    IGraphics g (dlg, 360, 140, 60, 2.f);
    g.SetResourcePath (morl3test::editorFontDir());
    // The font is loaded from the test font directory so the readouts render with real glyphs in
    // the picture.
    EXPECT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground (IColor::RGB (18, 18, 18));

    SharedState shared; // the plug-in's meters; the output stays silent
    // Does the same as the fixture's set; it is repeated here because this test does not use the
    // fixture.
    const auto set = [] (std::atomic<float> (&pair)[2], float left, float right)
    {
        pair[0].store (left);
        pair[1].store (right);
    };
    set (shared.inputPeak, 0.9f, 0.5f);
    set (shared.inputRMS, 0.3f, 0.12f);
    set (shared.expanderGain, 0.5f, 0.7f);
    set (shared.compressorGain, 0.35f, 0.35f);
    g.AttachControl (new InputMeterControl ({ 10, 10, 250, 33 }, shared.inputPeak, shared.inputRMS));
    // The output meter's pairs are never set in shared, and the probes below expect its bars to be
    // empty.
    g.AttachControl (new InputMeterControl ({ 10, 40, 250, 63 }, shared.outputPeak, shared.outputRMS));
    g.AttachControl (new GRMeterControl ({ 270, 10, 310, 130 }, shared.expanderGain, "EXP", 18.f));
    g.AttachControl (new GRMeterControl ({ 315, 10, 355, 130 }, shared.compressorGain, "COMP", 12.f));
    // 40 ticks let the smoothed RMS readouts move most of the way toward their targets before the
    // picture is written.
    for (int i = 0; i < 40; ++i)
        g.Frame();

    const auto dir = morl3test::editorPngDir();
    const auto* cairo = g.GetCairoBackend();
    ASSERT_TRUE (cairo->WritePNG ((dir / "meters@2x.png").string()));

    const auto at = [cairo] (float x, float y) { return cairo->PixelAt (int (x * 2.f), int (y * 2.f)); };
    // Pixels are packed 32-bit values with blue in the low byte, green above it and red above
    // that; these helpers extract each channel.
    const auto green = [] (std::uint32_t px) { return (px >> 8) & 0xFFu; };
    const auto red = [] (std::uint32_t px) { return (px >> 16) & 0xFFu; };
    const auto blue = [] (std::uint32_t px) { return px & 0xFFu; };
    // Input meter: green near the left of the filled left bar, empty background past the RMS level.
    EXPECT_GT (green (at (30, 15)), red (at (30, 15)));
    // The expected value is the empty-bar background 14, 14, 16 with full alpha, so no fill
    // reaches x 150 on the left input bar.
    EXPECT_EQ (at (150, 15), 0xFF0E0E10u);
    // Output meter: silent, empty bar.
    EXPECT_EQ (at (30, 45), 0xFF0E0E10u);
    // Expander: blue near the bottom of the filled bar, empty at the top.
    EXPECT_GT (blue (at (280, 112)), red (at (280, 112)));
    // The same check for the reduction meter's background 22, 22, 24. The expander's left bar is
    // filled about a third from the bottom, so it is empty near its top.
    EXPECT_EQ (at (280, 30), 0xFF161618u);
}
