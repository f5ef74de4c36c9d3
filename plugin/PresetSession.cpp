// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetSession.h"

#include "services/PresetManager.h"

#include "iplug/IEditorDelegate.h"

#include <algorithm>
#include <cstddef>

namespace BrisvaleAudio
{
namespace
{
/// Clears the flag however the block is left.
struct FlagGuard
{
    // Raises the flag for the guard's lifetime. Copying is deleted so that no second destructor
    // clears the flag early.
    explicit FlagGuard (bool& flag)
        : mFlag (flag)
    {
        mFlag = true;
    }
    ~FlagGuard() { mFlag = false; }
    FlagGuard (const FlagGuard&) = delete;
    FlagGuard& operator= (const FlagGuard&) = delete;
    bool& mFlag;
};
} // namespace

// Returns null with nothing loaded or an index outside the entries. The pointer is only as good as
// that entry's string.
const char* PresetSession::loadedName() const noexcept
{
    const auto& entries = mManager.entries;
    if (mKind == EPresetKind::kPresetNone || mCurrentIndex < 0
        || static_cast<std::size_t> (mCurrentIndex) >= entries.size())
        return nullptr;
    return entries[static_cast<std::size_t> (mCurrentIndex)].name.c_str();
}

// The manager applies the values first. On failure the method returns before reporting or
// recording, so the session keeps its previous state.
bool PresetSession::load (int index, iplug::IEditorDelegate& delegate, const Report& report)
{
    if (!mManager.load (index, delegate))
        return false;
    reportApplied (report);
    // An entry with no path counts as factory and one with a path as user. Only a user preset can
    // later be overwritten or compared in reevaluate.
    const bool isFile = !mManager.entries[static_cast<std::size_t> (index)].path.empty();
    record (index, isFile ? EPresetKind::kPresetUser : EPresetKind::kPresetFactory, delegate);
    return true;
}

bool PresetSession::import (const std::string& path, iplug::IEditorDelegate& delegate, const Report& report)
{
    // A negative index means the file could not be imported.
    const int index = mManager.importFromPath (path, delegate);
    if (index < 0)
        return false;
    reportApplied (report);
    record (index, EPresetKind::kPresetUser, delegate);
    return true;
}

// Parameters the delegate returns as null are skipped. Clearing the snapshot makes reevaluate
// return false until the next load, import or save.
void PresetSession::reset (iplug::IEditorDelegate& delegate, const Report& report)
{
    for (int i = 0; i < delegate.NParams(); ++i)
        if (auto* p = delegate.GetParam (i))
            p->SetToDefault();
    reportApplied (report);
    mKind = EPresetKind::kPresetNone;
    mCurrentIndex = -1;
    mSnapshot.clear();
    mModified = false;
}

bool PresetSession::overwrite (const iplug::IEditorDelegate& delegate)
{
    // Only a loaded user preset reaches the manager. A failed write leaves the snapshot and the
    // modified flag as they were.
    if (mKind != EPresetKind::kPresetUser || !mManager.overwrite (mCurrentIndex, delegate))
        return false;
    takeSnapshot (delegate);
    mModified = false;
    return true;
}

bool PresetSession::saveAs (const std::string& name, const iplug::IEditorDelegate& delegate)
{
    const int index = mManager.save (name, delegate);
    if (index < 0)
        return false;
    record (index, EPresetKind::kPresetUser, delegate); // the values did not change: nothing to report
    return true;
}

// Returns true only when the modified state flips. If values already differed and still differ, it
// returns false.
bool PresetSession::reevaluate (const iplug::IEditorDelegate& delegate)
{
    if (mKind != EPresetKind::kPresetUser || mSnapshot.empty())
        return false;
    const int count = delegate.NParams();
    // A snapshot whose length differs from the parameter count counts as modified without any
    // value being compared.
    bool modified = mSnapshot.size() != static_cast<std::size_t> (std::max (count, 0));
    // Exact comparison, no tolerance: a NaN counts as different.
    for (int i = 0; !modified && i < count; ++i)
    {
        const auto* p = delegate.GetParam (i);
        // A missing parameter counts as a difference. Written as !(a == b) so that a NaN on either
        // side differs; the loop stops at the first difference.
        modified = p == nullptr || !(p->Value() == mSnapshot[static_cast<std::size_t> (i)]);
    }
    if (modified == mModified)
        return false;
    mModified = modified;
    return true;
}

void PresetSession::record (int index, EPresetKind kind, const iplug::IEditorDelegate& delegate)
{
    mCurrentIndex = index;
    mKind = kind;
    takeSnapshot (delegate);
    mModified = false;
}

void PresetSession::takeSnapshot (const iplug::IEditorDelegate& delegate)
{
    // Zero-fills first, so a parameter returned as null keeps 0.0 here, while reevaluate treats
    // that same null as modified.
    mSnapshot.assign (static_cast<std::size_t> (std::max (delegate.NParams(), 0)), 0.0);
    for (int i = 0; i < delegate.NParams(); ++i)
        if (const auto* p = delegate.GetParam (i))
            mSnapshot[static_cast<std::size_t> (i)] = p->Value();
}

void PresetSession::reportApplied (const Report& report)
{
    // The report runs while applying() is true, so the UI hook can tell preset values from user
    // edits. The guard clears the flag even if report throws.
    FlagGuard applying (mApplying);
    if (report)
        report();
}
} // namespace BrisvaleAudio
