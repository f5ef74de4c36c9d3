// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a text to a width: a smaller size first, then a cut between characters marked with an ellipsis.
#pragma once

#include "igraphics/IGraphics.h"

#include <string>

namespace BrisvaleAudio
{
struct FittedText
{
    std::string text;
    float size; ///< points
};

/// [ui] The text as it fits `width` in the style's font: unchanged when it fits at the style's size;
/// else at the largest size down to minSize (steps of 0.5) that fits; else at minSize, cut after the
/// last whole character that leaves room for "…". Only "…" when not even one character fits.
FittedText fitText (const iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
    const char* utf8, float width, float minSize);
} // namespace BrisvaleAudio
