// SPDX-License-Identifier: GPL-3.0-or-later
// Level detectors: one-pole attack/release smoothers with a short hold, in five kinds, and their factory.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "toolkit/simd/Lanes.h"

namespace DSPToolkit
{

/// Selects a detector kind for LevelDetector::build: 0 (and any value outside 1–4) digital branched,
/// 1 digital decoupled, 2 variable-mu, 3 analog branched, 4 analog decoupled.
struct LevelDetectorType
{
    int type = 0;
};

/** Smooths one value per sample with separate attack (rising input) and release (falling input) phases.
    The first sample is captured unchanged; a fall first holds the output for `holdLength` samples. */
template <typename T> class LevelDetector
{
    static_assert (std::is_floating_point_v<T>);

public:
    virtual ~LevelDetector() = default;
    LevelDetector (const LevelDetector&) = delete;
    LevelDetector& operator= (const LevelDetector&) = delete;

    /// Empties `state` and clears the peak memory; coefficients and the hold fields stay.
    virtual void reset() noexcept
    {
        peak = T (0);
        state.reset();
    }
    /// Attack time in ms at sampleRate (Hz); 0 ms or less makes the phase follow its input at once.
    virtual void setAttackInMs (const T sampleRate, const T ms) noexcept
    {
        attackCoef = msToCoefficient (sampleRate, ms);
    }
    /// Release time in ms, as for the attack.
    virtual void setReleaseInMs (const T sampleRate, const T ms) noexcept
    {
        releaseCoef = msToCoefficient (sampleRate, ms);
    }

    /// [audio] Runs the hold logic and one phase update; returns the smoothed value.
    [[gnu::always_inline]] inline T processSample (const T x) noexcept;

    /// Allocates a fresh detector of the given kind, every field at its initial value.
    static std::unique_ptr<LevelDetector> build (const LevelDetectorType kind);

    /** The working fields of a digital-branched detector (kind 0) as one plain value, for loops that keep
        them in registers across a block: process() is processSample() of that kind, result for result. */
    struct BranchedSmoother
    {
        T attackCoef, releaseCoef;
        T state, branch;
        std::int32_t holdCount, holdLength;
        bool holding, holdDone;

        /// Equal smoothers fed the same values stay equal.
        [[gnu::always_inline]] bool operator== (const BranchedSmoother&) const noexcept = default;

        [[gnu::always_inline]] inline T process (const T x) noexcept
        {
            const int phase = holdStep (x, state, holding, holdDone, holdCount, holdLength);
            if (phase != 0)
            {
                const T c = phase > 0 ? attackCoef : releaseCoef;
                branch = c * branch + (T (1) - c) * x;
                state = branch;
            }
            return state;
        }
    };
    /// [audio] A kind-0 detector that has seen its first sample copies its fields to s; any other gives
    /// false.
    [[gnu::always_inline]] inline bool saveBranched (BranchedSmoother& s) const noexcept;
    /// [audio] Takes back the fields saveBranched() gave (and process() moved on).
    [[gnu::always_inline]] inline void restoreBranched (const BranchedSmoother& s) noexcept;

    /// One-pole factor whose step response reaches 1 - 1/e in ms milliseconds; 0 for ms <= 0 (or NaN).
    static T msToCoefficient (const T sampleRate, const T ms) noexcept
    {
        return ms > T (0) ? std::exp (T (-1000) / (ms * sampleRate)) : T (0);
    }

    T attackCoef = T (0);
    T releaseCoef = T (0);
    T peak = T (0); ///< peak memory of the decoupled kinds
    std::optional<T> state; ///< the output; empty until the first sample
    bool holding = false; ///< a hold is running
    bool holdDone = false; ///< the hold has elapsed; release updates may run
    std::int32_t holdCount = 0; ///< samples counted in the hold, never beyond holdLength
    std::int32_t holdLength = 1; ///< hold length in samples

protected:
    /// The five kinds of this header; `custom` marks a kind defined elsewhere, dispatched virtually.
    enum class Kind : std::uint8_t
    {
        digitalBranched,
        digitalDecoupled,
        variableMu,
        analogBranched,
        analogDecoupled,
        custom
    };

    LevelDetector() noexcept = default;
    explicit LevelDetector (const Kind kind) noexcept
        : mKind (kind)
    {
    }

    /// The per-kind update rules; called only from processSample, after `state` holds a value.
    virtual void updateAttackPhase (const T x) noexcept = 0;
    virtual void updateReleasePhase (const T x) noexcept = 0;

private:
    void countHold() noexcept { countHold (holdCount, holdLength, holdDone); }
    [[gnu::always_inline]] static void countHold (
        std::int32_t& holdCount, const std::int32_t holdLength, bool& holdDone) noexcept
    {
        // Bounded: an unbounded count overflows after hours of steady input and would re-arm the hold.
        if (holdCount < holdLength)
            ++holdCount;
        if (holdCount >= holdLength)
            holdDone = true;
    }
    /** The hold rule of processSample() on the fields given: 1 runs the attack phase (rising input), -1 the
        release (falling input after the hold), 0 neither (the hold runs). */
    [[gnu::always_inline]] static inline int holdStep (const T x, const T state, bool& holding,
        bool& holdDone, std::int32_t& holdCount, const std::int32_t holdLength) noexcept
    {
        if (x >= state)
        {
            if (holding)
                countHold (holdCount, holdLength, holdDone);
            else
            {
                holdDone = false;
                holdCount = 0;
            }
            return 1;
        }
        if (holdDone)
        {
            holding = false;
            return -1;
        }
        holding = true;
        countHold (holdCount, holdLength, holdDone);
        return 0;
    }
    [[gnu::always_inline]] inline void attack (const T x) noexcept;
    [[gnu::always_inline]] inline void release (const T x) noexcept;

    Kind mKind = Kind::custom;
};

// GCC 12 at -O3, inlining a detector whose kind it can see, still looks into the dispatch branches of the
// other kinds (casts it cannot rule out) and warns about fields outside the object, and about `state`
// read after the has_value() test. Both are false: the branches are chosen by mKind.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/// Kind 0: branching one-pole smoother running from its own branch memory (0 after construction or reset).
template <typename T> class DigitalBranchedDetector final : public LevelDetector<T>
{
public:
    DigitalBranchedDetector() noexcept
        : LevelDetector<T> (LevelDetector<T>::Kind::digitalBranched)
    {
    }
    void reset() noexcept override
    {
        LevelDetector<T>::reset();
        mBranch = T (0);
    }

private:
    friend class LevelDetector<T>;
    // Both branch memories of this kind always hold the same value, so one variable serves both.
    void updateAttackPhase (const T x) noexcept override
    {
        const T a = this->attackCoef;
        mBranch = a * mBranch + (T (1) - a) * x;
        this->state = mBranch;
    }
    void updateReleasePhase (const T x) noexcept override
    {
        const T r = this->releaseCoef;
        mBranch = r * mBranch + (T (1) - r) * x;
        this->state = mBranch;
    }
    T mBranch = T (0);
};

/// Kind 1: a peak memory released with the release coefficient, smoothed with the attack coefficient.
template <typename T> class DigitalDecoupledDetector final : public LevelDetector<T>
{
public:
    DigitalDecoupledDetector() noexcept
        : LevelDetector<T> (LevelDetector<T>::Kind::digitalDecoupled)
    {
    }

private:
    friend class LevelDetector<T>;
    void updateAttackPhase (const T x) noexcept override
    {
        const T a = this->attackCoef, r = this->releaseCoef;
        this->peak = std::max (r * this->peak + (T (1) - r) * x, x);
        this->state = a * *this->state + (T (1) - a) * this->peak;
    }
    void updateReleasePhase (const T x) noexcept override { updateAttackPhase (x); }
};

/// Kind 2: one-pole smoother whose release speeds up (down to half the coefficient) as the value nears 72.
template <typename T> class VariableMuDetector final : public LevelDetector<T>
{
public:
    VariableMuDetector() noexcept
        : LevelDetector<T> (LevelDetector<T>::Kind::variableMu)
    {
    }

    T releaseDepth = T (0.5); ///< k: the share of the release coefficient removed at 72 and above

private:
    friend class LevelDetector<T>;
    void updateAttackPhase (const T x) noexcept override
    {
        const T a = this->attackCoef;
        this->state = a * *this->state + (T (1) - a) * x;
    }
    void updateReleasePhase (const T x) noexcept override
    {
        const T s = *this->state;
        // Limited to [0, 1]: a negative value would push the coefficient above 1 and the smoother would
        // diverge.
        const T depth = std::clamp (s / T (72), T (0), T (1));
        const T r = this->releaseCoef * (T (1) - releaseDepth * depth);
        this->state = r * s + (T (1) - r) * x;
    }
};

/// Kind 3: one-pole attack; the release decays towards 0 whatever the input.
template <typename T> class AnalogBranchedDetector final : public LevelDetector<T>
{
public:
    AnalogBranchedDetector() noexcept
        : LevelDetector<T> (LevelDetector<T>::Kind::analogBranched)
    {
    }

private:
    friend class LevelDetector<T>;
    void updateAttackPhase (const T x) noexcept override
    {
        const T a = this->attackCoef;
        this->state = a * *this->state + (T (1) - a) * x;
    }
    void updateReleasePhase (const T) noexcept override { this->state = this->releaseCoef * *this->state; }
};

/// Kind 4: a peak memory that decays by the release coefficient, smoothed with the attack coefficient.
template <typename T> class AnalogDecoupledDetector final : public LevelDetector<T>
{
public:
    AnalogDecoupledDetector() noexcept
        : LevelDetector<T> (LevelDetector<T>::Kind::analogDecoupled)
    {
    }

private:
    friend class LevelDetector<T>;
    void updateAttackPhase (const T x) noexcept override
    {
        const T a = this->attackCoef;
        this->peak = std::max (this->releaseCoef * this->peak, x);
        this->state = a * *this->state + (T (1) - a) * this->peak;
    }
    void updateReleasePhase (const T x) noexcept override { updateAttackPhase (x); }
};

template <typename T> T LevelDetector<T>::processSample (const T x) noexcept
{
    if (!state.has_value())
    {
        state = x;
        return x;
    }
    if (x >= *state)
    {
        if (holding)
            countHold();
        else
        {
            holdDone = false;
            holdCount = 0;
        }
        attack (x);
    }
    else if (holdDone)
    {
        holding = false;
        release (x);
    }
    else
    {
        holding = true;
        countHold();
    }
    return *state;
}

template <typename T> bool LevelDetector<T>::saveBranched (BranchedSmoother& s) const noexcept
{
    if (mKind != Kind::digitalBranched || !state.has_value())
        return false;
    s = { attackCoef, releaseCoef, *state, static_cast<const DigitalBranchedDetector<T>*> (this)->mBranch,
        holdCount, holdLength, holding, holdDone };
    return true;
}

template <typename T> void LevelDetector<T>::restoreBranched (const BranchedSmoother& s) noexcept
{
    state = s.state;
    static_cast<DigitalBranchedDetector<T>*> (this)->mBranch = s.branch;
    holdCount = s.holdCount;
    holding = s.holding;
    holdDone = s.holdDone;
}

// The kinds of this header are final, so these calls bind statically and inline; only kinds defined
// elsewhere pay a virtual call per sample.
template <typename T> void LevelDetector<T>::attack (const T x) noexcept
{
    switch (mKind)
    {
    case Kind::digitalBranched:
        static_cast<DigitalBranchedDetector<T>*> (this)->updateAttackPhase (x);
        break;
    case Kind::digitalDecoupled:
        static_cast<DigitalDecoupledDetector<T>*> (this)->updateAttackPhase (x);
        break;
    case Kind::variableMu:
        static_cast<VariableMuDetector<T>*> (this)->updateAttackPhase (x);
        break;
    case Kind::analogBranched:
        static_cast<AnalogBranchedDetector<T>*> (this)->updateAttackPhase (x);
        break;
    case Kind::analogDecoupled:
        static_cast<AnalogDecoupledDetector<T>*> (this)->updateAttackPhase (x);
        break;
    case Kind::custom:
        updateAttackPhase (x);
        break;
    }
}

template <typename T> void LevelDetector<T>::release (const T x) noexcept
{
    switch (mKind)
    {
    case Kind::digitalBranched:
        static_cast<DigitalBranchedDetector<T>*> (this)->updateReleasePhase (x);
        break;
    case Kind::digitalDecoupled:
        static_cast<DigitalDecoupledDetector<T>*> (this)->updateReleasePhase (x);
        break;
    case Kind::variableMu:
        static_cast<VariableMuDetector<T>*> (this)->updateReleasePhase (x);
        break;
    case Kind::analogBranched:
        static_cast<AnalogBranchedDetector<T>*> (this)->updateReleasePhase (x);
        break;
    case Kind::analogDecoupled:
        static_cast<AnalogDecoupledDetector<T>*> (this)->updateReleasePhase (x);
        break;
    case Kind::custom:
        updateReleasePhase (x);
        break;
    }
}

#pragma GCC diagnostic pop

template <typename T> std::unique_ptr<LevelDetector<T>> LevelDetector<T>::build (const LevelDetectorType kind)
{
    switch (kind.type)
    {
    case 1:
        return std::make_unique<DigitalDecoupledDetector<T>>();
    case 2:
        return std::make_unique<VariableMuDetector<T>>();
    case 3:
        return std::make_unique<AnalogBranchedDetector<T>>();
    case 4:
        return std::make_unique<AnalogDecoupledDetector<T>>();
    default:
        return std::make_unique<DigitalBranchedDetector<T>>();
    }
}

/** Two kind-0 smoothers with a hold of one sample (LevelDetector<double>::BranchedSmoother, holdLength 1)
    stepped together without branches, for loops whose input turns too often for a branch predictor: the
    left in lane 0 of V, the right in lane 1 (a four-lane V repeats them in lanes 2 and 3), the hold rule by
    lane masks, both phase updates formed and the one that applies chosen. Each lane is its smoother's
    process(): bit for bit on F64x2, within rounding on F64x4, whose multiply-adds fuse. */
template <typename V> struct BranchedSmootherPair
{
    using Smoother = LevelDetector<double>::BranchedSmoother;
    using Mask = simd::MaskOf<V>;

    /// True when both smoothers hold for one sample, the only hold this form follows.
    static bool covers (const Smoother& left, const Smoother& right) noexcept
    {
        return left.holdLength == 1 && right.holdLength == 1;
    }

    void load (const Smoother& left, const Smoother& right) noexcept
    {
        attackCoef = both (left.attackCoef, right.attackCoef);
        releaseCoef = both (left.releaseCoef, right.releaseCoef);
        attackRest = both (1.0 - left.attackCoef, 1.0 - right.attackCoef);
        releaseRest = both (1.0 - left.releaseCoef, 1.0 - right.releaseCoef);
        state = both (left.state, right.state);
        branch = both (left.branch, right.branch);
        counted = mask (left.holdCount != 0, right.holdCount != 0);
        holding = mask (left.holding, right.holding);
        notDone = mask (!left.holdDone, !right.holdDone);
    }

    void store (Smoother& left, Smoother& right) const noexcept
    {
        const int hold = simd::bits (holding), notDoneBits = simd::bits (notDone);
        const int countedBits = simd::bits (counted);
        const double s[2] = { simd::lane<0> (state), simd::lane<1> (state) };
        const double b[2] = { simd::lane<0> (branch), simd::lane<1> (branch) };
        Smoother* const pair[2] = { &left, &right };
        for (int c = 0; c < 2; ++c)
        {
            pair[c]->state = s[c];
            pair[c]->branch = b[c];
            pair[c]->holdCount = countedBits >> c & 1;
            pair[c]->holding = (hold >> c & 1) != 0;
            pair[c]->holdDone = (notDoneBits >> c & 1) == 0;
        }
    }

    /** True when each smoother's output and memory hold the same bits: so from the first update after the
        first sample on, and every later step keeps them so. */
    static bool oneMemory (const Smoother& left, const Smoother& right) noexcept
    {
        const auto same = [] (double a, double b)
        { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); };
        return same (left.state, left.branch) && same (right.state, right.branch);
    }

