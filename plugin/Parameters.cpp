// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter table.
#include "Parameters.h"

#include "iplug/IParam.h"

#include <cmath>
#include <cstdio>

namespace BrisvaleAudio
{
namespace
{
// Fills the eight parameters of one band, each at bandParamIndex (band, offset). Band 2's "Freq",
// for example, lands at 8 + 2 * 8 + 2 = 26, which is kBand3Freq.
void defineBand (iplug::IParam* params, int band)
{
    const int b = band + 1; // names count bands from 1
    char name[32];
    // Formats the display name into the shared buffer just before the Init call that takes it, so
    // each call sees its own name (for band 2, "Band 3 Freq").
    auto param = [&] (int offset, const char* format) -> iplug::IParam&
    {
        std::snprintf (name, sizeof (name), format, b);
        return params[bandParamIndex (band, offset)];
    };
    param (kBandEnabled, "Band %d Enabled").InitBool (name, false);
    const auto& items = kBandTypeItemNames;
    // Ties the item list below to kNumBandTypeItems, so a new item in Parameters.h fails to
    // compile until it is listed here as well.
    static_assert (kNumBandTypeItems == 5, "every item below");
    // The default item is Bell; "High Pass" and "Low Pass" use the slope below in place of gain
    // and Q.
    param (kBandType, "Band %d Type")
        .InitEnum (name, kBandItemBell, { items[0], items[1], items[2], items[3], items[4] });
    param (kBandFreq, "Band %d Freq").InitDouble (name, 1000.0, 20.0, 20000.0, 1.0, "Hz");
    param (kBandGain, "Band %d Gain").InitDouble (name, 0.0, -24.0, 24.0, 0.5, "dB");
    param (kBandQ, "Band %d Q").InitDouble (name, 1.0, 0.1, 10.0, 0.1);
    param (kBandMuted, "Band %d Muted").InitBool (name, false);
    param (kBandSolo, "Band %d Solo").InitBool (name, false);
    // The slope is a whole number from 1 to 4, starting at 1.
    param (kBandSlope, "Band %d Slope").InitInt (name, 1, 1, 4);
}
} // namespace

// Each call writes its own index, so the order here doesn't change any id. With the band loop
// filling 8…71, the calls cover every index 0…85 exactly once.
void defineParameters (iplug::IParam* params)
{
    params[kInputGain].InitDouble ("Input Gain", 0.0, -24.0, 24.0, 0.5, "dB");
    params[kInputPolarity].InitBool ("Input Polarity", false);
    params[kExpThreshold].InitDouble ("Exp Threshold", -72.0, -72.0, 0.0, 0.5, "dB");
    params[kExpRatio].InitDouble ("Exp Ratio", 2.0, 2.0, 12.0, 0.5);
    params[kExpRange].InitDouble ("Exp Range", 40.0, 6.0, 60.0, 1.0, "dB");
    params[kExpAttack].InitDouble ("Exp Attack", 10.0, 1.0, 200.0, 1.0, "ms");
    params[kExpRelease].InitDouble ("Exp Release", 100.0, 1.0, 500.0, 10.0, "ms");
    params[kExpanderActive].InitBool ("Expander Active", false);

    for (int band = 0; band < kNumBands; ++band)
        defineBand (params, band);

    params[kCompThreshold].InitDouble ("Comp Threshold", 0.0, -64.0, 0.0, 0.5, "dB");
    params[kCompRatio].InitDouble ("Comp Ratio", 2.0, 2.0, 24.0, 0.5);
    params[kCompKnee].InitDouble ("Comp Knee", 3.0, 0.0, 12.0, 0.5, "dB");
    params[kCompAttack].InitDouble ("Comp Attack", 10.0, 0.0, 100.0, 0.5, "ms");
    params[kCompRelease].InitDouble ("Comp Release", 30.0, 10.0, 500.0, 10.0, "ms");
    params[kCompressorActive].InitBool ("Compressor Active", false);
    params[kCompMix].InitDouble ("Comp Mix", 100.0, 0.0, 100.0, 1.0, "%");

    params[kDriveActive].InitBool ("Drive Active", false);
    params[kDriveAmount].InitDouble ("Drive Amount", 0.0, 0.0, 24.0, 0.5, "dB");
    // The items are indexed 0…3 in this order, and the default 0 is "TUBE".
    params[kDriveMode].InitEnum ("Drive Mode", 0, { "TUBE", "TAPE", "JFET", "BJT" });
    params[kDriveMakeup].InitDouble ("Drive Makeup", 0.0, -24.0, 12.0, 0.5, "dB");
    params[kDriveMix].InitDouble ("Drive Mix", 100.0, 0.0, 100.0, 1.0, "%");
    params[kEQActive].InitBool ("EQ Active", true);
    params[kOutputGain].InitDouble ("Output Gain", 0.0, -24.0, 24.0, 0.5, "dB");
}

double stepSnappedNormalized (const iplug::IParam& param, double plain) noexcept
{
    // A step of 0 or less skips the snapping, and the plain value goes straight to ToNormalized.
    if (const double step = param.GetStep(); step > 0.0)
    {
        // Counted from the grid point nearest 0 (std::remainder is exact): a minimum on the multiples of the
        // step gives the multiples themselves, as round (plain / step) * step, and std::round then sends a
        // value halfway between two points to the one farther from 0.
        const double origin = std::remainder (param.GetMin(), step);
        // "Exp Release": 37 gives (37 − 1) / 10 = 3.6, which rounds to 4 and returns 41. The
        // halfway value 16 gives 1.5, which rounds to 2 and returns 21.
        plain = std::round ((plain - origin) / step) * step + origin;
    }
    return param.ToNormalized (plain);
}
} // namespace BrisvaleAudio
