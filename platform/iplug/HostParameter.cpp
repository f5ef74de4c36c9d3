// SPDX-License-Identifier: GPL-3.0-or-later
// The host's side of one plug-in parameter.
#include "HostParameter.h"

#include "igraphics/Utf8.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace iplug
{
namespace Vst = Steinberg::Vst;

namespace
{
// Zero-initialised, so the fields not set here stay empty. Title and units are cut to the 128
// UTF-16 units of the info. The default is normalised through ToNormalized, so a stepped default
// is rounded first.
Vst::ParameterInfo infoFor (Vst::ParamID id, const IParam& param, Steinberg::int32 flags)
{
    Vst::ParameterInfo info {};
    info.id = id;
    igraphics::Utf8ToUtf16 (param.GetName(), info.title, 128);
    igraphics::Utf8ToUtf16 (param.GetLabel(), info.units, 128);
    info.stepCount = param.GetStepCount();
    info.defaultNormalizedValue = param.GetDefault (true);
    info.unitId = Vst::kRootUnitId;
    info.flags = flags;
    return info;
}

/// UTF-16 → ASCII (other characters become '?'), for parsing texts typed into the host.
std::string toAscii (const Vst::TChar* text)
{
    std::string out;
    // A null text, a terminator or 1024 characters ends the copy; a null text gives "".
    for (int i = 0; text != nullptr && text[i] != 0 && i < 1024; ++i)
        out.push_back (text[i] < 0x80 ? static_cast<char> (text[i]) : '?');
    return out;
}
} // namespace

HostParameter::HostParameter (Vst::ParamID id, const IParam& param, Steinberg::int32 flags)
    : Vst::Parameter (infoFor (id, param, flags))
    , mParam (param)
{
}

bool HostParameter::setNormalized (Vst::ParamValue v)
{
    // NaN and infinities are refused here, because FromNormalized would turn them into the
    // minimum.
    if (!std::isfinite (v))
        return false;
    // A round trip rounds to a step. For example, an int 0…4 given 0.3 becomes plain 1.2, rounds
    // to 1, and is stored as 0.25. An unchanged result returns false.
    const double n = mParam.ToNormalized (mParam.FromNormalized (v));
    if (n == valueNormalized)
        return false;
    valueNormalized = n;
    return true;
}

void HostParameter::toString (Vst::ParamValue n, Vst::String128 string) const
{
    try
    {
        igraphics::Utf8ToUtf16 (mParam.GetDisplay (mParam.FromNormalized (n)), string, 128);
    }
    catch (...) // out of memory: an empty text rather than an exception in the host
    {
        string[0] = 0;
    }
}

bool HostParameter::fromString (const Vst::TChar* string, Vst::ParamValue& n) const
{
    try
    {
        return parse (string, n);
    }
    catch (...)
    {
        return false;
    }
}

bool HostParameter::parse (const Vst::TChar* string, Vst::ParamValue& n) const
{
    std::string text = toAscii (string);
    // Only trailing blanks go; strtod skips leading whitespace by itself.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Item texts must match exactly. Index i means plain min + i: item 2 of a three-item
    // enumeration gives 1.0.
    for (int i = 0; i < mParam.NDisplayTexts(); ++i)
        if (text == mParam.GetDisplayText (i))
        {
            n = mParam.ToNormalized (mParam.GetMin() + i);
            return true;
        }
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);
    // No digits means refusal. Text after the number is ignored, so "3.5 dB" reads 3.5, and
    // ToNormalized clamps out-of-range numbers to 0 or 1.
    if (end == text.c_str() || !std::isfinite (v))
        return false;
    n = mParam.ToNormalized (v);
    return true;
}
} // namespace iplug
