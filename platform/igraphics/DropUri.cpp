// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropUri.h"

#include <sstream>

namespace iplug::igraphics
{
namespace
{
// Finds the first local absolute path in a text/uri-list. FirstLocalPathOfUriList reads the list
// line by line, strips a trailing CR, and skips comments and lines that are not file URIs. It then
// removes the scheme and an empty or "localhost" host. percentDecode turns each %XX into its byte
// through hexValue. A line that fails to decode is skipped, and the next line is tried.
int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode (const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '%')
        {
            if (s[i] == '\0')
                return std::nullopt;
            out += s[i];
            continue;
        }
        // A '%' without two hex digits after it refuses the whole line.
        const int hi = i + 1 < s.size() ? hexValue (s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? hexValue (s[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const char c = static_cast<char> (hi * 16 + lo);
        // A raw NUL or a %00 is refused, so the returned path never holds an embedded NUL.
        if (c == '\0')
            return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}
} // namespace

std::optional<std::string> FirstLocalPathOfUriList (const std::string& uriList)
{
    std::istringstream in (uriList);
    std::string line;
    while (std::getline (in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string rest;
        if (line.rfind ("file://", 0) == 0)
        {
            rest = line.substr (7);
            const auto slash = rest.find ('/');
            if (slash == std::string::npos)
                continue;
            const std::string host = rest.substr (0, slash);
            if (!host.empty() && host != "localhost")
                continue; // a file on another machine
            rest = rest.substr (slash);
        }
        else if (line.rfind ("file:/", 0) == 0)
            rest = line.substr (5);
        else
            continue;
        // "file:/a" becomes "/a" because substr (5) keeps the slash. Any result must be non-empty
        // and start with '/'.
        if (auto path = percentDecode (rest); path && !path->empty() && (*path)[0] == '/')
            return path;
    }
    return std::nullopt;
}
} // namespace iplug::igraphics
