// SPDX-License-Identifier: GPL-3.0-or-later
// The look shared by the editor's buttons and switch lamps: button colours and drawing, LED colours.
#pragma once

#include "igraphics/IGraphics.h"

namespace BrisvaleAudio
{
using iplug::igraphics::IColor;

struct ButtonColours
{
    IColor fill, border, text;
};

inline constexpr IColor kAccentOrange = IColor::RGB (210, 120, 40);
inline constexpr IColor kActiveBorder = IColor::RGB (90, 54, 16);

inline constexpr ButtonColours kButtonIdle { IColor::RGB (25, 25, 27), IColor::RGB (42, 42, 44),
    IColor::RGB (80, 80, 85) };
inline constexpr ButtonColours kButtonActive { IColor::RGB (38, 28, 14), kActiveBorder, kAccentOrange };

inline constexpr float kButtonCornerRadius = 3.f;
inline constexpr float kButtonBorderThickness = 0.5f;

/// Idle or active colours; activeBorder replaces the border of the active state (the link button's is
/// orange).
constexpr ButtonColours buttonColours (bool active, IColor activeBorder = kActiveBorder) noexcept
{
    return active ? ButtonColours { kButtonActive.fill, activeBorder, kButtonActive.text } : kButtonIdle;
}

/// [ui] A button over the whole of r: rounded fill, thin rounded border, text centred both ways.
inline void drawButton (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r,
    const ButtonColours& colours, const char* text, float textSize)
{
    using namespace iplug::igraphics;
    g.FillRoundRect (colours.fill, r, kButtonCornerRadius);
    g.DrawRoundRect (colours.border, r, kButtonCornerRadius, kButtonBorderThickness);
    g.DrawText (IText (textSize, colours.text, "Roboto-Regular", EAlign::Center, EVAlign::Middle), text, r);
}

// Switch lamps (the EXP / COMP / EQ switches and the drive strip's SAT switch).
inline constexpr IColor kLedSocket = IColor::RGB (10, 10, 12);
inline constexpr IColor kLedRing = IColor::RGB (64, 64, 72);
inline constexpr IColor kLedGlow = IColor::RGBA (204, 34, 34, 64);
inline constexpr IColor kLedLitCentre = IColor::RGB (255, 85, 85);
inline constexpr IColor kLedLitEdge = IColor::RGB (153, 17, 17);
inline constexpr IColor kLedHighlight = IColor::RGBA (255, 255, 255, 76);
inline constexpr IColor kLedDark = IColor::RGB (42, 16, 16);

/// The lit lamp's fill: a radial gradient over a lamp of this radius centred at (cx, cy).
inline iplug::igraphics::IPattern ledLitPattern (float cx, float cy, float radius)
{
    return iplug::igraphics::IPattern::CreateRadialGradient (
        cx, cy, radius, { { kLedLitCentre, 0.f }, { kLedLitEdge, 1.f } });
}

/// A help or label text that counts as set: not null and not empty.
constexpr bool hasText (const char* s) noexcept
{
    return s != nullptr && *s != '\0';
}
} // namespace BrisvaleAudio
