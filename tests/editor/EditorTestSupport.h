// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor control tests share: where the bundle's fonts are and the galleries write (set by
// CMake), the recorder's draw calls without the frame's own, and a delegate over the real parameters.
#pragma once

#include "plugin/Parameters.h"

#include "iplug/IEditorDelegate.h"
#include "iplug/IParam.h"
#include "igraphics/RecorderBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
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
} // namespace morl3test
