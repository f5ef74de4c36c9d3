// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-digital voltage source with a series resistance: an adapted one-port that reflects its voltage.
#pragma once

#include "toolkit/wdf/ResistiveOnePort.h"

namespace DSPToolkit::wdf
{
template <typename T> class ResistiveVoltageSource final : public ResistiveOnePort<T>
{
public:
    /// Series resistance in ohms, > 0; setResistanceValue() changes it.
    explicit ResistiveVoltageSource (T seriesResistance) noexcept
        : ResistiveOnePort<T> (seriesResistance)
    {
    }

    /// Source voltage in volts; may change every sample.
    void setVoltage (T volts) noexcept { mVoltage = volts; }
    T sourceVoltage() const noexcept { return mVoltage; }

    T reflected() noexcept
    {
        this->mB = mVoltage;
        return this->mB;
    }

private:
    T mVoltage {};
};
} // namespace DSPToolkit::wdf
