// SPDX-License-Identifier: GPL-3.0-or-later
// Two-port parallel adaptor, adapted (reflection-free) towards its parent.
#pragma once

#include "toolkit/wdf/OnePort.h"

namespace DSPToolkit::wdf
{
/** Joins two children in parallel. Seen from the parent it is one port of resistance R1·R2 / (R1 + R2)
    whose reflected wave does not depend on the incident one, so it can sit anywhere below a root. */
template <typename T, typename Port1, typename Port2> class ParallelAdaptor final : public OnePort<T>
{
public:
    ParallelAdaptor (Port1& port1, Port2& port2) noexcept
        : mPort1 (port1)
        , mPort2 (port2)
    {
        mPort1.connectToParent (this);
        mPort2.connectToParent (this);
        calcImpedance();
    }

    void calcImpedance() noexcept override
    {
        const T g1 = mPort1.portConductance(), g2 = mPort2.portConductance();
        this->setPortResistance (T (1) / (g1 + g2));
        mShare1 = g1 / (g1 + g2);
        mShare2 = g2 / (g1 + g2);
    }

    // Common node voltage v = (G1·b1 + G2·b2 + G·a) / 2G, G = G1 + G2; each port gets 2v less what it sent.
    // The parts that do not depend on the parent's wave are formed here, so incident() is one add per port.
    /// The weights of the two children's waves in the reflected wave: G1 / (G1 + G2) and G2 / (G1 + G2).
    [[gnu::always_inline]] T share1() const noexcept { return mShare1; }
    [[gnu::always_inline]] T share2() const noexcept { return mShare2; }

    T reflected() noexcept
    {
        const T b1 = mPort1.reflected();
        const T b2 = mPort2.reflected();
        this->mB = mShare1 * b1 + mShare2 * b2;
        mDown1 = this->mB - b1;
        mDown2 = this->mB - b2;
        return this->mB;
    }
    void incident (T a) noexcept
    {
        this->mA = a;
        mPort1.incident (a + mDown1);
        mPort2.incident (a + mDown2);
    }

private:
    Port1& mPort1;
    Port2& mPort2;
    T mShare1 = T (0.5), mShare2 = T (0.5);
    T mDown1 {}, mDown2 {};
};
} // namespace DSPToolkit::wdf
