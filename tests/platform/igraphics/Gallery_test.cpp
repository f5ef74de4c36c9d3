// SPDX-License-Identifier: GPL-3.0-or-later
// Renders a small gallery editor at scale 1 and 2 to PNG files under the build folder, for a person
// to look at; only a few sampled pixels are checked (FreeType output varies between versions).
#include "TestDelegate.h"

#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ILambdaControl.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace iplug::igraphics;

namespace
{
// An ASSERT failure inside this void helper only returns from buildGallery, not from the calling
// test. The rest lays out a 340×170 editor: a title bar, a dial, a vertical meter, a curve panel
// and a status bar, with a corner resizer on top.
void buildGallery (IGraphics& g)
{
    g.SetResourcePath (MORL3_TEST_FONT_DIR);
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    ASSERT_TRUE (g.LoadFont ("ChakraPetch-Bold", "ChakraPetch-Bold.ttf"));
    g.AttachPanelBackground (IColor::RGB (18, 18, 18));
    g.AttachControl (new ILambdaControl ({ 0, 0, 340, 26 },
        [] (ILambdaControl*, IGraphics& gr, IRECT& r)
        {
            gr.FillRect (IColor::RGB (14, 14, 16), r);
            gr.DrawLine (IColor::RGB (50, 50, 55), r.L, r.B, r.R, r.B, 1.f);
            const IText logo (14, IColor::RGB (210, 120, 40), "ChakraPetch-Bold", EAlign::Near);
            // The logo is drawn twice in the same left-aligned box. First comes the whole word in
            // orange, then its first seven letters in near-white over it, leaving the rest orange.
            gr.DrawText (logo, "GALLERYLAYER", { r.L + 6, r.T + 6, r.L + 166, r.B - 6 });
            IText front = logo;
            front.mFGColor = IColor::RGB (236, 236, 236);
            gr.DrawText (front, "GALLERY", { r.L + 6, r.T + 6, r.L + 166, r.B - 6 });
            // The right-aligned version string includes characters outside ASCII.
            gr.DrawText (IText (14, IColor::RGBA (210, 210, 210, 220), "Roboto-Regular", EAlign::Far),
                "v1 — Ø ×", r.GetInset (6));
        }));
    g.AttachControl (new ILambdaControl ({ 20, 40, 120, 140 },
        [] (ILambdaControl*, IGraphics& gr, IRECT& r)
        {
            // The dial is a radial gradient of radius 40 around the centre of its 100×100
            // rectangle, with a ring at 44. The needle runs 28 right and 28 up from the centre.
            gr.FillCircle (IPattern::CreateRadialGradient (r.MW(), r.MH(), 40.f,
                               { { IColor::RGB (90, 90, 96), 0.f }, { IColor::RGB (30, 30, 32), 1.f } }),
                r.MW(), r.MH(), 40.f);
            gr.DrawCircle (IColor::RGB (210, 120, 40), r.MW(), r.MH(), 44.f, 2.f);
            gr.DrawLine (COLOR_WHITE, r.MW(), r.MH(), r.MW() + 28.f, r.MH() - 28.f, 3.f);
        }));
    g.AttachControl (new ILambdaControl ({ 140, 40, 160, 140 },
        [] (ILambdaControl*, IGraphics& gr, IRECT& r)
        {
            // The gradient runs from the bottom edge (green at 0) to the top (red at 1). The test
            // samples at y = 138, 2 units above the bottom at 140, where green dominates.
            gr.FillRect (IPattern::CreateLinearGradient (r.L, r.B, r.L, r.T,
                             { { IColor::RGB (40, 180, 80), 0.f }, { IColor::RGB (220, 60, 40), 1.f } }),
                r);
            gr.DrawRect (IColor::RGB (48, 48, 52), r, 0.5f);
        }));
    g.AttachControl (new ILambdaControl ({ 180, 40, 330, 140 },
        [] (ILambdaControl*, IGraphics& gr, IRECT& r)
        {
            gr.FillRoundRect (IColor::RGB (28, 28, 30), r, 6.f);
            gr.PathMoveTo (r.L, r.B);
            for (int i = 0; i <= 30; ++i)
                gr.PathLineTo (r.L + r.W() * float (i) / 30.f, r.MH() - 30.f * std::sin (float (i) * 0.3f));
            gr.PathLineTo (r.R, r.B);
            gr.PathClose();
            gr.PathFill (IColor::RGBA (210, 120, 40, 120));
            gr.DrawRoundRect (IColor::RGB (90, 90, 96), r, 6.f, 1.f);
        }));
    g.AttachControl (new ILambdaControl ({ 0, 150, 340, 170 },
        [] (ILambdaControl*, IGraphics& gr, IRECT& r)
        {
            gr.FillRect (IColor::RGB (14, 14, 16), r);
            gr.DrawLine (IColor::RGB (40, 40, 44), r.L, r.T, r.R, r.T, 1.f);
            gr.DrawText (IText (13, IColor::RGB (130, 130, 135), "Roboto-Regular", EAlign::Near),
                "Status: drag to set the gain", r.GetInset (6));
        }));
    g.AttachCornerResizer();
}

std::filesystem::path outDir()
{
    auto dir = std::filesystem::path (MORL3_TEST_OUTPUT_DIR);
    // create_directories succeeds without change when the folder already exists, so every test can
    // call outDir.
    std::filesystem::create_directories (dir);
    return dir;
}
} // namespace

