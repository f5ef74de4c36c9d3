// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecorderBackend.h"

namespace iplug::igraphics
{
// Returns copies of the matching calls, so the result stays valid after later recording or Clear;
// an op that was never logged gives an empty vector.
std::vector<DrawCall> RecorderBackend::CallsOf (const std::string& op) const
{
    std::vector<DrawCall> out;
    for (const auto& c : mCalls)
        if (c.mOp == op)
            out.push_back (c);
    return out;
}

// The returned reference lasts only until the next add, since appending to mCalls may move its
// elements.
DrawCall& RecorderBackend::add (const char* op)
{
    mCalls.emplace_back();
    mCalls.back().mOp = op;
    return mCalls.back();
}

void RecorderBackend::BeginFrame (const std::vector<IRECT>& regions, float scale, bool)
{
    ++mFrames;
    auto& c = add ("frame");
    for (const auto& r : regions)
        c.mRect = c.mRect.Union (r);
    c.mRegions = regions;
    c.mScale = scale;
}

void RecorderBackend::Record (const DrawCommand& d)
{
    using Op = DrawCommand::Op;
    if (d.op == Op::PopClip)
        return;
    // Indexed by the Op value, so the order must follow DrawCommand::Op; the empty entry sits at
    // PopClip, which returned above.
    static constexpr const char* kNames[] = { "clip", "", "fillRect", "drawRect", "fillRoundRect",
        "drawRoundRect", "drawLine", "fillCircle", "drawCircle", "fillPath", "text" };
    auto& c = add (kNames[static_cast<std::size_t> (d.op)]);
    c.mColor = d.colour;
    c.mRect = d.rect;
    // Only the first nArgs slots of the fixed array are meaningful; a DrawLine copies all five
    // (x1, y1, x2, y2, thickness).
    c.mArgs.assign (d.args.begin(), d.args.begin() + static_cast<std::ptrdiff_t> (d.nArgs));
    if (d.pattern != nullptr)
    {
        c.mPattern = *d.pattern;
        // A fill is logged with its pattern's solid colour in place of the unused stroke colour.
        c.mColor = d.pattern->mColor;
    }
    if (d.path != nullptr)
    {
        // Each path op becomes three numbers (kind, x, y), then one number for the fill rule, 0
        // for winding and 1 otherwise; a two-op path adds seven numbers.
        for (const auto& op : *d.path)
            c.mArgs.insert (c.mArgs.end(), { static_cast<float> (op.mKind), op.mX, op.mY });
        c.mArgs.push_back (d.fill.mFillRule == EFillRule::Winding ? 0.f : 1.f);
    }
    if (d.text != nullptr)
    {
        c.mColor = d.text->mFGColor;
        // The text is copied because utf8 points at the caller's string and lasts only as long as
        // the drawing call.
        c.mText = d.utf8;
        c.mFont = d.font->mResolved;
        c.mSize = d.text->mSize;
    }
}
} // namespace iplug::igraphics
