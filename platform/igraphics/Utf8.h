// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 helpers: Cairo stops drawing for good on invalid UTF-8, so every text is cleaned first; the
// host's texts are UTF-16 and typed keys are code points, converted here as well.
#pragma once

#include <string>

namespace iplug::igraphics
{
struct Utf8Sequence
{
    char32_t codePoint = 0;
    std::size_t length = 0; // bytes; 0 when the bytes are not a valid sequence
};

/// The valid UTF-8 sequence at s[i]; its length is 0 when there is none (a NUL byte is none either).
inline Utf8Sequence DecodeUtf8 (const std::string& s, std::size_t i) noexcept
{
    const auto c = static_cast<unsigned char> (s[i]);
    std::size_t n = 0;
    unsigned cp = 0;
    if (c < 0x80)
        return { c, c == 0 ? 0u : 1u };
    if ((c & 0xE0) == 0xC0)
        n = 2, cp = c & 0x1Fu;
    else if ((c & 0xF0) == 0xE0)
        n = 3, cp = c & 0x0Fu;
    else if ((c & 0xF8) == 0xF0)
        n = 4, cp = c & 0x07u;
    else
        return {};
    if (i + n > s.size())
        return {};
    for (std::size_t k = 1; k < n; ++k)
    {
        const auto cc = static_cast<unsigned char> (s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    const unsigned minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return { cp, n };
}

/// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
inline std::size_t Utf8SequenceLength (const std::string& s, std::size_t i) noexcept
{
    return DecodeUtf8 (s, i).length;
}

/// The UTF-8 bytes of a code point; empty for a surrogate or a value beyond U+10FFFF, which are no
/// characters.
inline std::string EncodeUtf8 (char32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return {};
    if (cp < 0x80)
        return std::string (1, char (cp));
    if (cp < 0x800)
        return { char (0xC0 | (cp >> 6)), char (0x80 | (cp & 0x3F)) };
    if (cp < 0x10000)
        return { char (0xE0 | (cp >> 12)), char (0x80 | ((cp >> 6) & 0x3F)), char (0x80 | (cp & 0x3F)) };
    return { char (0xF0 | (cp >> 18)), char (0x80 | ((cp >> 12) & 0x3F)), char (0x80 | ((cp >> 6) & 0x3F)),
        char (0x80 | (cp & 0x3F)) };
}

/// UTF-8 → UTF-16 in `dest`, always terminated: cut to `capacity` − 1 units, never inside a character,
/// and every byte that does not start a valid sequence becomes '?'.
inline void Utf8ToUtf16 (const std::string& s, char16_t* dest, int capacity) noexcept
{
    if (capacity <= 0)
        return;
    int n = 0;
    for (std::size_t i = 0; i < s.size();)
    {
        const auto [cp, length] = DecodeUtf8 (s, i);
        const int units = cp > 0xFFFF ? 2 : 1;
        if (n + units > capacity - 1)
            break;
        if (length == 0)
            dest[n++] = u'?';
        else if (units == 2) // a surrogate pair
        {
            dest[n++] = static_cast<char16_t> (0xD800 + ((cp - 0x10000) >> 10));
            dest[n++] = static_cast<char16_t> (0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            dest[n++] = static_cast<char16_t> (cp);
        i += length == 0 ? 1 : length;
    }
    dest[n] = 0;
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
