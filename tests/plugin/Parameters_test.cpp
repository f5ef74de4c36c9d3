// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter table: names, kinds, ranges, defaults, steps, labels and item texts of all 86.
#include "plugin/Parameters.h"

#include "../platform/iplug/EnumPrinters.h"
#include "CaseName.h"
#include "iplug/IParam.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using DSPToolkit::EQBandType;

namespace
{
using Kind = iplug::IParam::EParamType;
// Short aliases for the four parameter kinds keep each row of the table on one or two lines.
constexpr Kind kDouble = Kind::kTypeDouble, kBool = Kind::kTypeBool, kEnum = Kind::kTypeEnum,
               kInt = Kind::kTypeInt;

// One expected parameter. A band row stands for all eight bands: its name is a printf format that
// takes the band number, and its index is band 1's index, which the test shifts per band.
struct Row
{
    int index; // for band rows: the offset within band 1 (8 … 15)
    const char* name;
    Kind kind;
    // The default, minimum, maximum and step are compared by exact equality, so they must be
    // written exactly as the parameters define them.
    double def, min, max, step;
    const char* label;
    // The display texts in item order. They are empty for double and int parameters, which show
    // numbers instead.
    std::vector<const char*> items;
    bool perBand = false;
};

// The 22 single rows plus 8 band rows repeated over 8 bands give 22 + 64 = 86 parameters, which
// must equal kNumParams.
std::vector<Row> table()
{
    // Every bool parameter shares these two texts, with item 0 as "off" and item 1 as "on".
    const std::vector<const char*> offOn { "off", "on" };
    return {
        { kInputGain, "Input Gain", kDouble, 0, -24, 24, 0.5, "dB", {} },
        { kInputPolarity, "Input Polarity", kBool, 0, 0, 1, 1, "", offOn },
        { kExpThreshold, "Exp Threshold", kDouble, -72, -72, 0, 0.5, "dB", {} },
        { kExpRatio, "Exp Ratio", kDouble, 2, 2, 12, 0.5, "", {} },
        { kExpRange, "Exp Range", kDouble, 40, 6, 60, 1, "dB", {} },
        { kExpAttack, "Exp Attack", kDouble, 10, 1, 200, 1, "ms", {} },
        { kExpRelease, "Exp Release", kDouble, 100, 1, 500, 10, "ms", {} },
        { kExpanderActive, "Expander Active", kBool, 0, 0, 1, 1, "", offOn },
        { kBand1Enabled, "Band %d Enabled", kBool, 0, 0, 1, 1, "", offOn, true },
        { kBand1Type, "Band %d Type", kEnum, 2, 0, 4, 1, "",
            { "High Pass", "Low Shelf", "Bell", "High Shelf", "Low Pass" }, true },
        { kBand1Freq, "Band %d Freq", kDouble, 1000, 20, 20000, 1, "Hz", {}, true },
        { kBand1Gain, "Band %d Gain", kDouble, 0, -24, 24, 0.5, "dB", {}, true },
        { kBand1Q, "Band %d Q", kDouble, 1, 0.1, 10, 0.1, "", {}, true },
        { kBand1Muted, "Band %d Muted", kBool, 0, 0, 1, 1, "", offOn, true },
        { kBand1Solo, "Band %d Solo", kBool, 0, 0, 1, 1, "", offOn, true },
        { kBand1Slope, "Band %d Slope", kInt, 1, 1, 4, 1, "", {}, true },
        { kCompThreshold, "Comp Threshold", kDouble, 0, -64, 0, 0.5, "dB", {} },
        { kCompRatio, "Comp Ratio", kDouble, 2, 2, 24, 0.5, "", {} },
        { kCompKnee, "Comp Knee", kDouble, 3, 0, 12, 0.5, "dB", {} },
        { kCompAttack, "Comp Attack", kDouble, 10, 0, 100, 0.5, "ms", {} },
        { kCompRelease, "Comp Release", kDouble, 30, 10, 500, 10, "ms", {} },
        { kCompressorActive, "Compressor Active", kBool, 0, 0, 1, 1, "", offOn },
        { kDriveActive, "Drive Active", kBool, 0, 0, 1, 1, "", offOn },
        { kDriveAmount, "Drive Amount", kDouble, 0, 0, 24, 0.5, "dB", {} },
        { kDriveMode, "Drive Mode", kEnum, 0, 0, 3, 1, "", { "TUBE", "TAPE", "JFET", "BJT" } },
        { kDriveMakeup, "Drive Makeup", kDouble, 0, -24, 12, 0.5, "dB", {} },
        { kDriveMix, "Drive Mix", kDouble, 100, 0, 100, 1, "%", {} },
        { kCompMix, "Comp Mix", kDouble, 100, 0, 100, 1, "%", {} },
        { kEQActive, "EQ Active", kBool, 1, 0, 1, 1, "", offOn },
        { kOutputGain, "Output Gain", kDouble, 0, -24, 24, 0.5, "dB", {} },
    };
}

// Fixture that defines the parameters in place, so every test starts with each parameter at its
// default value.
class DefinedParameters : public ::testing::Test
{
protected:
    DefinedParameters() { defineParameters (mParams.data()); }
    std::array<iplug::IParam, kNumParams> mParams;
};

TEST_F (DefinedParameters, EveryIndexMatchesItsRowOfTheTable)
{
    // Counts how many table entries land on each index. The check after the loops demands exactly
    // one per index, so a gap or an overlap in the layout fails there.
    std::array<int, kNumParams> seen {};
    for (const Row& row : table())
    {
        for (int band = 0; band < (row.perBand ? kNumBands : 1); ++band)
        {
            // Band rows step by kNumBandParams per band. For example, Band 3 Slope is kBand1Slope
            // (15) + 2 × 8 = 31, which matches kBand3Slope.
            const int idx = row.index + band * kNumBandParams;
            char name[64];
            // The band number is 1-based in names. Single rows have no %d, so the extra argument
            // is ignored.
            std::snprintf (name, sizeof (name), row.name, band + 1);
            SCOPED_TRACE (name);
            ++seen[static_cast<std::size_t> (idx)];
            const iplug::IParam& p = mParams[static_cast<std::size_t> (idx)];
            EXPECT_STREQ (p.GetName(), name);
            EXPECT_EQ (p.Type(), row.kind);
            EXPECT_EQ (p.GetDefault(), row.def);
            // A freshly defined parameter must hold its default and not some other initial value.
            EXPECT_EQ (p.Value(), row.def);
            EXPECT_EQ (p.GetMin(), row.min);
            EXPECT_EQ (p.GetMax(), row.max);
            EXPECT_EQ (p.GetStep(), row.step);
            EXPECT_STREQ (p.GetLabel(), row.label);
            // This is an ASSERT so that a count mismatch stops the test before the loop reads past
            // the end of row.items.
            ASSERT_EQ (p.NDisplayTexts(), static_cast<int> (row.items.size()));
            for (int i = 0; i < p.NDisplayTexts(); ++i)
                EXPECT_STREQ (p.GetDisplayText (i), row.items[static_cast<std::size_t> (i)]);
            // Every kind except double counts as stepped. That is why Set rounds bools, enums and
            // ints but leaves doubles alone.
            EXPECT_EQ (p.GetStepped(), row.kind != kDouble);
        }
    }
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (seen[static_cast<std::size_t> (i)], 1) << "index " << i;
}

// Layout: 8 global parameters at 0–7, then 8 bands of 8 at 8–71, then the compressor, drive, EQ
// and output parameters at 72–85.
TEST (ParameterIndices, FollowTheFixedLayout)
{
    EXPECT_EQ (kNumParams, 86);
    EXPECT_EQ (kNumBands, 8);
    EXPECT_EQ (kNumBandParams, 8);
    EXPECT_EQ (kExpanderActive, 7);
    EXPECT_EQ (kBand1Enabled, 8);
    EXPECT_EQ (kBand3Slope, 8 * 3 + 7);
    EXPECT_EQ (kBand8Slope, 71);
    EXPECT_EQ (kCompThreshold, 72);
    EXPECT_EQ (kCompMix, 83); // after the drive parameters, not beside the compressor's
    EXPECT_EQ (kOutputGain, 85);
    // Band numbers are 0-based here: band 2 is Band 3, and offset 7 is the slope, so 8 + 2 × 8 + 7
    // = 31.
    EXPECT_EQ (bandParamIndex (2, kBand1Slope - kBand1Enabled), kBand3Slope);
    // Control tags and preset kinds are pinned to fixed numbers as well as the parameter indices.
    EXPECT_EQ (kCtrlTagBandList, 100);
    EXPECT_EQ (kCtrlTagStatusBar, 101);
    EXPECT_EQ (kCtrlTagGainStageOverlay, 200);
    EXPECT_EQ (kCtrlTagAutoMatchOverlay, 201);
    EXPECT_EQ (kCtrlTagPresetStrip, 300);
    EXPECT_EQ (static_cast<int> (EPresetKind::kPresetNone), 0);
    EXPECT_EQ (static_cast<int> (EPresetKind::kPresetFactory), 1);
    EXPECT_EQ (static_cast<int> (EPresetKind::kPresetUser), 2);
}

// The audio chain and the editor's curve both map the items through this one function.
TEST (BandTypeItems, MapToTheFilterKindsAsTheAudioChainAndTheCurveMapThem)
{
    EXPECT_EQ (bandTypeForItem (0), EQBandType::kHighPass);
    EXPECT_EQ (bandTypeForItem (1), EQBandType::kLowShelf);
    EXPECT_EQ (bandTypeForItem (2), EQBandType::kPeak);
    EXPECT_EQ (bandTypeForItem (3), EQBandType::kHighShelf);
    EXPECT_EQ (bandTypeForItem (4), EQBandType::kLowPass);
    // Items outside 0–4 fall back to the bell filter, just like item 2.
    EXPECT_EQ (bandTypeForItem (-1), EQBandType::kPeak);
    EXPECT_EQ (bandTypeForItem (5), EQBandType::kPeak);
}

// Checks every pair once (i < j) for distinct names, since the state block finds parameters by
// name. It also limits each name to 31 characters.
TEST_F (DefinedParameters, NamesAreUniqueAndFitTheHostsTitleLength)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        EXPECT_LE (std::strlen (mParams[static_cast<std::size_t> (i)].GetName()), 31u);
        for (int j = i + 1; j < kNumParams; ++j)
            EXPECT_STRNE (mParams[static_cast<std::size_t> (i)].GetName(),
                mParams[static_cast<std::size_t> (j)].GetName());
    }
}

