// SPDX-License-Identifier: GPL-3.0-or-later
// The layer under test on the recorder back end: as the frame sees it, and as input reaches it.
#pragma once

#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morl3test
{
using namespace iplug::igraphics;

/// A 680 × 650 editor whose frames go to the recorder.
class RecordedEditor : public ::testing::Test
{
protected:
    TestDelegate mDelegate;
    RecorderBackend mRec;
    IGraphics mG { mDelegate, 680, 650, 60, 1.f, &mRec };

    ProbeControl* attach (const IRECT& r)
    {
        return static_cast<ProbeControl*> (mG.AttachControl (new ProbeControl (r)));
    }
};

/// The same editor for input: hover is reported, and the clock (for double-clicks) is the test's mNow.
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mG.SetClock ([this] { return mNow; });
        mG.EnableMouseOver (true);
    }
    ProbeControl* attach (const IRECT& r, int param = iplug::kNoParameter, const char* name = "")
    {
        auto* c = static_cast<ProbeControl*> (mG.AttachControl (new ProbeControl (r, param)));
        c->mName = name;
        c->mLog = &mLog;
        return c;
    }
    void click (float x, float y, IMouseMod mod = { true })
    {
        mG.OnMouseDown (x, y, mod);
        mG.OnMouseUp (x, y, mod);
    }

    TestDelegate mDelegate;
    RecorderBackend mRec;
    IGraphics mG { mDelegate, 680, 650, 60, 1.f, &mRec };
    double mNow = 100.0;
    std::vector<std::string> mLog;
};

using Events = std::vector<std::string>;
} // namespace morl3test
