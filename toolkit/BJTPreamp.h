// SPDX-License-Identifier: GPL-3.0-or-later
// "BJT" drive: a common-emitter transistor stage simulated as a wave-digital circuit.
#pragma once

#include "toolkit/IWaveShaper.h"
#include "toolkit/NPNTransistor.h"
#include "toolkit/simd/Lanes.h"
#include "toolkit/simd/Math.h"
#include "toolkit/wdf/Capacitor.h"
#include "toolkit/wdf/ParallelAdaptor.h"
#include "toolkit/wdf/ResistiveVoltageSource.h"
#include "toolkit/wdf/Resistor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>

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
template <typename T> class BJTPreamp final : public IWaveShaper<T>
{
public:
    /// Emitter capacitance in µF, > 0. The circuit starts at 22 µF and 48 kHz; prepare() applies the value.
    explicit BJTPreamp (T capacitanceMicrofarads) noexcept
        : mCapacitanceUf (capacitanceMicrofarads)
    {
    }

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
        mPreviousCapacitorWave = mSettledCapacitorWave;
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
    // The capacitor's memory one step before its present one, from which BJTPreampStereoAvx2 guesses the
    // next step's branch and power of two; kept here so that where a block ends changes no result.
    T mPreviousCapacitorWave {};

    wdf::ResistiveVoltageSource<T> mBaseSource { T (3300) };
    wdf::Resistor<T> mCollectorResistor { T (4700) };
    wdf::Resistor<T> mEmitterResistor { T (120) };
    wdf::Capacitor<T> mEmitterCapacitor { T (22e-6), T (48000) };
    EmitterNetwork mEmitterNetwork { mEmitterResistor, mEmitterCapacitor };
    Transistor mTransistor { mBaseSource, mCollectorResistor, mEmitterNetwork, T (1.8e-14), T (200),
        T (0.02585) }; // Is (A), β, Vt (V)
};

/** Two BJT circuits (left and right) one frame at a time, side by side in one register: on each lane the
    arithmetic of BJTPreamp<double>::processSample(), in the same order, so every result is that one. Only
    the emitter capacitor's memory carries from step to step; begin() copies it (and the constants) from
    the circuits, end() hands it back. Between the two, nothing else may touch the circuits. */
class BJTPreampStereo
{
public:
    using Frame = simd::F64x2; ///< left in lane 0, right in lane 1

    /// [audio] Takes both circuits' constants and memories.
    void begin (BJTPreamp<double>& left, BJTPreamp<double>& right) noexcept
    {
        mLeft = &left;
        mRight = &right;
        const auto pair = [&left, &right] (auto field) { return Frame::of (field (left), field (right)); };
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
    }

    /// [audio] processSample() of the left circuit on lane 0 and of the right one on lane 1.
    [[gnu::always_inline]] inline Frame process (const Frame x) noexcept
    {
        const Frame zero = 0.0;
        // The base source reflects its voltage, the resistors 0, the capacitor its memory.
        const Frame aB = mInputGain * x + Frame (BJTPreamp<double>::kBiasVolts);
        const Frame z = mCapacitorState;
        const Frame aE = mShare1 * zero + mShare2 * z;
        const Frame down2 = aE - z;

        const Frame g = (aB * mInvVt + mGOffset) - aE * mInvVt;
        const Frame omega = Transistor::wrightOmega (g);
        const Frame baseCurrent = omega * mCurrentPerOmega - mCurrentOffset;

        const Frame collectorWave = zero - mCollectorWaveGain * baseCurrent;
        const Frame emitterWave = (aE - mEmitterWaveOffset) + omega * mEmitterWavePerOmega;
        mCapacitorState = emitterWave + down2;

        const Frame collectorVolts = (collectorWave + zero) * Frame (0.5);
        const Frame y = collectorVolts / Frame (BJTPreamp<double>::kOutputDivisor) - mDcOffset;
        return simd::clamp (y, Frame (-1.0), Frame (1.0));
    }

    /// [audio] Hands the capacitor memories back to the circuits.
    void end() noexcept
    {
        mLeft->mEmitterCapacitor.incident (simd::lane<0> (mCapacitorState));
        mRight->mEmitterCapacitor.incident (simd::lane<1> (mCapacitorState));
    }

private:
    using Transistor = BJTPreamp<double>::Transistor;

