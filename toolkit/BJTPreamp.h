// SPDX-License-Identifier: GPL-3.0-or-later
// "BJT" drive: a common-emitter transistor stage simulated as a wave-digital circuit.
#pragma once

#include "toolkit/IWaveShaper.h"
#include "toolkit/NPNTransistor.h"
#include "toolkit/VectorMath.h"
#include "toolkit/wdf/Capacitor.h"
#include "toolkit/wdf/ParallelAdaptor.h"
#include "toolkit/wdf/ResistiveVoltageSource.h"
#include "toolkit/wdf/Resistor.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    friend class BJTPreampStereo;
    friend class BJTPreampStereoAvx2;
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

/** Two BJT circuits (left and right) one frame at a time, side by side in one register: on each lane the
    arithmetic of BJTPreamp<double>::processSample(), in the same order, so every result is that one. Only
    the emitter capacitor's memory carries from step to step; begin() copies it (and the constants) from
    the circuits, end() hands it back. Between the two, nothing else may touch the circuits. */
class BJTPreampStereo
{
public:
#if defined(__SSE2__)
    using Frame = __m128d; ///< left in the low lane, right in the high lane
#endif

    /// [audio] Takes both circuits' constants and memories.
    void begin (BJTPreamp<double>& left, BJTPreamp<double>& right) noexcept
    {
        mLeft = &left;
        mRight = &right;
#if defined(__SSE2__)
        const auto pair = [&left, &right] (auto field) { return _mm_set_pd (field (right), field (left)); };
        using B = BJTPreamp<double>;
        mInputGain = pair ([] (B& b) { return b.mInputGain; });
        mDcOffset = pair ([] (B& b) { return b.mDcOffset; });
        mShare1 = pair ([] (B& b) { return b.mEmitterNetwork.share1(); });
        mShare2 = pair ([] (B& b) { return b.mEmitterNetwork.share2(); });
        mInvVt = pair ([] (B& b) { return b.mTransistor.stepConstants().invVt; });
        mGOffset = pair ([] (B& b) { return b.mTransistor.stepConstants().gOffset; });
        mCurrentPerOmega = pair ([] (B& b) { return b.mTransistor.stepConstants().currentPerOmega; });
        mCurrentOffset = pair ([] (B& b) { return b.mTransistor.stepConstants().currentOffset; });
        mCollectorWaveGain = pair ([] (B& b) { return b.mTransistor.stepConstants().collectorWaveGain; });
        mEmitterWavePerOmega = pair ([] (B& b) { return b.mTransistor.stepConstants().emitterWavePerOmega; });
        mEmitterWaveOffset = pair ([] (B& b) { return b.mTransistor.stepConstants().emitterWaveOffset; });
        // After every step (and after a reset) the capacitor's incident wave is its memory.
        mCapacitorState = pair ([] (B& b) { return b.mEmitterCapacitor.incidentWave(); });
#endif
    }

#if defined(__SSE2__)
    /// [audio] processSample() of the left circuit on the low lane and of the right one on the high lane.
    [[gnu::always_inline]] inline Frame process (const Frame x) noexcept
    {
        const __m128d zero = _mm_setzero_pd();
        // The base source reflects its voltage, the resistors 0, the capacitor its memory.
        const __m128d aB = _mm_add_pd (_mm_mul_pd (mInputGain, x), _mm_set1_pd (BJTPreamp<double>::kBiasVolts));
        const __m128d z = mCapacitorState;
        const __m128d aE = _mm_add_pd (_mm_mul_pd (mShare1, zero), _mm_mul_pd (mShare2, z));
        const __m128d down2 = _mm_sub_pd (aE, z);

        const __m128d g = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (aB, mInvVt), mGOffset), _mm_mul_pd (aE, mInvVt));
        const __m128d omega = wrightOmega (g);
        const __m128d baseCurrent = _mm_sub_pd (_mm_mul_pd (omega, mCurrentPerOmega), mCurrentOffset);

        const __m128d collectorWave = _mm_sub_pd (zero, _mm_mul_pd (mCollectorWaveGain, baseCurrent));
        const __m128d emitterWave
            = _mm_add_pd (_mm_sub_pd (aE, mEmitterWaveOffset), _mm_mul_pd (omega, mEmitterWavePerOmega));
        mCapacitorState = _mm_add_pd (emitterWave, down2);

        const __m128d collectorVolts = _mm_mul_pd (_mm_add_pd (collectorWave, zero), _mm_set1_pd (0.5));
        const __m128d y = _mm_sub_pd (
            _mm_div_pd (collectorVolts, _mm_set1_pd (BJTPreamp<double>::kOutputDivisor)), mDcOffset);
        return clamp (y, _mm_set1_pd (-1.0), _mm_set1_pd (1.0));
    }

    /// std::clamp (v, lo, hi) on each lane, NaN and signed zeros included.
    static __m128d clamp (const __m128d v, const __m128d lo, const __m128d hi) noexcept
    {
        const __m128d below = _mm_cmplt_pd (v, lo), above = _mm_cmplt_pd (hi, v);
        const __m128d upper = _mm_or_pd (_mm_and_pd (above, hi), _mm_andnot_pd (above, v));
        return _mm_or_pd (_mm_and_pd (below, lo), _mm_andnot_pd (below, upper));
    }
