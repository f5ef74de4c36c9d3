// SPDX-License-Identifier: GPL-3.0-or-later
// The 86 parameter indices, the control tags and preset kinds, and the one parameter table.
#pragma once

#include "toolkit/BiquadDesign.h"

#include <array>

namespace iplug
{
class IParam;
}

namespace BrisvaleAudio
{
// The indices here (parameters, band offsets, "Band %d Type" items, control tags) stay unscoped enums on an
// int: the framework takes them as plain ints, as host ids and in index arithmetic. Modes are enum class.

/// Parameter indices. Never renumber: the editor binds by index and hosts automate by id.
enum EParams : int
{
    kInputGain = 0,
    kInputPolarity = 1,
    kExpThreshold = 2,
    kExpRatio = 3,
    kExpRange = 4,
    kExpAttack = 5,
    kExpRelease = 6,
    kExpanderActive = 7,
    kBand1Enabled = 8,
    kBand1Type = 9,
    kBand1Freq = 10,
    kBand1Gain = 11,
    kBand1Q = 12,
    kBand1Muted = 13,
    kBand1Solo = 14,
    kBand1Slope = 15,
    kBand2Enabled = 16,
    kBand2Type = 17,
    kBand2Freq = 18,
    kBand2Gain = 19,
    kBand2Q = 20,
    kBand2Muted = 21,
    kBand2Solo = 22,
    kBand2Slope = 23,
    kBand3Enabled = 24,
    kBand3Type = 25,
    kBand3Freq = 26,
    kBand3Gain = 27,
    kBand3Q = 28,
    kBand3Muted = 29,
    kBand3Solo = 30,
    kBand3Slope = 31,
    kBand4Enabled = 32,
    kBand4Type = 33,
    kBand4Freq = 34,
    kBand4Gain = 35,
    kBand4Q = 36,
    kBand4Muted = 37,
    kBand4Solo = 38,
    kBand4Slope = 39,
    kBand5Enabled = 40,
    kBand5Type = 41,
    kBand5Freq = 42,
    kBand5Gain = 43,
    kBand5Q = 44,
    kBand5Muted = 45,
    kBand5Solo = 46,
    kBand5Slope = 47,
    kBand6Enabled = 48,
    kBand6Type = 49,
    kBand6Freq = 50,
    kBand6Gain = 51,
    kBand6Q = 52,
    kBand6Muted = 53,
    kBand6Solo = 54,
    kBand6Slope = 55,
    kBand7Enabled = 56,
    kBand7Type = 57,
    kBand7Freq = 58,
    kBand7Gain = 59,
    kBand7Q = 60,
    kBand7Muted = 61,
    kBand7Solo = 62,
    kBand7Slope = 63,
    kBand8Enabled = 64,
    kBand8Type = 65,
    kBand8Freq = 66,
    kBand8Gain = 67,
    kBand8Q = 68,
    kBand8Muted = 69,
    kBand8Solo = 70,
    kBand8Slope = 71,
    kCompThreshold = 72,
    kCompRatio = 73,
    kCompKnee = 74,
    kCompAttack = 75,
    kCompRelease = 76,
    kCompressorActive = 77,
    kDriveActive = 78,
    kDriveAmount = 79,
    kDriveMode = 80,
    kDriveMakeup = 81,
    kDriveMix = 82,
    kCompMix = 83,
    kEQActive = 84,
    kOutputGain = 85,
    kNumParams = 86
};

constexpr int kNumBands = 8;
constexpr int kNumBandParams = 8;

/// A band parameter's offset from the band's "Enabled", in table order.
enum EBandParams : int
{
    kBandEnabled = 0,
    kBandType = 1,
    kBandFreq = 2,
    kBandGain = 3,
    kBandQ = 4,
    kBandMuted = 5,
    kBandSolo = 6,
    kBandSlope = 7
};
static_assert (kBand1Type - kBand1Enabled == kBandType && kBand1Slope - kBand1Enabled == kBandSlope
    && kBand2Enabled - kBand1Enabled == kNumBandParams && kBandSlope + 1 == kNumBandParams);

/// Index of a band parameter: band 0…7, offset one of EBandParams.
constexpr int bandParamIndex (int band, int offset) noexcept
{
    return kBand1Enabled + band * kNumBandParams + offset;
}

/// The items of "Band %d Type", in item order.
enum EBandTypeItems : int
{
    kBandItemHighPass = 0,
    kBandItemLowShelf = 1,
    kBandItemBell = 2,
    kBandItemHighShelf = 3,
    kBandItemLowPass = 4,
    kNumBandTypeItems = 5
};
inline constexpr std::array<const char*, kNumBandTypeItems> kBandTypeItemNames { "High Pass", "Low Shelf",
    "Bell", "High Shelf", "Low Pass" };

/// "Band %d Type" item → filter kind, for the audio chain and the editor's curve alike; an item outside the
/// list is a peak.
constexpr DSPToolkit::EQBandType bandTypeForItem (int item) noexcept
{
    switch (item)
    {
    case kBandItemHighPass:
        return DSPToolkit::EQBandType::kHighPass;
    case kBandItemLowShelf:
        return DSPToolkit::EQBandType::kLowShelf;
    case kBandItemHighShelf:
        return DSPToolkit::EQBandType::kHighShelf;
    case kBandItemLowPass:
        return DSPToolkit::EQBandType::kLowPass;
    default:
        return DSPToolkit::EQBandType::kPeak;
    }
}

/// "High Pass" and "Low Pass": a slope instead of a gain and a Q.
constexpr bool isPassItem (int item) noexcept
{
    return item == kBandItemHighPass || item == kBandItemLowPass;
}

/// Tags of the controls that the core and the editor look up.
enum ECtrlTags : int
{
    kCtrlTagBandList = 100,
    kCtrlTagStatusBar = 101,
    kCtrlTagGainStageOverlay = 200,
    kCtrlTagAutoMatchOverlay = 201,
    kCtrlTagPresetStrip = 300
};

/// What the preset strip has loaded.
enum class EPresetKind : int
{
    kPresetNone = 0,
    kPresetFactory = 1,
    kPresetUser = 2
};

/// The normalised value an edit sends for a plain value that should land on the parameter's step grid: the
/// minimum plus whole steps ("Exp Release": 1, 11, 21 …). The nearest point is taken, of two equally near
/// the one farther from 0; then the value is limited to the range and mapped to 0…1. Without a step
/// greater than 0 the value is only limited and mapped. The snapping knobs, APPLY of a measurement and the
/// drive link's makeup all send through it; a value that is not finite gives the minimum.
double stepSnappedNormalized (const iplug::IParam& param, double plain) noexcept;

/// [setup] Defines every parameter of `params` (an array of kNumParams) with its name, kind, range,
/// default, step, label and item texts. The single source for host registration, the state chunk,
/// the presets and the editor.
void defineParameters (iplug::IParam* params);
} // namespace BrisvaleAudio
