// SPDX-License-Identifier: GPL-3.0-or-later
// The preset text: written as a fixed sequence of pieces, read back by a plain search for each
// parameter name. Numbers go through the "C" conventions whatever locale the host has set, so a
// German desktop neither writes "1234,57" nor reads "0.5" as 0.
#include "PresetManager.h"

#include "iplug/IEditorDelegate.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <locale.h>

namespace BrisvaleAudio
{
namespace
{
// What a standard stream writes for a double with default settings (%g, 6 significant digits).
void appendDouble (std::string& out, double v)
{
    char buf[32];
    const auto res = std::to_chars (buf, buf + sizeof (buf), v, std::chars_format::general, 6);
    out.append (buf, res.ptr);
}

void appendValue (std::string& out, const iplug::IParam& param)
{
    const double v = param.Value();
    using Type = iplug::IParam::EParamType;
    const auto type = param.Type();
    if ((type == Type::kTypeBool || type == Type::kTypeEnum) && std::isfinite (v))
    {
        char buf[32];
        const auto res = std::to_chars (buf, buf + sizeof (buf), static_cast<long long> (std::trunc (v)));
        out.append (buf, res.ptr);
    }
    else
    {
        appendDouble (out, v);
    }
}

locale_t cLocale() noexcept
{
    static const locale_t loc = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return loc;
}
} // namespace

std::string PresetManager::esc (const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (const char* p = text; *p != '\0'; ++p)
    {
        switch (*p)
        {
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += *p;
            break;
        }
    }
    return out;
}

std::string PresetManager::toJson (const std::string& name, const iplug::IEditorDelegate& delegate)
{
    std::string out = "{\n  \"version\": 1,\n  \"name\": \"";
    out += esc (name.c_str());
    out += '"';
    for (int i = 0; i < delegate.NParams(); ++i)
    {
        const auto* param = delegate.GetParam (i);
        if (param == nullptr)
            continue;
        out += ",\n  \"";
        out += esc (param->GetName());
        out += "\": ";
        appendValue (out, *param);
    }
    out += "\n}\n";
    return out;
}

double PresetManager::jsonDouble (const std::string& text, const char* key, double fallback)
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + temporary string at -O3.
    std::string pattern = "\"";
    pattern += esc (key);
    pattern += "\": ";
    const auto at = text.find (pattern);
    if (at == std::string::npos)
        return fallback;

    const locale_t loc = cLocale();
    if (loc == static_cast<locale_t> (nullptr))
        return fallback;

    // strtod's grammar (white space, sign, decimal or hex, inf/nan), in the "C" locale. The text is
    // NUL-terminated; an embedded NUL simply ends the number.
    const char* start = text.c_str() + at + pattern.size();
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l (start, &end, loc);
    // Out of range only counts when too large: a tiny number (which the writer puts out for values
    // below about 2.2e-308) comes back as the nearest double, as written.
    if (end == start || (errno == ERANGE && std::isinf (v)))
        return fallback;
    return v;
}
} // namespace BrisvaleAudio