class Gallery : public ::testing::TestWithParam<float>
{
};

TEST_P (Gallery, RendersToAPngAtTheScale)
{
    const float scale = GetParam();
    morl3test::TestDelegate dlg;
    IGraphics g (dlg, 340, 170, 60, scale);
    buildGallery (g);
    g.Frame();
    const auto* cairo = g.GetCairoBackend();
    // The scale picks the file name, so each case of the suite writes its own image.
    const auto file = outDir() / (scale > 1.5f ? "gallery@2x.png" : "gallery@1x.png");
    ASSERT_TRUE (cairo->WritePNG (file.string()));
    EXPECT_EQ (cairo->PixelWidth(), static_cast<int> (340 * scale));
    // Background between the panels, and the meter's green bottom.
    EXPECT_EQ (cairo->PixelAt (int (10 * scale), int (145 * scale)), 0xFF121212u);
    const auto meter = cairo->PixelAt (int (150 * scale), int (138 * scale));
    // The byte at shift 8 is compared against the byte at shift 16, that is green against red in
    // this pixel layout.
    EXPECT_GT ((meter >> 8) & 0xFF, (meter >> 16) & 0xFF);
}

INSTANTIATE_TEST_SUITE_P (Scales, Gallery, ::testing::Values (1.f, 2.f), morl3test::CaseName {});

namespace
{
struct MenuButton : ILambdaControl
{
    MenuButton (const IRECT& r)
        : ILambdaControl (r,
            [] (ILambdaControl*, IGraphics& g, IRECT& b)
            {
                g.FillRoundRect (IColor::RGB (40, 40, 44), b, 3.f);
                g.DrawText (IText (13, IColor::RGB (220, 220, 224), "Roboto-Regular"), "Presets ▾", b);
            })
    {
    }
    IPopupMenu mMenu;
};
} // namespace

TEST (GalleryTopLayer, OpenMenuAndTextEntryAreDrawnOverTheControlsInsideTheEditor)
{
    morl3test::TestDelegate dlg;
    IGraphics g (dlg, 340, 170, 60, 1.f);
    buildGallery (g);
    auto* button = static_cast<MenuButton*> (g.AttachControl (new MenuButton ({ 240, 120, 330, 140 })));
    button->mMenu.AddItem ("Factory", -1, IPopupMenu::Item::kTitle);
    button->mMenu.AddItem ("Init", -1, IPopupMenu::Item::kChecked);
    button->mMenu.AddSeparator();
    for (int i = 0; i < 12; ++i)
        button->mMenu.AddItem (iplug::StrFormat ("User preset %d", i + 1).c_str());
    // The menu has a title, a checked item, a separator and twelve presets. It opens from a button
    // near the bottom right, yet the test expects it placed wholly inside the 340×170 editor.
    g.CreatePopupMenu (*button, button->mMenu, button->GetRECT());
    const IRECT menu = g.GetMenuRECT();
    EXPECT_LE (menu.R, 340.f);
    EXPECT_LE (menu.B, 170.f);
    const IRECT item = g.GetMenuItemRECT (1);
    // Hovering over item 1 should colour it with 0xFFD27828, which is the same value as
    // RGB(210,120,40).
    g.OnMouseMove (item.MW(), item.MH(), {});
    g.Frame();
    ASSERT_TRUE (g.GetCairoBackend()->WritePNG ((outDir() / "gallery-menu.png").string()));
    EXPECT_EQ (g.GetCairoBackend()->PixelAt (int (item.R) - 3, int (item.MH())), 0xFFD27828u)
        << "hovered item in orange";

    g.DismissMenu();
    IText entryStyle (13, COLOR_WHITE);
    // The entry is requested at (250,10)-(400,30), beyond the editor's right edge at 340. The test
    // expects it moved inside, with a background of RGB(40,40,44).
    g.CreateTextEntry (*button, entryStyle, { 250, 10, 400, 30 }, "My preset");
    g.Frame();
    ASSERT_TRUE (g.GetCairoBackend()->WritePNG ((outDir() / "gallery-entry.png").string()));
    const IRECT e = g.GetTextEntryRECT();
    EXPECT_LE (e.R, 340.f);
    EXPECT_EQ (g.GetCairoBackend()->PixelAt (int (e.R) - 3, int (e.MH())), 0xFF28282Cu) << "entry background";
}
