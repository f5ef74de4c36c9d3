// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextFit.h"

#include "igraphics/Utf8.h"

#include <algorithm>
#include <vector>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
constexpr const char* kEllipsis = "\u2026";
constexpr float kSizeStep = 0.5f;
} // namespace

FittedText fitText (const IGraphics& g, const IText& style, const char* utf8, float width, float minSize)
{
    const std::string text = SanitizeUtf8 (utf8 != nullptr ? utf8 : "");
    IText s = style;
    if (text.empty() || !(g.MeasureText (s, text.c_str()) > width))
        return { text, s.mSize };

    minSize = std::min (minSize, style.mSize);
    while (s.mSize - kSizeStep >= minSize)
    {
        s.mSize -= kSizeStep;
        if (g.MeasureText (s, text.c_str()) <= width)
            return { text, s.mSize };
    }
    s.mSize = minSize;
    if (g.MeasureText (s, text.c_str()) <= width)
        return { text, s.mSize };

    // The longest run of whole characters from the start that still fits with the ellipsis after it.
    std::vector<std::size_t> ends; // byte offsets after each character
    for (std::size_t i = 0; i < text.size();)
    {
        i += std::max<std::size_t> (Utf8SequenceLength (text, i), 1);
        ends.push_back (i);
    }
    const auto fits = [&] (std::size_t n)
    { return g.MeasureText (s, (text.substr (0, n) + kEllipsis).c_str()) <= width; };
    std::size_t lo = 0, hi = ends.size(); // the first lo characters fit; more than hi do not
    while (lo < hi)
    {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits (ends[mid - 1]))
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string cut = lo > 0 ? text.substr (0, ends[lo - 1]) : std::string();
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back(); // "Warm…", not "Warm …"
    return { cut + kEllipsis, s.mSize };
}
} // namespace BrisvaleAudio
