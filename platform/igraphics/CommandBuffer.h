// SPDX-License-Identifier: GPL-3.0-or-later
// A back end that keeps the calls of one control's Draw, to compare them with what it drew last time and
// to send them on to the real back end later. Its storage is reused, so recording allocates nothing once
// it has seen the largest drawing.
#pragma once

#include "DrawBackend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iplug::igraphics
{
class CommandBuffer final : public IDrawBackend
{
public:
    /// Forgets the calls, keeps the storage.
    void Clear() noexcept;
    /// Sends the calls, in order, to the back end.
    void Replay (IDrawBackend& to) const;
    /// The same calls with the same values (a NaN never matches).
    bool operator== (const CommandBuffer& other) const;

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

private:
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
    struct Call
    {
        Op op = Op::PopClip;
        IColor colour;
        IRECT rect;
        float args[5] {};
        std::size_t item = 0; // pattern or text, by op
        std::size_t first = 0, count = 0; // path ops
        bool operator== (const Call&) const = default;
    };
    struct Text
    {
        IText style;
        ResolvedFont font;
        std::string utf8;
    };
    /// Items overwritten in place, so their strings and vectors keep their storage.
    template <typename T> struct Pool
    {
        std::vector<T> items;
        std::size_t size = 0;
        /// The next item, to be overwritten.
        T& next()
        {
            if (size == items.size())
                items.emplace_back();
            return items[size++];
        }
    };

    Call& add (Op op);
    std::size_t addPattern (const IPattern& p)
    {
        mPatterns.next() = p;
        return mPatterns.size - 1;
    }

    std::vector<Call> mCalls;
    std::vector<PathOp> mPathOps;
    Pool<IPattern> mPatterns;
    Pool<Text> mTexts;
    mutable std::vector<PathOp> mReplayPath; // one path at a time, as the back ends take it
};
} // namespace iplug::igraphics
