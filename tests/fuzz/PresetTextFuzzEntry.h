// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the preset text reader on arbitrary bytes, with the invariants every run must keep.
// Shared by the libFuzzer target and the bounded randomized test.
#pragma once

#include "iplug/IEditorDelegate.h"
#include "plugin/Parameters.h"
#include "services/PresetManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace morl3fuzz
{
using BrisvaleAudio::defineParameters;
using BrisvaleAudio::kNumParams;

/// The plug-in as the preset reader sees it: the real parameter table and nothing else.
class PresetParams : public iplug::IEditorDelegate
{
public:
    PresetParams() { defineParameters (mParams.data()); }

    iplug::IParam* GetParam (int i) override
    {
        return i >= 0 && i < kNumParams ? &mParams[idx (i)] : nullptr;
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i >= 0 && i < kNumParams ? &mParams[idx (i)] : nullptr;
    }
    int NParams() const override { return kNumParams; }
    double GetSampleRate() const override { return 48000.0; }
    const iplug::EditorSize& GetEditorSize() const override { return mNoEditor; } // never opened
    void BeginInformHostOfParamChangeFromUI (int) override { }
    void SendParameterValueFromUI (int, double) override { }
    void EndInformHostOfParamChangeFromUI (int) override { }

    iplug::IParam& operator[] (int i) { return mParams[idx (i)]; }
    const iplug::IParam& operator[] (int i) const { return mParams[idx (i)]; }

private:
    static std::size_t idx (int i) { return static_cast<std::size_t> (i); }
    std::array<iplug::IParam, kNumParams> mParams;
    iplug::EditorSize mNoEditor;
};

/// Empty when every parameter is finite, within min…max and, when stepped, on a whole step.
inline std::string checkParameterValues (const PresetParams& host)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = host[i];
        const double v = p.Value();
        if (!std::isfinite (v) || v < p.GetMin() || v > p.GetMax())
            return std::string ("value out of range: ") + p.GetName() + " = " + std::to_string (v);
        if (p.GetStepped() && p.GetStep() > 0.0)
        {
            const double steps = (v - p.GetMin()) / p.GetStep();
            if (std::abs (steps - std::round (steps)) > 1e-9)
                return std::string ("value between steps: ") + p.GetName() + " = " + std::to_string (v);
        }
    }
    return {};
}

/// Reads text the way a built-in preset is loaded.
inline std::string loadText (const std::string& text, PresetParams& host)
{
    BrisvaleAudio::PresetManager manager; // no init: nothing on disk is looked at
    manager.entries.push_back ({ "fuzz", {}, text });
    if (manager.load (0, host) == text.empty())
        return "load result wrong for a text of " + std::to_string (text.size()) + " bytes";
    return {};
}

/// Arbitrary bytes as a whole preset text.
inline std::string readArbitraryPresetText (const std::string& text)
{
    PresetParams host;
    if (auto fault = loadText (text, host); !fault.empty())
        return fault;
    return checkParameterValues (host);
}

/// A valid written text with the bytes spliced in at a place the first two bytes pick (and as many
/// bytes of the original cut out as the third byte says).
inline std::string readSplicedPresetText (const std::uint8_t* data, std::size_t size)
{
    PresetParams source;
    std::string text = BrisvaleAudio::PresetManager::toJson ("Spliced", source);
    if (size >= 3)
    {
        const std::size_t at = (static_cast<std::size_t> (data[0]) << 8 | data[1]) % (text.size() + 1);
        const std::size_t cut = std::min<std::size_t> (data[2], text.size() - at);
        text.replace (at, cut, reinterpret_cast<const char*> (data + 3), size - 3);
    }
    return readArbitraryPresetText (text);
}

/// Parameter values taken from the bytes (8 per parameter, as a double) and a name from the rest,
/// written and read back into a fresh table: every value comes back to 6 significant digits.
inline std::string roundTripPresetText (const std::uint8_t* data, std::size_t size)
{
    PresetParams written;
    std::size_t pos = 0;
    for (int i = 0; i < kNumParams && pos + 8 <= size; ++i, pos += 8)
    {
        double v;
        std::memcpy (&v, data + pos, 8);
        written[i].Set (v); // refuses non-finite values, limits and rounds like a host write
    }
    const std::string name (reinterpret_cast<const char*> (data + pos), size - pos);
    const std::string text = BrisvaleAudio::PresetManager::toJson (name, written);

    PresetParams read;
    for (int i = 0; i < kNumParams; ++i) // start away from the written values where possible
        read[i].Set (read[i].Value() == read[i].GetMax() ? read[i].GetMin() : read[i].GetMax());
    if (auto fault = loadText (text, read); !fault.empty())
        return fault;
    for (int i = 0; i < kNumParams; ++i)
    {
        const double w = written[i].Value(), r = read[i].Value();
        if (!(std::abs (r - w) <= 5.000001e-6 * std::abs (w)))
            return std::string ("value not read back: ") + written[i].GetName() + " wrote "
                + std::to_string (w) + " (" + std::to_string (std::fpclassify (w)) + "), read "
                + std::to_string (r);
    }
    return checkParameterValues (read);
}

/// The fuzz entry: the first byte picks the kind of run.
inline std::string runPresetText (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return readArbitraryPresetText ({});
    const std::uint8_t* rest = data + 1;
    const std::size_t restSize = size - 1;
    switch (data[0] % 3)
    {
    case 0:
        return readArbitraryPresetText (std::string (reinterpret_cast<const char*> (rest), restSize));
    case 1:
        return readSplicedPresetText (rest, restSize);
    default:
        return roundTripPresetText (rest, restSize);
    }
}
} // namespace morl3fuzz