// One call to Set: the index of the parameter, the value passed in, and the value expected to be
// stored.
struct SetCase
{
    int index;
    double set, stored;
};

// Lets gtest print a readable description of each case instead of raw bytes.
void PrintTo (const SetCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " set to " << c.set;
}

class SettingAValue : public DefinedParameters, public ::testing::WithParamInterface<SetCase>
{
};
// Set rounds stepped kinds to whole numbers with halves going away from zero, then limits the
// result to the range. For example, Drive Mode at −0.5 rounds to −1, then is limited to 0.
TEST_P (SettingAValue, RoundsSteppedKindsThenLimitsToTheRange)
{
    auto& p = mParams[static_cast<std::size_t> (GetParam().index)];
    p.Set (GetParam().set);
    EXPECT_EQ (p.Value(), GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P (Cases, SettingAValue,
    ::testing::Values (SetCase { kBand3Slope, 2.5, 3 }, // halves away from zero
        SetCase { kBand3Slope, 2.4, 2 }, SetCase { kBand3Slope, 9, 4 },
        SetCase { kBand3Freq, 10, 20 }, // limited to the range
        SetCase { kBand3Freq, 50000, 20000 },
        SetCase { kInputGain, 0.3, 0.3 }, // doubles are not rounded to their step
        SetCase { kInputPolarity, 0.5, 1 }, SetCase { kInputPolarity, 0.49, 0 },
        SetCase { kDriveMode, 2.5, 3 }, SetCase { kDriveMode, -0.5, 0 }, // −1 after rounding, then limited
        SetCase { kCompMix, -3, 0 }),
    morl3test::CaseName {});

// NaN and both infinities are passed through both Set and SetNormalized. The value 3.5 set before
// them must survive every one of these calls.
TEST_F (DefinedParameters, NonFiniteValuesAreRefused)
{
    auto& gain = mParams[kOutputGain];
    gain.Set (3.5);
    for (double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        gain.Set (bad);
        gain.SetNormalized (bad);
        EXPECT_EQ (gain.Value(), 3.5);
    }
}

// The one step grid of every edit that lands a value on a parameter's step (the snapping knobs, APPLY, the
// drive link): the minimum plus whole steps, ties to the point farther from 0.
struct GridCase
{
    const char* name;
    double min, max, step; // for a name of the table: its own range and step
    // The value handed to the snapping function, and the plain value expected after converting the
    // result back from normalized.
    double plain, snapped;
};

void PrintTo (const GridCase& c, std::ostream* os)
{
    *os << c.name << " " << c.min << " to " << c.max << " step " << c.step << ", " << c.plain;
}

class StepGrid : public DefinedParameters, public ::testing::WithParamInterface<GridCase>
{
protected:
    /// The parameter of the table with the case's name, or one defined with the case's range.
    const iplug::IParam& param()
    {
        // Names are matched exactly, so "Ratio" does not find "Comp Ratio".
        for (const auto& p : mParams)
            if (std::strcmp (p.GetName(), GetParam().name) == 0)
                return p;
        // A case whose name is not a parameter gets a double defined with the case's range and
        // step, with its default at the minimum.
        mOwn.InitDouble (GetParam().name, GetParam().min, GetParam().min, GetParam().max, GetParam().step);
        return mOwn;
    }
    // Kept in the fixture so that the reference returned by param stays valid for the whole test.
    iplug::IParam mOwn;
};

TEST_P (StepGrid, SnapsToTheMinimumPlusWholeStepsTiesAwayFromZero)
{
    const auto& c = GetParam();
    const iplug::IParam& p = param();
    // Guards table-named cases: if a parameter's range or step changes, the test fails here
    // instead of reporting a confusing snap.
    ASSERT_EQ (p.GetMin(), c.min);
    ASSERT_EQ (p.GetMax(), c.max);
    ASSERT_EQ (p.GetStep(), c.step);
    // The snap comes back normalized, so it is checked in plain units through FromNormalized.
    // EXPECT_DOUBLE_EQ absorbs the rounding of that round trip.
    const double n = stepSnappedNormalized (p, c.plain);
    EXPECT_DOUBLE_EQ (p.FromNormalized (n), c.snapped);
    // The normalized result stays within 0–1 even for inputs outside the range, such as −20 or
    // −30.
    EXPECT_GE (n, 0.0);
    EXPECT_LE (n, 1.0);
}

// A tie picks the grid point with the larger magnitude, not the higher step count. For Exp Release
// at 6, the neighbours 1 and 11 are equally near, so it takes 11. For Offset at −0.5, between
// −0.75 and −0.25, it takes −0.75. At 496 the neighbours are 491 and 501; 501 wins the tie and is
// then limited to the maximum of 500.
INSTANTIATE_TEST_SUITE_P (Cases, StepGrid,
    ::testing::Values ( // minimum off the multiples of the step: 1, 11, 21 …, 491, then the maximum
        GridCase { "Exp Release", 1, 500, 10, 1, 1 }, GridCase { "Exp Release", 1, 500, 10, 5, 1 },
        GridCase { "Exp Release", 1, 500, 10, 10, 11 }, GridCase { "Exp Release", 1, 500, 10, 6, 11 }, // tie
        GridCase { "Exp Release", 1, 500, 10, 100, 101 }, GridCase { "Exp Release", 1, 500, 10, 495, 491 },
        GridCase { "Exp Release", 1, 500, 10, 496, 500 }, GridCase { "Exp Release", 1, 500, 10, -20, 1 },
        GridCase { "Quarter", 0.25, 10, 1, 0.75, 1.25 }, GridCase { "Quarter", 0.25, 10, 1, 1.7, 1.25 },
        GridCase { "Quarter", 0.25, 10, 1, 9.9, 10 },
        // a negative minimum off the grid: …, -0.75, -0.25, 0.25, 0.75 …
        GridCase { "Offset", -2.75, 3, 0.5, 0.5, 0.75 }, GridCase { "Offset", -2.75, 3, 0.5, -0.5, -0.75 },
        GridCase { "Offset", -2.75, 3, 0.5, -2.6, -2.75 }, GridCase { "Offset", -2.75, 3, 0.5, 1.1, 1.25 },
        // the minimum on the grid: the multiples of the step
        GridCase { "Input Gain", -24, 24, 0.5, 3.3, 3.5 }, GridCase { "Input Gain", -24, 24, 0.5, 3.25, 3.5 },
        GridCase { "Input Gain", -24, 24, 0.5, -3.25, -3.5 },
        GridCase { "Input Gain", -24, 24, 0.5, -30, -24 },
        GridCase { "Drive Makeup", -24, 12, 0.5, -7.75, -8 },
        GridCase { "Comp Ratio", 2, 24, 0.5, 2.25, 2.5 }, GridCase { "Ratio", 1, 20, 0.5, 1.2, 1 },
        GridCase { "Ratio", 1, 20, 0.5, 1.25, 1.5 }, GridCase { "Ratio", 1, 20, 0.5, 1.75, 2 },
        GridCase { "Ratio", 1, 20, 0.5, 19.9, 20 }, GridCase { "Trim", -3, 3, 0.5, -2.75, -3 },
        GridCase { "Trim", -3, 3, 0.5, 2.75, 3 },
        GridCase { "Free", 0, 10, 0, 3.14, 3.14 }), // no step: only limited
    morl3test::CaseName {});

struct DisplayCase
{
    int index;
    double value;
    const char* text;
};

void PrintTo (const DisplayCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " at " << c.value;
}

class DisplayText : public DefinedParameters, public ::testing::WithParamInterface<DisplayCase>
{
};
// Decimals follow the step. A step of 0.5 or 0.1 shows one decimal ("-3.5", "0.7"), while steps of
// 1 or 10 show none ("1000", "120"). Bools and enums show their item text, and int slope shows a
// plain number.
TEST_P (DisplayText, ShowsAsManyDecimalsAsTheStepNeedsOrTheItem)
{
    EXPECT_EQ (
        mParams[static_cast<std::size_t> (GetParam().index)].GetDisplay (GetParam().value), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P (Cases, DisplayText,
    ::testing::Values (DisplayCase { kInputGain, -3.5, "-3.5" }, DisplayCase { kBand1Q, 0.7, "0.7" },
        DisplayCase { kBand1Freq, 1000, "1000" }, DisplayCase { kExpRelease, 120, "120" },
        DisplayCase { kBand1Type, 2, "Bell" }, DisplayCase { kBand1Type, 4, "Low Pass" },
        DisplayCase { kDriveMode, 3, "BJT" }, DisplayCase { kEQActive, 1, "on" },
        DisplayCase { kBand1Slope, 3, "3" }),
    morl3test::CaseName {});
} // namespace
