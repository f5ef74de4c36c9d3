// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextEntryLayer.h"

#include "DrawBackend.h"
#include "FontManager.h"
#include "IControl.h"
#include "IGraphics.h"
#include "Utf8.h"

#include <algorithm>
#include <utility>

namespace iplug::igraphics
{
namespace
{
/// Points kept free after the text's end for the caret.
constexpr float kCaretRoom = 2.f;
} // namespace

// Resets all state first, so opening while another entry is open drops that edit without telling
// its control.
void TextEntryLayer::Open (
    IControl& control, const IText& style, const IRECT& bounds, const char* initial, int valIdx)
{
    mState = {};
    mState.mControl = &control;
    mState.mStyle = style;
    // A null initial text becomes empty, and invalid bytes become '?' before anything measures or
    // draws it.
    mState.mText = SanitizeUtf8 (initial != nullptr ? initial : "");
    mState.mValIdx = valIdx;
    // Moved (not clipped) to lie inside the editor.
    IRECT r = bounds.IsFinite() && !bounds.HasNoArea() ? bounds : IRECT { 0.f, 0.f, 120.f, 20.f };
    const float W = float (mGraphics.Width()), H = float (mGraphics.Height());
    const float w = std::min (r.W(), W), h = std::min (r.H(), H);
    // Size is capped at the editor's, then the corner is clamped so the whole field fits; a
    // 120-wide field at L = 700 in an 800-wide editor moves to L = 680.
    const float x = std::clamp (r.L, 0.f, W - w), y = std::clamp (r.T, 0.f, H - h);
    mState.mRect = { x, y, x + w, y + h };
    mGraphics.AddDirtyArea (mState.mRect);
}

void TextEntryLayer::Type (const char* utf8)
{
    // Typing is ignored while closed.
    if (!IsOpen() || utf8 == nullptr)
        return;
    std::string add;
    // Bytes of 0x80 and above pass the filter, so multibyte characters survive; any broken
    // sequence becomes '?' after sanitising.
    for (const char* p = utf8; *p != '\0'; ++p)
        if (static_cast<unsigned char> (*p) >= 0x20 && *p != 0x7F) // control characters are not text
            add += *p;
    add = SanitizeUtf8 (add);
    if (add.empty())
        return;
    // The first accepted text after opening replaces the initial text instead of appending to it.
    if (mState.mSelectAll)
        mState.mText.clear();
    mState.mSelectAll = false;
    mState.mText += add;
    mGraphics.AddDirtyArea (mState.mRect);
}

void TextEntryLayer::Commit()
{
    if (IsOpen())
        close (true);
}

void TextEntryLayer::Cancel()
{
    if (IsOpen())
        close (false);
}

void TextEntryLayer::close (bool commit)
{
    // The state is taken out before the control is told, so the layer is already closed if
    // OnTextEntryCompletion opens a new entry.
    State e = std::exchange (mState, State {});
    mGraphics.AddDirtyArea (e.mRect);
    // OnPress and OnKey reach close without checking IsOpen; a null control then means nothing is
    // told.
    if (commit && e.mControl != nullptr)
        e.mControl->OnTextEntryCompletion (e.mText.c_str(), e.mValIdx);
}

void TextEntryLayer::OnPress (float x, float y)
{
    if (!mState.mRect.Contains (x, y))
        close (false);
}

void TextEntryLayer::OnKey (const IKeyPress& key)
{
    switch (key.mKey)
    {
    case EVirtualKey::Escape:
        close (false);
        break;
    case EVirtualKey::Return:
        close (true);
        break;
    case EVirtualKey::Backspace:
        // With the initial text still selected, Backspace clears all of it; otherwise it removes
        // one whole code point.
        if (mState.mSelectAll)
            mState.mText.clear();
        else
            Utf8PopBack (mState.mText);
        mState.mSelectAll = false;
        break;
    // A key with no virtual key carries typed text, which Type filters.
    case EVirtualKey::None:
        Type (key.mUtf8.c_str());
        break;
    default:
        break;
    }
    // After a close this marks the reset, default rectangle; close has already marked the old
    // field dirty.
    mGraphics.AddDirtyArea (mState.mRect);
}

void TextEntryLayer::Draw (IDrawBackend& to) const
{
    const IRECT& r = mState.mRect;
    // The clip keeps the text, highlight and caret inside the field even when the scrolled text
    // starts left of it.
    to.PushClip (r);
    to.FillRect (IPattern (mState.mStyle.mTextEntryBGColor), r);
    IText style = mState.mStyle;
    style.mFGColor = mState.mStyle.mTextEntryFGColor;
    style.mVAlign = EVAlign::Middle;
    const IRECT textRect = r.GetInset (4.f, 0.f, 4.f, 0.f);
    IRECT box = textRect;
    // Worked example: text 200 wide in a text rectangle 150 wide whose right edge is 154 is
    // shifted so its right edge lands at 152, leaving kCaretRoom before the edge.
    mGraphics.MeasureText (style, mState.mText.c_str(), &box); // aligned as the style asks
    // A text longer than the field scrolls: its end and the caret after it stay in sight.
    if (box.W() + kCaretRoom > textRect.W())
        box = box.GetTranslated (textRect.R - kCaretRoom - box.R, 0.f);
    // The selection highlight covers only the measured text box, not the whole field.
    if (mState.mSelectAll && !mState.mText.empty())
        to.FillRect (IPattern (IColor::RGBA (210, 120, 40, 110)), box);
    if (!mState.mText.empty())
        to.DrawText (style, mFonts.Resolve (style.mFont), mState.mText.c_str(), textRect, box.L,
            box.T + mFonts.Measure (style, "").mAscent);
    const float caretX = box.R + 1.f;
    to.DrawLine (style.mFGColor, caretX, r.T + 3.f, caretX, r.B - 3.f, 1.f);
    to.DrawRect (IColor::RGB (210, 120, 40), r.GetInset (0.5f), 1.f);
    // Matches the PushClip above, so the back end's clip stack is balanced.
    to.PopClip();
}
} // namespace iplug::igraphics
