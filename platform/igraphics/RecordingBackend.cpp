// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingBackend.h"

namespace iplug::igraphics
{
using Op = DrawCommand::Op;

// Reads the arguments back in the slots the matching RecordingBackend method filled, and
// dereferences pattern, path, text and font unchecked. It must run while the call that made the
// command is still under way, because those pointers point at that call's arguments.
void DrawCommand::SendTo (IDrawBackend& to) const
{
    const auto& a = args;
    switch (op)
    {
    case Op::PushClip:
        to.PushClip (rect);
        break;
    case Op::PopClip:
        to.PopClip();
        break;
    case Op::FillRect:
        // Every fill method below sets pattern, so the fill cases can dereference it.
        to.FillRect (*pattern, rect);
        break;
    case Op::DrawRect:
        to.DrawRect (colour, rect, a[0]);
        break;
    case Op::FillRoundRect:
        to.FillRoundRect (*pattern, rect, a[0]);
        break;
    case Op::DrawRoundRect:
        to.DrawRoundRect (colour, rect, a[0], a[1]);
        break;
    case Op::DrawLine:
        // The five slots hold x1, y1, x2, y2 and thickness, as DrawLine packed them.
        to.DrawLine (colour, a[0], a[1], a[2], a[3], a[4]);
        break;
    case Op::FillCircle:
        to.FillCircle (*pattern, a[0], a[1], a[2]);
        break;
    case Op::DrawCircle:
        to.DrawCircle (colour, a[0], a[1], a[2], a[3]);
        break;
    case Op::FillPath:
        to.FillPath (*path, *pattern, fill);
        break;
    case Op::DrawText:
        // a[0] is the text's x and a[1] its baseline; rect is the layout rectangle.
        to.DrawText (*text, *font, utf8, rect, a[0], a[1]);
        break;
    }
}

// Each override packs its arguments into one DrawCommand with designated initializers and passes
// it to Record. Fields it leaves out keep their defaults: no pattern, no path, and nArgs of 0.
void RecordingBackend::PushClip (const IRECT& r)
{
    Record ({ .op = Op::PushClip, .rect = r });
}

void RecordingBackend::PopClip()
{
    Record ({ .op = Op::PopClip });
}

void RecordingBackend::FillRect (const IPattern& p, const IRECT& r)
{
    // The pattern is held by address, not copied, so it is only readable during this call.
    Record ({ .op = Op::FillRect, .pattern = &p, .rect = r });
}

void RecordingBackend::DrawRect (const IColor& c, const IRECT& r, float thickness)
{
    Record ({ .op = Op::DrawRect, .colour = c, .rect = r, .args = { thickness }, .nArgs = 1 });
}

void RecordingBackend::FillRoundRect (const IPattern& p, const IRECT& r, float radius)
{
    Record ({ .op = Op::FillRoundRect, .pattern = &p, .rect = r, .args = { radius }, .nArgs = 1 });
}

void RecordingBackend::DrawRoundRect (const IColor& c, const IRECT& r, float radius, float thickness)
{
    Record ({ .op = Op::DrawRoundRect, .colour = c, .rect = r, .args = { radius, thickness }, .nArgs = 2 });
}

void RecordingBackend::DrawLine (const IColor& c, float x1, float y1, float x2, float y2, float thickness)
{
    // The line's coordinates and thickness fill all five slots of args; rect stays default.
    Record ({ .op = Op::DrawLine, .colour = c, .args = { x1, y1, x2, y2, thickness }, .nArgs = 5 });
}

void RecordingBackend::FillCircle (const IPattern& p, float cx, float cy, float r)
{
    Record ({ .op = Op::FillCircle, .pattern = &p, .args = { cx, cy, r }, .nArgs = 3 });
}

void RecordingBackend::DrawCircle (const IColor& c, float cx, float cy, float r, float thickness)
{
    Record ({ .op = Op::DrawCircle, .colour = c, .args = { cx, cy, r, thickness }, .nArgs = 4 });
}

void RecordingBackend::FillPath (
    const std::vector<PathOp>& path, const IPattern& p, const IFillOptions& options)
{
    // The points travel only through the path pointer and nArgs stays 0; the fill options are
    // copied into the command by value.
    Record ({ .op = Op::FillPath, .pattern = &p, .path = &path, .fill = options });
}

void RecordingBackend::DrawText (
    const IText& text, const ResolvedFont& font, const char* utf8, const IRECT& rect, float x, float baseline)
{
    // A null utf8 is replaced here, so a command's utf8 is never null when Record or SendTo read
    // it.
    Record ({ .op = Op::DrawText,
        .rect = rect,
        .args = { x, baseline },
        .nArgs = 2,
        .text = &text,
        .font = &font,
        .utf8 = utf8 != nullptr ? utf8 : "" });
}
} // namespace iplug::igraphics
