// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar, its two writer functions and the hover protocol of help-text controls.
#include "EditorTestSupport.h"
#include "StatusBarControl.h"

#include "../platform/igraphics/TestDelegate.h"
#include "igraphics/EditorSession.h"
#include "igraphics/IKnobControlBase.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;

namespace
{
// A knob-like help-text client, the way the editor's knobs use the bar.
class HelpKnob : public IKnobControlBase, public IStatusBarClient
{
public:
    // Stores only the pointer to the help text, so the string must outlive the control; every knob
    // here gets a literal.
    HelpKnob (const IRECT& r, int param, const char* help)
        : IKnobControlBase (r, param)
        , mHelp (help)
    {
    }
    void Draw (IGraphics&) override { }
    void OnMouseOver (float x, float y, const IMouseMod& m) override
    {
        IKnobControlBase::OnMouseOver (x, y, m);
        // Hover writes only a non-empty text, so a knob with an empty help string leaves whatever
        // message the bar already shows.
        if (mHelp != nullptr && *mHelp != '\0')
            setStatusMessage (GetUI(), mHelp);
    }
    void OnMouseDrag (float x, float y, float dX, float dY, const IMouseMod& m) override
    {
        IKnobControlBase::OnMouseDrag (x, y, dX, dY, m);
        // A drag move writes without the empty check, so after a mouse-out in mid-drag the next
        // drag move puts the help text back.
        setStatusMessage (GetUI(), mHelp);
    }
    void OnMouseOut() override
    {
        IKnobControlBase::OnMouseOut();
        // Leaving the control clears the bar whoever wrote it, including a message set from
        // outside the knob.
        clearStatusMessage (GetUI());
    }

private:
    const char* mHelp;
};

class StatusBar : public morl3test::OpenEditorTest<morl3test::TestDelegate>
{
protected:
    void SetUp() override
    {
        openEditor (
            [this] (IGraphics* g)
            {
                // Turned on so that plain mouse moves reach the controls as mouse-over and
                // mouse-out calls, which all the hover tests depend on.
                g->EnableMouseOver (true);
                // Controls are indexed in attach order, so index 0 is this Gain knob, spanning x 0
                // to 50 and y 100 to 150; (25, 125) hits it.
                g->AttachControl (new HelpKnob (
                    { 0, 100, 50, 150 }, morl3test::TestDelegate::kGain, "Gain: level into the strip"));
                g->AttachControl (new HelpKnob (
                    { 50, 100, 100, 150 }, morl3test::TestDelegate::kMix, "Mix: dry against wet"));
                // The knob with an empty help text sits at x 200 to 250, apart from the other two,
                // so (225, 125) reaches only it.
                g->AttachControl (new HelpKnob ({ 200, 100, 250, 150 }, morl3test::TestDelegate::kMode, ""));
                // The writers find the bar by kCtrlTagStatusBar, not by its type or position. A
                // bar under any other tag never receives a message.
                mBar = static_cast<StatusBarControl*> (
                    g->AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
            });
    }

    StatusBarControl* mBar = nullptr;
};
} // namespace

TEST_F (StatusBar, MovingFromOneKnobStraightOntoTheNextShowsTheSecondHelpText)
{
    mG->OnMouseMove (25, 125, {});
    EXPECT_EQ (mBar->message(), "Gain: level into the strip");
    mG->OnMouseMove (75, 125, {});
    EXPECT_EQ (mBar->message(), "Mix: dry against wet");
    // x 150 falls between the Mix knob (50 to 100) and the empty-help knob (200 to 250), so the
    // move is a mouse-out from Mix.
    mG->OnMouseMove (150, 125, {}); // empty panel
    EXPECT_EQ (mBar->message(), "");
}

TEST_F (StatusBar, EmptyHelpTextLeavesTheBarAsItIs)
{
    setStatusMessage (mG.get(), "Update available");
    mG->OnMouseMove (225, 125, {});
    EXPECT_EQ (mBar->message(), "Update available");
}

TEST_F (StatusBar, DisabledKnobShowsNoHelpText)
{
    // The test expects that a disabled knob gets no hover write at all.
    mG->GetControl (0)->SetDisabled (true);
    mG->OnMouseMove (25, 125, {});
    EXPECT_EQ (mBar->message(), "");
}

TEST_F (StatusBar, MouseOutDuringADragClearsTheBarAndTheNextDragMoveShowsTheHelpAgain)
{
    mG->OnMouseMove (25, 125, {});
    // The first IMouseMod flag is the left button, so this press starts a drag on the Gain knob.
    mG->OnMouseDown (25, 125, { true });
    mG->OnMouseOut();
    EXPECT_EQ (mBar->message(), "");
    // A move with the button held is delivered as a drag, which rewrites the help text.
    mG->OnMouseMove (25, 120, { true });
    EXPECT_EQ (mBar->message(), "Gain: level into the strip");
    // Releases the button so the drag started above ends within the test.
    mG->OnMouseUp (25, 120, { true });
}

TEST_F (StatusBar, CoreMessageIsClearedWhenTheMouseLeavesAnyHelpTextControl)
{
    mG->OnMouseMove (25, 125, {});
    // Written after the hover. The mouse-out clear in HelpKnob removes it all the same.
    setStatusMessage (mG.get(), "Gain staging failed: no signal");
    mG->OnMouseMove (150, 125, {});
    EXPECT_EQ (mBar->message(), "");
}

TEST_F (StatusBar, DrawsItsBackgroundLineAndTextInsetBySix)
{
    mG->Frame();
    // The first frame draws every control. Clearing after it leaves only the redraw caused by the
    // new message in the recorder.
    mRec.Clear();
    setStatusMessage (mG.get(), "Ready — Ø");
    mG->Frame();
    const auto fills = mRec.CallsOf ("fillRect");
    ASSERT_FALSE (fills.empty());
    // The last fill is the bar's background.
    EXPECT_EQ (fills.back().mColor, IColor::RGB (14, 14, 16));
    const auto lines = mRec.CallsOf ("drawLine");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].mColor, IColor::RGB (40, 40, 44));
    // A one-pixel line along the bar's top edge: from (0, 630) to (680, 630), thickness 1.
    EXPECT_EQ (lines[0].mArgs, (std::vector<float> { 0, 630, 680, 630, 1 }));
    const auto texts = mRec.CallsOf ("text");
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_EQ (texts[0].mText, "Ready — Ø");
    // The bar rect 0, 630, 680, 650 inset by 6 on each side gives 6, 636, 674, 644.
    EXPECT_EQ (texts[0].mRect, IRECT (6, 636, 674, 644));
    EXPECT_FLOAT_EQ (texts[0].mArgs[0], 6.f);
    EXPECT_EQ (texts[0].mSize, 13.f);
    EXPECT_EQ (texts[0].mColor, IColor::RGB (130, 130, 135));

    mRec.Clear();
    clearStatusMessage (mG.get());
    mG->Frame();
    // With the message cleared, the bar still redraws but emits no text call.
    EXPECT_TRUE (mRec.CallsOf ("text").empty());
}

