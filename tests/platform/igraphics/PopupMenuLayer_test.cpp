// SPDX-License-Identifier: GPL-3.0-or-later
// The popup menu as a person meets it: opened by a press, chosen, dismissed, moved over by keys, scrolled.
#include "EditorFixtures.h"
#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/IGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace iplug::igraphics;
using morl3test::Editor;
using morl3test::Events;
using morl3test::ProbeControl;
using morl3test::TestDelegate;

namespace
{
struct MenuOpener : ProbeControl
{
    using ProbeControl::ProbeControl;
    void OnMouseDown (float x, float y, const IMouseMod& m) override
    {
        ProbeControl::OnMouseDown (x, y, m);
        GetUI()->CreatePopupMenu (*this, mMenu, GetRECT(), 1);
    }
    IPopupMenu mMenu;
};
} // namespace

class PopupMenu : public Editor
{
protected:
    // The menu's indices that the tests use are 0 the title, 1 Bell, 2 the separator, 3 Shelf (tag
    // 7, checked) and 4 Off (disabled).
    void SetUp() override
    {
        Editor::SetUp();
        mOpener = static_cast<MenuOpener*> (
            mG.AttachControl (new MenuOpener ({ 10, 10, 110, 30 }, TestDelegate::kMode)));
        mOpener->mMenu.AddItem ("Types", -1, IPopupMenu::Item::kTitle);
        mOpener->mMenu.AddItem ("Bell");
        mOpener->mMenu.AddSeparator();
        mOpener->mMenu.AddItem ("Shelf", 7, IPopupMenu::Item::kChecked);
        mOpener->mMenu.AddItem ("Off", -1, IPopupMenu::Item::kDisabled);
    }
    MenuOpener* mOpener = nullptr;
};

TEST_F (PopupMenu, ChoosingAnItemCallsBackOnceThenEndsThePressGesture)
{
    mG.OnMouseDown (20, 20, { true });
    // A menu is open only in the sense of being pending; the tests drive it through mG, without
    // any native window.
    ASSERT_EQ (mG.GetPendingMenu(), &mOpener->mMenu);
    // The release that belongs to the opening press is swallowed: the opener's log ends with "out"
    // rather than "up", as the menu takes the pointer.
    mG.OnMouseUp (20, 20, { true });
    EXPECT_EQ (mOpener->mEvents, (Events { "over", "down", "out" }))
        << "the opening release never reaches OnMouseUp";
    // Opening the menu begins the host gesture on parameter 1; it stays open until the menu
    // resolves.
    EXPECT_EQ (mDelegate.Summary(), "begin 1");

    const IRECT shelf = mG.GetMenuItemRECT (3);
    ASSERT_FALSE (shelf.HasNoArea());
    // The opener's rectangle ends at y 30, so an item below its anchor starts at 30 or lower.
    EXPECT_GE (shelf.T, 30.f) << "below the anchor";
    click (shelf.MW(), shelf.MH());
    EXPECT_EQ (mG.GetPendingMenu(), nullptr);
    EXPECT_EQ (mOpener->mMenuResults, (std::vector<int> { 3 }));
    // The 1 given to CreatePopupMenu comes back as the valIdx of the selection callback.
    EXPECT_EQ (mOpener->mMenuValIdx, 1);
    EXPECT_EQ (mOpener->mMenu.GetChosenItem()->GetTag(), 7);
    // The gesture ends only after the callback has run, once per opening.
    EXPECT_EQ (mDelegate.Summary(), "begin 1, end 1");
    EXPECT_EQ (mOpener->mEvents.back(), "menu");
}

TEST_F (PopupMenu, TitlesSeparatorsAndDisabledItemsCannotBeChosen)
{
    click (20, 20);
    // Indices 0, 2 and 4 are the title, the separator and the disabled item; ChooseMenuItem
    // refuses each of them.
    EXPECT_FALSE (mG.ChooseMenuItem (0));
    EXPECT_FALSE (mG.ChooseMenuItem (2));
    EXPECT_FALSE (mG.ChooseMenuItem (4));
    const IRECT title = mG.GetMenuItemRECT (0);
    click (title.MW(), title.MH());
    EXPECT_NE (mG.GetPendingMenu(), nullptr) << "a click on a title keeps the menu open";
    EXPECT_EQ (mOpener->mMenu.GetItem (0)->GetTag(), -1);
    EXPECT_EQ (mOpener->mMenu.GetItem (2)->GetTag(), -1);
    EXPECT_EQ (mOpener->mMenu.GetItem (1)->GetTag(), 1);
}