#endif

    /// [audio] Hands the capacitor memories back to the circuits.
    void end() noexcept
    {
#if defined(__SSE2__)
        double state[2];
        _mm_storeu_pd (state, mCapacitorState);
        mLeft->mEmitterCapacitor.incident (state[0]);
        mRight->mEmitterCapacitor.incident (state[1]);
#endif
    }

private:
#if defined(__SSE2__)
    using Transistor = BJTPreamp<double>::Transistor;

    /// Transistor::wrightOmega() on each lane: the same guess, step and exponentials.
    [[gnu::always_inline]] static inline __m128d wrightOmega (const __m128d g) noexcept
    {
        const __m128d expOnly = _mm_cmplt_pd (g, _mm_set1_pd (Transistor::kOmegaExpBelow));
        const __m128d guessed = _mm_cmplt_pd (g, _mm_set1_pd (Transistor::kOmegaLogFrom));
        if (_mm_movemask_pd (guessed) != 3) [[unlikely]] // a lane at or beyond the log branch, or NaN
        {
            double lanes[2];
            _mm_storeu_pd (lanes, g);
            return _mm_set_pd (Transistor::wrightOmega (lanes[1]), Transistor::wrightOmega (lanes[0]));
        }
        const auto c = [] (int i) { return _mm_set1_pd (Transistor::kOmegaGuess[i]); };
        const __m128d w0 = _mm_add_pd (_mm_add_pd (c (0), _mm_mul_pd (c (1), g)),
            _mm_mul_pd (_mm_mul_pd (g, g), _mm_sub_pd (c (2), _mm_mul_pd (c (3), g))));
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d step = _mm_div_pd (one, _mm_add_pd (w0, one));
        // One exponential per lane: of g where ω is e^g, else of g − ω0.
        const __m128d argument = select (expOnly, g, _mm_sub_pd (g, w0));
        double a[2];
        _mm_storeu_pd (a, argument);
        const __m128d e = _mm_set_pd (std::exp (a[1]), std::exp (a[0]));
        const __m128d refined = _mm_add_pd (_mm_sub_pd (w0, _mm_mul_pd (w0, step)), _mm_mul_pd (e, step));
        return select (expOnly, e, refined);
    }
    static __m128d select (const __m128d mask, const __m128d ifSet, const __m128d ifClear) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, ifSet), _mm_andnot_pd (mask, ifClear));
    }

    __m128d mInputGain, mDcOffset, mShare1, mShare2, mInvVt, mGOffset, mCurrentPerOmega, mCurrentOffset,
        mCollectorWaveGain, mEmitterWavePerOmega, mEmitterWaveOffset, mCapacitorState;
