// SPDX-License-Identifier: GPL-3.0-or-later
// Value types of the drawing layer: rectangles, colours, patterns, text styles, mouse modifiers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace iplug
{
inline constexpr int kNoParameter = -1;
inline constexpr int kNoValIdx = -1;
inline constexpr int kNoTag = -1;

/// printf into a std::string (the texts of meters, labels and messages).
inline std::string StrFormat (const char* fmt, ...) __attribute__ ((format (printf, 1, 2)));
inline std::string StrFormat (const char* fmt, ...)
{
    va_list args;
    va_start (args, fmt);
    char small[256];
    va_list copy;
    va_copy (copy, args);
    const int n = std::vsnprintf (small, sizeof (small), fmt, copy);
    va_end (copy);
    std::string out;
    if (n < 0)
        out.clear();
    else if (static_cast<std::size_t> (n) < sizeof (small))
        out.assign (small, static_cast<std::size_t> (n));
    else
    {
        out.resize (static_cast<std::size_t> (n) + 1);
        std::vsnprintf (out.data(), out.size(), fmt, args);
        out.resize (static_cast<std::size_t> (n));
    }
    va_end (args);
    return out;
}

namespace igraphics
{
class IGraphics;
class IControl;

/// True when every coordinate is a finite number: input and drawing from outside are checked with it.
template <typename... T> bool AllFinite (T... v) noexcept
{
    return (std::isfinite (v) && ...);
}

/// Rectangle {L, T, R, B} in unscaled points. Containment is half-open: [L, R) × [T, B).
struct IRECT
{
    float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

    constexpr IRECT() = default;
    constexpr IRECT (float l, float t, float r, float b)
        : L (l)
        , T (t)
        , R (r)
        , B (b)
    {
    }

    constexpr float W() const noexcept { return R - L; }
    constexpr float H() const noexcept { return B - T; }
    constexpr float MW() const noexcept { return 0.5f * (L + R); }
    constexpr float MH() const noexcept { return 0.5f * (T + B); }
    constexpr bool Empty() const noexcept { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
    /// True when the rectangle covers no area (also for inverted or non-finite ones).
    bool HasNoArea() const noexcept { return !(R > L && B > T); }
    constexpr bool Contains (float x, float y) const noexcept { return x >= L && x < R && y >= T && y < B; }
    constexpr bool Intersects (const IRECT& o) const noexcept
    {
        return L < o.R && o.L < R && T < o.B && o.T < B;
    }
    bool IsFinite() const noexcept
    {
        return std::isfinite (L) && std::isfinite (T) && std::isfinite (R) && std::isfinite (B);
    }

    /// Smaller by d on every side (negative d grows it).
    constexpr IRECT GetPadded (float d) const noexcept { return { L - d, T - d, R + d, B + d }; }
    constexpr IRECT GetInset (float d) const noexcept { return GetPadded (-d); }
    constexpr IRECT GetInset (float l, float t, float r, float b) const noexcept
    {
        return { L + l, T + t, R - r, B - b };
    }
    constexpr IRECT GetTranslated (float dx, float dy) const noexcept
    {
        return { L + dx, T + dy, R + dx, B + dy };
    }
    constexpr IRECT GetScaled (float s) const noexcept { return { L * s, T * s, R * s, B * s }; }
    IRECT Intersect (const IRECT& o) const noexcept
    {
        IRECT r { std::max (L, o.L), std::max (T, o.T), std::min (R, o.R), std::min (B, o.B) };
        return r.HasNoArea() ? IRECT {} : r;
    }
    /// Bounding box of both; an area-less rectangle adds nothing.
    IRECT Union (const IRECT& o) const noexcept
    {
        if (HasNoArea())
            return o.HasNoArea() ? IRECT {} : o;
        if (o.HasNoArea())
            return *this;
        return { std::min (L, o.L), std::min (T, o.T), std::max (R, o.R), std::max (B, o.B) };
    }
    /// Outward to whole numbers (pixel grid).
    IRECT GetPixelAligned() const noexcept
    {
        return { std::floor (L), std::floor (T), std::ceil (R), std::ceil (B) };
    }

    friend constexpr bool operator== (const IRECT& a, const IRECT& b) noexcept
    {
        return a.L == b.L && a.T == b.T && a.R == b.R && a.B == b.B;
    }
};

/// Colour, each channel 0–255. Use the RGB / RGBA factories: they leave no doubt about argument order.
struct IColor
{
    int A = 255, R = 0, G = 0, B = 0;

    static constexpr IColor RGB (int r, int g, int b) noexcept { return RGBA (r, g, b, 255); }
    static constexpr IColor RGBA (int r, int g, int b, int a) noexcept
    {
        IColor c;
        c.R = clamp8 (r);
        c.G = clamp8 (g);
        c.B = clamp8 (b);
        c.A = clamp8 (a);
        return c;
    }
    constexpr IColor WithOpacity (float alpha01) const noexcept
    {
        return RGBA (R, G, B, static_cast<int> (std::clamp (alpha01, 0.f, 1.f) * 255.f + 0.5f));
    }
    friend constexpr bool operator== (const IColor& a, const IColor& b) noexcept
    {
        return a.A == b.A && a.R == b.R && a.G == b.G && a.B == b.B;
    }

private:
    static constexpr int clamp8 (int v) noexcept { return v < 0 ? 0 : (v > 255 ? 255 : v); }
};

inline constexpr IColor COLOR_BLACK = IColor::RGB (0, 0, 0);
inline constexpr IColor COLOR_WHITE = IColor::RGB (255, 255, 255);
inline constexpr IColor COLOR_TRANSLUCENT = IColor::RGBA (0, 0, 0, 10);
inline constexpr IColor COLOR_TRANSPARENT = IColor::RGBA (0, 0, 0, 0);

struct IColorStop
{
    IColor mColor;
    float mOffset = 0.f; // 0…1 along the gradient
};

enum class EPatternType : int
{
    Solid,
    Linear,
    Radial
};

/// A fill: solid colour, or a linear or radial gradient in user space (unscaled points).
struct IPattern
{
    EPatternType mType = EPatternType::Solid;
    IColor mColor = COLOR_BLACK; // solid fills
    float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f; // linear: from (x1, y1) to (x2, y2)
    float mCX = 0.f, mCY = 0.f, mRadius = 0.f; // radial: centre and outer radius
    std::vector<IColorStop> mStops;

    IPattern() = default;
    IPattern (const IColor& c)
        : mColor (c)
    {
    } // implicit: a colour is a solid pattern

    static IPattern CreateLinearGradient (
        float x1, float y1, float x2, float y2, std::vector<IColorStop> stops)
    {
        IPattern p;
        p.mType = EPatternType::Linear;
        p.mX1 = x1;
        p.mY1 = y1;
        p.mX2 = x2;
        p.mY2 = y2;
        p.mStops = std::move (stops);
        return p;
    }
    static IPattern CreateRadialGradient (float cx, float cy, float r, std::vector<IColorStop> stops)
    {
        IPattern p;
        p.mType = EPatternType::Radial;
        p.mCX = cx;
        p.mCY = cy;
        p.mRadius = r;
        p.mStops = std::move (stops);
        return p;
    }
    bool IsFinite() const noexcept
    {
        if (mType == EPatternType::Linear)
            return std::isfinite (mX1) && std::isfinite (mY1) && std::isfinite (mX2) && std::isfinite (mY2);
        if (mType == EPatternType::Radial)
            return std::isfinite (mCX) && std::isfinite (mCY) && std::isfinite (mRadius) && mRadius >= 0.f;
        return true;
    }
};

enum class EFillRule : int
{
    Winding,
    EvenOdd
};

struct IFillOptions
{
    EFillRule mFillRule = EFillRule::Winding;
    bool mPreserve = false; // keep the path after the fill
};

/// Blending; every caller passes none (normal source-over), so the layer keeps only the weight.
struct IBlend
{
    float mWeight = 1.f;
};

enum class EAlign : int
{
    Near,
    Center,
    Far
};

enum class EVAlign : int
{
    Top,
    Middle,
    Bottom
};

/// Text style: font id, em size in points, colour, alignment inside the given rectangle.
struct IText
{
    std::string mFont = "Roboto-Regular";
    float mSize = 14.f;
    IColor mFGColor = COLOR_BLACK;
    EAlign mAlign = EAlign::Center;
    EVAlign mVAlign = EVAlign::Middle;
    float mAngle = 0.f; // degrees; only 0 is used
    IColor mTextEntryBGColor = IColor::RGB (40, 40, 44);
    IColor mTextEntryFGColor = IColor::RGB (236, 236, 236);

    IText() = default;
    IText (float size, const IColor& colour, const char* font = "Roboto-Regular",
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f)
        : mFont (font != nullptr ? font : "")
        , mSize (size)
        , mFGColor (colour)
        , mAlign (align)
        , mVAlign (valign)
        , mAngle (angle)
    {
    }
};

/// Mouse buttons and keyboard modifiers of one mouse event.
struct IMouseMod
{
    bool L = false, R = false, S = false, C = false, A = false;
};

/// A key press for the text entry and the popup menu: a virtual key, or the UTF-8 text it typed.
enum class EVirtualKey : int
{
    None,
    Escape,
    Return,
    Backspace,
    Delete,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Tab
};

struct IKeyPress
{
    IKeyPress() = default;
    IKeyPress (EVirtualKey key, std::string utf8 = {})
        : mKey (key)
        , mUtf8 (std::move (utf8))
    {
    }

    EVirtualKey mKey = EVirtualKey::None;
    std::string mUtf8; // the typed text when mKey is None
    bool S = false, C = false, A = false;
};

enum class EUIResizerMode : int
{
    Scale = 0,
    Size = 1
};

using IActionFunction = std::function<void (IControl*)>;
} // namespace igraphics
} // namespace iplug
