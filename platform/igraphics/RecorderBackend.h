// SPDX-License-Identifier: GPL-3.0-or-later
// Back end that logs every primitive instead of drawing it, for deterministic tests.
#pragma once

#include "DrawBackend.h"

#include <string>
#include <vector>

namespace iplug::igraphics
{
struct DrawCall
{
    std::string mOp; // "frame", "clip", "fillRect", "drawLine", "text", …
    IColor mColor; // colour, or the pattern's solid colour
    IPattern mPattern; // fills only
    IRECT mRect; // rectangle of the call (text: its layout rectangle; clip: the clip; frame: the regions' box)
    std::vector<float> mArgs; // the remaining numbers in call order (radius, thickness, coordinates)
    std::vector<IRECT> mRegions; // frame calls: the areas repainted
    std::string mText;
    std::string mFont; // resolved font id
    float mSize = 0.f;
    float mScale = 1.f; // frame scale (frame calls)
};

class RecorderBackend : public IDrawBackend
{
public:
    const std::vector<DrawCall>& Calls() const noexcept { return mCalls; }
    void Clear()
    {
        mCalls.clear();
        mFrames = 0;
    }
    int NFrames() const noexcept { return mFrames; }
    /// Calls of one kind, in order.
    std::vector<DrawCall> CallsOf (const std::string& op) const;

    void BeginFrame (const std::vector<IRECT>& regions, float scale, bool covered) override;
    void EndFrame() override { }
    void PushClip (const IRECT& r) override;
    void PopClip() override { }
    void FillRect (const IPattern& p, const IRECT& r) override;
    void DrawRect (const IColor& c, const IRECT& r, float thickness) override;
    void FillRoundRect (const IPattern& p, const IRECT& r, float radius) override;
    void DrawRoundRect (const IColor& c, const IRECT& r, float radius, float thickness) override;
    void DrawLine (const IColor& c, float x1, float y1, float x2, float y2, float thickness) override;
    void FillCircle (const IPattern& p, float cx, float cy, float r) override;
    void DrawCircle (const IColor& c, float cx, float cy, float r, float thickness) override;
    void FillPath (const std::vector<PathOp>& path, const IPattern& p, const IFillOptions& options) override;
    void DrawText (const IText& text, const ResolvedFont& font, const char* utf8, const IRECT& rect, float x,
        float baseline) override;

private:
    DrawCall& add (const char* op);
    std::vector<DrawCall> mCalls;
    int mFrames = 0;
};
} // namespace iplug::igraphics