#endif
    BJTPreamp<double>* mLeft = nullptr;
    BJTPreamp<double>* mRight = nullptr;
};
#if defined(__x86_64__)
/** BJTPreampStereo built for AVX2 and FMA (use it only where avx2::available()): the same circuits, the
    step rearranged around the emitter capacitor's recursion. Per lane each sample is within rounding of
    BJTPreamp<double>::processSample()'s (a few 1e-15 on the output): the exponential is the four-lane
    one, products and sums fuse, and the cubic guess, the Newton step and the waves are those of the
    circuit. Both circuits run in the low two lanes of a four-lane register; the high two repeat them. */
class BJTPreampStereoAvx2
{
public:
    using Frame = __m128d; ///< left in the low lane, right in the high lane

    /// [audio] Takes both circuits' constants and memories.
    [[gnu::target ("avx2,fma")]] void begin (BJTPreamp<double>& left, BJTPreamp<double>& right) noexcept
    {
        mLeft = &left;
        mRight = &right;
        // The output V_C / −20 − offset, with V_C = −R_C·β·I_B, is I_B · (collector wave gain / 40) − offset.
        // After every step (and after a reset) the capacitor's incident wave is its memory.
        const auto fields = [] (BJTPreamp<double>& b)
        {
            const auto k = b.mTransistor.stepConstants();
            return std::array<double, 11> { b.mInputGain, b.mDcOffset, b.mEmitterNetwork.share2(), k.invVt,
                k.gOffset, k.currentPerOmega, k.currentOffset, k.emitterWavePerOmega, k.emitterWaveOffset,
                k.collectorWaveGain / 40.0, b.mEmitterCapacitor.incidentWave() };
        };
        __m256d* const registers[11] = { &mInputGain, &mDcOffset, &mShare2, &mInvVt, &mGOffset, &mCurrentPerOmega,
            &mCurrentOffset, &mEmitterWavePerOmega, &mEmitterWaveOffset, &mOutputPerCurrent, &mCapacitorState };
        const auto l = fields (left), r = fields (right);
        for (std::size_t i = 0; i < l.size(); ++i)
            *registers[i] = _mm256_set_pd (r[i], l[i], r[i], l[i]);
        mZToG = _mm256_mul_pd (mShare2, mInvVt);
        mZToGSquared = _mm256_mul_pd (mZToG, mZToG);
        mZToGCubedC3 = _mm256_mul_pd (_mm256_mul_pd (mZToGSquared, mZToG), _mm256_set1_pd (Transistor::kOmegaGuess[3]));
    }

