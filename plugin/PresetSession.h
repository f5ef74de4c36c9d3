// SPDX-License-Identifier: GPL-3.0-or-later
// What is loaded from the preset list, kept by the plug-in for as long as the instance lives: the editor
// comes and goes, the loaded preset and whether the values still match it stay.
#pragma once

#include "Parameters.h"

#include <functional>
#include <string>
#include <vector>

namespace iplug
{
class IEditorDelegate;
}

namespace BrisvaleAudio
{
class PresetManager;

/** The preset strip shows and changes this; the plug-in's UI hook keeps `modified` true to the values.
    Main thread only, no lock. It is not part of the state chunk: every instance starts with nothing
    loaded. The delegate handed to the operations is the plug-in; only its parameters are used. */
class PresetSession
{
public:
    /// Sends the values just applied to the host and the editor; the session is `applying` meanwhile.
    using Report = std::function<void()>;

    /// manager: the plug-in's preset list, which outlives the session; not owned.
    explicit PresetSession (PresetManager& manager) noexcept
        : mManager (manager)
    {
    }
    PresetSession (const PresetSession&) = delete;
    PresetSession& operator= (const PresetSession&) = delete;

    const PresetManager& manager() const noexcept { return mManager; }
    EPresetKind kind() const noexcept { return mKind; }
    /// List index of the loaded preset; -1 with nothing loaded.
    int currentIndex() const noexcept { return mCurrentIndex; }
    /// A user preset is loaded and some value differs from it.
    bool modified() const noexcept { return mKind == EPresetKind::kPresetUser && mModified; }
    /// True while a whole preset is being reported: those values are not the user's edits.
    bool applying() const noexcept { return mApplying; }
    /// Every parameter's value (own unit, index order) at the last load, import, save or overwrite.
    const std::vector<double>& snapshot() const noexcept { return mSnapshot; }
    /// The loaded entry's name; null with nothing loaded or an index outside the list.
    const char* loadedName() const noexcept;

    /// Applies list entry index, reports it, and records it as loaded. False, and nothing changes, when
    /// it cannot be read.
    bool load (int index, iplug::IEditorDelegate& delegate, const Report& report);
    /// The same for a preset file from anywhere, which joins the list.
    bool import (const std::string& path, iplug::IEditorDelegate& delegate, const Report& report);
    /// Every parameter to its default, reported; then nothing is loaded.
    void reset (iplug::IEditorDelegate& delegate, const Report& report);
    /// True when SAVE rewrites the loaded preset's file rather than asking for a name.
    bool overwrites() const noexcept { return modified(); }
    /// Rewrites the loaded user preset's file with the current values; false (unchanged) on failure.
    bool overwrite (const iplug::IEditorDelegate& delegate);
    /// The current values saved under name, which becomes the loaded user preset; false (unchanged) when
    /// nothing could be written.
    bool saveAs (const std::string& name, const iplug::IEditorDelegate& delegate);
    /// Compares the values with the loaded user preset's (exactly: a NaN differs); true when `modified`
    /// changed. Nothing is compared with nothing or a built-in preset loaded.
    bool reevaluate (const iplug::IEditorDelegate& delegate);

private:
    void record (int index, EPresetKind kind, const iplug::IEditorDelegate& delegate);
    void takeSnapshot (const iplug::IEditorDelegate& delegate);
    void reportApplied (const Report& report);

    PresetManager& mManager;
    EPresetKind mKind = EPresetKind::kPresetNone;
    int mCurrentIndex = -1;
    bool mModified = false;
    bool mApplying = false;
    std::vector<double> mSnapshot;
};
} // namespace BrisvaleAudio
