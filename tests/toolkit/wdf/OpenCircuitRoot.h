// SPDX-License-Identifier: GPL-3.0-or-later
// Test root: an open circuit (no current, b = a) on top of one subtree, counting impedance changes.
#pragma once

#include "toolkit/wdf/Node.h"

template <typename T, typename Child> class OpenCircuitRoot final : public DSPToolkit::wdf::Node<T>
{
public:
    explicit OpenCircuitRoot (Child& child) noexcept
        : mChild (child)
    {
        mChild.connectToParent (this);
        calcImpedance();
    }

    void calcImpedance() noexcept override
    {
        mSeenResistance = mChild.portResistance();
        ++mImpedanceUpdates;
    }
    void propagateImpedanceChange() noexcept override { calcImpedance(); }

    /// One step; returns the voltage at the open terminals.
    T compute() noexcept
    {
        const T a = mChild.reflected();
        mChild.incident (a);
        return a;
    }

    T seenResistance() const noexcept { return mSeenResistance; }
    int impedanceUpdates() const noexcept { return mImpedanceUpdates; }

private:
    Child& mChild;
    T mSeenResistance {};
    int mImpedanceUpdates = 0;
};
