// SPDX-License-Identifier: GPL-3.0-or-later
// Root element of the BJT drive circuit: a forward-active NPN transistor with three wave ports.
#pragma once

#include "toolkit/simd/Lanes.h"
#include "toolkit/simd/Math.h"
#include "toolkit/wdf/Node.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace DSPToolkit
{
/** Ebers–Moll forward-active NPN as the root of a wave-digital tree: base, collector and emitter ports,
    each a one-port adapted element (or adaptor) of the types given. The base current solves
        I_B = (Is/β)·(exp(V_BE/Vt) − 1),  V_BE = a_B − a_E − (R_B + (1 + β)·R_E)·I_B
    in closed form through the Wright omega function; the collector current is β·I_B whatever the collector
    voltage (no saturation region, no supply rail). Currents are in amperes, voltages in volts. */
template <typename T, typename BasePort, typename CollectorPort, typename EmitterPort>
class NPNTransistor final : public wdf::Node<T>
{
public:
    /// Saturation current Is (A), current gain β and thermal voltage Vt (V).
    NPNTransistor (BasePort& base, CollectorPort& collector, EmitterPort& emitter, T saturationCurrent,
        T beta, T thermalVoltage) noexcept
        : mBase (base)
        , mCollector (collector)
        , mEmitter (emitter)
        , mIs (saturationCurrent)
        , mBeta (beta)
        , mVt (thermalVoltage)
    {
        mBase.connectToParent (this);
        mCollector.connectToParent (this);
        mEmitter.connectToParent (this);
        calcImpedance();
    }

    /// Reads the three port resistances and recomputes the solver's constants.
    void calcImpedance() noexcept override
    {
        mRB = mBase.portResistance();
        mRC = mCollector.portResistance();
        mRE = mEmitter.portResistance();
        mRTot = mRB + (T (1) + mBeta) * mRE;
        mK = mIs / mBeta * mRTot;
        mLogKOverVt = std::log (mK / mVt);
        mKOverVt = mK / mVt;

        // Per-step products and reciprocals: the step then has one division, off its critical path.
        mInvVt = T (1) / mVt;
        mGOffset = mLogKOverVt + mKOverVt;
        mCurrentPerOmega = mVt / mRTot;
        mCurrentOffset = mK / mRTot;
        mBaseWaveGain = T (2) * mRB;
        mCollectorWaveGain = T (2) * mRC * mBeta;
        const T emitterWaveGain = T (2) * mRE * (T (1) + mBeta);
        mEmitterWavePerOmega = emitterWaveGain * mCurrentPerOmega;
        mEmitterWaveOffset = emitterWaveGain * mCurrentOffset;
    }

    /// A root has no parent: a change below it ends here.
    void propagateImpedanceChange() noexcept override { calcImpedance(); }

    // A root takes no wave from above and sends none up.
    void incident (T) noexcept { }
    T reflected() noexcept { return T (0); }

    /// One step of the whole tree: gathers the ports' waves, solves the junction and sends the waves back.
    [[gnu::always_inline]] inline void compute() noexcept
    {
        const T aB = mBase.reflected();
        const T aC = mCollector.reflected();
        const T aE = mEmitter.reflected();

        // g = v/Vt + ln(k/Vt) + k/Vt with v = a_B − a_E;
        // I_B = (Vt·ω − k) / R_tot, I_C = β·I_B, I_E = (1 + β)·I_B.
        // Each sample waits on the emitter capacitor's memory, so the emitter's path (a_E → g → ω → b_E)
        // is kept short; the other terms are formed beside it.
        const T g = (aB * mInvVt + mGOffset) - aE * mInvVt;
        const T omega = wrightOmega (g);
        mBaseCurrent = omega * mCurrentPerOmega - mCurrentOffset;

        mBase.incident (aB - mBaseWaveGain * mBaseCurrent);
        mCollector.incident (aC - mCollectorWaveGain * mBaseCurrent);
        mEmitter.incident ((aE - mEmitterWaveOffset) + omega * mEmitterWavePerOmega);
    }

    /// Base current of the last step, A.
    T baseCurrent() const noexcept { return mBaseCurrent; }

    /// The constants of one step, for code that runs the step on its own copies of the waves.
    struct StepConstants
    {
        T invVt, gOffset, currentPerOmega, currentOffset, collectorWaveGain, emitterWavePerOmega,
            emitterWaveOffset;
    };
    [[gnu::always_inline]] StepConstants stepConstants() const noexcept
    {
        return { mInvVt, mGOffset, mCurrentPerOmega, mCurrentOffset, mCollectorWaveGain, mEmitterWavePerOmega,
            mEmitterWaveOffset };
    }

    /// Below this g the first guess is 0 and ω is e^g; from kOmegaLogFrom on the guess is g − ln g.
    static constexpr double kOmegaExpBelow = -3.34145955276862;
    static constexpr double kOmegaLogFrom = 8.0;
    /// The cubic first guess between them: (c0 + c1·g) + g²·(c2 − c3·g).
    static constexpr double kOmegaGuess[4]
        = { 0.6313183464296682, 0.3631952663804445, 0.04775931364975583, 0.0013142931498778 };

    /** The w solving w + ln w = g: a piecewise first guess refined by one Newton-like step. The relative
        error peaks near 4 % around g = −3.3 (where w ≈ 0.04), is under 1 % from −2 up, and vanishes as
        |g| grows. On T or on a lane type V: the scalar types take the branch g is on; the wider ones form the
        guess and the step on every lane, with the guess 0 on the first branch (which gives e^g, bit for
        bit). When a lane lies on the logarithm branch, the two-lane type hands every lane to the scalar type;
        the four-lane type forms both its forms with the four-lane exponential and logarithm and each lane
        takes its own, and only a lane that is not finite sends every lane to the scalar type. The wider
        types' multiply-adds are the form's (simd::mulAdd); the scalar types keep the plain operations, so a
        lane the AVX2 form hands over is the plain form's. */
    template <typename V = T> static V wrightOmega (V g) noexcept
    {
        // ω = ω0 − (ω0 − e^(g − ω0)) / (ω0 + 1) from a first guess ω0 (0 on the first branch, where ω = e^g),
        // arranged so that only one product waits for the exponential.
        if constexpr (std::is_floating_point_v<V> || std::is_same_v<V, simd::FusedDouble>)
        {
            if (g < V (kOmegaExpBelow))
                return expOf (g);
            if (g < V (kOmegaLogFrom))
            {
                const V w0 = (V (kOmegaGuess[0]) + V (kOmegaGuess[1]) * g)
                    + (g * g) * (V (kOmegaGuess[2]) - V (kOmegaGuess[3]) * g);
                const V step = V (1) / (w0 + V (1));
                return (w0 - w0 * step) + expOf (g - w0) * step;
            }
            return onLogBranch (g);
        }
        else
        {
            const auto belowLog = g < V (kOmegaLogFrom);
            if (!simd::all (belowLog)) [[unlikely]]
            {
#if defined(__AVX2__) && defined(__FMA__)
                if constexpr (std::is_same_v<V, simd::F64x4>)
                    if (simd::all (simd::abs (g) <= V (std::numeric_limits<double>::max())))
                    {
                        // Each form fed a value of its own range on the other branch's lanes, so that
                        // neither overflows.
                        const V below = belowLogBranch (simd::select (belowLog, g, V (0)));
                        const V above = onLogBranch (simd::select (belowLog, V (kOmegaLogFrom), g));
                        return simd::select (belowLog, below, above);
                    }
#endif
                alignas (32) double lanes[simd::kLanes<V>];
                simd::store (lanes, g);
                for (double& lane : lanes)
                    lane = simd::lane<0> (wrightOmega (simd::ScalarOf<V> (lane)));
                return simd::load<V> (lanes);
            }
            return belowLogBranch (g);
        }
    }

private:
    /// wrightOmega() on lanes whose g is below kOmegaLogFrom.
    template <typename V> [[gnu::always_inline]] static inline V belowLogBranch (V g) noexcept
    {
        const V linear = simd::mulAdd (V (kOmegaGuess[1]), g, V (kOmegaGuess[0]));
        const V quadratic = simd::mulAdd (V (-kOmegaGuess[3]), g, V (kOmegaGuess[2]));
        const V w0 = clearOnFirstBranch (g, simd::mulAdd (g * g, quadratic, linear));
        const V step = V (1) / (w0 + V (1));
        return simd::mulAdd (expOf (g - w0), step, simd::mulAdd (-w0, step, w0));
    }
    /// wrightOmega() on lanes whose finite g is from kOmegaLogFrom on.
    template <typename V> [[gnu::always_inline]] static inline V onLogBranch (V g) noexcept
    {
        // ω0 = g − ln g, so e^(g − ω0) is g itself.
        const V w0 = g - logOf (g);
        return w0 - (w0 - g) / (w0 + V (1));
    }

    template <typename V> static V expOf (V x) noexcept
    {
        if constexpr (std::is_floating_point_v<V>)
            return std::exp (x);
        else
            return simd::exp (x);
    }
    template <typename V> static V logOf (V x) noexcept
    {
        if constexpr (std::is_floating_point_v<V>)
            return std::log (x);
        else
            return simd::log (x);
    }
    /// w0 with 0 on the lanes where g is on the first branch.
    template <typename V> static V clearOnFirstBranch (V g, V w0) noexcept
    {
#if defined(__AVX2__) && defined(__FMA__)
        if constexpr (std::is_same_v<V, simd::F64x4>)
            return simd::clearWhere (g < V (kOmegaExpBelow), w0);
        else
#endif
            return simd::select (g < V (kOmegaExpBelow), V (0), w0);
    }

    BasePort& mBase;
    CollectorPort& mCollector;
    EmitterPort& mEmitter;
    T mIs, mBeta, mVt;
    T mRB {}, mRC {}, mRE {};
    T mRTot {}, mK {}, mLogKOverVt {}, mKOverVt {};
    T mInvVt {}, mGOffset {}, mCurrentPerOmega {}, mCurrentOffset {};
    T mBaseWaveGain {}, mCollectorWaveGain {}, mEmitterWavePerOmega {}, mEmitterWaveOffset {};
    T mBaseCurrent {};
};
} // namespace DSPToolkit
