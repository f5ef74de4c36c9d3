// SPDX-License-Identifier: GPL-3.0-or-later
// Shared part of the adapted resistive one-ports: the port resistance is the element's own resistance.
#pragma once

#include "toolkit/wdf/OnePort.h"

#include <cassert>

namespace DSPToolkit::wdf
{
/** Holds the resistance and the incident wave; each element decides its own `reflected()`. */
template <typename T> class ResistiveOnePort : public OnePort<T>
{
public:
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

    void calcImpedance() noexcept final { this->setPortResistance (mResistance); }

    void incident (T a) noexcept { this->mA = a; }

protected:
    explicit ResistiveOnePort (T resistance) noexcept
        : mResistance (resistance)
    {
        calcImpedance();
    }

private:
    T mResistance;
};
} // namespace DSPToolkit::wdf
