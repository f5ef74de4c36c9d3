// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorFrame.h"

#include "PresetStripControl.h"
#include "SectionLayouts.h"
#include "StatusBarControl.h"
#include "Theme.h"

#include "igraphics/IGraphics.h"
#include "igraphics/ILambdaControl.h"
#include "plugin/Parameters.h"

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
/// A stage's knobs start greyed when its switch is off; the UI hook keeps them so afterwards.
void disableGroupWhenOff (
    IGraphics& g, const iplug::IEditorDelegate& plug, const char* group, int switchParam)
{
    // A switch parameter the delegate cannot find counts as on, so its knobs stay enabled; a value
    // below 0.5 counts as off.
    const auto* p = plug.GetParam (switchParam);
    const bool off = p != nullptr && p->Value() < 0.5;
    // Acts only on controls already attached with this group name, so it must run after the
    // sections that attach them.
    g.ForControlInGroup (group, [off] (IControl* c) { c->SetDisabled (off); });
}
} // namespace

void layoutEditor (const EditorContext& context, IGraphics* graphics)
{
    // With no graphics object there is nothing to attach to, and the editor stays empty.
    if (graphics == nullptr)
        return;
    auto& g = *graphics;
    // The whole window in the graphics' own coordinates; every section below is cut from it by
    // fixed offsets from its edges.
    const IRECT e (0.f, 0.f, static_cast<float> (g.Width()), static_cast<float> (g.Height()));

    g.AttachCornerResizer (EUIResizerMode::Scale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, 20.f);
    g.AttachPanelBackground (Theme::kBackground);
    g.LoadFont (Theme::kFontRegular, Theme::kFontRegularFile);
    g.LoadFont (Theme::kFontBold, Theme::kFontBoldFile);
    g.EnableMouseOver (true);

    // Made before the sections because the input and output rows and the overlays all take the
    // same start actions.
    const auto actions = makeMeasurementActions (context.plug, context.measurements);

    // The rows stack from the top: header 0 to 26, preset strip 26 to 54, input row 54 to 90; the
    // status bar takes the last 20 points, so 630 to 650 in a 650-high window.
    g.AttachControl (new ILambdaControl (IRECT (e.L, e.T, e.R, e.T + 26.f), SectionLayouts::drawHeader));
    g.AttachControl (new StatusBarControl (IRECT (e.L, e.B - 20.f, e.R, e.B)), kCtrlTagStatusBar);
    g.AttachControl (new PresetStripControl (IRECT (e.L, e.T + 26.f, e.R, e.T + 54.f), context.presetSession),
        kCtrlTagPresetStrip);
    // Both 74-wide side panels share the group "Dyn"; the EQ section's 80-point insets leave a
    // 6-point gap beside each.
    g.AttachControl (new ILambdaControl (
                         IRECT (e.L, e.T + 96.f, e.L + 74.f, e.B - 112.f), SectionLayouts::drawColumnPanel),
        iplug::kNoTag, "Dyn");
    g.AttachControl (new ILambdaControl (
                         IRECT (e.R - 74.f, e.T + 96.f, e.R, e.B - 112.f), SectionLayouts::drawColumnPanel),
        iplug::kNoTag, "Dyn");

    const IRECT inputRow (e.L, e.T + 54.f, e.R, e.T + 90.f);
    // The panel is attached before the section's controls so that it is drawn beneath them.
    g.AttachControl (new ILambdaControl (inputRow, SectionLayouts::drawInputRowPanel));
    SectionLayouts::attachInputSection (g, inputRow, context, actions.startGainStaging);
    SectionLayouts::attachEQSection (g, IRECT (e.L + 80.f, e.T + 102.f, e.R - 80.f, e.B - 118.f), context);
    SectionLayouts::attachDriveSection (g, IRECT (e.L, e.B - 106.f, e.R, e.B - 62.f), context);

    const IRECT outputRow (e.L, e.B - 56.f, e.R, e.B - 20.f);
    g.AttachControl (new ILambdaControl (outputRow, SectionLayouts::drawOutputRowPanel));
    SectionLayouts::attachOutputSection (g, outputRow, context, actions.startAutoMatch);
    SectionLayouts::attachExpanderColumn (g, e, context);
    SectionLayouts::attachCompressorColumn (g, e, context);

    // After every section, because the three knob groups must already be attached.
    disableGroupWhenOff (g, context.plug, "ExpKnobs", kExpanderActive);
    disableGroupWhenOff (g, context.plug, "CompKnobs", kCompressorActive);
    disableGroupWhenOff (g, context.plug, "SATKnobs", kDriveActive);

    // Last, so that when shown they cover everything and take every mouse event first.
    attachMeasurementOverlays (g, context.measurements, actions);
}
} // namespace BrisvaleAudio
