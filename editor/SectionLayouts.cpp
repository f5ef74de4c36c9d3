// SPDX-License-Identifier: GPL-3.0-or-later
#include "SectionLayouts.h"

#include "BandListControl.h"
#include "BrisvaleKnob.h"
#include "BrisvaleToggle.h"
#include "Buttons.h"
#include "DriveStripControl.h"
#include "EQCurveControl.h"
#include "GRMeterControl.h"
#include "IPlugClay.h"
#include "InputMeterControl.h"
#include "Theme.h"

#include "plugin/Parameters.h"
#include "plugin/ProductInfo.h"

#include <atomic>
#include <span>
#include <utility>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace SectionLayouts
{
namespace
{
// Builds the editor's sections by attaching controls to an IGraphics. The Input, EQ, drive and
// Output rows each describe a tree of IPlugClay nodes and compute it against the section's
// rectangle. Controls are then attached at the rectangles rectOf returns by node name, or through
// the factories of leaves handed to applyNode. In each row, compute runs before any rectOf or
// applyNode call. The expander and compressor columns skip the node tree and place a
// gain-reduction meter, an on/off toggle and a column of knobs at fixed offsets from the editor's
// rectangle. The draw functions paint the panels and header behind all this and keep no state.
IRECT insetVertically (const IRECT& r, float by) noexcept
{
    return { r.L, r.T + by, r.R, r.B - by };
}

// A width or height of 0 is passed for nodes with no fixed size, such as the meters, spacer and EQ
// curve. A factory lets the block build that node's control; nodes without one, such as bandList,
// get a control attached by hand at their rectOf.
IPlugClay::Node leaf (
    const char* name, float width, float height = 0.f, std::function<IControl*(const IRECT&)> factory = {})
{
    IPlugClay::Node n;
    n.name = name;
    n.width = width;
    n.height = height;
    n.factory = std::move (factory);
    return n;
}

// Both padding[0] and padding[1] take padLeftRight, gap is the child gap, and direction 0 is used
// for these rows, while the EQ column sets 1.
IPlugClay::Node row (const char* name, float gap, float padLeftRight, std::vector<IPlugClay::Node> children)
{
    IPlugClay::Node n;
    n.name = name;
    n.childGap = gap;
    n.padding[0] = n.padding[1] = padLeftRight;
    n.direction = 0;
    n.children = std::move (children);
    return n;
}

/// The Input and Output rows' gain knob and the stereo meter beside it, in the row's "knob" and "meters"
/// nodes.
void attachGainAndMeter (IGraphics& g, const IPlugClay& block, int param, const char* label, const char* help,
    const std::atomic<float>* peak, const std::atomic<float>* rms)
{
    // The knob is inset 3 from top and bottom and the meter 4, so a 36-tall node gives a 30-tall
    // knob and a 28-tall meter.
    g.AttachControl (new BrisvaleKnob (insetVertically (block.rectOf ("knob"), 3.f), param, label, help,
        EKnobLabelPlacement::kLabelRight, 40.f, false));
    g.AttachControl (new InputMeterControl (insetVertically (block.rectOf ("meters"), 4.f), peak, rms));
}

/// AUTO or MATCH, at the end of its row.
void attachMeasurementButton (IGraphics& g, const IRECT& node, const std::atomic<bool>& measuring,
    const MeasurementAction& start, const char* help, const char* label)
{
    // The button receives the address of the measurement's atomic flag, not its value, together
    // with the start action.
    g.AttachControl (new GainStageButton (insetVertically (node, 4.f), &measuring, start, help, label));
}

// One column's knobs: equal rows of the block, each a knob with its label under it.
struct ColumnKnob
{
    int param;
    const char* label;
    const char* help;
    bool snap;
};

void attachKnobColumn (
    IGraphics& g, float left, float right, float centre, std::span<const ColumnKnob> knobs, const char* group)
{
    constexpr float kHalfHeight = 126.f;
    const float top = centre - kHalfHeight;
    // The column spans 252 points centred on centre and is split equally among the knobs. With
    // centre 400 and 5 knobs, top is 274, each row is 50.4 tall and the last ends at 526; with 6
    // knobs each row is 42 tall. An empty span attaches nothing.
    const float rowHeight = 2.f * kHalfHeight / float (knobs.size());
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const IRECT r { left, top + rowHeight * float (i), right, top + rowHeight * float (i + 1) };
        // snap is passed through per knob; the callers set it only for the ratio knobs and the
        // compressor's mix.
        g.AttachControl (new BrisvaleKnob (r, knobs[i].param, knobs[i].label, knobs[i].help,
                             EKnobLabelPlacement::kLabelBelow, 36.f, knobs[i].snap),
            iplug::kNoTag, group);
    }
}

/// What sets the expander and compressor columns apart; the rest of their layout is the same.
struct DynamicsColumn
{
    float left, right; ///< the column's controls, editor points
    const std::atomic<float>* gain; ///< the stage's gain pair, for its meter
    const char* name; ///< label of the meter and of the switch
    float rangeDb; ///< reduction at the meter's full scale
    int activeParam;
    const char* activeHelp;
    // Points at the caller's static array, which keeps it valid for as long as it is used.
    std::span<const ColumnKnob> knobs;
    const char* knobGroup;
    /// The knobs are centred between the meter's bottom and this far above the editor's bottom.
    float knobsAboveBottom;
};

void attachDynamicsColumn (IGraphics& g, const IRECT& e, const DynamicsColumn& c)
{
    // Rows from the editor's edges: the meter spans 102 to 222 below e.T, the toggle 154 to 118
    // above e.B, and the knobs are centred between the meter's bottom and knobsAboveBottom above
    // e.B. With e.T = 0, e.B = 700 and 154, the centre is (222 + 546) / 2 = 384, so the knobs span
    // 258–510.
    g.AttachControl (
        new GRMeterControl (IRECT { c.left, e.T + 102.f, c.right, e.T + 222.f }, c.gain, c.name, c.rangeDb),
        iplug::kNoTag, "Dyn");
    g.AttachControl (new BrisvaleToggle (IRECT { c.left, e.B - 154.f, c.right, e.B - 118.f }, c.activeParam,
                         c.name, c.activeHelp, false),
        iplug::kNoTag, "Dyn");
    attachKnobColumn (
        g, c.left, c.right, ((e.T + 222.f) + (e.B - c.knobsAboveBottom)) / 2.f, c.knobs, c.knobGroup);
}
} // namespace

