// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the back ends that keep drawing calls instead of drawing them (a control's recording in
// the frame, the test recorder): every call reaches them as one command value, which can be sent on.
#pragma once

#include "DrawBackend.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iplug::igraphics
{
/// One drawing call and its arguments. The pointers point at the caller's arguments, so a command lasts
/// no longer than the call it stands for.
struct DrawCommand
{
    enum class Op : std::uint8_t
    {
        PushClip,
        PopClip,
        FillRect,
        DrawRect,
        FillRoundRect,
        DrawRoundRect,
        DrawLine,
        FillCircle,
        DrawCircle,
        FillPath,
        DrawText
    };

    Op op = Op::PopClip;
    IColor colour {}; ///< strokes
    const IPattern* pattern = nullptr; ///< fills
    IRECT rect {}; ///< the rectangle, the clip, or the text's layout rectangle
    /// The other numbers in call order (radius, thickness, coordinates, the text's origin), nArgs of them.
    std::array<float, 5> args {};
    std::size_t nArgs = 0;
    const std::vector<PathOp>* path = nullptr; ///< FillPath
    IFillOptions fill {}; ///< FillPath
    const IText* text = nullptr; ///< DrawText
    const ResolvedFont* font = nullptr; ///< DrawText
    const char* utf8 = ""; ///< DrawText; never null

    /// Makes on the back end the call this command stands for.
    void SendTo (IDrawBackend& to) const;
};

/// Hands every drawing call to Record as a command. Frames mean nothing to it unless a subclass says so.
class RecordingBackend : public IDrawBackend
{
public:
    void BeginFrame (const std::vector<IRECT>&, float, bool) override { }
    void EndFrame() override { }
    void PushClip (const IRECT& r) override;
    void PopClip() override;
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

protected:
    virtual void Record (const DrawCommand& command) = 0;
};
} // namespace iplug::igraphics