    Frame mInputGain, mDcOffset, mShare1, mShare2, mInvVt, mGOffset, mCurrentPerOmega, mCurrentOffset,
        mCollectorWaveGain, mEmitterWavePerOmega, mEmitterWaveOffset, mCapacitorState;
    BJTPreamp<double>* mLeft = nullptr;
    BJTPreamp<double>* mRight = nullptr;
};

#if defined(__AVX2__) && defined(__FMA__)
/** BJTPreampStereo in the form built for AVX2 and FMA (only in code built for them, run only where
    simd::cpuRunsAvx2()): the same circuits, the step rearranged around the emitter capacitor's recursion.
    Per lane each sample is within rounding of BJTPreamp<double>::processSample()'s (a few 1e-15 on the
    output): the exponential is a Taylor series about a power of two chosen ahead (or the four-lane exp()),
    products and sums fuse, and the cubic guess, the Newton step and the waves are those of the circuit. The
    recursion runs both circuits in the low two lanes of a four-lane register and repeats them in the high
    two; what does not wait on the recursion (the input's part of the junction solve, the output) is formed
    for two frames at once. */
class BJTPreampStereoAvx2
{
    using F64x4 = simd::F64x4;
    using Mask = simd::F64x4::Mask;

public:
    using Frame = simd::F64x4; ///< left in lanes 0 and 2, right in lanes 1 and 3 (no two-lane type here)
    using TwoFrames = simd::F64x4; ///< frame j (left, right) in lanes 0, 1, frame j + 1 in lanes 2, 3

    /// [audio] Takes both circuits' constants and their last two memories.
    void begin (BJTPreamp<double>& left, BJTPreamp<double>& right) noexcept
    {
        mLeft = &left;
        mRight = &right;
        // The output V_C / −20 − offset, with V_C = −R_C·β·I_B, is I_B · (collector wave gain / 40) − offset.
        // After every step (and after a reset) the capacitor's incident wave is its memory.
        const auto fields = [] (BJTPreamp<double>& b)
        {
            const auto k = b.mTransistor.stepConstants();
            return std::array<double, 12> { b.mInputGain, b.mDcOffset, b.mEmitterNetwork.share2(), k.invVt,
                k.gOffset, k.currentPerOmega, k.currentOffset, k.emitterWavePerOmega, k.emitterWaveOffset,
                k.collectorWaveGain / 40.0, b.mEmitterCapacitor.incidentWave(), b.mPreviousCapacitorWave };
        };
        F64x4* const registers[12] = { &mInputGain, &mDcOffset, &mShare2, &mInvVt, &mGOffset,
            &mCurrentPerOmega, &mCurrentOffset, &mEmitterWavePerOmega, &mEmitterWaveOffset,
            &mOutputPerCurrent, &mCapacitorState, &mPreviousState };
        const auto l = fields (left), r = fields (right);
        for (std::size_t i = 0; i < l.size(); ++i)
            *registers[i] = F64x4::of (l[i], r[i], l[i], r[i]);
        mZToG = mShare2 * mInvVt;
        mZToGSquared = mZToG * mZToG;
        mZToGCubedC3 = (mZToGSquared * mZToG) * F64x4 (Transistor::kOmegaGuess[3]);
        mDownPerZ = (mShare2 + mShare2) - F64x4 (1.0);
    }

    /// [audio] processSample() of the left circuit on lanes 0 and 2 and of the right one on lanes 1 and 3.
    [[gnu::always_inline]] inline Frame process (const Frame frame) noexcept
    {
        const InputParts in = inputParts (frame);
        const Quotient omega = in.foldable ? step (in) : stepAside (in.G);
        return output (omega.numerator / omega.denominator);
    }

    /// [audio] process() of frame j and then of frame j + 1.
    [[gnu::always_inline]] inline TwoFrames processTwo (const TwoFrames frames) noexcept
    {
        const InputParts both = inputParts (frames);
        const InputParts one = half<0> (both), two = half<1> (both);
        const Quotient first = one.foldable ? step (one) : stepAside (one.G);
        const Quotient second = two.foldable ? step (two) : stepAside (two.G);
        const F64x4 numerator = simd::blend<0xc> (first.numerator, second.numerator);
        const F64x4 denominator = simd::blend<0xc> (first.denominator, second.denominator);
        return output (numerator / denominator);
    }

    /// [audio] Hands the capacitor memories, the present and the previous one, back to the circuits.
    void end() noexcept
    {
        mLeft->mEmitterCapacitor.incident (simd::lane<0> (mCapacitorState));
        mRight->mEmitterCapacitor.incident (simd::lane<1> (mCapacitorState));
        mLeft->mPreviousCapacitorWave = simd::lane<0> (mPreviousState);
        mRight->mPreviousCapacitorWave = simd::lane<1> (mPreviousState);
    }

