// SPDX-License-Identifier: GPL-3.0-or-later
// A small box layout: a tree of named boxes, each fixed or growing per axis, placed in rows or
// columns with padding and gaps, children aligned to the left and top. One pass, no global state.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace iplug::layout
{
struct Box
{
    std::string name;
    float width = 0.f; // > 0: fixed; otherwise grows along that axis (no maximum)
    float height = 0.f;
    float childGap = 0.f;
    float padding[4] = { 0.f, 0.f, 0.f, 0.f }; // left, right, top, bottom
    std::uint8_t direction = 0; // 0: left to right; 1: top to bottom; others: left to right
    std::vector<Box> children;
};

struct Frame
{
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
};

/// Whole points in 0…65535, truncated toward zero; NaN gives 0.
std::uint16_t ToSpacing (float v) noexcept;

/// Lays the root out in an area of (width, height) and returns every box by name, relative to the
/// area's origin. A name used twice keeps the box visited last (depth first, parents before children).
std::unordered_map<std::string, Frame> ComputeLayout (const Box& root, float width, float height);
} // namespace iplug::layout
