// SPDX-License-Identifier: GPL-3.0-or-later
// A node seen through one port: port resistance and the last pair of waves, with voltage and current.
#pragma once

#include "toolkit/wdf/Node.h"

namespace DSPToolkit::wdf
{
/** Waves at the port: `a` arrives from the parent, `b` leaves towards it. Port voltage (a + b) / 2; port
    current (a − b) / (2 R), counted as flowing into this element. */
template <typename T> class OnePort : public Node<T>
{
public:
    /// Port resistance in ohms.
    T portResistance() const noexcept { return mR; }
    /// Port conductance in siemens.
    T portConductance() const noexcept { return mG; }

    [[gnu::always_inline]] T incidentWave() const noexcept { return mA; }
    T reflectedWave() const noexcept { return mB; }

    /// Voltage across the port in volts, from the last waves.
    T voltage() const noexcept { return (mA + mB) * T (0.5); }
    /// Current into the port in amperes, from the last waves.
    T current() const noexcept { return (mA - mB) * (T (0.5) * mG); }

protected:
    void setPortResistance (T r) noexcept
    {
        mR = r;
        mG = T (1) / r;
    }

    T mR = T (1), mG = T (1);
    T mA {}, mB {};
};
} // namespace DSPToolkit::wdf
