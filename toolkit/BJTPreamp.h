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
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DSPToolkit
{
/// Bias-point settles run so far by the BJT circuits of this process. Each costs 0.025 s worth of circuit
/// steps, so none may run inside an audio call; the test build reads the count to see where they run.
inline std::atomic<unsigned long>& bjtSettleCount() noexcept
{
    static std::atomic<unsigned long> count { 0 };
    return count;
}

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

    /// [setup] Rate in Hz (> 0). Lets the circuit settle at the bias point from an uncharged capacitor:
    /// 0.025 × rate + 2 root steps, the one costly call of the model. Ends with reset().
    void prepare (T sampleRate) noexcept override
    {
        assert (sampleRate > T (0) && mCapacitanceUf > T (0));
        mSampleRate = sampleRate;
        mEmitterCapacitor.prepare (sampleRate);
        mEmitterCapacitor.reset();
        mEmitterCapacitor.setCapacitanceValue (mCapacitanceUf * T (1e-6));
        settle();
        reset();
    }

    /// [audio, rt-safe] Back to the bias point prepare() settled at: the capacitor's memory that settling
    /// left, in a few stores, whatever the rate.
    void reset() noexcept override
    {
        mEmitterCapacitor.reset();
        mEmitterCapacitor.incident (mSettledCapacitorWave);
        mPredictedExponent = T (0);
        mPredictedExpOnly = false;
        mBaseSource.setVoltage (kBiasVolts);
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
    /// The input at 0 for 0.025 s and two steps more; the capacitor's memory then is where reset() starts.
    void settle() noexcept
    {
        bjtSettleCount().fetch_add (1, std::memory_order_relaxed);
        mBaseSource.setVoltage (kBiasVolts);
        const int settleSteps = static_cast<int> (0.025 * static_cast<double> (mSampleRate));
        for (int i = 0; i <= settleSteps; ++i)
            mTransistor.compute();
        mTransistor.compute();
        mDcOffset = mCollectorResistor.voltage() / kOutputDivisor;
        mSettledCapacitorWave = mEmitterCapacitor.incidentWave();
    }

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
    T mSettledCapacitorWave {}; ///< the capacitor's memory at the settled bias point
    // BJTPreampStereoAvx2's guess for this circuit's next step (the branch and the exponential's power of
    // two), kept here so that where a block ends changes no result.
    T mPredictedExponent {};
    bool mPredictedExpOnly = false;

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
    BJTPreamp<double>::processSample()'s (a few 1e-15 on the output): the exponential is a Taylor series
    about a power of two chosen ahead (or the four-lane exp()), products and sums fuse, and the cubic guess,
    the Newton step and the waves are those of the circuit. The recursion runs both circuits in the low two
    lanes of a four-lane register and repeats them in the high two; what does not wait on the recursion
    (the input's part of the junction solve, the output) is formed for two frames at once. */
class BJTPreampStereoAvx2
{
public:
    using Frame = __m128d; ///< left in the low lane, right in the high lane
    using TwoFrames = __m256d; ///< frame j (left, right) in the low half, frame j + 1 in the high half

    /// [audio] Takes both circuits' constants, memories and the guess for their next step.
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
        mDownPerZ = _mm256_sub_pd (_mm256_add_pd (mShare2, mShare2), _mm256_set1_pd (1.0));
        const double allSet = std::bit_cast<double> (~0ull);
        const double expOnlyL = left.mPredictedExpOnly ? allSet : 0.0, expOnlyR = right.mPredictedExpOnly ? allSet : 0.0;
        predictExponent (_mm256_set_pd (expOnlyR, expOnlyL, expOnlyR, expOnlyL), _mm256_set_pd (right.mPredictedExponent,
            left.mPredictedExponent, right.mPredictedExponent, left.mPredictedExponent));
    }

    /// [audio] processSample() of the left circuit on the low lane and of the right one on the high lane.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline Frame process (const Frame frame) noexcept
    {
        const InputParts in = inputParts (_mm256_insertf128_pd (_mm256_castpd128_pd256 (frame), frame, 1));
        const Quotient omega = in.foldable ? step (in) : stepAside (in.G);
        return _mm256_castpd256_pd128 (output (_mm256_div_pd (omega.numerator, omega.denominator)));
    }

    /// [audio] process() of frame j and then of frame j + 1.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline TwoFrames processTwo (const TwoFrames frames) noexcept
    {
        const InputParts both = inputParts (frames);
        const InputParts one = half<0> (both), two = half<1> (both);
        const Quotient first = one.foldable ? step (one) : stepAside (one.G);
        const Quotient second = two.foldable ? step (two) : stepAside (two.G);
        const __m256d numerator = _mm256_blend_pd (first.numerator, second.numerator, 0xc);
        const __m256d denominator = _mm256_blend_pd (first.denominator, second.denominator, 0xc);
        return output (_mm256_div_pd (numerator, denominator));
    }

    /// [audio] Hands the capacitor memories and the guess for the next step back to the circuits.
    [[gnu::target ("avx2,fma")]] void end() noexcept
    {
        double state[4], exponent[4];
        _mm256_storeu_pd (state, mCapacitorState);
        _mm256_storeu_pd (exponent, mExponent);
        const int expOnly = _mm256_movemask_pd (mExpOnly);
        mLeft->mEmitterCapacitor.incident (state[0]);
        mRight->mEmitterCapacitor.incident (state[1]);
        mLeft->mPredictedExponent = exponent[0];
        mRight->mPredictedExponent = exponent[1];
        mLeft->mPredictedExpOnly = (expOnly & 1) != 0;
        mRight->mPredictedExpOnly = (expOnly & 2) != 0;
    }

    /// std::clamp (v, −1, 1) on each lane, NaN and signed zeros included: max (a, b) is a > b ? a : b, min
    /// (a, b) is a < b ? a : b, so a NaN v comes through both.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline __m256d clampToOne (const __m256d v) noexcept
    {
        return _mm256_min_pd (_mm256_set1_pd (1.0), _mm256_max_pd (_mm256_set1_pd (-1.0), v));
    }

private:
    using Transistor = BJTPreamp<double>::Transistor;

    /// Beyond this |G| the cubics in z would lose digits to cancellation; the guess is then formed from g.
    static constexpr double kFoldedInputLimit = 64.0;
    /// The lowest g whose step is predicted: from there on 2^n stays far from the smallest normal double.
    static constexpr double kLowestPredictedG = -700.0;
    /// The predicted r stays within this; expNearZero() holds to 0.75.
    static constexpr double kReducedLimit = 0.75;

    /** What the junction solve takes from the input alone: the input part G of g = G − k·z (k = share2/Vt)
        and the coefficients of the cubic first guess ω0 = c0 + c1·g + c2·g² − c3·g³ written as a cubic in the
        capacitor's memory z, ω0 = d0 + d1·z + d2·z² + d3·z³ (d3 = k³·c3 is a constant). */
    struct InputParts
    {
        __m256d G, d0, d1, d2;
        bool foldable; ///< |G| below kFoldedInputLimit on both lanes of the frame (of both frames, for a pair)
        int foldableLanes; ///< the same per lane
    };
    struct Quotient
    {
        __m256d numerator, denominator; ///< ω = numerator / denominator
    };

    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline InputParts inputParts (const __m256d x) const noexcept
    {
        // The base source reflects its voltage, the resistors 0, the capacitor its memory z; the adaptor
        // sends up a_E = share2 · z. So g = (a_B − a_E)/Vt + ln(k/Vt) + k/Vt is G − (share2/Vt)·z.
        const __m256d aB = _mm256_fmadd_pd (mInputGain, x, _mm256_set1_pd (BJTPreamp<double>::kBiasVolts));
        const __m256d G = _mm256_fmadd_pd (aB, mInvVt, mGOffset);
        InputParts in = coefficientsAt (G, mZToG, mZToGSquared);
        in.foldableLanes = _mm256_movemask_pd (_mm256_cmp_pd (abs (G), _mm256_set1_pd (kFoldedInputLimit), _CMP_LT_OQ));
        in.foldable = in.foldableLanes == 0xf;
        return in;
    }

    /// One frame of a pair's input parts, repeated in both halves.
    template <int frame>
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline InputParts half (const InputParts& both) noexcept
    {
        constexpr int lanes = frame == 0 ? 0x44 : 0xee;
        const bool foldable = ((both.foldableLanes >> (2 * frame)) & 3) == 3;
        return { _mm256_permute4x64_pd (both.G, lanes), _mm256_permute4x64_pd (both.d0, lanes),
            _mm256_permute4x64_pd (both.d1, lanes), _mm256_permute4x64_pd (both.d2, lanes), foldable,
            foldable ? 0xf : 0 };
    }

    /** One step of the recursion, ω = ω0 − (ω0 − e)/(ω0 + 1) = (ω0² + e)/(ω0 + 1) with e = e^(g − ω0) (ω0 = 0
        where ω is e^g alone). The exponential is 2^n · e^r, r = g − ω0 − n·ln 2, with n taken from the last
        step: r is then a cubic in z like ω0, with n·ln 2 in its constant, and the recursion waits for two
        multiply-adds, the series, and one multiply-add to the capacitor's next memory. A lane that crosses
        between the first branch and the guessed one takes its new branch; a step whose r is not small, or
        whose g leaves both branches, goes aside. */
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline Quotient step (const InputParts& in) noexcept
    {
        const __m256d z = mCapacitorState;
        const __m256d g = _mm256_fnmadd_pd (mZToG, z, in.G);
        // The emitter wave (a_E − 2·R_E·(1 + β)·k/R_tot) + ω·2·R_E·(1 + β)·Vt/R_tot goes down through the
        // adaptor, which leaves the capacitor b_E + (a_E − z): (2·share2 − 1)·z less the offset, plus ω's part.
        const __m256d down = _mm256_fmsub_pd (mDownPerZ, z, mEmitterWaveOffset);
        const __m256d onBranch = _mm256_and_pd (_mm256_cmp_pd (g, mLowestG, _CMP_GE_OQ), _mm256_cmp_pd (g, mBranchEnd, _CMP_LT_OQ));
        if (_mm256_movemask_pd (onBranch) != 0xf) [[unlikely]]
        {
            // A lane crossed between the first branch and the guessed one (as the signal does twice a
            // cycle): the step takes the branch g is on now, n stays. Anything else goes aside.
            const __m256d predicted = _mm256_and_pd (_mm256_cmp_pd (g, _mm256_set1_pd (kLowestPredictedG), _CMP_GE_OQ),
                _mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaLogFrom), _CMP_LT_OQ));
            if (_mm256_movemask_pd (predicted) != 0xf)
                return stepAside (in.G);
            predictBranch (_mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaExpBelow), _CMP_LT_OQ));
        }
        const __m256d d0 = _mm256_andnot_pd (mExpOnly, in.d0), d1 = _mm256_andnot_pd (mExpOnly, in.d1);
        const __m256d d2 = _mm256_andnot_pd (mExpOnly, in.d2);
        const __m256d z2 = _mm256_mul_pd (z, z);
        const __m256d upper = _mm256_fmadd_pd (mD3, z, d2);
        const __m256d w0 = _mm256_fmadd_pd (z2, upper, _mm256_fmadd_pd (d1, z, d0));
        // g − ω0 − n·ln 2: the same cubic less G − n·ln 2 − k·z.
        const __m256d reduced = _mm256_fnmadd_pd (z2, upper,
            _mm256_fnmadd_pd (_mm256_add_pd (d1, mZToG), z, _mm256_sub_pd (_mm256_sub_pd (in.G, mLogScale), d0)));
        if (_mm256_movemask_pd (_mm256_cmp_pd (abs (reduced), _mm256_set1_pd (kReducedLimit), _CMP_LE_OQ)) != 0xf) [[unlikely]]
            return stepAside (in.G);

        const __m256d denominator = _mm256_add_pd (w0, _mm256_set1_pd (1.0));
        const __m256d numerator
            = _mm256_fmadd_pd (avx2::expNearZero (reduced), mScale, _mm256_mul_pd (w0, w0));
        mCapacitorState = _mm256_fmadd_pd (numerator, _mm256_div_pd (mEmitterWavePerOmega, denominator), down);
        // The next n: this step's n·ln 2 + r, rounded to whole multiples of ln 2. t holds the change of n in
        // its low mantissa bits, t << 52 the same in the exponent field.
        const __m256d roundingShift = _mm256_set1_pd (6755399441055744.0); // 1.5 · 2^52
        const __m256d t = _mm256_fmadd_pd (reduced, _mm256_set1_pd (1.4426950408889634), roundingShift);
        mExponent = _mm256_add_pd (mExponent, _mm256_sub_pd (t, roundingShift));
        mLogScale = _mm256_mul_pd (mExponent, _mm256_set1_pd (0.6931471805599453));
        mScale = _mm256_castsi256_pd (
            _mm256_add_epi64 (_mm256_castpd_si256 (mScale), _mm256_slli_epi64 (_mm256_castpd_si256 (t), 52)));
        return { numerator, denominator };
    }

    /// What the step aside reads: the input part, the capacitor's memory and the circuit's constants.
    struct AsideInputs
    {
        __m256d G, z, zToG, zToGSquared, zToGCubedC3, downPerZ, emitterWaveOffset, emitterWavePerOmega;
    };
    struct AsideResult
    {
        __m256d omega, nextZ, expOnly, logarithm; ///< logarithm: g − ω, which is ln ω
    };

    /// The step aside (see solveAside()), the prediction seeded from it.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline Quotient stepAside (const __m256d G) noexcept
    {
        const AsideResult r = solveAside ({ G, mCapacitorState, mZToG, mZToGSquared, mZToGCubedC3, mDownPerZ,
            mEmitterWaveOffset, mEmitterWavePerOmega });
        mCapacitorState = r.nextZ;
        predict (r.expOnly, r.logarithm);
        return { r.omega, _mm256_set1_pd (1.0) };
    }

    /** The step for any lanes and inputs: ω as Transistor::wrightOmega() forms it, with the four-lane
        exponential (the guess folded into z while |G| allows), or lane by lane; the capacitor's next memory
        from it. Out of line and on copies, so that the state of the recursion stays in registers. */
    [[gnu::target ("avx2,fma"), gnu::noinline]] static AsideResult solveAside (const AsideInputs in) noexcept
    {
        const __m256d G = in.G, z = in.z;
        const __m256d g = _mm256_fnmadd_pd (in.zToG, z, G);
        const __m256d down = _mm256_fmsub_pd (in.downPerZ, z, in.emitterWaveOffset);
        const __m256d belowLog = _mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaLogFrom), _CMP_LT_OQ);
        const __m256d expOnly = _mm256_cmp_pd (g, _mm256_set1_pd (Transistor::kOmegaExpBelow), _CMP_LT_OQ);
        __m256d omega;
        if (_mm256_movemask_pd (_mm256_and_pd (belowLog,
                _mm256_cmp_pd (abs (G), _mm256_set1_pd (kFoldedInputLimit), _CMP_LT_OQ))) == 0xf)
        {
            const InputParts parts = coefficientsAt (G, in.zToG, in.zToGSquared);
            const __m256d d0 = _mm256_andnot_pd (expOnly, parts.d0), d1 = _mm256_andnot_pd (expOnly, parts.d1);
            const __m256d upper = _mm256_fmadd_pd (_mm256_andnot_pd (expOnly, in.zToGCubedC3), z,
                _mm256_andnot_pd (expOnly, parts.d2));
            const __m256d z2 = _mm256_mul_pd (z, z);
            const __m256d w0 = _mm256_fmadd_pd (z2, upper, _mm256_fmadd_pd (d1, z, d0));
            const __m256d argument = _mm256_fnmadd_pd (
                z2, upper, _mm256_fnmadd_pd (_mm256_add_pd (d1, in.zToG), z, _mm256_sub_pd (G, d0)));
            const __m256d one = _mm256_set1_pd (1.0);
            const __m256d step = _mm256_div_pd (one, _mm256_add_pd (w0, one));
            omega = _mm256_fmadd_pd (avx2::exp (argument), step, _mm256_fnmadd_pd (w0, step, w0));
        }
        else
            omega = _mm256_movemask_pd (belowLog) == 0xf ? wrightOmega (g) : wrightOmegaLanes (g);
        // ω solves ω + ln ω = g, so g − ω is the logarithm of ω: where the next step's exponential will be,
        // roughly.
        return { omega, _mm256_fmadd_pd (omega, in.emitterWavePerOmega, down), expOnly, _mm256_sub_pd (g, omega) };
    }

    /// The coefficients d0, d1, d2 from G, k and k² (`foldable` left true).
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline InputParts coefficientsAt (
        const __m256d G, const __m256d k, const __m256d kSquared) noexcept
    {
        const auto c = [] (int i) { return Transistor::kOmegaGuess[i]; };
        // d0 = the cubic at G, d1 = −k·(c1 + 2c2·G − 3c3·G²), d2 = k²·(c2 − 3c3·G).
        const __m256d d0 = _mm256_fmadd_pd (_mm256_mul_pd (G, G),
            _mm256_fnmadd_pd (_mm256_set1_pd (c (3)), G, _mm256_set1_pd (c (2))),
            _mm256_fmadd_pd (_mm256_set1_pd (c (1)), G, _mm256_set1_pd (c (0))));
        const __m256d d1 = _mm256_mul_pd (k,
            _mm256_fmsub_pd (_mm256_mul_pd (_mm256_set1_pd (3.0 * c (3)), G), G,
                _mm256_fmadd_pd (_mm256_set1_pd (2.0 * c (2)), G, _mm256_set1_pd (c (1)))));
        const __m256d d2 = _mm256_mul_pd (kSquared, _mm256_fnmadd_pd (_mm256_set1_pd (3.0 * c (3)), G, _mm256_set1_pd (c (2))));
        return { G, d0, d1, d2, true, 0xf };
    }

    /** The next step's prediction: the lanes of `expOnly` on the first branch (the others between it and
        the logarithm branch), and n the whole number nearest `logarithm`/ln 2, kept where 2^n is a normal
        double (a NaN lane gives −1000). */
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline void predict (const __m256d expOnly, const __m256d logarithm) noexcept
    {
        const __m256d n = _mm256_round_pd (_mm256_mul_pd (logarithm, _mm256_set1_pd (1.4426950408889634)),
            _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        predictExponent (expOnly, _mm256_min_pd (_mm256_max_pd (n, _mm256_set1_pd (-1000.0)), _mm256_set1_pd (1000.0)));
    }
    /// The same with n given (whole numbers, 2^n a normal double).
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline void predictExponent (const __m256d expOnly, const __m256d n) noexcept
    {
        predictBranch (expOnly);
        mExponent = n;
        mLogScale = _mm256_mul_pd (mExponent, _mm256_set1_pd (0.6931471805599453));
        mScale = avx2::powerOfTwo (mExponent);
    }
    /// The branch part of the prediction alone.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline void predictBranch (const __m256d expOnly) noexcept
    {
        mExpOnly = expOnly;
        mD3 = _mm256_andnot_pd (expOnly, mZToGCubedC3);
        const __m256d from = _mm256_set1_pd (kLowestPredictedG), exp = _mm256_set1_pd (Transistor::kOmegaExpBelow);
        mLowestG = _mm256_or_pd (_mm256_and_pd (expOnly, from), _mm256_andnot_pd (expOnly, exp));
        mBranchEnd = _mm256_or_pd (_mm256_and_pd (expOnly, exp),
            _mm256_andnot_pd (expOnly, _mm256_set1_pd (Transistor::kOmegaLogFrom)));
    }

    /// The output of ω on each lane: I_B = (Vt·ω − k) / R_tot, then V_C / −20 − offset within ±1.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d output (const __m256d omega) const noexcept
    {
        const __m256d baseCurrent = _mm256_fmsub_pd (omega, mCurrentPerOmega, mCurrentOffset);
        return clampToOne (_mm256_fmsub_pd (baseCurrent, mOutputPerCurrent, mDcOffset));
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
    __m256d mDownPerZ; ///< 2·share2 − 1
    // The prediction for the next step: the lanes expected on the first branch, the range of g that keeps
    // each lane on its branch, d3 (0 on the first branch), n, 2^n and n·ln 2.
    __m256d mExpOnly, mLowestG, mBranchEnd, mD3, mExponent, mScale, mLogScale;
    BJTPreamp<double>* mLeft = nullptr;
    BJTPreamp<double>* mRight = nullptr;
};
#endif
} // namespace DSPToolkit
