// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts of one editor: ids mapped to FreeType faces wrapped for Cairo, plus text metrics.
#pragma once

#include "DrawBackend.h"

#include <map>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{
struct TextMetrics
{
    float mAdvance = 0.f; // width of the text's advance, points
    float mAscent = 0.f; // font ascender above the baseline, points
    float mDescent = 0.f; // font descender below the baseline (positive), points
};

class FontManager
{
public:
    FontManager();
    ~FontManager();
    FontManager (const FontManager&) = delete;
    FontManager& operator= (const FontManager&) = delete;

    /// Loads the file as the face of id; false (and the id falls back to the default face) when it can't.
    bool Load (const std::string& id, const std::string& path);
    bool IsLoaded (const std::string& id) const { return mFaces.count (id) != 0; }
    /// Never fails: unknown ids get the default face.
    ResolvedFont Resolve (const std::string& id) const;
    TextMetrics Measure (const IText& text, const char* utf8) const;

    static constexpr const char* kDefaultFontId = "default";

private:
    std::map<std::string, cairo_font_face_t*> mFaces;
    cairo_font_face_t* mDefaultFace = nullptr;
    cairo_font_face_t* mFirstLoaded = nullptr; // owned through mFaces
    cairo_surface_t* mMeasureSurface = nullptr;
    cairo_t* mMeasureContext = nullptr;
};

/// Folder of the bundle's fonts: Contents/Resources/fonts next to the module's Contents/<arch> folder.
std::string DefaultFontDirectory();
} // namespace iplug::igraphics
