// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 helpers: Cairo stops drawing for good on invalid UTF-8, so every text is cleaned first.
#pragma once

#include <string>

namespace iplug::igraphics
{
/// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
inline std::size_t Utf8SequenceLength (const std::string& s, std::size_t i) noexcept
{
    const auto c = static_cast<unsigned char> (s[i]);
    std::size_t n = 0;
    unsigned cp = 0;
    if (c < 0x80)
        return c == 0 ? 0 : 1;
    if ((c & 0xE0) == 0xC0)
        n = 2, cp = c & 0x1Fu;
    else if ((c & 0xF0) == 0xE0)
        n = 3, cp = c & 0x0Fu;
    else if ((c & 0xF8) == 0xF0)
        n = 4, cp = c & 0x07u;
    else
        return 0;
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
    {
        const auto cc = static_cast<unsigned char> (s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    const unsigned minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

/// Replaces every byte that does not start a valid sequence with '?'.
inline std::string SanitizeUtf8 (const std::string& s)
{
    std::string out;
    out.reserve (s.size());
    for (std::size_t i = 0; i < s.size();)
    {
        const auto n = Utf8SequenceLength (s, i);
        if (n == 0)
        {
            out += '?';
            ++i;
        }
        else
        {
            out.append (s, i, n);
            i += n;
        }
    }
    return out;
}

/// Removes the last code point (text entry backspace).
inline void Utf8PopBack (std::string& s)
{
    while (!s.empty())
    {
        const auto c = static_cast<unsigned char> (s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}
} // namespace iplug::igraphics
