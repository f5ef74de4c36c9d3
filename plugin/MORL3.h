// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in class: configuration, the members the editor and the audio chain share, and the hooks.
#pragma once

#include "Parameters.h"
#include "SharedState.h"
#include "services/PresetManager.h"

#include "iplug/IPlugVST3.h"
#include "toolkit/DynamicRangeProcessor.h"
#include "toolkit/EQBand.h"
#include "toolkit/HalfBandOverSampler.h"
#include "toolkit/IWaveShaper.h"
#include "toolkit/MultiChannelBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

/// One meter channel's one-pole ballistics: `coef` is set by OnReset.
struct MeterBallistics
{
    double coef = 0.0;
    double smoothed = 0.0;
    double held = 0.0;
};

class MORL3 : public iplug::IPlugVST3
{
public:
    explicit MORL3 (const iplug::InstanceInfo& info);
    ~MORL3() override;

    bool SerializeState (iplug::IByteChunk& chunk) const override; // [ui]
    int UnserializeState (const iplug::IByteChunk& chunk, int startPos) override; // [ui]
    void OnIdle() override; // [ui] every 20 ms
    /// [ui] With the editor open: the preset strip's modified mark after the user's own edits, the knob
    /// groups of the section switches, and "Drive Makeup" following "Drive Amount" while the link is on.
    void OnParamChangeUI (int paramIdx, iplug::EParamSource source) override;
    /// [ui] Re-evaluates whether the values still match the loaded user preset.
    void markPresetDirty();
    void ProcessBlock (iplug::sample** inputs, iplug::sample** outputs, int nFrames) override; // [audio]
    void OnReset() override; // [setup], or [audio] when the host stops processing there

    static iplug::Config MakeConfig();

    /// [audio] Reads the expander, EQ and compressor parameters into their toolkit objects.
    void updateDSP() noexcept;

    static constexpr int kNumDriveModes = 4;

    /// The meters, analyser rings, measurement hand-overs and editor state shared with the editor, which
    /// gets it by reference.
    SharedState mShared;

    /// The user presets; read once at construction, then used by the preset strip.
    BrisvaleAudio::PresetManager mPresetManager;
    /// Shared by the live instances; set by the background update check, read by OnIdle.
    std::shared_ptr<std::atomic<bool>> mUpdateAvailable;

    // The drive link's state in the UI hook: lasts as long as the instance, never saved.
    double mLastDriveAmount = 0.0;
    /// dB, where the linked makeup would be off its 0.5 dB grid; the makeup sent is this, snapped.
    double mMakeupTarget = 0.0;

    // The audio chain; after OnReset these belong to the audio thread.
    EQBand<double> mEQBands[kNumBands];
    DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer> mExpander;
    DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer> mCompressor;

    MeterBallistics mExpanderBallistics[2];
    MeterBallistics mCompressorBallistics[2];
    MeterBallistics mInputPeakBallistics[2];
    MeterBallistics mOutputPeakBallistics[2];

    /// Every drive model pair ("Drive Mode" 0…3, left and right), built with the instance so a mode change
    /// on the audio thread only renews a pair in place and switches pointers.
    std::unique_ptr<DSPToolkit::IWaveShaper<double>> mDriveModels[kNumDriveModes][2];
    DSPToolkit::IWaveShaper<double>* mShapers[2] { nullptr, nullptr }; ///< the pair in use, in mDriveModels
    int mShaperMode = -1;
    bool mDriveWasActive = false;
    DSPToolkit::HalfBandOverSampler<double, 8> mOverSampler { 2, DSPToolkit::HalfBandCoefs::C94 };
    DSPToolkit::MultiChannelBuffer<double> mBaseBuffer;
    DSPToolkit::MultiChannelBuffer<double> mOversampledBuffer;

    double mSampleRate = 44100.0;
    float mInputRMSState[2] { 0.0f, 0.0f };
    float mOutputRMSState[2] { 0.0f, 0.0f };
    double mAutoMatchInAccum = 0.0;
    double mAutoMatchOutAccum = 0.0;
    std::int64_t mAutoMatchSampleAccum = 0;

private:
    void buildDriveModels();
    void selectDriveModels (int mode) noexcept;
    void runDrive (double* left, double* right, int frames) noexcept;
    void updatePeakMeter (std::atomic<float>* meter, MeterBallistics* ballistics, double* const* channels,
                          int nCh, int frames) noexcept;
    void updateRMSMeter (std::atomic<float>* meter, float* state, double* const* channels, int nCh,
                         int frames) noexcept;
    void updateGainMeter (std::atomic<float>* meter, MeterBallistics* ballistics, const double* lastGainDb,
                          bool active, int frames) noexcept;
    void feedAnalyser (double* const* channels, int nOut, int frames) noexcept;
    void evaluateGainStaging();
    void evaluateAutoMatch();
    /// [ui] Puts text into the open editor's status bar; true only when a bar received it.
    bool postStatusMessage (const char* text);
    void hideOverlay (int tag);
    void redrawOverlay (int tag);
};
