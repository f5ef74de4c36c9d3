// SPDX-License-Identifier: GPL-3.0-or-later
// The preset list of one plug-in instance, and the moves of parameter values between the instance and
// preset texts (user preset files in one folder, or built-in texts handed to init).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace iplug
{
class IEditorDelegate;
}

namespace BrisvaleAudio
{
/// Everything runs on the main thread (init: the constructing host thread); there is no lock.
class PresetManager
{
public:
    struct Entry
    {
        std::string name; ///< shown in the list
        std::string path; ///< preset file; empty for a built-in preset
        std::string content; ///< preset text of a built-in preset; empty for a file
    };

    /// Built-in entries first (in init order), then user entries: the files of the scan in byte order
    /// of their paths, then whatever save and importFromPath added since. Never re-sorted; only grows.
    std::vector<Entry> entries;
    std::string userDir; ///< without a trailing slash; empty when there is no home folder
    std::string extension; ///< with its dot (".morl3")

    /// Largest preset file that is read (a full preset is about 3 KB).
    static constexpr off_t kMaxFileBytes = 1 << 20;

    // Instance operations. The delegate is the plug-in; only its parameters are used.
    void init (const std::vector<std::pair<std::string, std::string>>& builtIns, const char* ext);
    void scan();
    bool load (int index, iplug::IEditorDelegate& delegate) const;
    /// The current values under name, into that entry's own file when a user entry has exactly this name,
    /// else into a file no other preset uses; never two entries on one path. The entry's index, or -1.
    int save (const std::string& name, const iplug::IEditorDelegate& delegate);
    bool overwrite (int index, const iplug::IEditorDelegate& delegate) const;
    int importFromPath (const std::string& path, iplug::IEditorDelegate& delegate);

    // File helpers. A path holding a NUL byte is refused by all of them.
    /// $XDG_DATA_HOME when absolute and not the root, else $HOME/.local/share when HOME is absolute, else
    /// empty. init() creates folders only below $XDG_DATA_HOME, or below $HOME, and only when that exists.
    static std::string resolveDataHome();
    /// resolveDataHome() + "/BrisvaleAudio/MO-RL3/Presets", or empty.
    static std::string resolveUserDir();
    /// Creates every missing level of the path; errors (existing, no permission) are ignored.
    static void mkdirRecursive (const std::string& path, mode_t mode = 0755);
    /// Full paths of the folder's entries whose names are longer than and end with ext; byte order.
    static std::vector<std::string> listFiles (const std::string& dir, const std::string& ext);
    /// The part after the last '/' or '\'.
    static std::string fileBaseName (const std::string& path);
    /// The whole file; empty unless it is a regular file of at most kMaxFileBytes.
    static std::string readFile (const std::string& path);
    /// Replaces the file atomically (temporary file in the same folder, fsync, rename). On failure
    /// the old file is untouched and the result is false.
    static bool writeFile (const std::string& path, const std::string& text);

    // The preset text (PresetFormat.cpp).
    /// The whole text: version, name, then every parameter by name in index order.
    static std::string toJson (const std::string& name, const iplug::IEditorDelegate& delegate);
    /// The number after the first "key": in the text, or the fallback when none can be read there.
    static double jsonDouble (const std::string& text, const char* key, double fallback);
    /// Line feed, backslash and double quote escaped with a backslash; other bytes unchanged.
    static std::string esc (const char* text);

private:
    static void applyText (const std::string& text, iplug::IEditorDelegate& delegate);
    /// The first of "<fileName><ext>", "<fileName> (2)<ext>", ... in the folder that neither an entry nor
    /// anything on disk uses; a stem too long for the file system is cut so that each of them fits.
    std::string freePath (const std::string& fileName) const;
    int numBuiltIns() const noexcept;
};
} // namespace BrisvaleAudio