    /// [audio] processSample() of the left circuit on the low lane and of the right one on the high lane.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline Frame process (const Frame frame) noexcept
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (frame), frame, 1);
        // The base source reflects its voltage, the resistors 0, the capacitor its memory z; the adaptor
        // sends up a_E = share2 · z. So g = (a_B − a_E)/Vt + ln(k/Vt) + k/Vt is G − (share2/Vt)·z, with G
        // from the input alone.
        const __m256d z = mCapacitorState;
        const __m256d aB = _mm256_fmadd_pd (mInputGain, x, _mm256_set1_pd (BJTPreamp<double>::kBiasVolts));
        const __m256d inputPart = _mm256_fmadd_pd (aB, mInvVt, mGOffset);
        const __m256d g = _mm256_fnmadd_pd (mZToG, z, inputPart);
        const __m256d aE = _mm256_mul_pd (mShare2, z);
        // The emitter wave (a_E − 2·R_E·(1 + β)·k/R_tot) + ω·2·R_E·(1 + β)·Vt/R_tot goes down through the
        // adaptor, which leaves the capacitor b_E + (a_E − z).
        const __m256d down = _mm256_add_pd (_mm256_sub_pd (aE, mEmitterWaveOffset), _mm256_sub_pd (aE, z));

        __m256d omega;
        const __m256d guessed = _mm256_and_pd (_mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaLogFrom), _CMP_LT_OQ),
            _mm256_cmp_pd (abs (inputPart), _mm256_set1_pd (kFoldedInputLimit), _CMP_LT_OQ));
        if (_mm256_movemask_pd (guessed) == 0xf) [[likely]]
        {
            // ω = ω0 − (ω0 − e)/(ω0 + 1) = e·s + (ω0 − ω0·s), s = 1/(ω0 + 1): only e waits on the recursion,
            // so the capacitor's next memory is one multiply-add after it.
            const Guess guess = foldedGuess (inputPart, z, g);
            const __m256d one = _mm256_set1_pd (1.0);
            const __m256d step = _mm256_div_pd (one, _mm256_add_pd (guess.w0, one));
            const __m256d rest = _mm256_fnmadd_pd (guess.w0, step, guess.w0);
            const __m256d e = avx2::exp (guess.argument);
            omega = _mm256_fmadd_pd (e, step, rest);
            mCapacitorState = _mm256_fmadd_pd (
                e, _mm256_mul_pd (step, mEmitterWavePerOmega), _mm256_fmadd_pd (rest, mEmitterWavePerOmega, down));
        }
        else
        {
            const __m256d belowLog = _mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaLogFrom), _CMP_LT_OQ);
            omega = _mm256_movemask_pd (belowLog) == 0xf ? wrightOmega (g) : wrightOmegaLanes (g);
            mCapacitorState = _mm256_fmadd_pd (omega, mEmitterWavePerOmega, down);
        }

        // I_B = (Vt·ω − k) / R_tot.
        const __m256d baseCurrent = _mm256_fmsub_pd (omega, mCurrentPerOmega, mCurrentOffset);
        const __m256d y = _mm256_fmsub_pd (baseCurrent, mOutputPerCurrent, mDcOffset);
        return BJTPreampStereo::clamp (_mm256_castpd256_pd128 (y), _mm_set1_pd (-1.0), _mm_set1_pd (1.0));
    }

    /// [audio] Hands the capacitor memories back to the circuits.
    [[gnu::target ("avx2,fma")]] void end() noexcept
    {
        double state[4];
        _mm256_storeu_pd (state, mCapacitorState);
        mLeft->mEmitterCapacitor.incident (state[0]);
        mRight->mEmitterCapacitor.incident (state[1]);
    }

