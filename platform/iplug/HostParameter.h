// SPDX-License-Identifier: GPL-3.0-or-later
// The host's side of one plug-in parameter: its info, its normalised value and its texts.
#pragma once

#include "IParam.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace iplug
{
/** [ui] Host-side view of one IParam: the same normalised mapping and texts as the plug-in side, and a
    normalised value of its own that the host reads and writes on the main thread. */
class HostParameter final : public Steinberg::Vst::Parameter
{
public:
    /// Title, units, step count and default come from `param`, which must outlive this object.
    HostParameter (Steinberg::Vst::ParamID id, const IParam& param, Steinberg::int32 flags);

    /// Refuses non-finite values; stores the value rounded and limited as the plug-in side would.
    bool setNormalized (Steinberg::Vst::ParamValue v) override;
    void toString (Steinberg::Vst::ParamValue n, Steinberg::Vst::String128 string) const override;
    /// Takes an item text (trailing blanks ignored) or a number in the parameter's own unit.
    bool fromString (const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& n) const override;
    Steinberg::Vst::ParamValue toPlain (Steinberg::Vst::ParamValue n) const override
    {
        return mParam.FromNormalized (n);
    }
    Steinberg::Vst::ParamValue toNormalized (Steinberg::Vst::ParamValue plain) const override
    {
        return mParam.ToNormalized (plain);
    }

private:
    bool parse (const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& n) const;

    const IParam& mParam;
};
} // namespace iplug