TEST_F (PopupMenu, EscapeOrAClickOutsideDismissesWithNullAndTheClickGoesNowhereElse)
{
    auto* other = attach ({ 400, 400, 500, 500 });
    click (20, 20);
    click (450, 450);
    EXPECT_EQ (mG.GetPendingMenu(), nullptr);
    // A dismissal reaches OnPopupMenuSelection with a null menu, which the probe records as -1.
    EXPECT_EQ (mOpener->mMenuResults, (std::vector<int> { -1 }));
    EXPECT_EQ (std::count (other->mEvents.begin(), other->mEvents.end(), "down"), 0)
        << "the dismissing click does not reach the control below";
    // Dismissing still ends the gesture that opening began.
    EXPECT_EQ (mDelegate.Summary(), "begin 1, end 1");

    // Advancing the clock keeps the reopening click from counting as the second press of a
    // double-click.
    mNow += 1.0;
    click (20, 20);
    EXPECT_TRUE (mG.OnKeyDown ({ EVirtualKey::Escape }));
    EXPECT_EQ (mOpener->mMenuResults, (std::vector<int> { -1, -1 }));
}

TEST_F (PopupMenu, KeysMoveOverEnabledItemsAndReturnChooses)
{
    click (20, 20);
    // Each Down moves to the next enabled item: from no hover, the first press passes over the
    // title to Bell, and the second passes over the separator to Shelf.
    mG.OnKeyDown ({ EVirtualKey::Down }); // Bell (title skipped)
    mG.OnKeyDown ({ EVirtualKey::Down }); // Shelf (separator skipped)
    mG.OnKeyDown ({ EVirtualKey::Return });
    EXPECT_EQ (mOpener->mMenuResults, (std::vector<int> { 3 }));
}

TEST_F (PopupMenu, MenuNearTheBottomFlipsAboveItsAnchorAndStaysInside)
{
    // The anchor's bottom edge at 620 leaves only 30 pixels of a 650-high editor below it, so the
    // menu has to open above y 600 instead.
    mOpener->SetRECT ({ 600, 600, 680, 620 });
    click (610, 610);
    const IRECT m = mG.GetMenuRECT();
    EXPECT_LE (m.B, 600.f);
    EXPECT_LE (m.R, 680.f);
    EXPECT_GE (m.L, 0.f);
}

TEST_F (PopupMenu, LongMenuScrollsInsideTheEditor)
{
    mOpener->mMenu.Clear();
    // A hundred items are taller than the 650-pixel editor, so the menu must clip them and scroll.
    for (int i = 0; i < 100; ++i)
        mOpener->mMenu.AddItem (iplug::StrFormat ("Preset %d", i).c_str());
    click (20, 20);
    const IRECT m = mG.GetMenuRECT();
    EXPECT_GE (m.T, 0.f);
    EXPECT_LE (m.B, 650.f);
    // An item scrolled out of view reports a rectangle with no area.
    EXPECT_TRUE (mG.GetMenuItemRECT (99).HasNoArea());
    // Two hundred steps are more than enough to reach the end; the check below then shows that
    // scrolling stops with the last item's bottom at the menu's bottom.
    for (int i = 0; i < 200; ++i)
        mG.OnMouseWheel (m.MW() * 1.f, m.MH(), {}, -1.f);
    const IRECT last = mG.GetMenuItemRECT (99);
    ASSERT_FALSE (last.HasNoArea());
    EXPECT_LE (last.B, m.B + 0.01f);
    click (last.MW(), last.MH());
    EXPECT_EQ (mOpener->mMenuResults, (std::vector<int> { 99 }));
}

TEST_F (PopupMenu, ClosingTheEditorCancelsTheMenuWithoutCallingBackButEndsTheGesture)
{
    mG.OnMouseDown (20, 20, { true });
    // The pending menu goes with its owner, so no callback can run, yet the host still gets its
    // end.
    mG.RemoveAllControls(); // deletes the opener and its menu
    EXPECT_EQ (mG.GetPendingMenu(), nullptr);
    EXPECT_EQ (mDelegate.Summary(), "begin 1, end 1");
}
