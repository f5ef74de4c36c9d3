// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-digital capacitor, trapezoidal (bilinear) discretisation: port resistance 1 / (2 C fs), one-sample
// memory.
#pragma once

#include "toolkit/wdf/OnePort.h"

#include <cassert>

namespace DSPToolkit::wdf
{
template <typename T> class Capacitor final : public OnePort<T>
{
public:
    /// Capacitance in farads and sample rate in Hz, both > 0.
    explicit Capacitor (T capacitance, T sampleRate = T (48000)) noexcept
        : mCapacitance (capacitance)
        , mSampleRate (sampleRate)
    {
        calcImpedance();
    }

    /// Sample rate in Hz, > 0. [setup] propagates the new port resistance; keeps the memory.
    void prepare (T sampleRate) noexcept
    {
        assert (sampleRate > T (0));
        mSampleRate = sampleRate;
        this->propagateImpedanceChange();
    }

    /// Capacitance in farads, > 0. [setup] propagates only when the value changes.
    void setCapacitanceValue (T capacitance) noexcept
    {
        assert (capacitance > T (0));
        if (capacitance == mCapacitance)
            return;
        mCapacitance = capacitance;
        this->propagateImpedanceChange();
    }
    T capacitanceValue() const noexcept { return mCapacitance; }

    /// Clears the memory (an uncharged capacitor) and the last waves.
    void reset() noexcept { mState = this->mA = this->mB = T (0); }

    void calcImpedance() noexcept override
    {
        this->setPortResistance (T (1) / (T (2) * mCapacitance * mSampleRate));
    }

    // The wave that arrives now leaves again one sample later.
    [[gnu::always_inline]] void incident (T a) noexcept { this->mA = mState = a; }
    T reflected() noexcept
    {
        this->mB = mState;
        return this->mB;
    }

private:
    T mCapacitance, mSampleRate;
    T mState {};
};
} // namespace DSPToolkit::wdf
