// SPDX-License-Identifier: GPL-3.0-or-later
// The drive stage's loops, once, as templates on the form: DriveStage.cpp instantiates the plain form,
// DriveStageAvx2.cpp (built for AVX2 and FMA) the AVX2 one. Include it nowhere else.
#pragma once

#include "DriveStage.h"

#include "toolkit/BJTPreamp.h"
#include "toolkit/JFETShaper.h"
#include "toolkit/PolettiTape.h"
#include "toolkit/Triode12AX7.h"
#include "toolkit/simd/Lanes.h"

namespace BrisvaleAudio
{
namespace detail
{
namespace simd = DSPToolkit::simd;
using Tube = DSPToolkit::Triode12AX7<double>;
using Tape = DSPToolkit::PolettiTape<double>;
using Jfet = DSPToolkit::JFETShaper<double>;
using Bjt = DSPToolkit::BJTPreamp<double>;

/// The widest lane type of a form's drive loops: two doubles in an SSE2 register in the plain form (every
/// operation on each lane as on a double, so the bits are the scalar loop's), four in the AVX2 form. Past
/// a multiple of its lanes a loop runs on simd::ScalarOf<Wide>.
template <typename Form> struct DriveLanes
{
    static_assert (std::is_same_v<Form, double>);
    using Wide = simd::F64x2;
};
#if defined(__AVX2__) && defined(__FMA__)
template <> struct DriveLanes<simd::F64x4>
{
    using Wide = simd::F64x4;
};
#endif

/// A frame's end on each lane: the model's output y after the makeup gain, clamped to ±1 (std::clamp's
/// result), mixed into the dry x.
template <typename L> [[gnu::always_inline]] inline L finish (L x, L y, double gOut, double mix) noexcept
{
    return mixDryWet (x, simd::clamp (y * L (gOut), L (-1.0), L (1.0)), L (mix));
}

/// A stateless curve on both channels, a register of frames at a time.
template <typename Form, typename Model>
void driveCurve (double gIn, double gOut, double mix, double* left, double* right, int frames) noexcept
{
    double* const channels[2] = { left, right };
    for (double* const channel : channels)
        simd::forEachLanes<typename DriveLanes<Form>::Wide> (frames,
            [=] (int j, auto lane)
            {
                using L = decltype (lane);
                const L x = simd::load<L> (channel + j);
                simd::store (channel + j, finish (x, Model::curve (L (gIn) * x), gOut, mix));
            });
}

/// The tape pair through PolettiTapeStereo, a stretch at a time.
template <typename Form>
void driveTape (Tape& leftTape, Tape& rightTape, double gIn, double gOut, double mix, double* left,
    double* right, int frames) noexcept
{
    using Wide = typename DriveLanes<Form>::Wide;
    using Kernel = DSPToolkit::PolettiTapeStereo<Wide>;
    for (int i = 0; i < frames; i += Kernel::kMaxFrames)
    {
        const int n = frames - i < Kernel::kMaxFrames ? frames - i : Kernel::kMaxFrames;
        double* const channels[2] = { left + i, right + i };
        alignas (32) double driven[2][Kernel::kMaxFrames];
        for (int c = 0; c < 2; ++c)
            simd::forEachLanes<Wide> (n,
                [&] (int j, auto lane)
                {
                    using L = decltype (lane);
                    simd::store (driven[c] + j, L (gIn) * simd::load<L> (channels[c] + j));
                });
        Kernel::process (leftTape, rightTape, driven[0], driven[1], n);
        for (int c = 0; c < 2; ++c)
            simd::forEachLanes<Wide> (n,
                [&] (int j, auto lane)
                {
                    using L = decltype (lane);
                    simd::store (channels[c] + j,
                        finish (simd::load<L> (channels[c] + j), simd::load<L> (driven[c] + j), gOut, mix));
                });
    }
}

/// The BJT pair. The two forms run different circuits' steps (the AVX2 one rearranged around the capacitor's
/// recursion, within rounding of the plain one), so their loops differ too.
template <typename Form>
void driveBjt (Bjt& leftBjt, Bjt& rightBjt, double gIn, double gOut, double mix, double* left, double* right,
    int frames) noexcept
{
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (simd::kLanes<Form> == 4)
    {
        // Both circuits two frames at a time; the emitter capacitors' memories (the present and the last
        // one, from which each step guesses its branch) carry from sample to sample, and end() hands them
        // back.
        using simd::F64x4;
        DSPToolkit::BJTPreampStereoAvx2 circuits;
        circuits.begin (leftBjt, rightBjt);
        int j = 0;
        for (; j + 2 <= frames; j += 2)
        {
            // Frames j and j + 1 side by side (left, right, left, right), and back.
            const F64x4 x = F64x4::of (left[j], right[j], left[j + 1], right[j + 1]);
            const F64x4 out = finish (x, circuits.processTwo (F64x4 (gIn) * x), gOut, mix);
            left[j] = simd::lane<0> (out), right[j] = simd::lane<1> (out);
            left[j + 1] = simd::lane<2> (out), right[j + 1] = simd::lane<3> (out);
        }
        if (j < frames) // the last frame of an odd count, through the same arithmetic
        {
            const F64x4 x = F64x4::of (left[j], right[j], left[j], right[j]);
            const F64x4 out = finish (x, circuits.process (F64x4 (gIn) * x), gOut, mix);
            left[j] = simd::lane<0> (out), right[j] = simd::lane<1> (out);
        }
        circuits.end();
        return;
    }
#endif
    if constexpr (simd::kLanes<Form> == 1)
    {
        // Both circuits side by side in one register. The last frame runs through the circuits themselves,
        // so they end the block with every wave as a frame-by-frame loop leaves them.
        using simd::F64x2;
        const int last = frames - 1;
        if (last > 0)
        {
            DSPToolkit::BJTPreampStereo circuits;
            circuits.begin (leftBjt, rightBjt);
            for (int j = 0; j < last; ++j)
            {
                const F64x2 x = F64x2::of (left[j], right[j]);
                const F64x2 out = finish (x, circuits.process (F64x2 (gIn) * x), gOut, mix);
                left[j] = simd::lane<0> (out), right[j] = simd::lane<1> (out);
            }
            circuits.end();
        }
        for (int j = last > 0 ? last : 0; j < frames; ++j)
        {
            left[j] = finish (left[j], leftBjt.processSample (gIn * left[j]), gOut, mix);
            right[j] = finish (right[j], rightBjt.processSample (gIn * right[j]), gOut, mix);
        }
    }
}
} // namespace detail

template <typename Form>
void DriveStage::process (const DriveSettings& settings, double* left, double* right, int frames) noexcept
{
    using namespace detail;
    const Block b = begin (settings);
    Shaper& l = *mShapers[0];
    Shaper& r = *mShapers[1];
    switch (b.model)
    {
    case 0:
        driveCurve<Form, Tube> (b.gIn, b.gOut, b.mix, left, right, frames);
        break;
    case 1:
        driveTape<Form> (
            static_cast<Tape&> (l), static_cast<Tape&> (r), b.gIn, b.gOut, b.mix, left, right, frames);
        break;
    case 2:
        driveCurve<Form, Jfet> (b.gIn, b.gOut, b.mix, left, right, frames);
        break;
    default:
        driveBjt<Form> (
            static_cast<Bjt&> (l), static_cast<Bjt&> (r), b.gIn, b.gOut, b.mix, left, right, frames);
        break;
    }
}
} // namespace BrisvaleAudio
