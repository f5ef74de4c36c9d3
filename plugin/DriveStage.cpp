// SPDX-License-Identifier: GPL-3.0-or-later
// The drive stage: the model pairs, their selection, and the plain form of its loops.
#include "DriveLoops.h"

#include "toolkit/Decibels.h"

#include "iplug/ScopedFlushDenormals.h"

namespace BrisvaleAudio
{
namespace
{
constexpr double kBjtEmitterMicrofarads = 22.0;

/// "Drive Mode" (integer part) → model index; values outside 1…3 are the tube.
int modelIndex (int mode) noexcept
{
    return mode >= 1 && mode <= 3 ? mode : 0;
}
} // namespace

DriveStage::DriveStage()
{
    for (int c = 0; c < 2; ++c)
    {
        mModels[0][c] = std::make_unique<detail::Tube>();
        mModels[1][c] = std::make_unique<detail::Tape>();
        mModels[2][c] = std::make_unique<detail::Jfet>();
        mModels[3][c] = std::make_unique<detail::Bjt> (kBjtEmitterMicrofarads);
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

DriveStage::Block DriveStage::begin (const DriveSettings& settings) noexcept
{
    if (!mWasActive && mShapers[0] != nullptr)
    {
        mShapers[0]->reset();
        mShapers[1]->reset();
    }
    mWasActive = true;
    if (settings.mode != mShaperMode)
        selectModels (settings.mode);
    return { DSPToolkit::gainFromDb (settings.amountDb), DSPToolkit::gainFromDb (settings.makeupDb),
        0.01 * settings.mixPercent, modelIndex (mShaperMode) };
}

template void DriveStage::process<double> (const DriveSettings&, double*, double*, int) noexcept;
} // namespace BrisvaleAudio
