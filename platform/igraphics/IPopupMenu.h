// SPDX-License-Identifier: GPL-3.0-or-later
// A popup menu's items. The control that opens it owns it; the layer only points at it while open.
#pragma once

#include <string>
#include <vector>

namespace iplug::igraphics
{
// Each item keeps its own copy of its text, an integer tag and a set of flag bits; titles and
// separators are items too, told apart only by their flags.
class IPopupMenu
{
public:
    class Item
    {
    public:
        enum Flags : int
        {
            kNoFlags = 0,
            kDisabled = 1 << 0,
            kTitle = 1 << 1,
            kChecked = 1 << 2,
            kSeparator = 1 << 3
        };

        Item (const char* text, int tag, int flags)
            : mText (text != nullptr ? text : "")
            , mTag (tag)
            , mFlags (flags)
        {
        }

        const char* GetText() const noexcept { return mText.c_str(); }
        int GetTag() const noexcept { return mTag; }
        int GetFlags() const noexcept { return mFlags; }
        // An item counts as enabled only when none of disabled, title or separator is set, so
        // titles and separators can never be chosen or highlighted.
        bool GetEnabled() const noexcept { return (mFlags & (kDisabled | kTitle | kSeparator)) == 0; }
        bool GetChecked() const noexcept { return (mFlags & kChecked) != 0; }
        bool GetIsTitle() const noexcept { return (mFlags & kTitle) != 0; }
        bool GetIsSeparator() const noexcept { return (mFlags & kSeparator) != 0; }
        // Only the checked bit changes; the other flags are kept as they were.
        void SetChecked (bool c) noexcept { mFlags = c ? (mFlags | kChecked) : (mFlags & ~kChecked); }

    private:
        std::string mText;
        int mTag;
        int mFlags;
    };

    explicit IPopupMenu (const char* title = "")
        : mTitle (title != nullptr ? title : "")
    {
    }

    /// Items get the tag given, or their index when tag is −1; titles and separators keep −1.
    Item* AddItem (const char* text, int tag = -1, int flags = Item::kNoFlags)
    {
        if ((flags & (Item::kTitle | Item::kSeparator)) == 0 && tag < 0)
            tag = NItems();
        // The pointer returned below points into the vector, so a later AddItem that makes it grow
        // can leave that pointer dangling.
        mItems.emplace_back (text, (flags & (Item::kTitle | Item::kSeparator)) != 0 ? -1 : tag, flags);
        return &mItems.back();
    }
    // A separator has empty text and tag −1, and the separator flag also makes it disabled.
    Item* AddSeparator() { return AddItem ("", -1, Item::kSeparator); }

    void CheckItem (int idx, bool checked)
    {
        if (auto* item = GetItem (idx))
            item->SetChecked (checked);
    }
    int NItems() const noexcept { return static_cast<int> (mItems.size()); }
    Item* GetItem (int i) noexcept
    {
        // Any index out of range, −1 included, gives null, so callers can pass a chosen or hovered
        // index as it is.
        return i >= 0 && i < NItems() ? &mItems[static_cast<std::size_t> (i)] : nullptr;
    }
    const Item* GetItem (int i) const noexcept
    {
        return i >= 0 && i < NItems() ? &mItems[static_cast<std::size_t> (i)] : nullptr;
    }

    // An index with no item is stored as −1, so GetChosenItem then gives null and never a stale
    // item.
    void SetChosenItemIdx (int i) noexcept { mChosenIdx = GetItem (i) != nullptr ? i : -1; }
    int GetChosenItemIdx() const noexcept { return mChosenIdx; }
    Item* GetChosenItem() noexcept { return GetItem (mChosenIdx); }

    /// Removes every item; with resetEverything also the prefix and the multi-check switch.
    void Clear (bool resetEverything = true)
    {
        mItems.clear();
        // The choice is reset along with the items so it cannot point past the now empty list.
        mChosenIdx = -1;
        if (resetEverything)
        {
            mPrefix = 0;
            mMultiCheck = false;
        }
    }
    void SetPrefix (int p) noexcept { mPrefix = p; }
    int GetPrefix() const noexcept { return mPrefix; }
    void SetMultiCheck (bool m) noexcept { mMultiCheck = m; }
    bool GetMultiCheck() const noexcept { return mMultiCheck; }
    const char* GetTitle() const noexcept { return mTitle.c_str(); }

private:
    std::string mTitle;
    std::vector<Item> mItems;
    // −1 means nothing is chosen, which is also the state after a dismissal.
    int mChosenIdx = -1;
    int mPrefix = 0;
    bool mMultiCheck = false;
};
} // namespace iplug::igraphics
