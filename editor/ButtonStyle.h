// SPDX-License-Identifier: GPL-3.0-or-later
// The look shared by the editor's buttons and switch lamps: button colours and drawing, the lit lamp.
#pragma once

#include "Theme.h"

#include "igraphics/IGraphics.h"

namespace BrisvaleAudio
{
using iplug::igraphics::IColor;

struct ButtonColours
{
    IColor fill, border, text;
};

inline constexpr ButtonColours kButtonIdle { Theme::kButtonFill, Theme::kButtonBorder, Theme::kButtonText };
inline constexpr ButtonColours kButtonActive { Theme::kButtonActiveFill, Theme::kButtonActiveBorder,
    Theme::kAccent };

inline constexpr float kButtonCornerRadius = 3.f;
inline constexpr float kButtonBorderThickness = 0.5f;

/// Idle or active colours; activeBorder replaces the border of the active state (the link button's is
/// orange).
constexpr ButtonColours buttonColours (bool active, IColor activeBorder = Theme::kButtonActiveBorder) noexcept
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
    g.DrawText (
        IText (textSize, colours.text, Theme::kFontRegular, EAlign::Center, EVAlign::Middle), text, r);
}

/// The lit lamp's fill (the EXP / COMP / EQ switches and the drive strip's SAT switch): a radial gradient
/// over a lamp of this radius centred at (cx, cy).
inline iplug::igraphics::IPattern ledLitPattern (float cx, float cy, float radius)
{
    return iplug::igraphics::IPattern::CreateRadialGradient (
        cx, cy, radius, { { Theme::kLedLitCentre, 0.f }, { Theme::kLedLitEdge, 1.f } });
}

/// A help or label text that counts as set: not null and not empty.
constexpr bool hasText (const char* s) noexcept
{
    return s != nullptr && *s != '\0';
}
} // namespace BrisvaleAudio
