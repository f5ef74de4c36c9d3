// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-digital resistor: an adapted one-port that reflects nothing.
#pragma once

#include "toolkit/wdf/ResistiveOnePort.h"

namespace DSPToolkit::wdf
{
template <typename T> class Resistor final : public ResistiveOnePort<T>
{
public:
    /// Resistance in ohms, > 0.
    explicit Resistor (T resistance) noexcept
        : ResistiveOnePort<T> (resistance)
    {
    }

    T reflected() noexcept
    {
        this->mB = T (0);
        return this->mB;
    }
};
} // namespace DSPToolkit::wdf
