// SPDX-License-Identifier: GPL-3.0-or-later
#include "PopupMenuLayer.h"

#include "DrawBackend.h"
#include "FontManager.h"
#include "IControl.h"
#include "IGraphics.h"
#include "TextCut.h"
#include "Utf8.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace iplug::igraphics
{
namespace
{
// All sizes are in unscaled points; Place, itemAt, ItemRect and visibleRows all count rows in
// steps of this height.
constexpr float kMenuRowHeight = 20.f;
constexpr float kMenuTextPad = 10.f;
constexpr float kMenuCheckSpace = 14.f;
const IText kMenuText { 13.f, IColor::RGB (220, 220, 224), "Roboto-Regular", EAlign::Near, EVAlign::Middle };
} // namespace

void PopupMenuLayer::Open (IControl& control, IPopupMenu& menu, int valIdx)
{
    // Any choice left from an earlier opening is cleared, and the layer's state is reset as a
    // whole (scroll, hover, gestures), so nothing carries over from a previous menu.
    menu.SetChosenItemIdx (-1);
    mState = {};
    mState.mMenu = &menu;
    mState.mControl = &control;
    mState.mValIdx = valIdx;
}

void PopupMenuLayer::Place (const IRECT& anchor)
{
    // The width is the largest of 80, the anchor's width and the longest text plus padding and
    // check space, never more than the editor: anchor 60 wide with longest text 100 gives max(80,
    // 60, 100 + 20 + 14) = 134.
    float textW = 0.f;
    for (int i = 0; i < mState.mMenu->NItems(); ++i)
        textW = std::max (textW, mGraphics.MeasureText (kMenuText, mState.mMenu->GetItem (i)->GetText()));
    const float W = float (mGraphics.Width()), H = float (mGraphics.Height());
    const float w
        = std::min (W, std::max ({ 80.f, anchor.W(), textW + 2.f * kMenuTextPad + kMenuCheckSpace }));
    // Only as many rows as fit in the editor are shown, but at least one; with 20 items in an
    // editor 300 high, 15 rows show and the rest scroll.
    const int rows = std::max (1, std::min (mState.mMenu->NItems(), static_cast<int> (H / kMenuRowHeight)));
    const float h = rows * kMenuRowHeight;
    float x = std::clamp (anchor.L, 0.f, W - w);
    float y = anchor.B;
    if (y + h > H)
        y = anchor.T - h >= 0.f ? anchor.T - h : H - h; // flip above, else shift up to fit
    // The final clamp keeps the top at 0 or lower than that, even if h were taller than the
    // editor.
    y = std::clamp (y, 0.f, std::max (0.f, H - h));
    mState.mRect = { x, y, x + w, y + h };
    mGraphics.AddDirtyArea (mState.mRect);
}

int PopupMenuLayer::visibleRows() const noexcept
{
    // The row count comes back from the rectangle's height, rounded against float error; a closed
    // menu has an empty rectangle and so 0 rows.
    return static_cast<int> (std::lround (mState.mRect.H() / kMenuRowHeight));
}

int PopupMenuLayer::itemAt (float x, float y) const noexcept
{
    if (mState.mMenu == nullptr || !mState.mRect.Contains (x, y))
        return -1;
    // The row under the pointer is offset by the scroll: 45 points below the top is row 2, and
    // with scroll 3 that is item 5.
    const int i = mState.mScroll + static_cast<int> ((y - mState.mRect.T) / kMenuRowHeight);
    return i < mState.mMenu->NItems() ? i : -1;
}

IRECT PopupMenuLayer::ItemRect (int itemIdx) const noexcept
{
    if (mState.mMenu == nullptr || itemIdx < mState.mScroll || itemIdx >= mState.mMenu->NItems()
        || itemIdx >= mState.mScroll + visibleRows())
        return {};
    const float t = mState.mRect.T + float (itemIdx - mState.mScroll) * kMenuRowHeight;
    return { mState.mRect.L, t, mState.mRect.R, t + kMenuRowHeight };
}

bool PopupMenuLayer::Choose (int itemIdx)
{
    if (mState.mMenu == nullptr)
        return false;
    const auto* it = mState.mMenu->GetItem (itemIdx);
    // Out of range, disabled, title or separator items are refused and the menu stays open.
    if (it == nullptr || !it->GetEnabled())
        return false;
    close (true, itemIdx);
    return true;
}

void PopupMenuLayer::Dismiss()
{
    if (IsOpen())
        close (true, -1);
}

void PopupMenuLayer::Cancel()
{
    if (IsOpen())
        close (false, -1);
}

void PopupMenuLayer::close (bool callBack, int chosen)
{
    // The state is taken out before the control is told, so IsOpen is already false during its
    // callback; the gestures ended below are those of the closed menu.
    State m = std::exchange (mState, State {});
    mGraphics.AddDirtyArea (m.mRect);
    if (callBack && m.mControl != nullptr)
    {
        m.mMenu->SetChosenItemIdx (chosen);
        // A dismissal, with chosen −1, hands the control null instead of the menu.
        m.mControl->OnPopupMenuSelection (chosen >= 0 ? m.mMenu : nullptr, m.mValIdx);
    }
    // The gestures end after the control has heard the choice, and also on Cancel, where no
    // callback is made.
    for (int idx : m.mGesture)
        mGraphics.EndGesture (idx);
}

void PopupMenuLayer::OnPress (float x, float y)
{
    // A press on a title or separator inside the menu is refused by Choose and so leaves the menu
    // open.
    if (mState.mRect.Contains (x, y))
        Choose (itemAt (x, y));
    else
        Dismiss();
}

void PopupMenuLayer::OnMove (float x, float y)
{
    const int item = itemAt (x, y);
    // The menu is repainted only when the hovered item changes, not on every move.
    if (item != mState.mHover)
    {
        mState.mHover = item;
        mGraphics.AddDirtyArea (mState.mRect);
    }
}

void PopupMenuLayer::OnWheel (float x, float y, float d)
{
    const int rows = visibleRows();
    const int maxScroll = std::max (0, mState.mMenu->NItems() - rows);
    // A positive notch scrolls towards earlier items; with 20 items and 15 rows the scroll stays
    // within 0 to 5, so the last row is always filled.
    const int next = std::clamp (mState.mScroll + (d > 0.f ? -1 : 1), 0, maxScroll);
    if (next != mState.mScroll)
    {
        mState.mScroll = next;
        // The items have moved under a still pointer, so the hover is worked out again.
        mState.mHover = itemAt (x, y);
        mGraphics.AddDirtyArea (mState.mRect);
    }
}

void PopupMenuLayer::step (int dir)
{
    const int n = mState.mMenu->NItems();
    int i = mState.mHover;
    for (int k = 0; k < n; ++k)
    {
        // With nothing hovered, Down starts at the first item and Up at the last; after that the
        // index wraps, 0 going up to n − 1. The loop stops after n tries, so in a menu with no
        // enabled item it ends on a disabled one.
        i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
        if (mState.mMenu->GetItem (i)->GetEnabled())
            break;
    }
    mState.mHover = i;
    const int rows = visibleRows();
    // The scroll follows the hover just far enough to bring it into view.
    if (i < mState.mScroll)
        mState.mScroll = i;
    else if (i >= mState.mScroll + rows)
        mState.mScroll = i - rows + 1;
}

void PopupMenuLayer::OnKey (const IKeyPress& key)
{
    switch (key.mKey)
    {
    case EVirtualKey::Escape:
        Dismiss();
        return;
    case EVirtualKey::Return:
        // With nothing hovered, or a disabled item hovered, Return does nothing and the menu stays
        // open.
        if (const auto* it = mState.mMenu->GetItem (mState.mHover); it != nullptr && it->GetEnabled())
            Choose (mState.mHover);
        return;
    case EVirtualKey::Up:
        step (-1);
        break;
    case EVirtualKey::Down:
        step (1);
        break;
    default:
        break;
    }
    // Escape and Return return early because closing has already marked the area dirty.
    mGraphics.AddDirtyArea (mState.mRect);
}

void PopupMenuLayer::Draw (IDrawBackend& to) const
{
    const IRECT& r = mState.mRect;
    to.PushClip (r);
    to.FillRect (IPattern (IColor::RGB (34, 34, 38)), r);
    const int rows = visibleRows();
    // Rows run from the scroll position; the loop stops early once it passes the last item.
    for (int k = 0; k < rows; ++k)
    {
        const int i = mState.mScroll + k;
        const auto* it = mState.mMenu->GetItem (i);
        if (it == nullptr)
            break;
        const IRECT row = ItemRect (i);
        if (it->GetIsSeparator())
        {
            to.DrawLine (IColor::RGB (70, 70, 76), row.L + 6.f, row.MH(), row.R - 6.f, row.MH(), 1.f);
            continue;
        }
        IText style = kMenuText;
        // Only an enabled hovered item is highlighted; titles and disabled items are drawn grey.
        if (i == mState.mHover && it->GetEnabled())
        {
            to.FillRect (IPattern (IColor::RGB (210, 120, 40)), row);
            style.mFGColor = IColor::RGB (16, 16, 18);
        }
        else if (!it->GetEnabled())
            style.mFGColor = IColor::RGB (120, 120, 126);
        if (it->GetChecked())
        {
            // The check mark is two short lines drawn in the check space to the left of the text.
            const float cx = row.L + kMenuTextPad, cy = row.MH();
            to.DrawLine (style.mFGColor, cx - 3.f, cy, cx, cy + 3.f, 1.5f);
            to.DrawLine (style.mFGColor, cx, cy + 3.f, cx + 5.f, cy - 4.f, 1.5f);
        }
        const IRECT textRect = row.GetInset (kMenuTextPad + kMenuCheckSpace, 0.f, kMenuTextPad, 0.f);
        // The menu is never wider than the editor: an item longer than its row ends in "…".
        std::string text = SanitizeUtf8 (it->GetText());
        if (mGraphics.MeasureText (style, text.c_str()) > textRect.W())
            text = CutWithEllipsis (text, textRect.W(),
                [&] (const std::string& t) { return mGraphics.MeasureText (style, t.c_str()); });
        IRECT box = textRect;
        mGraphics.MeasureText (style, text.c_str(), &box);
        // The text is drawn with its baseline at the top of the measured box plus the font's
        // ascent.
        const auto m = mFonts.Measure (style, "");
        to.DrawText (style, mFonts.Resolve (style.mFont), text.c_str(), textRect, box.L, box.T + m.mAscent);
    }
    // Scroll marks: small triangles where the list goes on.
    const IColor mark = IColor::RGB (160, 160, 166);
    // The upper mark shows only when items are scrolled away above, the lower one when items
    // remain below.
    if (mState.mScroll > 0)
        to.FillPath ({ { PathOp::MoveTo, r.R - 14.f, r.T + 9.f }, { PathOp::LineTo, r.R - 6.f, r.T + 9.f },
                         { PathOp::LineTo, r.R - 10.f, r.T + 4.f }, { PathOp::Close, 0.f, 0.f } },
            IPattern (mark), {});
    if (mState.mScroll + rows < mState.mMenu->NItems())
        to.FillPath ({ { PathOp::MoveTo, r.R - 14.f, r.B - 9.f }, { PathOp::LineTo, r.R - 6.f, r.B - 9.f },
                         { PathOp::LineTo, r.R - 10.f, r.B - 4.f }, { PathOp::Close, 0.f, 0.f } },
            IPattern (mark), {});
    // Insetting by half a point keeps the 1-point border inside the clip.
    to.DrawRect (IColor::RGB (90, 90, 96), r.GetInset (0.5f), 1.f);
    to.PopClip();
}
} // namespace iplug::igraphics
