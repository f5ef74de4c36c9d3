// SPDX-License-Identifier: GPL-3.0-or-later
// The text entry as a person meets it: opened by a press, typed into, committed, cancelled, abandoned.
#include "EditorFixtures.h"
#include "TestControls.h"

#include "igraphics/IGraphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace iplug::igraphics;
using morl3test::Editor;
using morl3test::ProbeControl;

namespace
{
struct EntryOpener : ProbeControl
{
    using ProbeControl::ProbeControl;
    void OnMouseDown (float, float, const IMouseMod&) override
    {
        GetUI()->CreateTextEntry (*this, IText (13, COLOR_WHITE), { 600, 640, 800, 660 }, "Init", 0);
    }
};
} // namespace

TEST_F (Editor, TextEntryCommitsTypedTextAndCancelsWithoutCallingBack)
{
    auto* e = static_cast<EntryOpener*> (mG.AttachControl (new EntryOpener ({ 0, 0, 100, 20 })));
    click (10, 10);
    ASSERT_TRUE (mG.IsTextEntryOpen());
    const IRECT r = mG.GetTextEntryRECT();
    EXPECT_LE (r.R, 680.f) << "moved inside the editor";
    EXPECT_LE (r.B, 650.f);
    EXPECT_EQ (mG.GetTextEntryText(), "Init");
    mG.TypeText ("Ø"); // replaces the selected initial text
    mG.TypeText ("ne\x01");
    mG.OnKeyDown ({ EVirtualKey::None, "x" });
    mG.OnKeyDown ({ EVirtualKey::Backspace });
    EXPECT_EQ (mG.GetTextEntryText(), "Øne");
    mG.OnKeyDown ({ EVirtualKey::Return });
    EXPECT_EQ (e->mEntered, (std::vector<std::string> { "Øne" }));

    mNow += 1.0;
    click (10, 10);
    mG.TypeText ("lost");
    mG.OnKeyDown ({ EVirtualKey::Escape });
    mNow += 1.0;
    click (10, 10);
    click (300, 300); // a click elsewhere abandons the edit
    EXPECT_FALSE (mG.IsTextEntryOpen());
    EXPECT_EQ (e->mEntered.size(), 1u);
}
