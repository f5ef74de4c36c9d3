// SPDX-License-Identifier: GPL-3.0-or-later
// The drive stage: model selection and the per-frame loops, one per concrete model so its calls inline.
#include "DriveStage.h"

#include "toolkit/BJTPreamp.h"
#include "toolkit/Decibels.h"
#include "toolkit/JFETShaper.h"
#include "toolkit/PolettiTape.h"
#include "toolkit/Triode12AX7.h"

#include "iplug/ScopedFlushDenormals.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BrisvaleAudio
{
namespace
{
using Shaper = DSPToolkit::IWaveShaper<double>;
using Tube = DSPToolkit::Triode12AX7<double>;
using Tape = DSPToolkit::PolettiTape<double>;
using Jfet = DSPToolkit::JFETShaper<double>;
using Bjt = DSPToolkit::BJTPreamp<double>;

constexpr double kBjtEmitterMicrofarads = 22.0;

/// "Drive Mode" (integer part) → model index; values outside 1…3 are the tube.
int modelIndex (int mode) noexcept
{
    return mode >= 1 && mode <= 3 ? mode : 0;
}

/// What every drive loop runs per block: gains in and out (linear), the mix and the compressor ahead.
struct DriveLoop
{
    double* left;
    double* right;
    int frames;
    double gIn, gOut, mix;
    Compressor* compressor;
    double compMix;

    /// drive(j, xL, xR) on frames first … end − 1, fed through the compressor and its mix first when there
    /// is one. (The fields are copied into locals: the stores through the channel pointers could alias them.)
    template <typename Drive>
    [[gnu::always_inline]] inline void run (int first, int end, Drive&& drive) const noexcept
    {
        const double* const l = left;
        const double* const r = right;
        if (compressor == nullptr)
        {
            for (int j = first; j < end; ++j)
                drive (j, l[j], r[j]);
            return;
        }
        const double cm = compMix;
        withDynamics (*compressor,
            [&] (auto compress)
            {
                for (int j = first; j < end; ++j)
                {
                    double xL = l[j], xR = r[j];
                    compressWithMix (compress, xL, xR, cm);
                    drive (j, xL, xR);
                }
            });
    }
};

/// The loop for one concrete (final) model, so processSample binds statically and inlines.
template <typename Model>
void driveFrames (Shaper* leftShaper, Shaper* rightShaper, const DriveLoop& loop, int first, int end) noexcept
{
    auto& l = static_cast<Model&> (*leftShaper);
    auto& r = static_cast<Model&> (*rightShaper);
    double* const left = loop.left;
    double* const right = loop.right;
    const double gIn = loop.gIn, gOut = loop.gOut, mix = loop.mix;
    loop.run (first, end,
        [&] (int j, double xL, double xR)
        {
            const double yL = std::clamp (l.processSample (gIn * xL) * gOut, -1.0, 1.0);
            const double yR = std::clamp (r.processSample (gIn * xR) * gOut, -1.0, 1.0);
            left[j] = mixDryWet (xL, yL, mix);
            right[j] = mixDryWet (xR, yR, mix);
        });
}

#if defined(__SSE2__)
/// driveFrames<Bjt>, the two circuits side by side in one register. The last frame runs through the
/// circuits themselves, so they end the block with every wave as the frame-by-frame loop leaves them.
void driveBjtFrames (Shaper* leftShaper, Shaper* rightShaper, const DriveLoop& loop) noexcept
{
    const int last = loop.frames - 1;
    if (last <= 0)
    {
        driveFrames<Bjt> (leftShaper, rightShaper, loop, 0, loop.frames);
        return;
    }
    DSPToolkit::BJTPreampStereo circuits;
    circuits.begin (static_cast<Bjt&> (*leftShaper), static_cast<Bjt&> (*rightShaper));
    const __m128d inGain = _mm_set1_pd (loop.gIn), outGain = _mm_set1_pd (loop.gOut);
    const __m128d wet = _mm_set1_pd (loop.mix);
    const __m128d lo = _mm_set1_pd (-1.0), hi = _mm_set1_pd (1.0);
    double* const left = loop.left;
    double* const right = loop.right;
    loop.run (0, last,
        [&] (int j, double xL, double xR)
        {
            const __m128d x = _mm_set_pd (xR, xL);
            const __m128d y = DSPToolkit::BJTPreampStereo::clamp (
                _mm_mul_pd (circuits.process (_mm_mul_pd (inGain, x)), outGain), lo, hi);
            const __m128d out = mixDryWet (x, y, wet);
            _mm_storel_pd (left + j, out);
            _mm_storeh_pd (right + j, out);
        });
    circuits.end();
    driveFrames<Bjt> (leftShaper, rightShaper, loop, last, loop.frames);
}
#endif

#if defined(__x86_64__)
/// out = mixDryWet (x, std::clamp (y · gOut, −1, 1), mix) on four samples, as driveFrames() forms it.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d finishAvx2 (
    const __m256d x, const __m256d y, const __m256d gOut, const __m256d mix) noexcept
{
    const __m256d wet = _mm256_min_pd (_mm256_set1_pd (1.0), _mm256_max_pd (_mm256_set1_pd (-1.0), y * gOut));
    return x + (wet - x) * mix;
}

/// driveFrames<Model> for a stateless curve, four samples of a channel at a time (AVX2): every result that
/// of the plain loop, bit for bit. Without a compressor ahead.
template <typename Model>
[[gnu::target ("avx2,fma")]] void driveCurveFramesAvx2 (const DriveLoop& loop) noexcept
{
    const __m256d gIn = _mm256_set1_pd (loop.gIn), gOut = _mm256_set1_pd (loop.gOut), mix = _mm256_set1_pd (loop.mix);
    for (double* const channel : { loop.left, loop.right })
    {
        int j = 0;
        for (; j + 4 <= loop.frames; j += 4)
        {
            const __m256d x = _mm256_loadu_pd (channel + j);
            _mm256_storeu_pd (channel + j, finishAvx2 (x, Model::curveAvx2 (gIn * x), gOut, mix));
        }
        for (; j < loop.frames; ++j)
            channel[j] = mixDryWet (channel[j], std::clamp (Model::curve (loop.gIn * channel[j]) * loop.gOut, -1.0, 1.0), loop.mix);
    }
}

/// driveFrames<Tape> through PolettiTapeStereoAvx2, a stretch at a time: bit for bit the plain loop's
/// results. Without a compressor ahead.
[[gnu::target ("avx2,fma")]] void driveTapeFramesAvx2 (Shaper* leftShaper, Shaper* rightShaper, const DriveLoop& loop) noexcept
{
    using Kernel = DSPToolkit::PolettiTapeStereoAvx2;
    auto& leftTape = static_cast<Tape&> (*leftShaper);
    auto& rightTape = static_cast<Tape&> (*rightShaper);
    const __m256d gIn = _mm256_set1_pd (loop.gIn), gOut = _mm256_set1_pd (loop.gOut), mix = _mm256_set1_pd (loop.mix);
    for (int i = 0; i < loop.frames; i += Kernel::kMaxFrames)
    {
        const int n = std::min (Kernel::kMaxFrames, loop.frames - i);
        double* const channels[2] = { loop.left + i, loop.right + i };
        alignas (32) double driven[2][Kernel::kMaxFrames];
        for (int c = 0; c < 2; ++c)
        {
            int j = 0;
            for (; j + 4 <= n; j += 4)
                _mm256_store_pd (driven[c] + j, gIn * _mm256_loadu_pd (channels[c] + j));
            for (; j < n; ++j)
                driven[c][j] = loop.gIn * channels[c][j];
        }
        Kernel::process (leftTape, rightTape, driven[0], driven[1], n);
        for (int c = 0; c < 2; ++c)
        {
            int j = 0;
            for (; j + 4 <= n; j += 4)
                _mm256_storeu_pd (channels[c] + j,
                    finishAvx2 (_mm256_loadu_pd (channels[c] + j), _mm256_load_pd (driven[c] + j), gOut, mix));
            for (; j < n; ++j)
                channels[c][j] = mixDryWet (channels[c][j], std::clamp (driven[c][j] * loop.gOut, -1.0, 1.0), loop.mix);
        }
    }
}

/// driveFrames<Bjt> with both circuits in the form built for AVX2 and FMA, and without a compressor ahead,
/// two frames at a time. The emitter capacitors' memories and the guess for the next step carry from
/// sample to sample; end() hands them back.
[[gnu::target ("avx2,fma")]] void driveBjtFramesAvx2 (
    Shaper* leftShaper, Shaper* rightShaper, const DriveLoop& loop) noexcept
{
    DSPToolkit::BJTPreampStereoAvx2 circuits;
    circuits.begin (static_cast<Bjt&> (*leftShaper), static_cast<Bjt&> (*rightShaper));
    const __m256d inGain = _mm256_set1_pd (loop.gIn), outGain = _mm256_set1_pd (loop.gOut);
    const __m256d wet = _mm256_set1_pd (loop.mix);
    double* const left = loop.left;
    double* const right = loop.right;
    int j = 0;
    for (; j + 2 <= loop.frames; j += 2)
    {
        // Frames j and j + 1 side by side (left, right, left, right), and back.
        const __m128d l = _mm_loadu_pd (left + j), r = _mm_loadu_pd (right + j);
        const __m256d x = _mm256_set_m128d (_mm_unpackhi_pd (l, r), _mm_unpacklo_pd (l, r));
        const __m256d out = finishAvx2 (x, circuits.processTwo (inGain * x), outGain, wet);
        const __m128d first = _mm256_castpd256_pd128 (out), second = _mm256_extractf128_pd (out, 1);
        _mm_storeu_pd (left + j, _mm_unpacklo_pd (first, second));
        _mm_storeu_pd (right + j, _mm_unpackhi_pd (first, second));
    }
    if (j < loop.frames) // the last frame of an odd count, through the same arithmetic
    {
        const __m128d x = _mm_set_pd (right[j], left[j]);
        const __m128d y = DSPToolkit::BJTPreampStereo::clamp (
            _mm_mul_pd (circuits.process (_mm_mul_pd (_mm256_castpd256_pd128 (inGain), x)), _mm256_castpd256_pd128 (outGain)),
            _mm_set1_pd (-1.0), _mm_set1_pd (1.0));
        const __m128d out = mixDryWet (x, y, _mm256_castpd256_pd128 (wet));
        _mm_storel_pd (left + j, out);
        _mm_storeh_pd (right + j, out);
    }
    circuits.end();
}
#endif
} // namespace

