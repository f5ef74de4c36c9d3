// SPDX-License-Identifier: GPL-3.0-or-later
// "BJT" drive: a common-emitter transistor stage simulated as a wave-digital circuit.
#pragma once

// The one place the toolkit leaves the standard library: the BJT circuit is built from our own
// wave-digital-filter elements in platform/wdf (target morl3_wdf).
#include "toolkit/IWaveShaper.h"
#include "toolkit/NPNTransistor.h"
#include "wdf/Capacitor.h"
#include "wdf/ParallelAdaptor.h"
#include "wdf/ResistiveVoltageSource.h"
#include "wdf/Resistor.h"

#include <algorithm>
#include <cassert>

namespace DSPToolkit
{
/** Base fed from 0.3·x + 0.68 V through 3.3 kΩ, 4.7 kΩ collector load, 120 Ω emitter resistor bypassed by
    the emitter capacitor. The output is the collector voltage divided by −20, less its value at the bias
    point, clamped to ±1: silence gives 0, cut-off gives −(DC offset), strong positive input gives 1.
    The circuit lives inside the object (no allocation); it links its elements by address, so it is
    neither copied nor moved. One root step per sample. */
template <typename T>
class BJTPreamp final : public IWaveShaper<T>
{
public:
    /// Emitter capacitance in µF, > 0. The circuit starts at 22 µF and 48 kHz; prepare() applies the value.
    explicit BJTPreamp (T capacitanceMicrofarads) noexcept : mCapacitanceUf (capacitanceMicrofarads) {}

    BJTPreamp (const BJTPreamp&) = delete;
    BJTPreamp& operator= (const BJTPreamp&) = delete;

    /// [setup] Rate in Hz (> 0); re-settles the bias point (0.025 s of circuit steps) through reset().
    void prepare (T sampleRate) noexcept override
    {
        assert (sampleRate > T (0) && mCapacitanceUf > T (0));
        mSampleRate = sampleRate;
        mEmitterCapacitor.prepare (sampleRate);
        mEmitterCapacitor.reset();
        mEmitterCapacitor.setCapacitanceValue (mCapacitanceUf * T (1e-6));
        reset();
    }

    /// [audio, rt-safe] Clears the capacitor and lets the circuit settle at the bias point; costs
    /// 0.025 × rate + 2 root steps.
    void reset() noexcept override
    {
        mEmitterCapacitor.reset();
        mBaseSource.setVoltage (kBiasVolts);
        const int settleSteps = static_cast<int> (0.025 * static_cast<double> (mSampleRate));
        for (int i = 0; i <= settleSteps; ++i)
            mTransistor.compute();
        mTransistor.compute();
        mDcOffset = mCollectorResistor.voltage() / kOutputDivisor;
    }

    [[gnu::always_inline]] inline T processSample (T x) noexcept override
    {
        mBaseSource.setVoltage (mInputGain * x + kBiasVolts);
        mTransistor.compute();
        // The resistor reflects 0, so its voltage is half the wave the transistor sends it: −R_C·I_C.
        const T collectorVolts = mCollectorResistor.voltage();
        return std::clamp (collectorVolts / kOutputDivisor - mDcOffset, T (-1), T (1));
    }

private:
    using EmitterNetwork = wdf::ParallelAdaptor<T, wdf::Resistor<T>, wdf::Capacitor<T>>;
    using Transistor = NPNTransistor<T, wdf::ResistiveVoltageSource<T>, wdf::Resistor<T>, EmitterNetwork>;

    static constexpr T kBiasVolts = T (0.68);
    static constexpr T kOutputDivisor = T (-20);

    T mCapacitanceUf;
    T mInputGain = T (0.3);
    T mSampleRate = T (48000);
    T mDcOffset {};

    wdf::ResistiveVoltageSource<T> mBaseSource { T (3300) };
    wdf::Resistor<T> mCollectorResistor { T (4700) };
    wdf::Resistor<T> mEmitterResistor { T (120) };
    wdf::Capacitor<T> mEmitterCapacitor { T (22e-6), T (48000) };
    EmitterNetwork mEmitterNetwork { mEmitterResistor, mEmitterCapacitor };
    Transistor mTransistor { mBaseSource, mCollectorResistor, mEmitterNetwork,
                             T (1.8e-14), T (200), T (0.02585) };  // Is (A), β, Vt (V)
};
} // namespace DSPToolkit