    /// process() of each lane's smoother on its lane of x; with OneMemory (where oneMemory() held at load())
    /// the output follows the memory, which saves a select a sample.
    template <bool OneMemory = false> [[gnu::always_inline]] V process (const V x) noexcept
    {
        // LevelDetector::holdStep() with a hold of one sample, in masks (R: the input rises, H: holding,
        // N: the hold not yet done, C: the hold counted). A rise runs the attack and leaves H, counts and
        // completes the hold only during one (C = H, N = ¬H); a fall before the hold is done holds: the
        // memory stays, H and C set, N cleared; a later fall releases: H cleared, C kept.
        const Mask rise = x >= state;
        const Mask hold = simd::andNot (rise, notDone);
        const Mask released = simd::andNot (rise | notDone, counted); // a release keeps C
        notDone = simd::andNot (holding, rise);
        holding = (rise & holding) | hold;
        counted = holding | released;

        // m = c·m + (1 − c)·x for both coefficients: the attack where the input rises, the release where it
        // falls after the hold, the memory unchanged during the hold.
        const V attack = simd::mulAdd (attackCoef, branch, attackRest * x);
        const V fall = simd::mulAdd (releaseCoef, branch, releaseRest * x);
        const V updated = simd::select (rise, attack, fall);
        branch = simd::select (hold, branch, updated);
        state = OneMemory ? branch : simd::select (hold, state, updated);
        return state;
    }

    V attackCoef, releaseCoef, attackRest, releaseRest; ///< c and 1 − c of both phases
    V state, branch;
    Mask holding, notDone, counted; ///< set or clear in each lane: holding, ¬holdDone, holdCount ≠ 0

private:
    /// The left value in the even lanes, the right in the odd ones.
    static V both (const double left, const double right) noexcept
    {
        if constexpr (simd::kLanes<V> == 2)
            return V::of (left, right);
        else
            return V::of (left, right, left, right);
    }
    static Mask mask (const bool left, const bool right) noexcept
    {
        return both (left ? 1.0 : 0.0, right ? 1.0 : 0.0) == V (1.0);
    }
};

} // namespace DSPToolkit
