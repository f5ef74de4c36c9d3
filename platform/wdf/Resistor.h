// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-digital resistor: an adapted one-port that reflects nothing.
#pragma once

#include "wdf/OnePort.h"

#include <cassert>

namespace wdf
{
template <typename T>
class Resistor final : public OnePort<T>
{
public:
    /// Resistance in ohms, > 0.
    explicit Resistor (T resistance) noexcept : mResistance (resistance) { calcImpedance(); }

    /// Resistance in ohms, > 0. [setup] propagates the new port resistance to the root.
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
        this->mB = T (0);
        return this->mB;
    }

private:
    T mResistance;
};
} // namespace wdf