void drawHeader (ILambdaControl*, IGraphics& g, IRECT& r)
{
    const float cx = (r.L + r.R) / 2.f, cy = (r.T + r.B) / 2.f;
    g.FillRect (Theme::kBarFill, r);
    g.DrawLine (Theme::kRowLine, r.L, r.B, r.R, r.B, 1.f);

    // "BRISVALE" drawn over the start of "BRISVALEAUDIO": light grey, then the orange "AUDIO".
    const IRECT logo { r.L + 6.f, r.T + 6.f, r.L + 166.f, r.B - 6.f };
    // Both words share size, bold face, left alignment and rectangle, which is what makes the
    // second cover the first's start exactly. Changing the style of one alone would misalign them.
    g.DrawText (
        IText (14.f, Theme::kAccent, Theme::kFontBold, EAlign::Near, EVAlign::Middle), "BRISVALEAUDIO", logo);
    g.DrawText (
        IText (14.f, Theme::kLogo, Theme::kFontBold, EAlign::Near, EVAlign::Middle), "BRISVALE", logo);

    // The plug-in name is right-aligned and ends at cx, while the version text is left-aligned and
    // starts there, so the two meet at the header's centre.
    g.DrawText (IText (14.f, Theme::kAccent, Theme::kFontRegular, EAlign::Far, EVAlign::Middle),
        ProductInfo::kPluginName, IRECT { r.L, cy - 8.f, cx, cy + 8.f });
    // The version macro is joined to the literal at compile time, so it must expand to a string
    // literal.
    g.DrawText (IText (14.f, Theme::kVersionText, Theme::kFontRegular, EAlign::Near, EVAlign::Middle),
        " \xE2\x80\x94 v" MORL3_VERSION_STRING, IRECT { cx, cy - 8.f, r.R, cy + 8.f });
}