DriveStage::DriveStage()
{
    for (int c = 0; c < 2; ++c)
    {
        mModels[0][c] = std::make_unique<Tube>();
        mModels[1][c] = std::make_unique<Tape>();
        mModels[2][c] = std::make_unique<Jfet>();
        mModels[3][c] = std::make_unique<Bjt> (kBjtEmitterMicrofarads);
    }
}

DriveStage::~DriveStage() = default;

void DriveStage::prepare (double sampleRate) noexcept
{
    if (sampleRate != mPreparedRate)
    {
        // Here the BJT circuits settle their bias point, so no audio call has to. The audio calls' denormal
        // mode makes the settled state bit for bit the one a settle inside a block would give.
        const iplug::ScopedFlushDenormals flushDenormals;
        for (auto& pair : mModels)
            for (auto& model : pair)
                model->prepare (sampleRate);
        mPreparedRate = sampleRate;
    }
    reset();
}

void DriveStage::reset() noexcept
{
    mShaperMode = -1;
    mWasActive = false;
}

void DriveStage::selectModels (int mode) noexcept
{
    const int index = modelIndex (mode);
    for (int c = 0; c < 2; ++c) // left first, then right
    {
        // Reset, a kept model is in the state a freshly built one prepared at the rate would be.
        Shaper* model = mModels[index][c].get();
        model->reset();
        mShapers[c] = model;
    }
    mShaperMode = mode;
}

