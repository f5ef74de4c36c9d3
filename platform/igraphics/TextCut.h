// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a text to a width between characters, marked with an ellipsis.
#pragma once

#include "Utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace iplug::igraphics
{
inline constexpr const char* kEllipsis = "\u2026";

/// The longest run of whole characters from the start of the (clean UTF-8) text that, with "…" after
/// it, measures at most width; trailing spaces before the "…" are dropped ("Warm…", not "Warm …").
/// Only "…" when not one character fits. measure (const std::string&) gives a text's width.
template <typename Measure>
std::string CutWithEllipsis (const std::string& text, float width, const Measure& measure)
{
    std::vector<std::size_t> ends; // byte offsets after each character
    for (std::size_t i = 0; i < text.size();)
    {
        i += std::max<std::size_t> (Utf8SequenceLength (text, i), 1);
        ends.push_back (std::min (i, text.size()));
    }
    const auto fits = [&] (std::size_t n) { return measure (text.substr (0, n) + kEllipsis) <= width; };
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
        cut.pop_back();
    return cut + kEllipsis;
}
} // namespace iplug::igraphics