void drawColumnPanel (ILambdaControl*, IGraphics& g, IRECT& r)
{
    g.FillRect (Theme::kColumnPanel, r);
    // Dividers are drawn on both vertical edges of the column panel.
    g.DrawLine (Theme::kDivider, r.R, r.T, r.R, r.B, 1.f);
    g.DrawLine (Theme::kDivider, r.L, r.T, r.L, r.B, 1.f);
}

void drawInputRowPanel (ILambdaControl*, IGraphics& g, IRECT& r)
{
    g.FillRect (Theme::kRowPanel, r);
    g.DrawLine (Theme::kRowLine, r.L, r.B, r.R, r.B, 1.f);
}

void drawOutputRowPanel (ILambdaControl*, IGraphics& g, IRECT& r)
{
    g.FillRect (Theme::kRowPanel, r);
    // The output row draws a top line as well as a bottom one; the input row draws only the
    // bottom.
    g.DrawLine (Theme::kRowLine, r.L, r.T, r.R, r.T, 1.f);
    g.DrawLine (Theme::kRowLine, r.L, r.B, r.R, r.B, 1.f);
}

ILambdaControl* makeRowDivider (const IRECT& node)
{
    // x is captured when the control is made, so if its rectangle later moves, the line keeps its
    // original x while its ends follow r.
    const float x = (node.L + node.R) / 2.f;
    return new ILambdaControl (node,
        [x] (ILambdaControl*, IGraphics& g, IRECT& r)
        { g.DrawLine (Theme::kDivider, x, r.T + 4.f, x, r.B - 4.f, 1.f); });
}

void attachInputSection (
    IGraphics& g, const IRECT& area, const EditorContext& m, const MeasurementAction& startGainStaging)
{
    IPlugClay block (area, "Input");
    // Order from the left, with a 6 gap and 8 padding at each side: a 76 knob, a divider, the
    // meters with no fixed width, a divider, the 28 polarity button, a divider and the 36 AUTO
    // button.
    const auto root = row ("strip", 6.f, 8.f,
        { leaf ("knob", 76.f), leaf ("div1", 1.f), leaf ("meters", 0.f), leaf ("div2", 1.f),
            leaf ("polarity", 28.f), leaf ("div3", 1.f), leaf ("gainStage", 36.f) });
    block.compute (root);

    // div1 and div2 get their dividers now, and div3's follows the polarity button, so controls
    // are attached in left-to-right order.
    g.AttachControl (makeRowDivider (block.rectOf ("div1")));
    g.AttachControl (makeRowDivider (block.rectOf ("div2")));
    attachGainAndMeter (g, block, kInputGain, "In", "Input gain applied before all processing stages",
        m.shared.inputPeak, m.shared.inputRMS);
    g.AttachControl (
        new PolarityButton (insetVertically (block.rectOf ("polarity"), 4.f), kInputPolarity, "\xC3\x98",
            "Invert input polarity \xE2\x80\x94 use when correcting phase relationships between microphones",
            13.f));
    g.AttachControl (makeRowDivider (block.rectOf ("div3")));
    attachMeasurementButton (g, block.rectOf ("gainStage"), m.measurements.gainStaging().measuring,
        startGainStaging,
        "Measures input peak and RMS over 3 seconds and suggests an input gain adjustment to hit target "
        "levels",
        "AUTO");
}