    /// std::clamp (v, −1, 1) on each lane, NaN and signed zeros included.
    [[gnu::always_inline]] static inline F64x4 clampToOne (const F64x4 v) noexcept
    {
        return simd::clamp (v, F64x4 (-1.0), F64x4 (1.0));
    }

private:
    using Transistor = BJTPreamp<double>::Transistor;

    /// Beyond this |G| the cubics in z would lose digits to cancellation; the guess is then formed from g.
    static constexpr double kFoldedInputLimit = 64.0;
    /// The guessed g − ω0 is kept within ±this: 2^n then stays far from the limits of a normal double.
    static constexpr double kGuessLimit = 700.0;
    /// The step's r stays within this; expNearZero() holds to 0.75.
    static constexpr double kReducedLimit = 0.75;

    /** What the junction solve takes from the input alone: the input part G of g = G − k·z (k = share2/Vt)
        and the coefficients of the cubic first guess ω0 = c0 + c1·g + c2·g² − c3·g³ written as a cubic in the
        capacitor's memory z, ω0 = d0 + d1·z + d2·z² + d3·z³ (d3 = k³·c3 is a constant). */
    struct InputParts
    {
        F64x4 G, d0, d1, d2;
        bool
            foldable; ///< |G| below kFoldedInputLimit on both lanes of the frame (of both frames, for a pair)
        int foldableLanes; ///< the same per lane
    };
    struct Quotient
    {
        F64x4 numerator, denominator; ///< ω = numerator / denominator
    };

    [[gnu::always_inline]] inline InputParts inputParts (const F64x4 x) const noexcept
    {
        // The base source reflects its voltage, the resistors 0, the capacitor its memory z; the adaptor
        // sends up a_E = share2 · z. So g = (a_B − a_E)/Vt + ln(k/Vt) + k/Vt is G − (share2/Vt)·z.
        const F64x4 aB = simd::fma (mInputGain, x, F64x4 (BJTPreamp<double>::kBiasVolts));
        const F64x4 G = simd::fma (aB, mInvVt, mGOffset);
        InputParts in = coefficientsAt (G, mZToG, mZToGSquared);
        in.foldableLanes = simd::bits (simd::abs (G) < F64x4 (kFoldedInputLimit));
        in.foldable = in.foldableLanes == 0xf;
        return in;
    }

    /// One frame of a pair's input parts, repeated in both halves.
    template <int frame>
    [[gnu::always_inline]] static inline InputParts half (const InputParts& both) noexcept
    {
        constexpr int lanes = frame == 0 ? 0x44 : 0xee;
        const bool foldable = ((both.foldableLanes >> (2 * frame)) & 3) == 3;
        return { simd::permute<lanes> (both.G), simd::permute<lanes> (both.d0),
            simd::permute<lanes> (both.d1), simd::permute<lanes> (both.d2), foldable, foldable ? 0xf : 0 };
    }

    /** One step of the recursion, ω = ω0 − (ω0 − e)/(ω0 + 1) = (ω0² + e)/(ω0 + 1) with e = e^(g − ω0) (ω0 = 0
        where ω is e^g alone). The exponential is 2^n · e^r, r = g − ω0 − n·ln 2, with the branch and n taken
        from this step's input at the last step's memory (guess()): r is then a cubic in z like ω0, with
        n·ln 2 in its constant, and the recursion waits for two multiply-adds, the series, and one
       multiply-add to the capacitor's next memory. Between two steps the memory moves far less than the
       input, so the guess holds however fast the input moves. A lane that crossed between the first branch
       and the guessed one since the guess takes its new branch; a step whose r is not small, or whose g
       reaches the logarithm branch, goes aside. */
    [[gnu::always_inline]] inline Quotient step (const InputParts& in) noexcept
    {
        const F64x4 z = mCapacitorState;
        const Guess guessed = guess (in, mPreviousState);
        const F64x4 g = simd::fnma (mZToG, z, in.G);
        // The emitter wave (a_E − 2·R_E·(1 + β)·k/R_tot) + ω·2·R_E·(1 + β)·Vt/R_tot goes down through the
        // adaptor, which leaves the capacitor b_E + (a_E − z): (2·share2 − 1)·z less the offset, plus ω's
        // part.
        const F64x4 down = simd::fms (mDownPerZ, z, mEmitterWaveOffset);
        const Mask expOnlyNow = g < F64x4 (Transistor::kOmegaExpBelow);
        Mask expOnly = guessed.expOnly;
        // A NaN g passes here and is sent aside by its r.
        if (simd::any ((expOnlyNow ^ expOnly) | (g >= F64x4 (Transistor::kOmegaLogFrom)))) [[unlikely]]
        {
            if (simd::any (g >= F64x4 (Transistor::kOmegaLogFrom)))
                return stepAside (in.G);
            expOnly = expOnlyNow;
        }
        const Cubic cubic = branchOf (in, expOnly, mZToGCubedC3);
        // ω0, and g − ω0 − n·ln 2.
        const auto [w0, reduced] = atMemory (cubic, z, mZToG, (in.G - guessed.logScale) - cubic.d0);
        if (!simd::all (simd::abs (reduced) <= F64x4 (kReducedLimit))) [[unlikely]]
            return stepAside (in.G);

        const F64x4 denominator = w0 + F64x4 (1.0);
        const F64x4 numerator = simd::fma (simd::expNearZero (reduced), guessed.scale, w0 * w0);
        mPreviousState = z;
        mCapacitorState = simd::fma (numerator, mEmitterWavePerOmega / denominator, down);
        return { numerator, denominator };
    }

