// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFit.h"

#include "igraphics/TextCut.h"
#include "igraphics/Utf8.h"

#include <algorithm>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// Shrink step in points: from a 12-point style the sizes tried are 11.5, 11, 10.5 and so on, down
// to minSize.
constexpr float kSizeStep = 0.5f;
} // namespace

FittedText fitText (const IGraphics& g, const IText& style, const char* utf8, float width, float minSize)
{
    // A null string is treated as empty, and only the sanitised text is measured and returned.
    const std::string text = SanitizeUtf8 (utf8 != nullptr ? utf8 : "");
    IText s = style;
    if (text.empty() || !(g.MeasureText (s, text.c_str()) > width))
        return { text, s.mSize };

    // A minSize above the style's size is lowered to it, so fitting never enlarges the text.
    minSize = std::min (minSize, style.mSize);
    while (s.mSize - kSizeStep >= minSize)
    {
        s.mSize -= kSizeStep;
        if (g.MeasureText (s, text.c_str()) <= width)
            return { text, s.mSize };
    }
    // No step fit. With style 12 and minSize 8.8, the steps stop at 9 (8.5 is below 8.8), so 8.8
    // itself is measured here.
    s.mSize = minSize;
    if (g.MeasureText (s, text.c_str()) <= width)
        return { text, s.mSize };

    // Candidates are measured at minSize, the size returned with the cut text.
    return { CutWithEllipsis (
                 text, width, [&] (const std::string& t) { return g.MeasureText (s, t.c_str()); }),
        s.mSize };
}
} // namespace BrisvaleAudio