void attachEQSection (IGraphics& g, const IRECT& area, const EditorContext& m)
{
    IPlugClay block (area, "EQ");
    IPlugClay::Node root;
    root.name = "col";
    // A column of three children: the curve with no fixed size, a 24-tall header holding the EQ
    // toggle, and a 232-tall band list.
    root.direction = 1;
    root.children.push_back (leaf ("eqCurve", 0.f, 0.f,
        [&m] (const IRECT& r) -> IControl*
        { return new EQCurveControl (r, EQCurveSources::of (m.shared)); }));
    root.children.push_back (leaf ("eqHeader", 0.f, 24.f,
        [] (const IRECT& n) -> IControl*
        {
            // The toggle is 46 wide and centred horizontally in the header node, using its full
            // height.
            const float cx = (n.L + n.R) / 2.f;
            return new BrisvaleToggle (IRECT { cx - 23.f, n.T, cx + 23.f, n.B }, kEQActive, "EQ",
                "Bypasses all EQ bands without affecting other stages", true);
        }));
    root.children.push_back (leaf ("bandList", 0.f, 232.f));
    block.compute (root);

    // The band list has no factory, so it is attached by hand, with its tag, before applyNode runs
    // on the tree whose other two leaves carry factories.
    g.AttachControl (
        new BandListControl (block.rectOf ("bandList"), m.plug, m.shared.selectedBand), kCtrlTagBandList);
    block.applyNode (root, &g);
}

void attachDriveSection (IGraphics& g, const IRECT& area, const EditorContext& m)
{
    IPlugClay block (area, "SATKnobs");
    const auto knob = [] (int param, const char* label, const char* help)
    {
        // Each factory copies param, label and help by value, since the returned lambda outlives
        // the helper's call.
        return [=] (const IRECT& r) -> IControl*
        { return new BrisvaleKnob (r, param, label, help, EKnobLabelPlacement::kLabelRight, 50.f, false); };
    };
    DriveLink* const link = &m.driveLink;
    // Order from the left, with a 10 gap and 10 padding at each side: the 34 enable slot, a
    // divider, three 80 knobs, the 32 link button, a spacer with no fixed width, and the 228 mode
    // buttons.
    const auto root = row ("strip", 10.f, 10.f,
        { leaf ("enable", 34.f), leaf ("div1", 1.f),
            leaf ("driveKnob", 80.f, 0.f,
                knob (kDriveAmount, "Drive",
                    "Input gain into the waveshaper \xE2\x80\x94 more drive produces more saturation")),
            leaf ("makeupKnob", 80.f, 0.f,
                knob (kDriveMakeup, "Makeup",
                    "Output gain after saturation \xE2\x80\x94 compensates for level change from drive")),
            leaf ("mixKnob", 80.f, 0.f,
                knob (kDriveMix, "Mix",
                    "Parallel blend between dry and saturated signal \xE2\x80\x94 100% is fully wet")),
            leaf ("linkBtn", 32.f, 0.f,
                [link] (const IRECT& n) -> IControl*
                {
                    const float cy = (n.T + n.B) / 2.f;
                    // The link button is 18 tall, centred vertically in its node.
                    return new DriveLinkButton (IRECT { n.L, cy - 9.f, n.R, cy + 9.f }, link,
                        "Links Drive and Makeup \xE2\x80\x94 each dB of drive increase is offset by equal "
                        "Makeup "
                        "reduction, keeping output level consistent");
                }),
            leaf ("spacer", 0.f), leaf ("modeBtns", 228.f) });
    block.compute (root);

    const IRECT div = block.rectOf ("div1");
    // The strip control spans the whole area and is given two x positions: div1's centre and the
    // mode buttons' left edge. It is attached before applyNode, so it is drawn beneath the knobs.
    g.AttachControl (new DriveStripControl (area, (div.L + div.R) / 2.f, block.rectOf ("modeBtns").L),
        iplug::kNoTag, "Drive");
    block.applyNode (root, &g);
}

