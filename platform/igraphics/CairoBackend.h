// SPDX-License-Identifier: GPL-3.0-or-later
// Back end that draws with Cairo into an ARGB image of the scaled editor; the X11 window blits from
// it, tests write it to PNG.
#pragma once

#include "DrawBackend.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

#include <cstdint>
#include <string>
#include <vector>

namespace iplug::igraphics
{
class CairoBackend : public IDrawBackend
{
public:
    CairoBackend() = default;
    ~CairoBackend() override;
    CairoBackend (const CairoBackend&) = delete;
    CairoBackend& operator= (const CairoBackend&) = delete;

    /// (Re)creates the image at this pixel size, in memory of its own; its content starts black.
    void SetPixelSize (int w, int h);
    /// Bytes per row that Cairo needs for an image w pixels wide.
    static int StrideFor (int w) noexcept;
    /// Draws into the caller's memory (the current pixel size, stride bytes per row) from now on, until
    /// the next size change; null, or a stride below StrideFor, goes back to memory of its own. The
    /// memory must outlive its use. The content starts black.
    void UseMemory (unsigned char* data, int stride);
    int PixelWidth() const noexcept { return mWidth; }
    int PixelHeight() const noexcept { return mHeight; }
    /// Premultiplied ARGB32 in native byte order, or null before the first SetPixelSize.
    const std::uint32_t* Pixels() const noexcept;
    int StrideBytes() const noexcept;
    /// Straight (un-premultiplied) 0xAARRGGBB at pixel (x, y), 0 outside.
    std::uint32_t PixelAt (int x, int y) const noexcept;
    bool WritePNG (const std::string& path) const;

    void BeginFrame (const std::vector<IRECT>& regions, float scale, bool covered) override;
    void EndFrame() override;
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
    /// Where DrawText puts each glyph of the text drawn at (x, baseline) in a frame at this scale: the box
    /// of its outline (unhinted), in the image's pixels.
    std::vector<IRECT> GlyphBoxes (
        const IText& text, const ResolvedFont& font, const char* utf8, float x, float baseline, float scale);

private:
    void createSurface (unsigned char* data, int stride);
    void setSource (const IPattern& p);
    // The shapes as the current path, from a new one.
    void rectPath (const IRECT& r);
    void roundRectPath (const IRECT& r, float radius);
    void circlePath (float cx, float cy, float r);
    // Fill or stroke the current path.
    void fill (const IPattern& p);
    void stroke (const IColor& c, float thickness);

    cairo_surface_t* mSurface = nullptr;
    cairo_t* mCr = nullptr;
    int mWidth = 0, mHeight = 0;
    float mScale = 1.f; ///< of the frame being drawn
};
} // namespace iplug::igraphics