private:
    using Transistor = BJTPreamp<double>::Transistor;

    /// Beyond this |G| the cubics in z would lose digits to cancellation; the guess is then formed from g.
    static constexpr double kFoldedInputLimit = 64.0;

    struct Guess
    {
        __m256d w0, argument; ///< Transistor::wrightOmega()'s first guess ω0, and g − ω0
    };

    /** The cubic first guess ω0 = c0 + c1·g + c2·g² − c3·g³ (0 on the first branch, g < kOmegaExpBelow,
        where the step from 0 gives e^g exactly) and the exponential's argument g − ω0, both as cubics in the
        capacitor's memory z: with g = G − k·z their coefficients come from the input part G alone, so the
        recursion waits for two multiply-adds here instead of a product and three. */
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline Guess foldedGuess (
        const __m256d inputPart, const __m256d z, const __m256d g) const noexcept
    {
        const auto c = [] (int i) { return Transistor::kOmegaGuess[i]; };
        const __m256d G = inputPart, k = mZToG;
        // ω0 = d0 + d1·z + d2·z² + d3·z³ with d0 = the cubic at G, d1 = −k·(c1 + 2c2·G − 3c3·G²),
        // d2 = k²·(c2 − 3c3·G), d3 = k³·c3.
        const __m256d d0 = _mm256_fmadd_pd (_mm256_mul_pd (G, G),
            _mm256_fnmadd_pd (_mm256_set1_pd (c (3)), G, _mm256_set1_pd (c (2))),
            _mm256_fmadd_pd (_mm256_set1_pd (c (1)), G, _mm256_set1_pd (c (0))));
        const __m256d d1 = _mm256_mul_pd (k,
            _mm256_fmsub_pd (_mm256_mul_pd (_mm256_set1_pd (3.0 * c (3)), G), G,
                _mm256_fmadd_pd (_mm256_set1_pd (2.0 * c (2)), G, _mm256_set1_pd (c (1)))));
        const __m256d d2 = _mm256_mul_pd (mZToGSquared, _mm256_fnmadd_pd (_mm256_set1_pd (3.0 * c (3)), G, _mm256_set1_pd (c (2))));
        const __m256d d3 = mZToGCubedC3;
        const __m256d z2 = _mm256_mul_pd (z, z);
        const __m256d w0 = _mm256_fmadd_pd (z2, _mm256_fmadd_pd (d3, z, d2), _mm256_fmadd_pd (d1, z, d0));
        // g − ω0: the same cubic less G − k·z.
        const __m256d argument = _mm256_fnmadd_pd (
            z2, _mm256_fmadd_pd (d3, z, d2), _mm256_fnmadd_pd (_mm256_add_pd (d1, k), z, _mm256_sub_pd (G, d0)));
        const __m256d expOnly = _mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaExpBelow), _CMP_LT_OQ);
        // Selected by bits: a blend would wait longer.
        return { _mm256_andnot_pd (expOnly, w0),
            _mm256_or_pd (_mm256_and_pd (expOnly, g), _mm256_andnot_pd (expOnly, argument)) };
    }

    /// Transistor::wrightOmega() on lanes below its logarithm branch, the guess formed from g.
    [[gnu::target ("avx2,fma"), gnu::noinline]] static __m256d wrightOmega (const __m256d g) noexcept
    {
        const auto c = [] (int i) { return Transistor::kOmegaGuess[i]; };
        const __m256d linear = _mm256_fmadd_pd (_mm256_set1_pd (c (1)), g, _mm256_set1_pd (c (0)));
        const __m256d quadratic = _mm256_fnmadd_pd (_mm256_set1_pd (c (3)), g, _mm256_set1_pd (c (2)));
        const __m256d cubic = _mm256_fmadd_pd (_mm256_mul_pd (g, g), quadratic, linear);
        const __m256d expOnly = _mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaExpBelow), _CMP_LT_OQ);
        const __m256d w0 = _mm256_andnot_pd (expOnly, cubic);
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d step = _mm256_div_pd (one, _mm256_add_pd (w0, one));
        const __m256d e = avx2::exp (_mm256_sub_pd (g, w0));
        return _mm256_fmadd_pd (e, step, _mm256_fnmadd_pd (w0, step, w0));
    }

    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline __m256d abs (const __m256d v) noexcept
    {
        return _mm256_and_pd (v, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff)));
    }

    /// Lane by lane through Transistor::wrightOmega(): for a lane on the logarithm branch, NaN, or an input
    /// beyond kFoldedInputLimit.
    [[gnu::target ("avx2,fma"), gnu::noinline]] static __m256d wrightOmegaLanes (const __m256d g) noexcept
    {
        alignas (32) double lane[4];
        _mm256_store_pd (lane, g);
        for (double& v : lane)
            v = Transistor::wrightOmega (v);
        return _mm256_load_pd (lane);
    }

    __m256d mInputGain, mDcOffset, mShare2, mInvVt, mGOffset, mCurrentPerOmega, mCurrentOffset,
        mEmitterWavePerOmega, mEmitterWaveOffset, mOutputPerCurrent, mCapacitorState;
    __m256d mZToG, mZToGSquared, mZToGCubedC3; ///< k = share2/Vt, k², k³·c3
    BJTPreamp<double>* mLeft = nullptr;
    BJTPreamp<double>* mRight = nullptr;
};
#endif
} // namespace DSPToolkit
