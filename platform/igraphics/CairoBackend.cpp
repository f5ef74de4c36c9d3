// SPDX-License-Identifier: GPL-3.0-or-later
#include "CairoBackend.h"

#include "Utf8.h"

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace iplug::igraphics
{
namespace
{
double ch (int v)
{
    return v / 255.0;
}

/// Glyph outlines of text below full size, hinted up and down only: hinting moves no glyph sideways.
void useSmallTextHinting (cairo_t* cr)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options (cr, options);
    cairo_font_options_destroy (options);
}

/** The text's glyphs from (x, baseline), in user space, with the font set on the context: laid out as
    at full size, where the fonts measure it. At full size and above that is how they are drawn; below it
    the same layout, scaled, keeps a word's letters as evenly apart as at full size instead of rounding
    each advance to a whole pixel of a glyph only a few pixels wide ("BJT" came out as "B JT"). A label
    fits the buffer on the stack, so drawing it allocates nothing. */
class PlacedGlyphs
{
public:
    PlacedGlyphs (cairo_t* cr, const IText& text, const ResolvedFont& font, const std::string& clean, float x,
        float baseline, bool small)
    {
        cairo_set_font_face (cr, font.mFace);
        cairo_set_font_size (cr, text.mSize);
        if (small)
        {
            cairo_save (cr);
            cairo_identity_matrix (cr);
            cairo_font_options_t* options = cairo_font_options_create(); // as measured
            cairo_set_font_options (cr, options);
            cairo_font_options_destroy (options);
        }
        cairo_glyph_t* glyphs = mStack;
        int count = kStackGlyphs;
        if (cairo_scaled_font_text_to_glyphs (cairo_get_scaled_font (cr), x, baseline, clean.c_str(),
                static_cast<int> (clean.size()), &glyphs, &count, nullptr, nullptr, nullptr)
            == CAIRO_STATUS_SUCCESS)
        {
            mGlyphs = glyphs;
            mCount = count;
        }
        else if (glyphs != mStack)
            cairo_glyph_free (glyphs);
        if (small)
            cairo_restore (cr);
    }
    ~PlacedGlyphs()
    {
        if (mGlyphs != mStack)
            cairo_glyph_free (mGlyphs);
    }
    PlacedGlyphs (const PlacedGlyphs&) = delete;
    PlacedGlyphs& operator= (const PlacedGlyphs&) = delete;

    const cairo_glyph_t* begin() const noexcept { return mGlyphs; }
    const cairo_glyph_t* end() const noexcept { return mGlyphs + mCount; }
    int size() const noexcept { return mCount; }

private:
    static constexpr int kStackGlyphs = 128;
    cairo_glyph_t mStack[kStackGlyphs];
    cairo_glyph_t* mGlyphs = mStack;
    int mCount = 0;
};
} // namespace

CairoBackend::~CairoBackend()
{
    if (mCr != nullptr)
        cairo_destroy (mCr);
    if (mSurface != nullptr)
        cairo_surface_destroy (mSurface);
}

void CairoBackend::SetPixelSize (int w, int h)
{
    w = std::max (w, 1);
    h = std::max (h, 1);
    if (mSurface != nullptr && w == mWidth && h == mHeight)
        return;
    mWidth = w;
    mHeight = h;
    createSurface (nullptr, 0);
}

int CairoBackend::StrideFor (int w) noexcept
{
    return cairo_format_stride_for_width (CAIRO_FORMAT_ARGB32, w);
}

void CairoBackend::UseMemory (unsigned char* data, int stride)
{
    if (mSurface != nullptr)
        createSurface (stride >= StrideFor (mWidth) ? data : nullptr, stride);
}

void CairoBackend::createSurface (unsigned char* data, int stride)
{
    if (mCr != nullptr)
        cairo_destroy (mCr);
    if (mSurface != nullptr)
        cairo_surface_destroy (mSurface);
    mSurface = data != nullptr
        ? cairo_image_surface_create_for_data (data, CAIRO_FORMAT_ARGB32, mWidth, mHeight, stride)
        : cairo_image_surface_create (CAIRO_FORMAT_ARGB32, mWidth, mHeight);
    mCr = cairo_create (mSurface);
    cairo_set_source_rgb (mCr, 0, 0, 0);
    cairo_paint (mCr);
}

