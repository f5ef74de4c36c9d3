// SPDX-License-Identifier: GPL-3.0-or-later
// Font loading through FreeType, text metrics through a private Cairo context.
#include "FontManager.h"

#include "Utf8.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace iplug::igraphics
{
namespace
{
// One library for the process, never released: Cairo may keep faces in its caches after an editor
// has closed, and their destructors (FT_Done_Face) need the library alive.
FT_Library freeTypeLibrary()
{
    static FT_Library library = nullptr;
    static std::once_flag once;
    std::call_once (once,
        []
        {
            if (FT_Init_FreeType (&library) != 0)
                library = nullptr;
        });
    return library;
}

const cairo_user_data_key_t kFaceKey {};

// Cairo may free a face from its caches long after the editor closed, and after the module is unloaded
// when the host keeps Cairo (a GTK host does): the function it calls then must not be the module's own.
// FreeType's FT_Done_Face stays loaded as long as Cairo, which needs FreeType; it takes the face as its
// one argument, and Cairo ignores what it returns.
const cairo_destroy_func_t kDoneFace
    = reinterpret_cast<cairo_destroy_func_t> (reinterpret_cast<void (*)()> (&FT_Done_Face));
} // namespace

FontManager::FontManager()
{
    mDefaultFace
        = cairo_toy_font_face_create ("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    mMeasureSurface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 1, 1);
    mMeasureContext = cairo_create (mMeasureSurface);
}

FontManager::~FontManager()
{
    for (auto& [id, face] : mFaces)
        cairo_font_face_destroy (face);
    cairo_font_face_destroy (mDefaultFace);
    cairo_destroy (mMeasureContext);
    cairo_surface_destroy (mMeasureSurface);
}

bool FontManager::Load (const std::string& id, const std::string& path)
{
    FT_Library lib = freeTypeLibrary();
    if (lib == nullptr || id.empty())
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face (lib, path.c_str(), 0, &face) != 0 || face == nullptr)
        return false;
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face (face, 0);
    if (cairo_font_face_status (cf) != CAIRO_STATUS_SUCCESS
        || cairo_font_face_set_user_data (cf, &kFaceKey, face, kDoneFace) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy (cf);
        FT_Done_Face (face);
        return false;
    }
    if (auto it = mFaces.find (id); it != mFaces.end())
    {
        if (mFirstLoaded == it->second)
            mFirstLoaded = cf;
        cairo_font_face_destroy (it->second);
        it->second = cf;
    }
    else
        mFaces.emplace (id, cf);
    if (mFirstLoaded == nullptr)
        mFirstLoaded = cf;
    return true;
}

ResolvedFont FontManager::Resolve (const std::string& id) const
{
    if (auto it = mFaces.find (id); it != mFaces.end())
        return { id, id, it->second };
    // An unknown id draws in the first font loaded (the editor's own look); with none, the system's.
    if (mFirstLoaded != nullptr)
        return { id, kDefaultFontId, mFirstLoaded };
    return { id, kDefaultFontId, mDefaultFace };
}

TextMetrics FontManager::Measure (const IText& text, const char* utf8) const
{
    TextMetrics m;
    const float size = std::isfinite (text.mSize) && text.mSize > 0.f ? text.mSize : 0.f;
    if (size <= 0.f)
        return m;
    cairo_set_font_face (mMeasureContext, Resolve (text.mFont).mFace);
    cairo_set_font_size (mMeasureContext, size);
    cairo_font_extents_t fe;
    cairo_font_extents (mMeasureContext, &fe);
    m.mAscent = static_cast<float> (fe.ascent);
    m.mDescent = static_cast<float> (fe.descent);
    const std::string clean = SanitizeUtf8 (utf8 != nullptr ? utf8 : "");
    if (!clean.empty())
    {
        cairo_text_extents_t te;
        cairo_text_extents (mMeasureContext, clean.c_str(), &te);
        m.mAdvance = static_cast<float> (te.x_advance);
    }
    return m;
}

std::string DefaultFontDirectory()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&DefaultFontDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname; // …/X.vst3/Contents/x86_64-linux/X.so
    auto parentOf = [] (std::string p)
    {
        const auto slash = p.find_last_of ('/');
        return slash == std::string::npos ? std::string {} : p.substr (0, slash);
    };
    const std::string contents = parentOf (parentOf (path));
    return contents.empty() ? std::string {} : contents + "/Resources/fonts";
}
} // namespace iplug::igraphics
