// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor control tests share: where the bundle's fonts are and the galleries write (set by
// CMake), the recorder's draw calls without the frame's own, a delegate over the real parameters, and a
// stand-in for the plug-in, that delegate with the real shared state, that the whole editor can be laid
// out on.
#pragma once

#include "EditorFrame.h"
#include "plugin/Parameters.h"
#include "plugin/SharedState.h"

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
using BrisvaleAudio::defineParameters;
using BrisvaleAudio::EditorContext;
using BrisvaleAudio::kNumParams;
using BrisvaleAudio::SharedState;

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
/// The real parameter table plus the plug-in's real shared state, its meters showing a signal.
struct FakePlug : PluginParamsDelegate
{
    FakePlug()
    {
        const float meters[][2] { { 0.5f, 0.4f }, { 0.2f, 0.15f }, { 0.6f, 0.5f }, { 0.25f, 0.2f },
            { 0.7f, 0.7f }, { 0.8f, 0.8f } };
        std::atomic<float>* const pairs[] { mShared.inputPeak, mShared.inputRMS, mShared.outputPeak,
            mShared.outputRMS, mShared.expanderGain, mShared.compressorGain };
        for (std::size_t m = 0; m < std::size (pairs); ++m)
            for (int c = 0; c < 2; ++c)
                pairs[m][c].store (meters[m][c]);
    }

    /// What the plug-in hands its editor.
    EditorContext context() { return { *this, mShared, &mPresetManager }; }

    SharedState mShared;
    BrisvaleAudio::PresetManager mPresetManager; // an empty list unless a test fills it
};
} // namespace morl3test