TEST (StatusBarClosed, WritingWhileNoEditorIsOpenDoesNothingAndTheNextOpeningIsEmpty)
{
    morl3test::TestDelegate dlg;
    // Before an editor is open there is no graphics to write to. This call and the clear with a
    // null pointer must both simply return.
    setStatusMessage (dlg.GetUI(), "lost");
    clearStatusMessage (nullptr);
    RecorderBackend rec;
    IGraphics g (dlg, 680, 650, 60, 1.f, &rec);
    // Under tag 7 this bar is invisible to the writers, so "nowhere" is dropped and the bar stays
    // empty.
    g.AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), 7); // wrong tag
    setStatusMessage (&g, "nowhere");
    auto* bar = static_cast<StatusBarControl*> (
        g.AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
    EXPECT_EQ (bar->message(), "");
    // Index 0 is the wrongly tagged bar, checked to be still empty.
    EXPECT_EQ (static_cast<StatusBarControl*> (g.GetControl (0))->message(), "");
}

TEST (StatusBarClosed, ControlOfAnotherTypeUnderTheTagIsLeftAlone)
{
    morl3test::TestDelegate dlg;
    RecorderBackend rec;
    IGraphics g (dlg, 680, 650, 60, 1.f, &rec);
    // A plain control under the bar's tag, used to show that the writer leaves a control of
    // another type untouched.
    struct Other : IControl
    {
        Other()
            : IControl ({ 0, 0, 10, 10 })
        {
        }
        void Draw (IGraphics&) override { }
    };
    g.AttachControl (new Other, kCtrlTagStatusBar);
    g.Frame();
    setStatusMessage (&g, "text");
    // The frame above cleared the dirty flag, so a flag set now could only come from the writer.
    EXPECT_FALSE (g.GetControl (0)->IsDirty());
}
