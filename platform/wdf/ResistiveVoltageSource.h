// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-digital voltage source with a series resistance: an adapted one-port that reflects its voltage.
#pragma once

#include "wdf/OnePort.h"

#include <cassert>

namespace wdf
{
template <typename T>
class ResistiveVoltageSource final : public OnePort<T>
{
public:
    /// Series resistance in ohms, > 0.
    explicit ResistiveVoltageSource (T seriesResistance) noexcept : mResistance (seriesResistance)
    {
        calcImpedance();
    }

    /// Source voltage in volts; may change every sample.
    void setVoltage (T volts) noexcept { mVoltage = volts; }
    T sourceVoltage() const noexcept { return mVoltage; }

    /// Series resistance in ohms, > 0. [setup] propagates the new port resistance to the root.
    void setResistanceValue (T resistance) noexcept
    {
        assert (resistance > T (0));
        if (resistance == mResistance)
            return;
        mResistance = resistance;
        this->propagateImpedanceChange();
    }
    T resistanceValue() const noexcept { return mResistance; }

    void calcImpedance() noexcept override { this->setPortResistance (mResistance); }

    void incident (T a) noexcept { this->mA = a; }
    T reflected() noexcept
    {
        this->mB = mVoltage;
        return this->mB;
    }

private:
    T mResistance;
    T mVoltage {};
};
} // namespace wdf
