// SPDX-License-Identifier: GPL-3.0-or-later
// One plug-in parameter: value in its own unit (atomic), range, step, texts, and the single
// normalised mapping that the host side, the state chunk, presets and the editor all share.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace iplug
{
class IParam
{
public:
    enum class EParamType : int
    {
        kTypeNone,
        kTypeBool,
        kTypeInt,
        kTypeEnum,
        kTypeDouble
    };

    IParam() = default;
    IParam (const IParam&) = delete;
    IParam& operator= (const IParam&) = delete;

    // [setup] Definitions. Each leaves the value at the default.
    void InitDouble (const char* name, double defaultVal, double minVal, double maxVal, double step,
        const char* label = "")
    {
        init (EParamType::kTypeDouble, name, defaultVal, minVal, maxVal, step, label, {});
    }
    void InitBool (const char* name, bool defaultVal, const char* label = "", const char* offText = "off",
        const char* onText = "on")
    {
        init (EParamType::kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, { offText, onText });
    }
    void InitEnum (
        const char* name, int defaultVal, std::initializer_list<const char*> items, const char* label = "")
    {
        std::vector<std::string> texts (items.begin(), items.end());
        const auto n = static_cast<double> (std::max<std::size_t> (texts.size(), 1));
        init (EParamType::kTypeEnum, name, defaultVal, 0.0, n - 1.0, 1.0, label, std::move (texts));
    }
    void InitInt (const char* name, int defaultVal, int minVal, int maxVal, const char* label = "")
    {
        init (EParamType::kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label, {});
    }

    // [any, rt-safe] Value in the parameter's own unit.
    double Value() const noexcept { return mValue.load (std::memory_order_relaxed); }
    bool Bool() const noexcept { return Value() >= 0.5; }
    int Int() const noexcept { return static_cast<int> (Value()); }

    /// Stepped kinds round to a whole step (halves away from zero), then every kind is limited to
    /// min…max. Non-finite values are refused and leave the value unchanged.
    void Set (double v) noexcept
    {
        if (std::isfinite (v))
            mValue.store (Constrain (v), std::memory_order_relaxed);
    }
    /// Non-finite normalised values are refused too (a NaN from a host must not land on the minimum).
    void SetNormalized (double normalized) noexcept
    {
        if (std::isfinite (normalized))
            Set (FromNormalized (normalized));
    }
    void SetToDefault() noexcept { Set (mDefault); }

    /// Rounded (if stepped) and limited; non-finite input gives the minimum.
    double Constrain (double v) const noexcept
    {
        if (!std::isfinite (v))
            return mMin;
        if (mStepped && mStep > 0.0)
            v = std::round (v / mStep) * mStep; // std::round rounds halves away from zero
        return std::clamp (v, mMin, mMax);
    }

    /// Plain → normalised 0…1 (linear shape). Stepped values are rounded to their step first.
    double ToNormalized (double v) const noexcept
    {
        const double range = mMax - mMin;
        if (range <= 0.0)
            return 0.0;
        return std::clamp ((Constrain (v) - mMin) / range, 0.0, 1.0);
    }
    /// Normalised 0…1 → plain, rounded and limited as Set() does.
    double FromNormalized (double normalized) const noexcept
    {
        if (!std::isfinite (normalized))
            normalized = 0.0;
        return Constrain (mMin + std::clamp (normalized, 0.0, 1.0) * (mMax - mMin));
    }
    double GetNormalized() const noexcept { return ToNormalized (Value()); }

    EParamType Type() const noexcept { return mType; }
    const char* GetName() const noexcept { return mName.c_str(); }
    const char* GetLabel() const noexcept { return mLabel.c_str(); }
    double GetMin() const noexcept { return mMin; }
    double GetMax() const noexcept { return mMax; }
    double GetRange() const noexcept { return mMax - mMin; }
    double GetStep() const noexcept { return mStep; }
    bool GetStepped() const noexcept { return mStepped; }
    double GetDefault (bool normalized = false) const noexcept
    {
        return normalized ? ToNormalized (mDefault) : mDefault;
    }

    /// Step count the host sees: 0 for double, max − min for the stepped kinds.
    int GetStepCount() const noexcept { return mStepped ? static_cast<int> (std::lround (mMax - mMin)) : 0; }
    int NDisplayTexts() const noexcept { return static_cast<int> (mTexts.size()); }
    const char* GetDisplayText (int i) const noexcept
    {
        return i >= 0 && i < NDisplayTexts() ? mTexts[static_cast<std::size_t> (i)].c_str() : "";
    }

    /// Decimals the step needs: 1 for 0.5 and 0.1, none for 1 and 10.
    int DisplayPrecision() const noexcept
    {
        int decimals = 0;
        for (double s = mStep; decimals < 6 && std::fabs (s - std::round (s)) > 1e-9; s *= 10.0)
            ++decimals;
        return decimals;
    }

    /// Display text of a plain value: the item text for bool and enumeration, else the number.
    std::string GetDisplay (double v, bool withDisplayText = true) const
    {
        v = Constrain (v);
        if (withDisplayText && NDisplayTexts() > 0)
        {
            const auto idx = static_cast<int> (std::lround (v - mMin));
            if (idx >= 0 && idx < NDisplayTexts())
                return mTexts[static_cast<std::size_t> (idx)];
        }
        const int decimals = mStepped ? 0 : DisplayPrecision();
        if (std::round (std::fabs (v) * std::pow (10.0, decimals)) == 0.0)
            v = 0.0; // never show "-0.0"
        char buf[64];
        std::snprintf (buf, sizeof (buf), "%.*f", decimals, v);
        return buf;
    }
    std::string GetDisplay (bool withDisplayText = true) const
    {
        return GetDisplay (Value(), withDisplayText);
    }

    /// Display text plus the label, separated by a blank when there is a label ("3.5 dB", "Bell").
    std::string GetDisplayWithLabel (bool withDisplayText = true) const
    {
        auto text = GetDisplay (withDisplayText);
        const bool showsItem = withDisplayText && NDisplayTexts() > 0;
        if (!mLabel.empty() && !showsItem)
            text += " " + mLabel;
        return text;
    }

private:
    void init (EParamType type, const char* name, double defaultVal, double minVal, double maxVal,
        double step, const char* label, std::vector<std::string> texts)
    {
        mType = type;
        mName = name != nullptr ? name : "";
        mLabel = label != nullptr ? label : "";
        mMin = std::min (minVal, maxVal);
        mMax = std::max (minVal, maxVal);
        mStep = step;
        mStepped = type != EParamType::kTypeDouble;
        mTexts = std::move (texts);
        mDefault = Constrain (defaultVal);
        mValue.store (mDefault, std::memory_order_relaxed);
    }

    static_assert (std::atomic<double>::is_always_lock_free);
    std::atomic<double> mValue { 0.0 };
    EParamType mType = EParamType::kTypeNone;
    std::string mName, mLabel;
    double mMin = 0.0, mMax = 1.0, mStep = 1.0, mDefault = 0.0;
    bool mStepped = false;
    std::vector<std::string> mTexts;
};
} // namespace iplug
