// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the update answer's parsing (field search, version scan) on arbitrary bytes, with the
// invariants every run must keep. Shared by the libFuzzer target and the bounded randomized test.
#pragma once

#include "services/UpdateCheck.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace morl3fuzz
{
struct ScannedVersion
{
    bool ok = false;
    int major = 0, minor = 0, patch = 0;
};

/// A second reading of "%d.%d.%d" built on strtoll in the "C" locale (blanks, sign, digits; out of the
/// int range is a failure), to hold the scanner against.
inline ScannedVersion referenceScan (const std::string& text)
{
    ScannedVersion out;
    const char* p = text.c_str(); // an embedded NUL ends the text, as no number or dot can hold it
    long long parts[3] {};
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            if (*p != '.')
                return out;
            ++p;
        }
        char* end = nullptr;
        errno = 0;
        parts[i] = std::strtoll (p, &end, 10);
        if (end == p || errno == ERANGE || parts[i] < INT_MIN || parts[i] > INT_MAX)
            return out;
        p = end;
    }
    return { true, static_cast<int> (parts[0]), static_cast<int> (parts[1]), static_cast<int> (parts[2]) };
}

inline ScannedVersion scan (const std::string& text)
{
    ScannedVersion out { false, -7, -7, -7 };
    out.ok = BrisvaleAudio::detail::scanVersion (text, out.major, out.minor, out.patch);
    return out;
}

inline std::string describe (const ScannedVersion& v)
{
    return v.ok ? std::to_string (v.major) + "." + std::to_string (v.minor) + "." + std::to_string (v.patch)
                : std::string ("(refused)");
}

/// Empty when the scan of text kept its invariants, else what broke.
inline std::string checkVersionScan (const std::string& text)
{
    const auto got = scan (text);
    const auto want = referenceScan (text);
    if (got.ok != want.ok
        || (got.ok && (got.major != want.major || got.minor != want.minor || got.patch != want.patch)))
        return "scan of '" + text + "' gave " + describe (got) + ", expected " + describe (want);
    if (!got.ok)
    {
        if (got.major != -7 || got.minor != -7 || got.patch != -7)
            return "refused scan of '" + text + "' wrote its outputs";
        return {};
    }
    char buf[48];
    std::snprintf (buf, sizeof (buf), "%d.%d.%d", got.major, got.minor, got.patch);
    const auto again = scan (buf);
    if (!again.ok || again.major != got.major || again.minor != got.minor || again.patch != got.patch)
        return std::string ("re-formatted ") + buf + " scanned as " + describe (again);
    return {};
}

/// Empty when the field search on json kept its invariants: the result holds no quote and, when not
/// empty, follows the first "key":" of the text up to the next quote.
inline std::string checkStringField (const std::string& json, const char* key)
{
    const std::string value = BrisvaleAudio::detail::jsonStringField (json, key);
    if (value.find ('"') != std::string::npos)
        return "field value holds a quote: " + value;
    if (!value.empty())
    {
        const std::string pattern = std::string ("\"") + key + "\":\"";
        const auto at = json.find (pattern);
        if (at == std::string::npos || json.compare (at + pattern.size(), value.size() + 1, value + '"') != 0)
            return "field value not taken from the first match: " + value;
    }
    return {};
}

/// The fuzz entry: the bytes as the answer body, and as the version text itself.
inline std::string runUpdateAnswer (const std::uint8_t* data, std::size_t size)
{
    const std::string body (reinterpret_cast<const char*> (data), size);
    for (const char* key : { "version", "", "v" })
        if (auto fault = checkStringField (body, key); !fault.empty())
            return fault;
    if (auto fault = checkVersionScan (BrisvaleAudio::detail::jsonStringField (body, "version"));
        !fault.empty())
        return fault;
    return checkVersionScan (body);
}
} // namespace morl3fuzz