const std::uint32_t* CairoBackend::Pixels() const noexcept
{
    if (mSurface == nullptr)
        return nullptr;
    cairo_surface_flush (mSurface);
    return reinterpret_cast<const std::uint32_t*> (cairo_image_surface_get_data (mSurface));
}

int CairoBackend::StrideBytes() const noexcept
{
    return mSurface != nullptr ? cairo_image_surface_get_stride (mSurface) : 0;
}

std::uint32_t CairoBackend::PixelAt (int x, int y) const noexcept
{
    const auto* px = Pixels();
    if (px == nullptr || x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    const std::uint32_t v = px[static_cast<std::size_t> (y) * static_cast<std::size_t> (StrideBytes() / 4)
        + static_cast<std::size_t> (x)];
    const std::uint32_t a = v >> 24;
    if (a == 0)
        return 0;
    auto un = [a] (std::uint32_t c) { return std::min<std::uint32_t> (255u, (c * 255u + a / 2) / a); };
    return (a << 24) | (un ((v >> 16) & 0xFF) << 16) | (un ((v >> 8) & 0xFF) << 8) | un (v & 0xFF);
}

bool CairoBackend::WritePNG (const std::string& path) const
{
    return mSurface != nullptr && cairo_surface_write_to_png (mSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void CairoBackend::BeginFrame (const std::vector<IRECT>& regions, float scale, bool covered)
{
    cairo_save (mCr);
    cairo_identity_matrix (mCr);
    // The regions on the pixel grid, so that no pixel is half cleared and half left. Rectangles of one
    // winding clip to their union.
    cairo_new_path (mCr);
    for (const auto& region : regions)
    {
        const IRECT px = region.GetScaled (scale).GetPixelAligned();
        cairo_rectangle (mCr, px.L, px.T, px.W(), px.H());
    }
    cairo_set_fill_rule (mCr, CAIRO_FILL_RULE_WINDING);
    cairo_clip (mCr);
    cairo_scale (mCr, scale, scale);
    mScale = scale;
    cairo_set_line_cap (mCr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join (mCr, CAIRO_LINE_JOIN_MITER);
    cairo_set_antialias (mCr, CAIRO_ANTIALIAS_DEFAULT);
    // Start the regions from opaque black, so nothing of the last frame shows through.
    if (!covered)
    {
        cairo_set_operator (mCr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba (mCr, 0, 0, 0, 1);
        cairo_paint (mCr);
        cairo_set_operator (mCr, CAIRO_OPERATOR_OVER);
    }
}

void CairoBackend::EndFrame()
{
    cairo_restore (mCr);
    cairo_surface_flush (mSurface);
}

void CairoBackend::PushClip (const IRECT& r)
{
    cairo_save (mCr);
    cairo_new_path (mCr);
    cairo_rectangle (mCr, r.L, r.T, r.W(), r.H());
    cairo_clip (mCr);
}

void CairoBackend::PopClip()
{
    cairo_new_path (mCr);
    cairo_restore (mCr);
}

void CairoBackend::setSource (const IPattern& p)
{
    if (p.mType == EPatternType::Solid)
    {
        cairo_set_source_rgba (mCr, ch (p.mColor.R), ch (p.mColor.G), ch (p.mColor.B), ch (p.mColor.A));
        return;
    }
    cairo_pattern_t* pat = p.mType == EPatternType::Linear
        ? cairo_pattern_create_linear (p.mX1, p.mY1, p.mX2, p.mY2)
        : cairo_pattern_create_radial (p.mCX, p.mCY, 0.0, p.mCX, p.mCY, p.mRadius);
    for (const auto& s : p.mStops)
        cairo_pattern_add_color_stop_rgba (pat,
            std::isfinite (s.mOffset) ? std::clamp (s.mOffset, 0.f, 1.f) : 0.f, ch (s.mColor.R),
            ch (s.mColor.G), ch (s.mColor.B), ch (s.mColor.A));
    cairo_set_source (mCr, pat);
    cairo_pattern_destroy (pat);
}

void CairoBackend::rectPath (const IRECT& r)
{
    cairo_new_path (mCr);
    cairo_rectangle (mCr, r.L, r.T, r.W(), r.H());
}

void CairoBackend::roundRectPath (const IRECT& r, float radius)
{
    const double rad = std::min<double> (radius, std::min (r.W(), r.H()) * 0.5);
    if (rad <= 0.0)
    {
        rectPath (r);
        return;
    }
    cairo_new_path (mCr);
    constexpr double kPi = 3.14159265358979323846;
    cairo_arc (mCr, r.R - rad, r.T + rad, rad, -kPi / 2, 0);
    cairo_arc (mCr, r.R - rad, r.B - rad, rad, 0, kPi / 2);
    cairo_arc (mCr, r.L + rad, r.B - rad, rad, kPi / 2, kPi);
    cairo_arc (mCr, r.L + rad, r.T + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path (mCr);
}

void CairoBackend::circlePath (float cx, float cy, float r)
{
    cairo_new_path (mCr);
    cairo_arc (mCr, cx, cy, r, 0, 2 * 3.14159265358979323846);
}

void CairoBackend::fill (const IPattern& p)
{
    setSource (p);
    cairo_fill (mCr);
}

void CairoBackend::stroke (const IColor& c, float thickness)
{
    setSource (c);
    cairo_set_line_width (mCr, thickness);
    cairo_stroke (mCr);
}

void CairoBackend::FillRect (const IPattern& p, const IRECT& r)
{
    rectPath (r);
    fill (p);
}

void CairoBackend::DrawRect (const IColor& c, const IRECT& r, float thickness)
{
    rectPath (r);
    stroke (c, thickness);
}

void CairoBackend::FillRoundRect (const IPattern& p, const IRECT& r, float radius)
{
    roundRectPath (r, radius);
    fill (p);
}

void CairoBackend::DrawRoundRect (const IColor& c, const IRECT& r, float radius, float thickness)
{
    roundRectPath (r, radius);
    stroke (c, thickness);
}

void CairoBackend::DrawLine (const IColor& c, float x1, float y1, float x2, float y2, float thickness)
{
    cairo_new_path (mCr);
    // A level or upright line with butt caps is a rectangle: filled, it takes Cairo's way for boxes,
    // several times cheaper than a stroke (the editor's grids, dividers and ticks are all such lines).
    if (x1 == x2 || y1 == y2)
    {
        const float h = 0.5f * thickness;
        if (y1 == y2)
            cairo_rectangle (mCr, std::min (x1, x2), y1 - h, std::fabs (x2 - x1), thickness);
        else
            cairo_rectangle (mCr, x1 - h, std::min (y1, y2), thickness, std::fabs (y2 - y1));
        fill (c);
        return;
    }
    cairo_move_to (mCr, x1, y1);
    cairo_line_to (mCr, x2, y2);
    stroke (c, thickness);
}

void CairoBackend::FillCircle (const IPattern& p, float cx, float cy, float r)
{
    circlePath (cx, cy, r);
    fill (p);
}

void CairoBackend::DrawCircle (const IColor& c, float cx, float cy, float r, float thickness)
{
    circlePath (cx, cy, r);
    stroke (c, thickness);
}

void CairoBackend::FillPath (const std::vector<PathOp>& path, const IPattern& p, const IFillOptions& options)
{
    // A run of lines that stays within one pixel column (the dense bins at a spectrum's top end) goes
    // through its first, lowest, highest and last point only: the same outline to within that column,
    // for a fraction of the rasteriser's time.
    double pixelsPerPoint = 1.0, unused = 0.0;
    cairo_user_to_device_distance (mCr, &pixelsPerPoint, &unused);
    const auto column = [pixelsPerPoint] (const PathOp& op) { return std::floor (op.mX * pixelsPerPoint); };
    cairo_new_path (mCr);
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const PathOp& op = path[i];
        if (op.mKind == PathOp::MoveTo)
        {
            cairo_move_to (mCr, op.mX, op.mY);
            continue;
        }
        if (op.mKind == PathOp::Close)
        {
            cairo_close_path (mCr);
            continue;
        }
        std::size_t last = i, top = i, bottom = i;
        while (last + 1 < path.size() && path[last + 1].mKind == PathOp::LineTo
            && column (path[last + 1]) == column (op))
        {
            ++last;
            top = path[last].mY < path[top].mY ? last : top;
            bottom = path[last].mY > path[bottom].mY ? last : bottom;
        }
        const auto lineTo = [this, &path] (std::size_t k) { cairo_line_to (mCr, path[k].mX, path[k].mY); };
        lineTo (i);
        if (last > i + 2)
        {
            const std::size_t a = std::min (top, bottom), b = std::max (top, bottom);
            if (a != i)
                lineTo (a);
            if (b != a && b != last)
                lineTo (b);
        }
        else
            for (std::size_t k = i + 1; k < last; ++k)
                lineTo (k);
        if (last > i)
            lineTo (last);
        i = last;
    }
    cairo_set_fill_rule (
        mCr, options.mFillRule == EFillRule::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    setSource (p);
    // The editor's paths are translucent areas (spectrum, response tint) with hundreds of short edges:
    // Cairo's coarser antialiasing grid draws them in a third of the time, with no difference one sees.
    cairo_set_antialias (mCr, CAIRO_ANTIALIAS_FAST);
    cairo_fill (mCr);
    cairo_set_antialias (mCr, CAIRO_ANTIALIAS_DEFAULT);
}

std::vector<IRECT> CairoBackend::GlyphBoxes (
    const IText& text, const ResolvedFont& font, const char* utf8, float x, float baseline, float scale)
{
    std::vector<IRECT> boxes;
    const std::string clean = SanitizeUtf8 (utf8 != nullptr ? utf8 : "");
    if (mCr == nullptr || clean.empty() || !(text.mSize > 0.f) || !(scale > 0.f))
        return boxes;
    cairo_save (mCr);
    cairo_identity_matrix (mCr);
    cairo_scale (mCr, scale, scale);
    const PlacedGlyphs glyphs (mCr, text, font, clean, x, baseline, scale < 1.f);
    // Each outline's own box, neither hinted nor rounded to the pixel grid.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options (mCr, options);
    cairo_font_options_destroy (options);
    for (const cairo_glyph_t& glyph : glyphs)
    {
        cairo_text_extents_t e;
        cairo_glyph_extents (mCr, &glyph, 1, &e);
        const double l = glyph.x + e.x_bearing, t = glyph.y + e.y_bearing;
        boxes.push_back (
            IRECT (float (l), float (t), float (l + e.width), float (t + e.height)).GetScaled (scale));
    }
    cairo_restore (mCr);
    return boxes;
}

void CairoBackend::DrawText (
    const IText& text, const ResolvedFont& font, const char* utf8, const IRECT&, float x, float baseline)
{
    const std::string clean = SanitizeUtf8 (utf8 != nullptr ? utf8 : "");
    if (clean.empty())
        return;
    const bool small = mScale < 1.f;
    cairo_save (mCr);
    if (small)
        useSmallTextHinting (mCr);
    const PlacedGlyphs glyphs (mCr, text, font, clean, x, baseline, small);
    setSource (text.mFGColor);
    cairo_new_path (mCr);
    if (small)
    {
        // Filled where they lie: the image back end would put each glyph on a whole pixel.
        cairo_glyph_path (mCr, glyphs.begin(), glyphs.size());
        cairo_fill (mCr);
    }
    else if (glyphs.size() > 0)
        cairo_show_glyphs (mCr, glyphs.begin(), glyphs.size());
    cairo_new_path (mCr);
    cairo_restore (mCr);
}
} // namespace iplug::igraphics