    /// The cubic guess ω0 = d0 + d1·z + d2·z² + d3·z³ on a branch: 0 on the first branch's lanes.
    struct Cubic
    {
        F64x4 d0, d1, d2, d3;
    };
    /// A step's guess: the lanes on the first branch, n (a whole number) as 2^n and n·ln 2.
    struct Guess
    {
        Mask expOnly;
        F64x4 scale, logScale;
    };

    /// The cubic of the branch given by `expOnly` on each lane (k³·c3 is d3 off the first branch).
    [[gnu::always_inline]] static inline Cubic branchOf (
        const InputParts& in, const Mask expOnly, const F64x4 zToGCubedC3) noexcept
    {
        return { simd::clearWhere (expOnly, in.d0), simd::clearWhere (expOnly, in.d1),
            simd::clearWhere (expOnly, in.d2), simd::clearWhere (expOnly, zToGCubedC3) };
    }

    struct AtMemory
    {
        F64x4 w0, reduced;
    };
    /** At the memory z: ω0 = d0 + d1·z + z²·(d3·z + d2), and `constant` − (d1 + k)·z − z²·(d3·z + d2), which
        is g − ω0 − n·ln 2 for the constant G − n·ln 2 − d0. The two share z² and d3·z + d2. */
    [[gnu::always_inline]] static inline AtMemory atMemory (
        const Cubic& c, const F64x4 z, const F64x4 k, const F64x4 constant) noexcept
    {
        const F64x4 z2 = z * z;
        const F64x4 upper = simd::fma (c.d3, z, c.d2);
        return { simd::fma (z2, upper, simd::fma (c.d1, z, c.d0)),
            simd::fnma (z2, upper, simd::fnma (c.d1 + k, z, constant)) };
    }

    /** The branch and n of a step, from its input at the memory `previous` of the step before: the branch
        of g = G − k·previous and n the whole number nearest (g − ω0)/ln 2 there, kept within
        ±kGuessLimit/ln 2 (a NaN lane takes the lowest), where 2^n · e^r stays a normal double. Nothing here
        waits on the recursion's present step. */
    [[gnu::always_inline]] inline Guess guess (const InputParts& in, const F64x4 previous) const noexcept
    {
        const F64x4 g = simd::fnma (mZToG, previous, in.G);
        const Mask expOnly = g < F64x4 (Transistor::kOmegaExpBelow);
        const Cubic cubic = branchOf (in, expOnly, mZToGCubedC3);
        const F64x4 argument = atMemory (cubic, previous, mZToG, in.G - cubic.d0).reduced;
        const F64x4 limited = simd::min (simd::max (argument, F64x4 (-kGuessLimit)), F64x4 (kGuessLimit));
        const F64x4 roundingShift = 6755399441055744.0; // 1.5 · 2^52: rounds to whole numbers
        const F64x4 n = simd::fma (limited, F64x4 (1.4426950408889634), roundingShift) - roundingShift;
        return { expOnly, simd::powerOfTwo (n), n * F64x4 (0.6931471805599453) };
    }

