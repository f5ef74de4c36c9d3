// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetManager.h"

#include "iplug/IEditorDelegate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BrisvaleAudio
{
namespace
{
bool hasNul (const std::string& s) noexcept
{
    return s.find ('\0') != std::string::npos;
}

bool isAbsolute (const char* s) noexcept
{
    return s != nullptr && s[0] == '/';
}

/// Joins a folder and a relative tail with exactly one '/' between them.
std::string joinPath (std::string dir, const char* tail)
{
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir + "/" + tail;
}

/// The preset folder below the data home.
constexpr const char* kPresetFolder = "BrisvaleAudio/MO-RL3/Presets";

/// Where the data home hangs: a folder that must exist already (the base: $XDG_DATA_HOME itself, or $HOME)
/// and the levels from it to the data home (none, or ".local/share"). An empty base when there is none: the
/// root is nobody's data home.
struct DataHomeBase
{
    std::string base;
    const char* levels = "";
};

DataHomeBase dataHomeBase()
{
    const char* xdg = std::getenv ("XDG_DATA_HOME");
    if (isAbsolute (xdg))
    {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (dir != "/")
            return { dir, "" };
    }
    const char* home = std::getenv ("HOME");
    if (isAbsolute (home))
        return { home, ".local/share" };
    return {};
}

bool isDirectory (const std::string& path) noexcept
{
    struct stat st
    {
    };
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

/// Creates each missing level of the relative path below base, never base itself or anything above it.
void makeLevelsBelow (const std::string& base, const std::string& levels, mode_t mode)
{
    for (std::size_t i = 0; i <= levels.size(); ++i)
        if (i == levels.size() || levels[i] == '/')
            ::mkdir (joinPath (base, levels.substr (0, i).c_str()).c_str(), mode);
}

std::string parentFolder (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

/// The nine characters that file systems elsewhere refuse become '_'; every other byte stays.
std::string fileNameFor (std::string name)
{
    for (auto& c : name)
        if (std::string_view ("/\\:*?\"<>|").find (c) != std::string_view::npos)
            c = '_';
    return name;
}

/// The longest file name the file systems we write to take (NAME_MAX), in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;

/// The stem, cut when need be at the start of a UTF-8 character, so that it and a tail of tailBytes
/// make a file name of at most kMaxFileNameBytes.
std::string stemFitting (const std::string& stem, std::size_t tailBytes)
{
    if (stem.size() + tailBytes <= kMaxFileNameBytes)
        return stem;
    std::size_t cut = kMaxFileNameBytes > tailBytes ? kMaxFileNameBytes - tailBytes : 0;
    while (cut > 0 && (static_cast<unsigned char> (stem[cut]) & 0xC0) == 0x80) // a continuation byte
        --cut;
    return stem.substr (0, cut);
}

std::string withoutLastSuffix (const std::string& base)
{
    const auto dot = base.rfind ('.');
    return dot == std::string::npos ? base : base.substr (0, dot);
}

/// Hidden and ending in ".tmp", so a scan never lists a file left behind by a crash.
std::string tempName (const std::string& dir)
{
    static std::atomic<unsigned> counter { 0 };
    return joinPath (dir, ".morl3-save-") + std::to_string (::getpid()) + "-"
        + std::to_string (counter.fetch_add (1, std::memory_order_relaxed)) + ".tmp";
}

bool writeAll (int fd, const std::string& text) noexcept
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const ssize_t n = ::write (fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t> (n);
    }
    return true;
}

void syncFolder (const std::string& dir) noexcept
{
    const int fd = ::open (dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd); // durability of the rename; the new file is already complete
        ::close (fd);
    }
}
} // namespace

//----------------------------------------------------------------------------------------------------

void PresetManager::init (const std::vector<std::pair<std::string, std::string>>& builtIns, const char* ext)
{
    extension = ext != nullptr ? ext : "";
    entries.clear();
    for (const auto& [name, text] : builtIns)
        entries.push_back ({ name, {}, text });
    userDir = resolveUserDir();
    // Folders are made only below a base that exists: a missing home or data home is not made up.
    const DataHomeBase home = dataHomeBase();
    if (!userDir.empty() && isDirectory (home.base))
    {
        if (*home.levels != '\0')
            makeLevelsBelow (home.base, home.levels, 0700); // missing XDG base levels are private
        makeLevelsBelow (resolveDataHome(), kPresetFolder, 0755);
    }
    scan();
}

void PresetManager::scan()
{
    entries.resize (static_cast<std::size_t> (numBuiltIns()));
    for (auto& path : listFiles (userDir, extension))
    {
        auto name = withoutLastSuffix (fileBaseName (path));
        entries.push_back ({ std::move (name), std::move (path), {} });
    }
}

bool PresetManager::load (int index, iplug::IEditorDelegate& delegate) const
{
    if (index < 0 || index >= static_cast<int> (entries.size()))
        return false;
    const auto& entry = entries[static_cast<std::size_t> (index)];
    const std::string text = entry.path.empty() ? entry.content : readFile (entry.path);
    if (text.empty())
        return false;
    applyText (text, delegate);
    return true;
}

int PresetManager::save (const std::string& name, const iplug::IEditorDelegate& delegate)
{
    // Without a preset folder nothing is written anywhere (not at the file-system root).
    if (userDir.empty() || hasNul (name))
        return -1;

    const auto same = std::find_if (
        entries.begin() + numBuiltIns(), entries.end(), [&] (const Entry& e) { return e.name == name; });
    // Saving a preset again rewrites its own file. Any other save goes to a file no other preset has: the
    // mended name can be another preset's ("A/B" and "A_B" share "A_B"), so the first free one is taken.
    const bool ownFileHere = same != entries.end() && parentFolder (same->path) == userDir;
    const std::string path = ownFileHere ? same->path : freePath (fileNameFor (name));
    if (!writeFile (path, toJson (name, delegate)))
        return -1;

    if (same != entries.end())
    {
        same->path = path;
        return static_cast<int> (same - entries.begin());
    }
    entries.push_back ({ name, path, {} });
    return static_cast<int> (entries.size()) - 1;
}

std::string PresetManager::freePath (const std::string& fileName) const
{
    for (int copy = 1;; ++copy)
    {
        const std::string tail = (copy == 1 ? "" : " (" + std::to_string (copy) + ")") + extension;
        const std::string path = userDir + "/" + stemFitting (fileName, tail.size()) + tail;
        const bool listed
            = std::any_of (entries.begin(), entries.end(), [&] (const Entry& e) { return e.path == path; });
        struct stat st
        {
        };
        if (!listed && ::lstat (path.c_str(), &st) != 0)
            return path; // nothing there (or nothing that can be looked at: then the write fails too)
    }
}

bool PresetManager::overwrite (int index, const iplug::IEditorDelegate& delegate) const
{
    if (index < 0 || index >= static_cast<int> (entries.size()))
        return false;
    const auto& entry = entries[static_cast<std::size_t> (index)];
    if (entry.path.empty())
        return false;
    return writeFile (entry.path, toJson (entry.name, delegate));
}

int PresetManager::importFromPath (const std::string& path, iplug::IEditorDelegate& delegate)
{
    if (hasNul (path))
        return -1;
    const std::string text = readFile (path);
    if (text.empty())
        return -1;
    applyText (text, delegate);

    for (auto i = static_cast<std::size_t> (numBuiltIns()); i < entries.size(); ++i)
        if (entries[i].path == path)
            return static_cast<int> (i);
    entries.push_back ({ withoutLastSuffix (fileBaseName (path)), path, {} });
    return static_cast<int> (entries.size()) - 1;
}

void PresetManager::applyText (const std::string& text, iplug::IEditorDelegate& delegate)
{
    for (int i = 0; i < delegate.NParams(); ++i)
    {
        auto* param = delegate.GetParam (i);
        if (param == nullptr)
            continue;
        double v = jsonDouble (text, param->GetName(), param->Value());
        if (std::isnan (v))
            continue; // "nan" in a file keeps the current value; it must never reach the audio chain
        if (std::isinf (v))
            v = v > 0.0 ? param->GetMax() : param->GetMin();
        param->Set (v);
    }
}

int PresetManager::numBuiltIns() const noexcept
{
    int n = 0;
    while (n < static_cast<int> (entries.size()) && entries[static_cast<std::size_t> (n)].path.empty())
        ++n;
    return n;
}

//----------------------------------------------------------------------------------------------------

std::string PresetManager::resolveDataHome()
{
    const DataHomeBase home = dataHomeBase();
    if (home.base.empty() || *home.levels == '\0')
        return home.base;
    return joinPath (home.base, home.levels);
}

std::string PresetManager::resolveUserDir()
{
    const auto base = resolveDataHome();
    return base.empty() ? std::string() : joinPath (base, kPresetFolder);
}

void PresetManager::mkdirRecursive (const std::string& path, mode_t mode)
{
    if (path.empty() || hasNul (path))
        return;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/')
            ::mkdir (path.substr (0, i + 1).c_str(), mode);
    ::mkdir (path.c_str(), mode);
}

std::vector<std::string> PresetManager::listFiles (const std::string& dir, const std::string& ext)
{
    std::vector<std::string> paths;
    if (dir.empty() || hasNul (dir) || hasNul (ext))
        return paths;
    DIR* d = ::opendir (dir.c_str());
    if (d == nullptr)
        return paths;
    while (const dirent* e = ::readdir (d))
    {
        const std::string_view name (e->d_name);
        if (name.size() > ext.size() && name.substr (name.size() - ext.size()) == ext)
            paths.push_back (dir + "/" + std::string (name));
    }
    ::closedir (d);
    std::sort (paths.begin(), paths.end());
    return paths;
}

std::string PresetManager::fileBaseName (const std::string& path)
{
    const auto sep = path.find_last_of ("/\\");
    return sep == std::string::npos ? path : path.substr (sep + 1);
}

std::string PresetManager::readFile (const std::string& path)
{
    if (path.empty() || hasNul (path))
        return {};
    // Non-blocking, so a FIFO named like a preset cannot stall the main thread at open.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};

    std::string text;
    struct stat st
    {
    };
    bool ok = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_size <= kMaxFileBytes;
    if (ok)
        text.reserve (static_cast<std::size_t> (st.st_size));
    char buf[16384];
    while (ok)
    {
        const ssize_t n = ::read (fd, buf, sizeof (buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        text.append (buf, static_cast<std::size_t> (n));
        ok = text.size() <= static_cast<std::size_t> (kMaxFileBytes); // the file grew while read
    }
    ::close (fd);
    return ok ? text : std::string();
}

bool PresetManager::writeFile (const std::string& path, const std::string& text)
{
    if (path.empty() || hasNul (path))
        return false;

    // A link is written through, as an ordinary open would: the file it names is replaced.
    std::string target = path;
    struct stat st
    {
    };
    if (::lstat (path.c_str(), &st) == 0 && S_ISLNK (st.st_mode))
        if (char* resolved = ::realpath (path.c_str(), nullptr))
        {
            target = resolved;
            std::free (resolved);
        }
    const bool exists = ::stat (target.c_str(), &st) == 0;
    if (exists && S_ISDIR (st.st_mode))
        return false;

    const std::string dir = parentFolder (target);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = tempName (dir);
        fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (exists && S_ISREG (st.st_mode))
        ::fchmod (
            fd, st.st_mode & 0777); // keep the permissions of the file being replaced, never set-id bits

    bool ok = writeAll (fd, text) && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok; // a late write error (quota, network file system) shows here
    ok = ok && ::rename (temp.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        ::unlink (temp.c_str());
        return false;
    }
    syncFolder (dir);
    return true;
}
} // namespace BrisvaleAudio
