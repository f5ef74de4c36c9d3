// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor control tests share: where the bundle's fonts are and the galleries write (set by
// CMake), the recorder's draw calls without the frame's own, a delegate over the real parameters, and a
// stand-in for the plug-in that the whole editor can be laid out on.
#pragma once

#include "plugin/Parameters.h"

#include "iplug/IEditorDelegate.h"
#include "iplug/IParam.h"
#include "igraphics/RecorderBackend.h"
#include "services/PresetManager.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace morl3test
{
/// The fonts the bundle ships, in the source tree.
inline std::string editorFontDir()
{
    return MORL3_TEST_FONT_DIR;
}

/// A folder under the build tree for the PNGs the galleries write; made on first use.
inline std::filesystem::path editorPngDir()
{
    const std::filesystem::path dir (MORL3_TEST_OUTPUT_DIR);
    std::filesystem::create_directories (dir);
    return dir;
}

/// The recorded calls of a control, without the frame's own clip and frame markers.
inline std::vector<iplug::igraphics::DrawCall> withoutFrameCalls (const std::vector<iplug::igraphics::DrawCall>& calls)
{
    std::vector<iplug::igraphics::DrawCall> out;
    for (const auto& c : calls)
        if (c.mOp != "frame" && c.mOp != "clip")
            out.push_back (c);
    return out;
}

/// A control's one label: none when `rect` is empty, else exactly one text in `rect`, starting at its
/// left edge or (centred or right-aligned) after it.
inline void expectLabel (const std::vector<iplug::igraphics::DrawCall>& texts, const iplug::igraphics::IRECT& rect,
    bool leftAligned)
{
    if (rect.Empty())
    {
        EXPECT_TRUE (texts.empty());
        return;
    }
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_EQ (texts[0].mRect, rect);
    if (leftAligned)
        EXPECT_EQ (texts[0].mArgs[0], rect.L);
    else
        EXPECT_GT (texts[0].mArgs[0], rect.L);
}

/// The plug-in's real parameter table behind an editor delegate that logs what reaches the host.
class PluginParamsDelegate : public iplug::IEditorDelegate
{
public:
    PluginParamsDelegate() { defineParameters (mParams.data()); }

    iplug::IParam* GetParam (int i) override
    {
        return i >= 0 && i < kNumParams ? &mParams[std::size_t (i)] : nullptr;
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i >= 0 && i < kNumParams ? &mParams[std::size_t (i)] : nullptr;
    }
    int NParams() const override { return kNumParams; }
    double GetSampleRate() const override { return 48000.0; }

    void BeginInformHostOfParamChangeFromUI (int idx) override { mEvents.push_back ({ "begin", idx, 0.0 }); }
    void SendParameterValueFromUI (int idx, double norm) override
    {
        if (auto* p = GetParam (idx))
            p->SetNormalized (norm);
        mEvents.push_back ({ "value", idx, norm });
    }
    void EndInformHostOfParamChangeFromUI (int idx) override { mEvents.push_back ({ "end", idx, 0.0 }); }

    /// One begin, value or end as the host sees it.
    struct Event
    {
        std::string kind;
        int param;
        double value;
        friend bool operator== (const Event& a, const Event& b)
        {
            return a.kind == b.kind && a.param == b.param && a.value == b.value;
        }
        friend std::ostream& operator<< (std::ostream& os, const Event& e)
        {
            return os << e.kind << " " << e.param << " " << e.value;
        }
    };
    std::vector<Event> mEvents;

private:
    std::array<iplug::IParam, kNumParams> mParams;
};
struct FakeAnalyserRing
{
    std::size_t capacity = 4096;
    std::atomic<std::size_t> head { 0 };
    std::atomic<std::size_t> count { 0 };
    std::unique_ptr<std::atomic<float>[]> data = std::make_unique<std::atomic<float>[]> (4096);
};

/// The real parameter table plus the plug-in's shared members, under the plug-in's names.
struct FakePlug : PluginParamsDelegate
{
    FakeAnalyserRing mAnalyserBuffers[2];
    std::atomic<int> mAnalyserNewSamples { 0 };
    std::atomic<float> mInputPeak[2] { 0.5f, 0.4f };
    std::atomic<float> mInputRMS[2] { 0.2f, 0.15f };
    std::atomic<float> mOutputPeak[2] { 0.6f, 0.5f };
    std::atomic<float> mOutputRMS[2] { 0.25f, 0.2f };
    std::atomic<float> mExpanderGain[2] { 0.7f, 0.7f };
    std::atomic<float> mCompressorGain[2] { 0.8f, 0.8f };

    std::atomic<bool> mGainStageMeasuring { false };
    std::atomic<float> mGainStageMaxPeak { 0.f };
    std::atomic<float> mGainStageMaxRMS { 0.f };
    std::atomic<bool> mGainStageReady { false };
    std::atomic<float> mGainStageSuggestion { 0.f };
    std::atomic<float> mGainStagePeakDb { 0.f };
    std::atomic<float> mGainStageRMSDb { 0.f };
    std::atomic<float> mGainStageInputGain { 0.f };

    std::atomic<bool> mAutoMatchMeasuring { false };
    std::atomic<bool> mAutoMatchReset { false };
    std::atomic<bool> mAutoMatchReady { false };
    std::atomic<float> mAutoMatchSuggestion { 0.f };
    std::atomic<float> mAutoMatchInputDb { 0.f };
    std::atomic<float> mAutoMatchOutputDb { 0.f };
    std::atomic<float> mAutoMatchOutputGain { 0.f };

    BrisvaleAudio::PresetManager mPresetManager; // an empty list unless a test fills it
    int mSelectedBand = -1;
    int mGainStageTicks = 0;
    int mAutoMatchTicks = 0;
    bool mDriveLink = true;
};
} // namespace morl3test
