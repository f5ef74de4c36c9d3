// SPDX-License-Identifier: GPL-3.0-or-later
// A back end that keeps the calls of one control's Draw, to compare them with what it drew last time and
// to send them on to the real back end later. Its storage is reused, so recording allocates nothing once
// it has seen the largest drawing.
#pragma once

#include "RecordingBackend.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace iplug::igraphics
{
class CommandBuffer final : public RecordingBackend
{
public:
    /// Forgets the calls, keeps the storage.
    void Clear() noexcept;
    /// Sends the calls, in order, to the back end.
    void Replay (IDrawBackend& to) const;
    /// The same calls with the same values (a NaN never matches).
    bool operator== (const CommandBuffer& other) const;

private:
    void Record (const DrawCommand& command) override;

    static constexpr std::size_t kNone = static_cast<std::size_t> (-1);
    /// A command with its pattern, path and text kept in the buffer's pools.
    struct Call
    {
        DrawCommand::Op op = DrawCommand::Op::PopClip;
        IColor colour;
        IRECT rect;
        std::array<float, 5> args {};
        std::size_t nArgs = 0;
        EFillRule fillRule = EFillRule::Winding;
        bool preserve = false;
        std::size_t pattern = kNone, text = kNone; // pool items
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

    std::vector<Call> mCalls;
    std::vector<PathOp> mPathOps;
    Pool<IPattern> mPatterns;
    Pool<Text> mTexts;
    mutable std::vector<PathOp> mReplayPath; // one path at a time, as the back ends take it
};
} // namespace iplug::igraphics