void attachOutputSection (
    IGraphics& g, const IRECT& area, const EditorContext& m, const MeasurementAction& startAutoMatch)
{
    IPlugClay block (area, "Output");
    // Same layout as the Input row up to div2, then a 48 MATCH button instead of polarity and
    // AUTO.
    const auto root = row ("strip", 6.f, 8.f,
        { leaf ("knob", 76.f), leaf ("div1", 1.f), leaf ("meters", 0.f), leaf ("div2", 1.f),
            leaf ("autoMatch", 48.f) });
    block.compute (root);

    g.AttachControl (makeRowDivider (block.rectOf ("div1")));
    attachGainAndMeter (g, block, kOutputGain, "Out", "Output gain applied after all processing stages",
        m.shared.outputPeak, m.shared.outputRMS);
    g.AttachControl (makeRowDivider (block.rectOf ("div2")));
    attachMeasurementButton (g, block.rectOf ("autoMatch"), m.measurements.autoMatch().measuring,
        startAutoMatch,
        "Measures raw input and final output RMS over 3 seconds and suggests an output gain that matches the "
        "output level to the input",
        "MATCH");
}

void attachExpanderColumn (IGraphics& g, const IRECT& e, const EditorContext& m)
{
    static constexpr ColumnKnob kKnobs[] {
        { kExpThreshold, "Thr", "Level below which the expander begins attenuating the signal", false },
        { kExpRatio, "Rat", "Expansion ratio \xE2\x80\x94 higher values produce more aggressive gating",
            true },
        { kExpRange, "Rng", "Maximum attenuation the expander can apply below threshold", false },
        { kExpAttack, "Atk", "How quickly the expander reopens when the signal rises above threshold",
            false },
        { kExpRelease, "Rel", "How quickly the expander closes when the signal falls below threshold",
            false },
    };
    // The column spans e.L + 6 to e.L + 68, 62 wide. The meter's full scale is 18 dB, and five
    // knobs give 50.4-tall rows.
    attachDynamicsColumn (g, e,
        { .left = e.L + 6.f,
            .right = e.L + 68.f,
            .gain = m.shared.expanderGain,
            .name = "EXP",
            .rangeDb = 18.f,
            .activeParam = kExpanderActive,
            .activeHelp
            = "Enables the expander/gate stage \xE2\x80\x94 attenuates signal below the threshold",
            .knobs = kKnobs,
            .knobGroup = "ExpKnobs",
            .knobsAboveBottom = 154.f }); // the switch's top
}

void attachCompressorColumn (IGraphics& g, const IRECT& e, const EditorContext& m)
{
    static constexpr ColumnKnob kKnobs[] {
        { kCompThreshold, "Thr", "Level above which the compressor starts reducing gain", false },
        { kCompRatio, "Rat",
            "Compression ratio \xE2\x80\x94 higher values bring peaks closer to the threshold", true },
        { kCompKnee, "Kne",
            "Soft knee width \xE2\x80\x94 higher values smooth the transition around threshold", false },
        { kCompAttack, "Atk", "How quickly compression engages when the signal rises above threshold",
            false },
        { kCompRelease, "Rel", "How quickly compression releases when the signal falls below threshold",
            false },
        { kCompMix, "Mix",
            "Parallel blend between dry and compressed signal \xE2\x80\x94 100% is fully compressed", true },
    };
    // Mirrors the expander at e.R - 68 to e.R - 6 with a 12 dB full scale. Six knobs give 42-tall
    // rows; with e.T = 0 and e.B = 700 the centre is (222 + 540) / 2 = 381, so the knobs span
    // 255–507.
    attachDynamicsColumn (g, e,
        { .left = e.R - 68.f,
            .right = e.R - 6.f,
            .gain = m.shared.compressorGain,
            .name = "COMP",
            .rangeDb = 12.f,
            .activeParam = kCompressorActive,
            .activeHelp
            = "Enables the compressor stage \xE2\x80\x94 reduces dynamic range above the threshold",
            .knobs = kKnobs,
            .knobGroup = "CompKnobs",
            .knobsAboveBottom = 160.f }); // 6 above the switch: 3 higher than the expander's knobs
}
} // namespace SectionLayouts
} // namespace BrisvaleAudio
