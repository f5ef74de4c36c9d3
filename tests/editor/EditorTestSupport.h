// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor control tests share: where the bundle's fonts are and the galleries write (set by
// CMake), the recorder's draw calls without the frame's own, the test delegate over the real parameters,
// a stand-in for the plug-in, that delegate with the real shared state, that the whole editor can be laid
// out on, and the fixture that opens an editor as the host does.
#pragma once

#include "EditorFrame.h"
#include "plugin/DriveLink.h"
#include "plugin/MeasurementAssistant.h"
#include "plugin/Parameters.h"
#include "plugin/PresetSession.h"
#include "plugin/SharedState.h"

#include "../platform/igraphics/TestDelegate.h"
#include "igraphics/EditorSession.h"
#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"
#include "iplug/IParam.h"
#include "services/PresetManager.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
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
inline std::vector<iplug::igraphics::DrawCall> withoutFrameCalls (
    const std::vector<iplug::igraphics::DrawCall>& calls)
{
    std::vector<iplug::igraphics::DrawCall> out;
    for (const auto& c : calls)
        if (c.mOp != "frame" && c.mOp != "clip")
            out.push_back (c);
    return out;
}

/// A control's one label: none when `rect` is empty, else exactly one text in `rect`, starting at its
/// left edge or (centred or right-aligned) after it.
inline void expectLabel (const std::vector<iplug::igraphics::DrawCall>& texts,
    const iplug::igraphics::IRECT& rect, bool leftAligned)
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

/// The plug-in's real parameter table behind the one test delegate; the host offers no context menus.
class PluginParamsDelegate : public RecordingDelegate
{
public:
    PluginParamsDelegate()
        : RecordingDelegate (kNumParams, defineParameters)
    {
    }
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
    EditorContext context() { return { *this, mShared, &mPresetSession, mMeasurements, mDriveLink }; }

    SharedState mShared;
    BrisvaleAudio::MeasurementAssistant mMeasurements { mShared };
    BrisvaleAudio::DriveLink mDriveLink;
    BrisvaleAudio::PresetManager mPresetManager; // an empty list unless a test fills it
    BrisvaleAudio::PresetSession mPresetSession { mPresetManager };
};

/** An editor opened as the host opens it, on the delegate's make-graphics and layout functions: a 680 x 650
    graphics object at scale 1 drawing into the recorder (or, with no back end, into Cairo), and the
    test's layout. Closed after the test when still open. */
template <typename Delegate> class OpenEditorTest : public ::testing::Test
{
protected:
    using IGraphics = iplug::igraphics::IGraphics;

    void openEditor (std::function<void (IGraphics*)> layout, iplug::igraphics::IDrawBackend* backend)
    {
        mDelegate.SetMakeGraphicsFunc (
            [this, backend] { return new IGraphics (mDelegate, 680, 650, 60, 1.f, backend); });
        mDelegate.SetLayoutFunc (std::move (layout));
        mG = iplug::igraphics::OpenEditor (mDelegate);
    }
    void openEditor (std::function<void (IGraphics*)> layout) { openEditor (std::move (layout), &mRec); }
    void TearDown() override
    {
        if (mG != nullptr)
            iplug::igraphics::CloseEditor (mDelegate, std::move (mG));
    }

    Delegate mDelegate;
    iplug::igraphics::RecorderBackend mRec;
    std::unique_ptr<IGraphics> mG;
};
} // namespace morl3test
