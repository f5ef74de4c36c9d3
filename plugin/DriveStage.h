// SPDX-License-Identifier: GPL-3.0-or-later
// The drive stage at twice the host rate: the four model pairs, the pair in use and the loop that runs it.
#pragma once

#include "StageKernels.h"

#include "toolkit/IWaveShaper.h"
#include "toolkit/simd/Lanes.h"

#include <memory>

namespace BrisvaleAudio
{
/// The drive stage's settings for one block, in the parameters' units.
struct DriveSettings
{
    bool active = false; ///< "Drive Active"
    double amountDb = 0.0; ///< "Drive Amount": gain into the model
    double makeupDb = 0.0; ///< "Drive Makeup": gain out of it
    int mode = 0; ///< "Drive Mode", its integer part; values outside 1…3 are the tube
    double mixPercent = 100.0; ///< "Drive Mix"
};

/** Every model pair ("Drive Mode" 0…3, left and right) is built with the stage and prepared in its
    set-up, so a mode change on the audio thread only resets a pair and switches pointers. A block's frames
    run through the pair's model (gain in, gain out, clamped to ±1) and the dry/wet mix. */
class DriveStage
{
public:
    static constexpr int kNumModes = 4;

    DriveStage(); ///< [setup] builds every pair; allocates
    ~DriveStage();
    DriveStage (const DriveStage&) = delete;
    DriveStage& operator= (const DriveStage&) = delete;

    /// [setup] The rate the models run at (twice the host rate). At a new rate every model is prepared for
    /// it, the BJT circuits settling their bias point (0.025 s of circuit steps each); at the same rate
    /// nothing is. Ends with reset().
    void prepare (double sampleRate) noexcept;
    /// [any, rt-safe] The next block with the stage on selects its pair afresh, reset to the state prepare()
    /// left: a few stores, whatever the rate.
    void reset() noexcept;
    /** [audio] One block with the stage on, in place, in the form of the lane type `Form`: `double`, the
        plain form, which runs on any x86-64 processor and is the reference; or `simd::F64x4`, the form built
        for AVX2 and FMA (DriveStageAvx2.cpp), only where simd::cpuRunsAvx2(). The curves and the tape give
        the same bits in both; the BJT circuits within rounding. */
    template <typename Form>
    void process (const DriveSettings& settings, double* left, double* right, int frames) noexcept;
    /// [audio] One block with the stage off: the pair in use is reset when the stage comes back on.
    void skip() noexcept { mWasActive = false; }

private:
    using Shaper = DSPToolkit::IWaveShaper<double>;

    /// What a block's loop takes: the gains in and out (linear), the mix (0…1) and the model (0…3).
    struct Block
    {
        double gIn, gOut, mix;
        int model;
    };
    /// [audio] The block's start, the same in every form: the reset and the pair's selection, the gains.
    Block begin (const DriveSettings& settings) noexcept;
    void selectModels (int mode) noexcept;

    std::unique_ptr<Shaper> mModels[kNumModes][2];
    Shaper* mShapers[2] { nullptr, nullptr }; ///< the pair in use, in mModels
    int mShaperMode = -1; ///< the "Drive Mode" of mShapers; −1 for none
    bool mWasActive = false; ///< the stage ran in the previous block
    double mPreparedRate = 0.0; ///< the rate every model is prepared for; 0 before the first prepare()
};

// The two forms, each instantiated in its own file: DriveStage.cpp and DriveStageAvx2.cpp.
extern template void DriveStage::process<double> (const DriveSettings&, double*, double*, int) noexcept;
extern template void DriveStage::process<DSPToolkit::simd::F64x4> (
    const DriveSettings&, double*, double*, int) noexcept;
} // namespace BrisvaleAudio
