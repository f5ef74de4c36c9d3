// SPDX-License-Identifier: GPL-3.0-or-later
// Common interface of the drive models: one sample in, one sample out.
#pragma once

#include <type_traits>

namespace DSPToolkit
{
/** A drive model. The audio chain owns one per channel through this interface; each model is `final`, so a
    caller holding the concrete type gets direct, inlinable calls. */
template <typename T> class IWaveShaper
{
    static_assert (std::is_floating_point_v<T>);

public:
    virtual ~IWaveShaper() = default;

    /// Rate in Hz at which processSample() will run. [setup] must not allocate; ends with reset().
    virtual void prepare (T sampleRate) { (void)sampleRate; }

    /// Returns the model to the state prepare() left it in. [audio, rt-safe]
    virtual void reset() { }

    /// [audio]
    virtual T processSample (T x) = 0;
};
} // namespace DSPToolkit
