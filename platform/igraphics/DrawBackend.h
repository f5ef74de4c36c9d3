// SPDX-License-Identifier: GPL-3.0-or-later
// What a drawing back end does for IGraphics. IGraphics has already checked every value: coordinates
// are finite, radii and thicknesses are not negative. All geometry is in unscaled points.
#pragma once

#include "IGraphicsStructs.h"

#include <string>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug::igraphics
{
struct PathOp
{
    enum Kind : int
    {
        MoveTo,
        LineTo,
        Close
    };
    Kind mKind = MoveTo;
    float mX = 0.f, mY = 0.f;
};

/// A font as the back ends see it: the id asked for, the id resolved (the default face when the id
/// was never loaded), and the Cairo face (never null).
struct ResolvedFont
{
    std::string mRequested;
    std::string mResolved;
    cairo_font_face_t* mFace = nullptr;
};

class IDrawBackend
{
public:
    virtual ~IDrawBackend() = default;

    /// Starts a frame over the union of the regions (unscaled) at the given scale. Pixels outside them
    /// keep their content; inside they start opaque black, unless covered says that the caller's first
    /// fill makes every one of them opaque anyway.
    virtual void BeginFrame (const std::vector<IRECT>& regions, float scale, bool covered) = 0;
    virtual void EndFrame() = 0;
    /// Clips to r ∩ the frame's regions until PopClip.
    virtual void PushClip (const IRECT& r) = 0;
    virtual void PopClip() = 0;

    virtual void FillRect (const IPattern& p, const IRECT& r) = 0;
    virtual void DrawRect (const IColor& c, const IRECT& r, float thickness) = 0;
    virtual void FillRoundRect (const IPattern& p, const IRECT& r, float radius) = 0;
    virtual void DrawRoundRect (const IColor& c, const IRECT& r, float radius, float thickness) = 0;
    virtual void DrawLine (const IColor& c, float x1, float y1, float x2, float y2, float thickness) = 0;
    virtual void FillCircle (const IPattern& p, float cx, float cy, float r) = 0;
    virtual void DrawCircle (const IColor& c, float cx, float cy, float r, float thickness) = 0;
    virtual void FillPath (const std::vector<PathOp>& path, const IPattern& p, const IFillOptions& options)
        = 0;
    /// Text with its baseline starting at (x, baseline); the layout (alignment) is IGraphics's.
    virtual void DrawText (const IText& text, const ResolvedFont& font, const char* utf8, const IRECT& rect,
        float x, float baseline)
        = 0;
};
} // namespace iplug::igraphics
