// SPDX-License-Identifier: GPL-3.0-or-later
// Back end that logs every primitive instead of drawing it, for deterministic tests.
#pragma once

#include "RecordingBackend.h"

#include <string>
#include <vector>

namespace iplug::igraphics
{
struct DrawCall
{
    std::string mOp; // "frame", "clip", "fillRect", "drawLine", "text", …
    IColor mColor; // colour, or the pattern's solid colour
    IPattern mPattern; // fills only
    IRECT
    mRect; // rectangle of the call (text: its layout rectangle; clip: the clip; frame: the regions' box)
    std::vector<float> mArgs; // the remaining numbers in call order (radius, thickness, coordinates)
    std::vector<IRECT> mRegions; // frame calls: the areas repainted
    std::string mText;
    std::string mFont; // resolved font id
    float mSize = 0.f;
    float mScale = 1.f; // frame scale (frame calls)
};

class RecorderBackend final : public RecordingBackend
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

    /// A "frame" call with the regions and their bounding box.
    void BeginFrame (const std::vector<IRECT>& regions, float scale, bool covered) override;

private:
    /// Every command but PopClip: the log shows where clips start.
    void Record (const DrawCommand& command) override;
    DrawCall& add (const char* op);
    std::vector<DrawCall> mCalls;
    int mFrames = 0;
};
} // namespace iplug::igraphics
