// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's colours, named by what they paint, and its two fonts.
#pragma once

#include "igraphics/IGraphicsStructs.h"

namespace BrisvaleAudio::Theme
{
using iplug::igraphics::IColor;

// Fonts: the ids the controls draw with and the bundle's files they are loaded from.
inline constexpr const char* kFontRegular = "Roboto-Regular";
inline constexpr const char* kFontBold = "ChakraPetch-Bold";
inline constexpr const char* kFontRegularFile = "Roboto-Regular.ttf";
inline constexpr const char* kFontBoldFile = "ChakraPetch-Bold.ttf";

// The accent: active states, values and the marks that ask for attention.
inline constexpr IColor kAccent = IColor::RGB (210, 120, 40);

// Frame: the background, the header and status bar, the rows and the column panels.
inline constexpr IColor kBackground = IColor::RGB (18, 18, 18);
inline constexpr IColor kBarFill = IColor::RGB (14, 14, 16); ///< header and status bar
inline constexpr IColor kStatusBarLine = IColor::RGB (40, 40, 44);
inline constexpr IColor kStatusText = IColor::RGB (130, 130, 135);
inline constexpr IColor kLogo = IColor::RGB (236, 236, 236); ///< "BRISVALE"; "AUDIO" and the name are accent
inline constexpr IColor kVersionText = IColor::RGBA (210, 210, 210, 220);
inline constexpr IColor kRowPanel = IColor::RGB (22, 22, 24); ///< Input and Output rows, drive strip
inline constexpr IColor kRowLine = IColor::RGB (50, 50, 55); ///< below the header, around the rows
inline constexpr IColor kColumnPanel = IColor::RGB (28, 28, 30);
inline constexpr IColor kDivider = IColor::RGB (48, 48, 52); ///< column panel edges, dividers in a row

// Labels of the knobs and switches.
inline constexpr IColor kControlLabel = IColor::RGB (180, 180, 180);

// Buttons (polarity, AUTO, MATCH, LINK, drive models); an active button's text is the accent.
inline constexpr IColor kButtonFill = IColor::RGB (25, 25, 27);
inline constexpr IColor kButtonBorder = IColor::RGB (42, 42, 44);
inline constexpr IColor kButtonText = IColor::RGB (80, 80, 85);
inline constexpr IColor kButtonActiveFill = IColor::RGB (38, 28, 14);
inline constexpr IColor kButtonActiveBorder = IColor::RGB (90, 54, 16);

// The switches' LED.
inline constexpr IColor kLedSocket = IColor::RGB (10, 10, 12);
inline constexpr IColor kLedRing = IColor::RGB (64, 64, 72);
inline constexpr IColor kLedGlow = IColor::RGBA (204, 34, 34, 64);
inline constexpr IColor kLedLitCentre = IColor::RGB (255, 85, 85);
inline constexpr IColor kLedLitEdge = IColor::RGB (153, 17, 17);
inline constexpr IColor kLedHighlight = IColor::RGBA (255, 255, 255, 76);
inline constexpr IColor kLedDark = IColor::RGB (42, 16, 16);

// Knob; its value arc is the accent.
inline constexpr IColor kKnobTrack = IColor::RGB (48, 48, 52);
inline constexpr IColor kKnobBody = IColor::RGB (28, 28, 32);
inline constexpr IColor kKnobRim = IColor::RGB (68, 68, 74);
inline constexpr IColor kKnobPointer = IColor::RGB (230, 230, 238);

// Drive strip: its panel is a row panel.
inline constexpr IColor kDriveBorder = IColor::RGB (40, 40, 44);
inline constexpr IColor kDriveDivider = IColor::RGB (42, 42, 46);

// Level meters (input and output): the bar's gradient from −60 dB to 0 dB, its peak marker and readouts.
inline constexpr IColor kLevelTrough = IColor::RGB (14, 14, 16);
inline constexpr IColor kLevelLow = IColor::RGB (28, 90, 28);
inline constexpr IColor kLevelNominal = IColor::RGB (50, 150, 50);
inline constexpr IColor kLevelHigh = IColor::RGB (190, 170, 30);
inline constexpr IColor kLevelHot = IColor::RGB (180, 60, 20);
inline constexpr IColor kLevelClip = IColor::RGB (150, 20, 20);
inline constexpr IColor kLevelPeakMarker = IColor::RGB (220, 200, 60);
inline constexpr IColor kLevelMarkerShine = IColor::RGBA (255, 255, 255, 80);
inline constexpr IColor kLevelBorder = IColor::RGB (30, 30, 34);
inline constexpr IColor kPeakReadout = IColor::RGB (200, 180, 80);
inline constexpr IColor kRMSReadout = IColor::RGB (80, 160, 80);
inline constexpr IColor kReadoutSilent = IColor::RGB (52, 52, 56); ///< the dash below the scale

// Gain-reduction meters: light reduction shows blue, heavy reduction reaches amber.
inline constexpr IColor kReductionTrough = IColor::RGB (22, 22, 24);
inline constexpr IColor kReductionHeavy = IColor::RGB (240, 160, 48); ///< also the hold marker and readout
inline constexpr IColor kReductionStrong = IColor::RGB (210, 120, 40);
inline constexpr IColor kReductionMild = IColor::RGB (74, 143, 205);
inline constexpr IColor kReductionLight = IColor::RGB (42, 90, 154);
inline constexpr IColor kReductionMarkerShine = IColor::RGBA (255, 255, 255, 100);
inline constexpr IColor kReductionBorder = IColor::RGB (38, 38, 42);
inline constexpr IColor kMeterLabel = IColor::RGB (68, 68, 72);

// EQ curve: the graph, the spectrum, the curve and the band handles.
inline constexpr IColor kGraphBackground = IColor::RGB (19, 19, 19);
inline constexpr IColor kGraphFrame = IColor::RGB (34, 34, 34);
inline constexpr IColor kGridLine = IColor::RGB (38, 38, 38);
inline constexpr IColor kZeroLine = IColor::RGB (60, 60, 60);
inline constexpr IColor kGridLabel = IColor::RGB (70, 70, 70);
inline constexpr IColor kScaleTick = IColor::RGB (55, 55, 55);
inline constexpr IColor kScaleLabel = IColor::RGB (100, 100, 100);
inline constexpr IColor kSpectrum = IColor::RGBA (80, 200, 180, 55);
inline constexpr IColor kCurve = IColor::RGB (120, 190, 255);
inline constexpr IColor kCurveTint = IColor::RGBA (80, 180, 240, 45);
inline constexpr IColor kHandleFill = IColor::RGB (70, 100, 160);
inline constexpr IColor kHandleRing = IColor::RGB (130, 160, 220);
inline constexpr IColor kHandleSelectedFill = IColor::RGB (80, 160, 255);
inline constexpr IColor kHandleSelectedRing = IColor::RGB (180, 220, 255);
inline constexpr IColor kHandleMutedRing = IColor::RGBA (140, 140, 160, 200);
inline constexpr IColor kHandleMutedSelectedRing = IColor::RGB (180, 100, 255);
inline constexpr IColor kHandleNumber = IColor::RGB (220, 230, 255);
inline constexpr IColor kHandleMutedNumber = IColor::RGBA (180, 180, 200, 180);

// Band list; a row's label and value are the accent.
inline constexpr IColor kListFill = IColor::RGB (20, 20, 20);
inline constexpr IColor kListOutline = IColor::RGB (34, 34, 34);
inline constexpr IColor kListRow = IColor::RGB (26, 26, 28);
inline constexpr IColor kListSelectedRow = IColor::RGB (38, 58, 88);
inline constexpr IColor kListSelectedOutline = IColor::RGB (60, 90, 130);
inline constexpr IColor kListTypeText = IColor::RGB (110, 110, 110);
inline constexpr IColor kListFreqText = IColor::RGB (170, 170, 170);
inline constexpr IColor kListButtonOff = IColor::RGB (50, 50, 50);
inline constexpr IColor kListButtonText = IColor::RGB (220, 220, 220);
inline constexpr IColor kSoloOn = IColor::RGB (30, 120, 160);
inline constexpr IColor kMuteOn = IColor::RGB (200, 140, 30);
inline constexpr IColor kDeleteFill = IColor::RGB (52, 28, 28);
inline constexpr IColor kDeleteText = IColor::RGB (160, 100, 100);

// Preset strip: its buttons, the name button with its marks and kind tags; the modified marks are accent.
inline constexpr IColor kStripFill = IColor::RGB (20, 20, 22);
inline constexpr IColor kStripLine = IColor::RGB (37, 37, 40);
inline constexpr IColor kStripButton = IColor::RGB (25, 25, 25);
inline constexpr IColor kStripButtonHover = IColor::RGB (30, 30, 34);
inline constexpr IColor kStripButtonBorder = IColor::RGB (110, 110, 116);
inline constexpr IColor kStripButtonBorderHover = IColor::RGB (170, 170, 176);
inline constexpr IColor kStripText = IColor::RGB (200, 200, 200); ///< under the mouse; the preset's name
inline constexpr IColor kStripTextDim = IColor::RGB (68, 68, 68); ///< button texts and the idle arrow
inline constexpr IColor kStripPlaceholder = IColor::RGB (60, 60, 60); ///< "— Init —"
inline constexpr IColor kNameButtonHover = IColor::RGB (26, 22, 18);
inline constexpr IColor kNameButtonLoadedBorder = IColor::RGB (60, 55, 45);
inline constexpr IColor kSaveModifiedFill = IColor::RGB (30, 22, 14);
inline constexpr IColor kSaveModifiedBorder = IColor::RGB (90, 56, 16);
inline constexpr IColor kFactoryTagFill = IColor::RGB (30, 28, 20);
inline constexpr IColor kFactoryTagBorder = IColor::RGB (64, 46, 16);
inline constexpr IColor kFactoryTagText = IColor::RGB (128, 96, 32);
inline constexpr IColor kUserTagFill = IColor::RGB (20, 26, 20);
inline constexpr IColor kUserTagBorder = IColor::RGB (32, 56, 32);
inline constexpr IColor kUserTagText = IColor::RGB (80, 128, 80);

// Measurement overlays: the border, countdown and suggestion are the accent.
inline constexpr IColor kOverlayBackdrop = IColor::RGBA (10, 10, 12, 200);
inline constexpr IColor kOverlayPanel = IColor::RGB (28, 28, 30);
inline constexpr IColor kOverlayText = IColor::RGB (160, 160, 165);
inline constexpr IColor kApplyFill = IColor::RGB (28, 48, 20);
inline constexpr IColor kApplyInk = IColor::RGB (70, 160, 50);
inline constexpr IColor kCancelFill = IColor::RGB (38, 22, 22);
inline constexpr IColor kCancelInk = IColor::RGB (130, 60, 60);
} // namespace BrisvaleAudio::Theme