    /// What the step aside reads: the input part, the capacitor's memory and the circuit's constants.
    struct AsideInputs
    {
        F64x4 G, z, zToG, zToGSquared, zToGCubedC3, downPerZ, emitterWaveOffset, emitterWavePerOmega;
    };
    struct AsideResult
    {
        F64x4 omega, nextZ;
    };

    /// The step aside (see solveAside()).
    [[gnu::always_inline]] inline Quotient stepAside (const F64x4 G) noexcept
    {
        const AsideResult r = solveAside ({ G, mCapacitorState, mZToG, mZToGSquared, mZToGCubedC3, mDownPerZ,
            mEmitterWaveOffset, mEmitterWavePerOmega });
        mPreviousState = mCapacitorState;
        mCapacitorState = r.nextZ;
        return { r.omega, F64x4 (1.0) };
    }

    /** The step for any lanes and inputs: ω as Transistor::wrightOmega() forms it, with the four-lane
        exponential (the guess folded into z while |G| allows) and logarithm; the capacitor's next memory
        from it. Out of line and on copies, so that the state of the recursion stays in registers. */
    [[gnu::noinline]] static AsideResult solveAside (const AsideInputs in) noexcept
    {
        const F64x4 G = in.G, z = in.z;
        const F64x4 g = simd::fnma (in.zToG, z, G);
        const F64x4 down = simd::fms (in.downPerZ, z, in.emitterWaveOffset);
        const Mask belowLog = g < F64x4 (Transistor::kOmegaLogFrom);
        const Mask expOnly = g < F64x4 (Transistor::kOmegaExpBelow);
        F64x4 omega;
        if (simd::all (belowLog & (simd::abs (G) < F64x4 (kFoldedInputLimit))))
        {
            const Cubic cubic
                = branchOf (coefficientsAt (G, in.zToG, in.zToGSquared), expOnly, in.zToGCubedC3);
            const auto [w0, argument] = atMemory (cubic, z, in.zToG, G - cubic.d0);
            const F64x4 one = 1.0;
            const F64x4 step = one / (w0 + one);
            omega = simd::fma (simd::exp (argument), step, simd::fnma (w0, step, w0));
        }
        else
            omega = Transistor::wrightOmega (g);
        return { omega, simd::fma (omega, in.emitterWavePerOmega, down) };
    }

    /// The coefficients d0, d1, d2 from G, k and k² (`foldable` left true).
    [[gnu::always_inline]] static inline InputParts coefficientsAt (
        const F64x4 G, const F64x4 k, const F64x4 kSquared) noexcept
    {
        const auto c = [] (int i) { return F64x4 (Transistor::kOmegaGuess[i]); };
        // d0 = the cubic at G, d1 = −k·(c1 + 2c2·G − 3c3·G²), d2 = k²·(c2 − 3c3·G).
        const F64x4 d0 = simd::fma (G * G, simd::fnma (c (3), G, c (2)), simd::fma (c (1), G, c (0)));
        const F64x4 threeC3 = 3.0 * Transistor::kOmegaGuess[3], twoC2 = 2.0 * Transistor::kOmegaGuess[2];
        const F64x4 d1 = k * simd::fms (threeC3 * G, G, simd::fma (twoC2, G, c (1)));
        const F64x4 d2 = kSquared * simd::fnma (threeC3, G, c (2));
        return { G, d0, d1, d2, true, 0xf };
    }

    /// The output of ω on each lane: I_B = (Vt·ω − k) / R_tot, then V_C / −20 − offset within ±1.
    [[gnu::always_inline]] inline F64x4 output (const F64x4 omega) const noexcept
    {
        const F64x4 baseCurrent = simd::fms (omega, mCurrentPerOmega, mCurrentOffset);
        return clampToOne (simd::fms (baseCurrent, mOutputPerCurrent, mDcOffset));
    }

    F64x4 mInputGain, mDcOffset, mShare2, mInvVt, mGOffset, mCurrentPerOmega, mCurrentOffset,
        mEmitterWavePerOmega, mEmitterWaveOffset, mOutputPerCurrent, mCapacitorState;
    F64x4 mZToG, mZToGSquared, mZToGCubedC3; ///< k = share2/Vt, k², k³·c3
    F64x4 mDownPerZ; ///< 2·share2 − 1
    F64x4 mPreviousState; ///< the capacitor's memory a step before mCapacitorState
    BJTPreamp<double>* mLeft = nullptr;
    BJTPreamp<double>* mRight = nullptr;
};
#endif
} // namespace DSPToolkit