void DriveStage::process (const DriveSettings& settings, double* left, double* right, int frames,
    Compressor* compressor, double compressorMix, ChainKernels kernels) noexcept
{
    const DriveLoop loop { left, right, frames, DSPToolkit::gainFromDb (settings.amountDb),
        DSPToolkit::gainFromDb (settings.makeupDb), 0.01 * settings.mixPercent, compressor, compressorMix };
    if (!mWasActive && mShapers[0] != nullptr)
    {
        mShapers[0]->reset();
        mShapers[1]->reset();
    }
    mWasActive = true;
    if (settings.mode != mShaperMode)
        selectModels (settings.mode);
#if defined(__x86_64__)
    // Built for AVX2, the drive runs by itself (the chain then runs the compressor ahead on its own).
    if (kernels == ChainKernels::avx2 && compressor == nullptr)
    {
        switch (modelIndex (mShaperMode))
        {
        case 0:
            driveCurveFramesAvx2<Tube> (loop);
            break;
        case 1:
            driveTapeFramesAvx2 (mShapers[0], mShapers[1], loop);
            break;
        case 2:
            driveCurveFramesAvx2<Jfet> (loop);
            break;
        default:
            driveBjtFramesAvx2 (mShapers[0], mShapers[1], loop);
            break;
        }
        return;
    }
#endif
    switch (modelIndex (mShaperMode))
    {
    case 0:
        driveFrames<Tube> (mShapers[0], mShapers[1], loop, 0, frames);
        break;
    case 1:
        driveFrames<Tape> (mShapers[0], mShapers[1], loop, 0, frames);
        break;
    case 2:
        driveFrames<Jfet> (mShapers[0], mShapers[1], loop, 0, frames);
        break;
    default:
#if defined(__SSE2__)
        driveBjtFrames (mShapers[0], mShapers[1], loop);
#else
        driveFrames<Bjt> (mShapers[0], mShapers[1], loop, 0, frames);
#endif
        break;
    }
}
} // namespace BrisvaleAudio
