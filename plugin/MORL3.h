// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in class: its configuration and hooks, the state it shares with the editor, and its audio chain.
#pragma once

#include "ChainMeters.h"
#include "DriveLink.h"
#include "MeasurementAssistant.h"
#include "OversampledChain.h"
#include "Parameters.h"
#include "PresetSession.h"
#include "SharedState.h"
#include "services/PresetManager.h"

#include "iplug/IPlugVST3.h"

#include <atomic>
#include <memory>

namespace BrisvaleAudio
{
class MORL3 : public iplug::IPlugVST3
{
public:
    explicit MORL3 (const iplug::InstanceInfo& info);
    ~MORL3() override;

    bool SerializeState (iplug::IByteChunk& chunk) const override; // [ui]
    int UnserializeState (const iplug::IByteChunk& chunk, int startPos) override; // [ui]
    void OnIdle() override; // [ui] every 20 ms
    /// [ui] The preset's modified mark after the user's own edits, and after the host's while the editor
    /// is closed; with the editor open, also the knob groups of the section switches, and "Drive Makeup"
    /// following "Drive Amount" while the link is on.
    void OnParamChangeUI (int paramIdx, iplug::EParamSource source) override;
    /// [ui] Re-evaluates whether the values still match the loaded user preset; redraws the strip on a
    /// change.
    void markPresetDirty();
    void ProcessBlock (iplug::sample** inputs, iplug::sample** outputs, int nFrames) override; // [audio]
    void OnReset() override; // [setup], or [audio] when the host stops processing there

    static iplug::Config MakeConfig();

    /// [any] The oversampled chain, read-only (its rate, the dynamics' gains).
    const OversampledChain& chain() const noexcept { return mChain; }

    /// The meters, analyser rings, measurement hand-overs and editor state shared with the editor, which
    /// gets it by reference.
    SharedState mShared;

    /// The user presets; read once at construction, then used by the preset strip.
    PresetManager mPresetManager;
    /// What the preset strip has loaded from mPresetManager; it outlives every editor, not saved.
    PresetSession mPresetSession { mPresetManager };
    /// Shared by the live instances; set by the background update check, read by OnIdle.
    std::shared_ptr<std::atomic<bool>> mUpdateAvailable;

    /// The two measurement assistants over mShared: the idle hook ends their windows, the editor starts,
    /// shows, applies and cancels them.
    MeasurementAssistant mMeasurements { mShared };
    /// "Drive Makeup" following the user's edits of "Drive Amount"; lasts as long as the instance, never
    /// saved.
    DriveLink mDriveLink;

protected:
    /// [setup] The form of the chain's stage loops; the fastest this processor runs unless set. Tests hold
    /// the fast form's output to the plain one's with it.
    void setChainKernels (ChainKernels kernels) noexcept { mChain.setKernels (kernels); }

private:
    /// One block's parameters, read once at its start: the host-rate gains and the oversampled chain's.
    struct BlockSettings
    {
        double inputGain = 1.0; ///< linear, negative with the polarity inverted
        ChainSettings chain;
        double outputGain = 1.0; ///< linear
    };
    /// [audio] Every parameter the chain reads, as it stands now; nothing is smoothed.
    BlockSettings readBlockSettings() const noexcept;

    /// [ui] Puts text into the open editor's status bar; true only when a bar received it.
    bool postStatusMessage (const char* text);
    /// [ui] Hides, or redraws, the open editor's control with the tag.
    void hideControl (int tag);
    void redrawControl (int tag);

    // After OnReset these belong to the audio thread.
    OversampledChain mChain;
    ChainMeters mMeters { mShared };
};
} // namespace BrisvaleAudio
