// SPDX-License-Identifier: GPL-3.0-or-later
// The preset list and the preset files, on a temporary home folder, with the real parameter table.
#include "CaseName.h"
#include "PresetTestSupport.h"

#include <cmath>
#include <csignal>
#include <limits>
#include <map>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace BrisvaleAudio;

namespace fs = std::filesystem;
using BrisvaleAudio::PresetManager;
using morl3test::ParamHost;
using morl3test::readText;
using morl3test::ScopedEnv;
using morl3test::TempHomeTest;
using morl3test::writeText;

namespace
{
// Entry names in list order, so a whole listing can be compared in one expectation.
std::vector<std::string> names (const PresetManager& m)
{
    std::vector<std::string> v;
    for (const auto& e : m.entries)
        v.push_back (e.name);
    return v;
}

// Permission and set-id bits (mask 07777) of the path; a path that stat cannot reach reads as 0.
unsigned modeOf (const fs::path& p)
{
    struct stat st
    {
    };
    return ::stat (p.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

/// Runs `body` in a forked child and gives its exit code; -signal when a signal ended it.
template <typename Body> int inChild (Body body)
{
    // The child leaves through _exit with the body's return value, so it never goes back into the
    // test framework. Anything the child changes (limits, parameters, the manager) stays in the
    // child.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit (body());
    int status = 0;
    ::waitpid (pid, &status, 0);
    // Parent side: a normal exit gives the exit code, and a killing signal gives its negated
    // number, e.g. -SIGALRM.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
}
} // namespace

// --- Where the folder is ---------------------------------------------------------------------------------

struct DirCase
{
    // nullopt stands for an unset variable and "" for one set to the empty string; expected is the
    // full folder, or "" when there is none.
    std::optional<std::string> home, xdg;
    std::string expected;
};

// Gives gtest a readable label for each case in failure messages.
void PrintTo (const DirCase& c, std::ostream* os)
{
    *os << "HOME " << ::testing::PrintToString (c.home) << ", XDG_DATA_HOME "
        << ::testing::PrintToString (c.xdg);
}

class PresetFolderLocation : public ::testing::TestWithParam<DirCase>
{
};
TEST_P (PresetFolderLocation, FollowsTheDataHomeConvention)
{
    const auto& c = GetParam();
    ScopedEnv home ("HOME", c.home), xdg ("XDG_DATA_HOME", c.xdg);
    // The folder is the data home plus kTail, or an empty string when neither variable gives an
    // absolute, non-root base.
    EXPECT_EQ (PresetManager::resolveUserDir(), c.expected);
}
const std::string kTail = "/BrisvaleAudio/MO-RL3/Presets";
// Trailing slashes are dropped ("/h/" and "/x/data/" resolve like "/h" and "/x/data"). A relative
// or empty XDG_DATA_HOME falls back to HOME/.local/share, and an absolute one works even without
// HOME. An empty or relative HOME with no usable XDG gives "". A root XDG ("/" or "///") is
// treated like an unusable one.
INSTANTIATE_TEST_SUITE_P (Cases, PresetFolderLocation,
    ::testing::Values (DirCase { "/h", std::nullopt, "/h/.local/share" + kTail },
        DirCase { "/h/", std::nullopt, "/h/.local/share" + kTail },
        DirCase { "/h", "/x/data", "/x/data" + kTail }, DirCase { "/h", "/x/data/", "/x/data" + kTail },
        DirCase { "/h", "relative/data", "/h/.local/share" + kTail }, // relative XDG is ignored
        DirCase { "/h", "", "/h/.local/share" + kTail }, DirCase { std::nullopt, "/x", "/x" + kTail },
        DirCase { std::nullopt, std::nullopt, "" }, DirCase { "", std::nullopt, "" },
        DirCase { "relative/home", std::nullopt, "" }, DirCase { "", "relative", "" },
        DirCase { "/h", "///", "/h/.local/share" + kTail }, // the root is nobody's data home
        DirCase { std::nullopt, "/", "" }),
    morl3test::NumberedCaseName {});

TEST_F (TempHomeTest, InitCreatesTheFolderPrivateBaseLevelsAndOpenOwnLevels)
{
    // A fixed umask of 022 makes the expected modes certain; it is restored right after init so
    // later tests see the old mask.
    const auto oldMask = ::umask (022);
    const auto m = makeManager();
    ::umask (oldMask);

    EXPECT_EQ (m.userDir, presetDir().string());
    EXPECT_EQ (m.extension, ".morl3");
    EXPECT_TRUE (fs::is_directory (presetDir()));
    EXPECT_TRUE (m.entries.empty());
    // Even under umask 022 the .local and .local/share levels come out 0700, while the app's own
    // levels come out 0755.
    EXPECT_EQ (modeOf (home() / ".local"), 0700u);
    EXPECT_EQ (modeOf (home() / ".local/share"), 0700u);
    EXPECT_EQ (modeOf (home() / ".local/share/BrisvaleAudio"), 0755u);
    EXPECT_EQ (modeOf (home() / ".local/share/BrisvaleAudio/MO-RL3"), 0755u);
    EXPECT_EQ (modeOf (presetDir()), 0755u);
}

TEST_F (TempHomeTest, InitLeavesExistingBaseFoldersAsTheyAre)
{
    fs::create_directories (home() / ".local/share");
    // A base level that already exists keeps its 0751; init creates only the missing levels below
    // it.
    fs::permissions (home() / ".local/share", fs::perms (0751));
    const auto m = makeManager();
    EXPECT_EQ (modeOf (home() / ".local/share"), 0751u);
    EXPECT_TRUE (fs::is_directory (presetDir()));
}

TEST_F (TempHomeTest, XdgDataHomeIsUsedAndTheFoldersAreCreatedBelowIt)
{
    fs::create_directories (root() / "xdg/data");
    ScopedEnv xdg ("XDG_DATA_HOME", (root() / "xdg/data").string());
    const auto m = makeManager();
    // With XDG_DATA_HOME set to an existing folder, the chain is built below it and nothing is
    // made under HOME.
    EXPECT_EQ (m.userDir, (root() / "xdg/data/BrisvaleAudio/MO-RL3/Presets").string());
    EXPECT_TRUE (fs::is_directory (m.userDir));
    EXPECT_FALSE (fs::exists (home() / ".local"));
}

struct FolderCase
{
    const char* name;
    // Relative to root(), like the other paths of the case.
    const char* home; ///< below the test's root; null: the fixture's home, which exists
    const char* xdg; ///< below the test's root when relative; null: unset
    std::vector<std::string> existing; ///< folders made below the root beforehand
    // Each of these must end 0700 if it is a data-home level and 0755 otherwise.
    std::vector<std::string> created; ///< what init adds below the root
};

void PrintTo (const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class PresetFolderCreation : public TempHomeTest, public ::testing::WithParamInterface<FolderCase>
{
};

// Compares the whole tree below the root before and after init, so any folder created outside
// `created` fails the test.
TEST_P (PresetFolderCreation, MakesFoldersOnlyBelowABaseThatExists)
{
    const auto& c = GetParam();
    for (const auto& dir : c.existing)
        fs::create_directories (root() / dir);
    std::optional<ScopedEnv> home, xdg;
    if (c.home != nullptr)
        home.emplace ("HOME", (root() / c.home).string());
    if (c.xdg != nullptr)
        xdg.emplace ("XDG_DATA_HOME", c.xdg[0] == '/' ? std::string (c.xdg) : (root() / c.xdg).string());
    auto before = tree();
    const auto oldMask = ::umask (022);
    const auto m = makeManager();
    ::umask (oldMask);

    // The expected tree is the old one plus `created`, sorted so it can be compared entry by entry
    // with tree().
    auto expected = before;
    expected.insert (expected.end(), c.created.begin(), c.created.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (tree(), expected);
    for (const auto& dir : c.created) // the data home's own levels below HOME are private
    {
        // Only levels that end in .local or .local/share are private; a created
        // xdg/data/BrisvaleAudio level, for example, gets 0755.
        const bool dataHomeLevel = dir.ends_with ("/.local") || dir.ends_with ("/.local/share");
        EXPECT_EQ (modeOf (root() / dir), dataHomeLevel ? 0700u : 0755u) << dir;
    }
    EXPECT_TRUE (m.entries.empty());
    // A root data home must not lead to folders at the file system root.
    EXPECT_FALSE (fs::exists ("/BrisvaleAudio"));
}

const std::vector<std::string> kHomeChain { "home/.local", "home/.local/share",
    "home/.local/share/BrisvaleAudio", "home/.local/share/BrisvaleAudio/MO-RL3",
    "home/.local/share/BrisvaleAudio/MO-RL3/Presets" };

// A missing HOME or a missing data home makes init create nothing. A root data home falls back to
// the HOME chain. An existing data home is used even when HOME does not exist.
INSTANTIATE_TEST_SUITE_P (Cases, PresetFolderCreation,
    ::testing::Values (FolderCase { "an existing home", nullptr, nullptr, {}, kHomeChain },
        FolderCase { "a home that does not exist", "gone/home", nullptr, {}, {} },
        FolderCase { "an existing data home", nullptr, "xdg/data", { "xdg/data" },
            { "xdg/data/BrisvaleAudio", "xdg/data/BrisvaleAudio/MO-RL3",
                "xdg/data/BrisvaleAudio/MO-RL3/Presets" } },
        FolderCase { "a data home that does not exist", nullptr, "xdg/data", {}, {} },
        FolderCase { "a data home at the root", nullptr, "///", {}, kHomeChain },
        FolderCase { "an existing data home and a missing home", "gone/home", "xdg", { "xdg" },
            { "xdg/BrisvaleAudio", "xdg/BrisvaleAudio/MO-RL3", "xdg/BrisvaleAudio/MO-RL3/Presets" } }),
    morl3test::CaseName {});

TEST_F (TempHomeTest, WithoutAHomeThereAreNoUserPresetsAndSaveWritesNothing)
{
    // Both an unset HOME and an empty one must leave the manager without a folder.
    for (const auto& value : { std::optional<std::string> {}, std::optional<std::string> ("") })
    {
        ScopedEnv noHome ("HOME", value);
        // The probe file name carries the pid, so runs in parallel don't share it. With an empty
        // userDir, a careless join would put the probe at "/".
        const std::string probe = "morl3-no-home-probe-" + std::to_string (::getpid());
        ASSERT_FALSE (fs::exists ("/" + probe + ".morl3"));
        const auto cwd = fs::current_path();
        // The working directory moves to the test's root, so a write relative to it would show up
        // in tree() below.
        fs::current_path (root());
        ParamHost host;
        auto m = makeManager();
        EXPECT_TRUE (m.userDir.empty());
        EXPECT_TRUE (m.entries.empty());
        // save gives -1 when there is no folder, and the list stays empty.
        EXPECT_EQ (m.save (probe, host), -1);
        EXPECT_TRUE (m.entries.empty());
        EXPECT_FALSE (fs::exists ("/" + probe + ".morl3"));
        std::error_code ec;
        // The error code swallows the failure of removing a file that normally isn't there.
        fs::remove ("/" + probe + ".morl3", ec); // only ever there when the test fails
        fs::current_path (cwd);
        EXPECT_EQ (tree(), std::vector<std::string> { "home" }); // nothing created, not even relative to cwd
    }
}

// --- The listing -------------------------------------------------------------------------------------------

struct ListCase
{
    std::vector<std::string> files, folders;
    // Expected file names, in the order the manager must list them.
    std::vector<std::string> listed; // file names in list order
};

void PrintTo (const ListCase& c, std::ostream* os)
{
    *os << "files " << ::testing::PrintToString (c.files) << ", folders "
        << ::testing::PrintToString (c.folders);
}

class PresetListing : public TempHomeTest, public ::testing::WithParamInterface<ListCase>
{
};
// Every matching file must be listed with its full path, its name without the last extension, and
// empty content.
TEST_P (PresetListing, ListsMatchingNamesInByteOrder)
{
    const auto& c = GetParam();
    fs::create_directories (presetDir());
    for (const auto& f : c.files)
        writeText (presetDir() / f, "{}");
    for (const auto& d : c.folders)
        fs::create_directory (presetDir() / d);

    const auto m = makeManager();
    ASSERT_EQ (m.entries.size(), c.listed.size());
    for (std::size_t i = 0; i < c.listed.size(); ++i)
    {
        const auto& file = c.listed[i];
        EXPECT_EQ (m.entries[i].path, (presetDir() / file).string());
        // The name is cut at the last dot only, so "My.Mix.morl3" is listed as "My.Mix".
        EXPECT_EQ (m.entries[i].name, file.substr (0, file.rfind ('.')));
        EXPECT_TRUE (m.entries[i].content.empty());
    }
}
// Byte order puts "A-B" before "A" because '-' is 0x2D and '.' is 0x2E, and puts uppercase before
// lowercase. The extension must match exactly and case-sensitively. A bare ".morl3" is not listed.
// Hidden files and folders with the extension are listed.
INSTANTIATE_TEST_SUITE_P (Cases, PresetListing,
    ::testing::Values (ListCase { {}, {}, {} },
        ListCase { { "alpha.morl3", "Beta.morl3", "A-B.morl3", "A.morl3" }, {},
            { "A-B.morl3", "A.morl3", "Beta.morl3", "alpha.morl3" } },
        ListCase {
            { ".morl3", "x.MORL3", "y.Morl3", "z.morl3.bak", "notes.txt", "q.morl3" }, {}, { "q.morl3" } },
        ListCase { { "My.Mix.morl3" }, {}, { "My.Mix.morl3" } },
        ListCase { { ".hidden.morl3", "b.morl3" }, {}, { ".hidden.morl3", "b.morl3" } },
        ListCase { { "Äpfel.morl3", "zed.morl3" }, {},
            { "zed.morl3", "Äpfel.morl3" } }, // UTF-8 bytes sort after ASCII
        ListCase { { "b.morl3" }, { "Folder.morl3", "sub" }, { "Folder.morl3", "b.morl3" } }),
    morl3test::NumberedCaseName {});

TEST_F (TempHomeTest, AFolderNamedLikeAPresetIsListedButLoadsNothing)
{
    // A folder whose name ends in .morl3 is listed as "Folder", but loading it fails and leaves
    // every value as it was.
    fs::create_directories (presetDir() / "Folder.morl3");
    ParamHost host;
    const auto m = makeManager();
    ASSERT_EQ (names (m), std::vector<std::string> { "Folder" });
    const auto before = host.values();
    EXPECT_FALSE (m.load (0, host));
    EXPECT_EQ (host.values(), before);
}

TEST_F (TempHomeTest, BuiltInsComeFirstAndSurviveARescan)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "User.morl3", "{}");
    PresetManager m;
    // Built-ins are {name, content} pairs with no path. They keep the given order (B before A) and
    // stay ahead of the sorted files.
    m.init ({ { "Factory B", "\"Input Gain\": 3" }, { "Factory A", "" } }, ".morl3");
    EXPECT_EQ (names (m), (std::vector<std::string> { "Factory B", "Factory A", "User" }));
    EXPECT_TRUE (m.entries[0].path.empty());
    EXPECT_EQ (m.entries[0].content, "\"Input Gain\": 3");

    writeText (presetDir() / "Another.morl3", "{}");
    // A rescan re-reads the folder, sorts the files ("Another" before "User") and keeps the
    // built-ins in front.
    m.scan();
    EXPECT_EQ (names (m), (std::vector<std::string> { "Factory B", "Factory A", "Another", "User" }));

    ParamHost host;
    EXPECT_TRUE (m.load (0, host));
    EXPECT_EQ (host.value (kInputGain), 3.0);
    // Loading needs text that names something; overwrite needs a file path, which built-ins lack.
    EXPECT_FALSE (m.load (1, host)) << "an empty built-in text applies nothing";
    EXPECT_FALSE (m.overwrite (0, host)) << "built-in entries have no file";
}

// init reads the folder once. A file added later stays unknown to this instance, and save appends
// "C" at index 1 without re-sorting. Only a new manager lists A, B and C.
TEST_F (TempHomeTest, TheFolderIsReadOncePerInstanceAndTheListOnlyGrows)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "B.morl3", "\"Input Gain\": 1");
    ParamHost host;
    auto m = makeManager();
    writeText (presetDir() / "A.morl3", "\"Input Gain\": 2"); // by hand or by another instance
    ASSERT_EQ (m.save ("C", host), 1);
    // Loading doesn't rescan either: the list is still B and C afterwards.
    ASSERT_TRUE (m.load (0, host));
    EXPECT_EQ (names (m), (std::vector<std::string> { "B", "C" }));
    EXPECT_EQ (names (makeManager()), (std::vector<std::string> { "A", "B", "C" }));
}

TEST (PresetFileHelpers, BaseNameIsThePartAfterTheLastSlashOrBackslash)
{
    // Splits at either '/' or '\\', whichever comes last; a trailing separator gives an empty
    // name.
    EXPECT_EQ (PresetManager::fileBaseName ("/a/b/c.morl3"), "c.morl3");
    EXPECT_EQ (PresetManager::fileBaseName ("C:\\x\\y.morl3"), "y.morl3");
    EXPECT_EQ (PresetManager::fileBaseName ("a\\b/c"), "c");
    EXPECT_EQ (PresetManager::fileBaseName ("plain"), "plain");
    EXPECT_EQ (PresetManager::fileBaseName ("dir/"), "");
}

// --- Saving ---------------------------------------------------------------------------------------------

struct SaveCase
{
    // The name as typed and the file name expected inside the preset folder.
    std::string name, file;
};

void PrintTo (const SaveCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.name);
}

class SaveNaming : public TempHomeTest, public ::testing::WithParamInterface<SaveCase>
{
};
TEST_P (SaveNaming, WritesTheMendedFileNameInsideTheFolderWithTheTypedName)
{
    const auto& c = GetParam();
    ParamHost host;
    auto m = makeManager();
    // The first save in an empty folder gets index 0. The entry keeps the typed name even when the
    // file name differs from it.
    const int index = m.save (c.name, host);
    ASSERT_EQ (index, 0);
    EXPECT_EQ (m.entries[0].name, c.name);
    EXPECT_EQ (m.entries[0].path, (presetDir() / c.file).string());
    EXPECT_EQ (fs::path (m.entries[0].path).parent_path(), presetDir())
        << "a name must never leave the folder";
    // The file's text is toJson of the typed name, not of the mended file name.
    EXPECT_EQ (readText (presetDir() / c.file), PresetManager::toJson (c.name, host));
    // Only the one file, no temporary left behind.
    std::vector<std::string> inFolder;
    for (const auto& e : fs::directory_iterator (presetDir()))
        inFolder.push_back (e.path().filename().string());
    // Exactly one file is in the folder afterwards, so the write left no temporary file.
    EXPECT_EQ (inFolder, std::vector<std::string> { c.file });
}
INSTANTIATE_TEST_SUITE_P (Cases, SaveNaming,
    ::testing::Values (SaveCase { "Vocal Bus", "Vocal Bus.morl3" },
        SaveCase { "Lead/Vox:2?", "Lead_Vox_2_.morl3" },
        SaveCase { "a\\b*c\"d<e>f|g", "a_b_c_d_e_f_g.morl3" }, SaveCase { "../../x", ".._.._x.morl3" },
        SaveCase { "/etc/passwd", "_etc_passwd.morl3" }, SaveCase { "..", "...morl3" },
        SaveCase { "", ".morl3" }, SaveCase { " .lead ", " .lead .morl3" },
        SaveCase { "Grüße ✓", "Grüße ✓.morl3" }),
    morl3test::NumberedCaseName {});

TEST_F (TempHomeTest, ALaterInstanceListsASavedPresetByItsFileName)
{
    ParamHost host;
    auto first = makeManager();
    ASSERT_EQ (first.save ("Lead/Vox:2?", host), 0);
    // Saving the empty name works for this instance and lists it with its empty name.
    ASSERT_EQ (first.save ("", host), 1);
    EXPECT_EQ (names (first), (std::vector<std::string> { "Lead/Vox:2?", "" }));
    const auto later = makeManager();
    // A new instance names entries after file stems. The empty stem of ".morl3" keeps that file
    // out of the list altogether.
    EXPECT_EQ (names (later), std::vector<std::string> { "Lead_Vox_2_" }) << "\".morl3\" is never listed";
}

TEST_F (TempHomeTest, SavingAnExistingNameRewritesThatEntry)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "Keys.morl3", "old");
    ParamHost host;
    auto m = makeManager();
    ASSERT_EQ (names (m), std::vector<std::string> { "Keys" });

    host[kInputGain].Set (6.5);
    // Saving a listed name rewrites that entry's file and returns its index; no entry is added.
    EXPECT_EQ (m.save ("Keys", host), 0);
    EXPECT_EQ (m.entries.size(), 1u);
    EXPECT_EQ (readText (presetDir() / "Keys.morl3"), PresetManager::toJson ("Keys", host));

    EXPECT_EQ (m.save ("keys", host), 1) << "letter case counts";
    EXPECT_EQ (m.save ("A:B", host), 2);
    EXPECT_EQ (m.save ("A:B", host), 2);
    // "A_B" mends to the same A_B.morl3 that "A:B" already holds. It becomes a new entry on "A_B
    // (2).morl3" rather than sharing the path.
    EXPECT_EQ (m.save ("A_B", host), 3) << "same mended file, different name: a new entry";
    EXPECT_EQ (m.entries[3].path, (presetDir() / "A_B (2).morl3").string())
        << "never two entries on one path";
    EXPECT_EQ (m.entries.size(), 4u);
}

// What a save does when the file name mended from the typed name is already someone else's: the files in
// the folder before, the names this instance saved before (each with values of its own), the typed name.
struct CollisionCase
{
    const char* label;
    // File names written into the folder before the manager scans it.
    std::vector<std::string> filesBefore;
    // Names this instance saves before the typed one, each with a gain of its own.
    std::vector<std::string> savedBefore;
    std::string typed;
    std::string expectedFile; // where the typed name's preset is written
};

void PrintTo (const CollisionCase& c, std::ostream* os)
{
    *os << c.label;
}

class SaveCollision : public TempHomeTest, public ::testing::WithParamInterface<CollisionCase>
{
};

// Existing files get a marker text, and each earlier save gets a distinct gain. Overwriting
// another preset's file therefore changes its text and fails the full folder comparison below.
TEST_P (SaveCollision, NeverDestroysAnotherPresetAndKeepsOneEntryPerPath)
{
    const auto& c = GetParam();
    fs::create_directories (presetDir());
    std::map<std::string, std::string> expectedTexts; // every file in the folder afterwards, by file name
    for (const auto& file : c.filesBefore)
    {
        expectedTexts[file] = "a preset kept in " + file + "\n";
        writeText (presetDir() / file, expectedTexts[file]);
    }

    ParamHost host;
    auto m = makeManager();
    double gain = 1.0;
    for (const auto& name : c.savedBefore)
    {
        host[kInputGain].Set (gain++);
        const int index = m.save (name, host);
        ASSERT_GE (index, 0) << name;
        // Records the text under whichever file the manager chose, copy number included.
        expectedTexts[fs::path (m.entries[static_cast<std::size_t> (index)].path).filename().string()]
            = PresetManager::toJson (name, host);
    }

    host[kInputGain].Set (gain);
    const auto countBefore = m.entries.size();
    const int index = m.save (c.typed, host);
    ASSERT_GE (index, 0);
    const auto& entry = m.entries[static_cast<std::size_t> (index)];
    EXPECT_EQ (entry.name, c.typed);
    EXPECT_EQ (entry.path, (presetDir() / c.expectedFile).string());
    const auto has = [] (const std::vector<std::string>& v, const std::string& s)
    { return std::find (v.begin(), v.end(), s) != v.end(); };
    // The list grows unless the typed name already belongs to an earlier save or matches a listed
    // file stem exactly.
    const bool resaved = has (c.savedBefore, c.typed) || has (c.filesBefore, c.typed + ".morl3");
    EXPECT_EQ (m.entries.size(), countBefore + (resaved ? 0 : 1));
    expectedTexts[c.expectedFile] = PresetManager::toJson (c.typed, host); // the name as typed

    std::map<std::string, std::string> texts;
    for (const auto& e : fs::directory_iterator (presetDir()))
        texts[e.path().filename().string()] = readText (e.path());
    // The whole folder must match: every other file is untouched, and no temporary or extra file
    // remains.
    EXPECT_EQ (texts, expectedTexts);

    std::set<std::string> paths;
    // No two entries may share a path.
    for (const auto& e : m.entries)
        EXPECT_TRUE (paths.insert (e.path).second) << "two entries on " << e.path;
}

// A mended name whose file is taken gets the first free " (n)" starting at 2, so a gap at 2 is
// filled before 3 is used. A listed "A:B.morl3" keeps its own file. A typed "A_B (2)" whose file
// is taken becomes "A_B (2) (2)". On a case-sensitive folder, keys.morl3 and Keys.morl3 are
// separate files.
INSTANTIATE_TEST_SUITE_P (Cases, SaveCollision,
    ::testing::Values (
        CollisionCase { "ANewNameInAnEmptyFolderTakesItsMendedFile", {}, {}, "A/B", "A_B.morl3" },
        CollisionCase {
            "TheMendedFileHoldsAnotherPresetOfTheFolder", { "A_B.morl3" }, {}, "A/B", "A_B (2).morl3" },
        CollisionCase { "TheMendedFileHoldsAnotherPresetColonInsteadOfSlash", { "A_B.morl3" }, {}, "A:B",
            "A_B (2).morl3" },
        CollisionCase {
            "TheFirstFreeCopyNumberIsTaken", { "A_B.morl3", "A_B (2).morl3" }, {}, "A?B", "A_B (3).morl3" },
        CollisionCase {
            "AGapInTheCopyNumbersIsFilled", { "A_B.morl3", "A_B (3).morl3" }, {}, "A|B", "A_B (2).morl3" },
        CollisionCase { "APresetSavedBeforeHoldsTheMendedFile", {}, { "A/B" }, "A_B", "A_B (2).morl3" },
        CollisionCase {
            "TwoNamesWithOneMendedFileSavedOneAfterTheOther", {}, { "A/B" }, "A:B", "A_B (2).morl3" },
        CollisionCase { "ReSavingAListedNameRewritesItsFile", { "Keys.morl3" }, {}, "Keys", "Keys.morl3" },
        CollisionCase { "ReSavingANameSavedBeforeRewritesItsFile", {}, { "Keys" }, "Keys", "Keys.morl3" },
        CollisionCase { "ReSavingANameThatTookACopyNumberKeepsThatFile", { "A_B.morl3" }, { "A/B" }, "A/B",
            "A_B (2).morl3" },
        CollisionCase { "AListedNameWithALegalColonKeepsItsOwnFile", { "A:B.morl3", "A_B.morl3" }, {}, "A:B",
            "A:B.morl3" },
        CollisionCase { "ANameTypedLikeACopyOfAnotherTakesACopyOfItsOwn", { "A_B.morl3" }, { "A/B" },
            "A_B (2)", "A_B (2) (2).morl3" },
        CollisionCase { "LetterCaseMakesAnotherFile", { "keys.morl3" }, {}, "Keys", "Keys.morl3" }),
    [] (const ::testing::TestParamInfo<CollisionCase>& info) { return std::string (info.param.label); });

// Names whose file name would pass the file system's 255 bytes: the stem is cut between characters so
// that the whole name fits, copy number included; the entry and the text keep the whole name.
const std::string kA249 (249, 'a');
// File names are capped at 255 bytes: 249 stem bytes plus ".morl3" (6 bytes). A multi-byte
// character that would cross byte 249 is dropped whole; 248 'a' plus é (2 bytes) would need 250,
// so it is cut. A copy number " (2)" takes 4 more bytes, leaving 245. "A/" plus 260 'b' mends to
// "A_" plus 247 'b'.
INSTANTIATE_TEST_SUITE_P (LongNames, SaveCollision,
    ::testing::Values (CollisionCase { "ANameThatJustFitsIsKept", {}, {}, kA249, kA249 + ".morl3" },
        CollisionCase {
            "ALongerNameIsCutToFitWithTheExtension", {}, {}, std::string (252, 'a'), kA249 + ".morl3" },
        CollisionCase { "ATwoByteCharacterAtTheCutStaysWhole", {}, {},
            std::string (248, 'a') + "\u00E9\u00E9\u00E9", std::string (248, 'a') + ".morl3" },
        CollisionCase { "AThreeByteCharacterAtTheCutStaysWhole", {}, {},
            std::string (247, 'a') + "\u20AC\u20AC", std::string (247, 'a') + ".morl3" },
        CollisionCase { "AFourByteCharacterAtTheCutStaysWhole", {}, {},
            std::string (246, 'a') + "\U0001F600b", std::string (246, 'a') + ".morl3" },
        CollisionCase { "ACharacterEndingAtTheCutIsKept", {}, {}, std::string (247, 'a') + "\u00E9\u00E9",
            std::string (247, 'a') + "\u00E9.morl3" },
        CollisionCase { "ACopyNumberCutsTheStemFurther", { kA249 + ".morl3" }, {}, std::string (252, 'a'),
            std::string (245, 'a') + " (2).morl3" },
        CollisionCase { "TwoLongNamesCutToOneStem", {}, { std::string (250, 'a') }, std::string (251, 'a'),
            std::string (245, 'a') + " (2).morl3" },
        CollisionCase { "ReSavingALongNameRewritesItsCutFile", {}, { std::string (252, 'a') },
            std::string (252, 'a'), kA249 + ".morl3" },
        CollisionCase { "AMendedLongName", {}, {}, "A/" + std::string (260, 'b'),
            "A_" + std::string (247, 'b') + ".morl3" }),
    [] (const ::testing::TestParamInfo<CollisionCase>& info) { return std::string (info.param.label); });

TEST_F (TempHomeTest, SavingUnderTheNameOfABuiltInAddsAUserEntry)
{
    ParamHost host;
    PresetManager m;
    m.init ({ { "Init", "\"Input Gain\": 1" } }, ".morl3");
    // A user save under a built-in's name gets its own entry, index 1. The built-in keeps its
    // empty path and its content.
    EXPECT_EQ (m.save ("Init", host), 1);
    EXPECT_TRUE (m.entries[0].path.empty());
    EXPECT_EQ (m.entries[0].content, "\"Input Gain\": 1");
}

TEST_F (TempHomeTest, OverwriteWritesTheEntryNameAndRefusesBadIndices)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "My.Mix.morl3", "old");
    ParamHost host;
    const auto m = makeManager();
    host[kOutputGain].Set (-3.5);
    // With one entry, -1, 1 and 1000 are all out of range.
    for (const int bad : { -1, 1, 1000 })
        EXPECT_FALSE (m.overwrite (bad, host)) << bad;
    ASSERT_TRUE (m.overwrite (0, host));
    const auto text = readText (presetDir() / "My.Mix.morl3");
    // The text is written under the entry's name, which is the file stem "My.Mix". Each value ends
    // up on a line of its own, as the search for "-3.5\n" shows.
    EXPECT_EQ (text, PresetManager::toJson ("My.Mix", host));
    EXPECT_NE (text.find ("\"Output Gain\": -3.5\n"), std::string::npos);
}

TEST_F (TempHomeTest, OverwriteOfAnImportedFileKeepsItWhereItIsWithItsPermissions)
{
    const auto outside = root() / "elsewhere" / "Dropped.morl3";
    fs::create_directories (outside.parent_path());
    // A file outside the preset folder, with mode 0640, is imported in place.
    writeText (outside, "\"Input Gain\": 1.5");
    fs::permissions (outside, fs::perms (0640));

    ParamHost host;
    auto m = makeManager();
    const int index = m.importFromPath (outside.string(), host);
    ASSERT_EQ (index, 0);
    host[kInputGain].Set (-2.0);
    ASSERT_TRUE (m.overwrite (index, host));
    // Overwrite writes back to the imported path and keeps its 0640 mode. It leaves no other file
    // in that folder and creates no copy in the preset folder.
    EXPECT_EQ (readText (outside), PresetManager::toJson ("Dropped", host));
    EXPECT_EQ (modeOf (outside), 0640u);
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator (outside.parent_path()))
        there.push_back (e.path().filename().string());
    EXPECT_EQ (there, std::vector<std::string> { "Dropped.morl3" });
}

TEST_F (TempHomeTest, ReplacingAFileKeepsItsAccessBitsButNeverSetIdBits)
{
    const auto path = root() / "Odd.morl3";
    // Replacing keeps the access bits but drops set-user-id and set-group-id: 04755 ends as 0755,
    // and 06750 as 0750.
    for (const unsigned mode : { 0600u, 04755u, 06750u })
    {
        writeText (path, "old");
        ASSERT_EQ (::chmod (path.c_str(), mode), 0);
        ASSERT_TRUE (PresetManager::writeFile (path.string(), "new"));
        EXPECT_EQ (modeOf (path), mode & 0777u) << std::oct << mode;
        EXPECT_EQ (readText (path), "new");
    }
}

TEST_F (TempHomeTest, OverwriteThroughALinkUpdatesTheLinkedFile)
{
    const auto target = root() / "real.txt";
    writeText (target, "\"Input Gain\": 1");
    fs::create_directories (presetDir());
    fs::create_symlink (target, presetDir() / "Linked.morl3");
    ParamHost host;
    const auto m = makeManager();
    ASSERT_EQ (names (m), std::vector<std::string> { "Linked" });
    host[kInputGain].Set (4.0);
    ASSERT_TRUE (m.overwrite (0, host));
    // The link stays a link, and the new text lands in the file it points to.
    EXPECT_TRUE (fs::is_symlink (presetDir() / "Linked.morl3"));
    EXPECT_EQ (readText (target), PresetManager::toJson ("Linked", host));
}

// --- Loading and importing --------------------------------------------------------------------------------

TEST_F (TempHomeTest, PresetsRoundTripThroughFiles)
{
    ParamHost host;
    // Every parameter moves away from its default, so a value lost in the round trip shows.
    morl3test::setAwayFromDefaults (host);
    host[kBand4Freq].Set (1234.5678);
    auto expected = host.values();
    // The text keeps limited precision: 1234.5678 comes back as 1234.57. Every other value must
    // return exactly.
    expected[kBand4Freq] = 1234.57;

    auto m = makeManager();
    ASSERT_EQ (m.save ("Everything", host), 0);
    ParamHost fresh;
    ASSERT_TRUE (makeManager().load (0, fresh));
    for (int i = 0; i < fresh.NParams(); ++i)
        EXPECT_EQ (fresh.value (i), expected[static_cast<std::size_t> (i)]) << fresh[i].GetName();
}

TEST_F (TempHomeTest, APartialTextChangesOnlyTheParametersItNames)
{
    fs::create_directories (presetDir());
    // The reader picks each "Name": number pair out of arbitrary text. Unknown keys are ignored,
    // and parameters not named, such as Input Gain at 4.5, keep their values.
    writeText (presetDir() / "Part.morl3",
        "whatever \"Drive Mode\": 2.6 and \"Band 3 Slope\": 2.5, \"Band 3 Freq\": 10\n"
        "\"Comp Ratio\": 1e6 \"Unknown Key\": 5");
    ParamHost host;
    host[kInputGain].Set (4.5);
    const auto m = makeManager();
    auto expected = host.values();
    // 2.6 is rounded to the step. 2.5 rounds away from zero to 3. 10 is raised to the 20 minimum,
    // and 1e6 is lowered to the 24 maximum.
    expected[kDriveMode] = 3; // rounded to the step
    expected[kBand3Slope] = 3; // halves away from zero
    expected[kBand3Freq] = 20; // limited to the range
    expected[kCompRatio] = 24;
    ASSERT_TRUE (m.load (0, host));
    EXPECT_EQ (host.values(), expected);
}

TEST_F (TempHomeTest, NaNKeepsTheCurrentValueAndInfinitiesGoToTheRangeEnds)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "Odd.morl3",
        "\"Input Gain\": nan, \"Output Gain\": -nan, \"Band 1 Freq\": inf, \"Comp Threshold\": -infinity,"
        " \"Drive Mix\": 1e999, \"Band 1 Slope\": INF");
    ParamHost host;
    host[kInputGain].Set (3.0);
    host[kOutputGain].Set (-2.0);
    host[kDriveMix].Set (40.0);
    const auto m = makeManager();
    ASSERT_TRUE (m.load (0, host));
    EXPECT_EQ (host.value (kInputGain), 3.0);
    EXPECT_EQ (host.value (kOutputGain), -2.0);
    EXPECT_EQ (host.value (kBand1Freq), 20000.0);
    EXPECT_EQ (host.value (kCompThreshold), -64.0);
    EXPECT_EQ (host.value (kDriveMix), 40.0) << "out of the range of a double: fallback";
    EXPECT_EQ (host.value (kBand1Slope), 4.0);
    // However the text was written, no parameter may end up NaN or infinite.
    for (const double v : host.values())
        EXPECT_TRUE (std::isfinite (v));
}

TEST_F (TempHomeTest, LoadRefusesBadIndicesAndUnreadableFiles)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "Gone.morl3", "\"Input Gain\": 5");
    writeText (presetDir() / "Empty.morl3", "");
    writeText (presetDir() / "Other.morl3", "a file of another kind");
    ParamHost host;
    const auto m = makeManager();
    // The listing is taken before Gone.morl3 is removed, so entry 1 points at a file that no
    // longer exists.
    ASSERT_EQ (names (m), (std::vector<std::string> { "Empty", "Gone", "Other" }));
    fs::remove (presetDir() / "Gone.morl3");
    const auto before = host.values();
    // -1 and 3 (one past the last entry) are refused.
    for (const int bad : { -1, 3 })
        EXPECT_FALSE (m.load (bad, host)) << bad;
    EXPECT_FALSE (m.load (0, host)) << "empty file";
    EXPECT_FALSE (m.load (1, host)) << "removed after the scan";
    // A readable file that names no parameter counts as loaded but changes nothing.
    EXPECT_TRUE (m.load (2, host)) << "readable but names nothing";
    EXPECT_EQ (host.values(), before);
}

TEST_F (TempHomeTest, ImportAppliesTheFileAndAddsItOnce)
{
    fs::create_directories (presetDir());
    writeText (presetDir() / "In.morl3", "\"Input Gain\": 1");
    const auto outside = root() / "drop" / "Take.Two.morl3";
    fs::create_directories (outside.parent_path());
    writeText (outside, "\"Input Gain\": 2");

    ParamHost host;
    auto m = makeManager();
    // Importing an outside file applies it and appends it at index 1, keeping the list unsorted.
    // Importing it again returns the same index without adding a second entry.
    EXPECT_EQ (m.importFromPath (outside.string(), host), 1);
    EXPECT_EQ (host.value (kInputGain), 2.0);
    EXPECT_EQ (m.importFromPath (outside.string(), host), 1);
    // Importing a path already in the list applies that entry again (gain back to 1) and returns
    // its index.
    EXPECT_EQ (m.importFromPath (m.entries[0].path, host), 0) << "already in the list by its path";
    EXPECT_EQ (host.value (kInputGain), 1.0);
    EXPECT_EQ (names (m), (std::vector<std::string> { "In", "Take.Two" }));
    EXPECT_EQ (m.entries[1].path, outside.string());
    EXPECT_TRUE (fs::exists (outside)) << "the file is not copied or moved";
    EXPECT_FALSE (fs::exists (presetDir() / "Take.Two.morl3"));

    const auto other = root() / "drop" / "notes.txt";
    writeText (other, "nothing of ours");
    // Import doesn't check the extension: notes.txt is listed at index 2 but applies no value.
    EXPECT_EQ (m.importFromPath (other.string(), host), 2) << "the extension is the strip's business";
    EXPECT_EQ (host.value (kInputGain), 1.0);
}

TEST_F (TempHomeTest, ImportOfAMissingOrEmptyFileChangesNothing)
{
    writeText (root() / "empty.morl3", "");
    ParamHost host;
    auto m = makeManager();
    const auto before = host.values();
    // A missing file, an empty file, a folder and an empty path each give -1 and add no entry.
    EXPECT_EQ (m.importFromPath ((root() / "missing.morl3").string(), host), -1);
    EXPECT_EQ (m.importFromPath ((root() / "empty.morl3").string(), host), -1);
    EXPECT_EQ (m.importFromPath (root().string(), host), -1) << "a folder";
    EXPECT_EQ (m.importFromPath ("", host), -1);
    EXPECT_TRUE (m.entries.empty());
    EXPECT_EQ (host.values(), before);
}

// --- Hostile files: nothing hangs, nothing floods
// --------------------------------------------------------------

TEST_F (TempHomeTest, FifosDevicesAndHugeFilesAreRefusedWithoutHanging)
{
    fs::create_directories (presetDir());
    // A fifo and links to character devices would block or never end if opened and read naively.
    // Huge is one byte over kMaxFileBytes.
    ASSERT_EQ (::mkfifo ((presetDir() / "Fifo.morl3").c_str(), 0644), 0);
    fs::create_symlink ("/dev/zero", presetDir() / "Zero.morl3");
    fs::create_symlink ("/dev/tty", presetDir() / "Tty.morl3");
    {
        std::string big (static_cast<std::size_t> (PresetManager::kMaxFileBytes) + 1, ' ');
        // The first 18 bytes become "\"Input Gain\": 9,  ", so a file that gets read sets the gain
        // to 9.
        big.replace (0, 18, "\"Input Gain\": 9,  ");
        writeText (presetDir() / "Huge.morl3", big);
        big.pop_back();
        // Dropping the last byte leaves Large exactly at the limit, which must still load.
        writeText (presetDir() / "Large.morl3", big); // exactly at the limit: still a preset
    }

    // The checks run in a child with an alarm, so a hang ends as -SIGALRM instead of stopping the
    // suite. Each failing check returns its own code: 10 for the listing, 20+i for load or import,
    // 30+i for readFile, 40 and 41 for the gain.
    const int rc = inChild (
        [this]
        {
            ::alarm (20); // a blocking open or read ends the child with SIGALRM
            ParamHost host;
            auto m = makeManager();
            if (names (m) != std::vector<std::string> { "Fifo", "Huge", "Large", "Tty", "Zero" })
                return 10;
            // Indices 0, 1, 3 and 4 are Fifo, Huge, Tty and Zero; 2 is Large, which must load.
            for (const int i : { 0, 1, 3, 4 })
            {
                if (m.load (i, host)
                    || m.importFromPath (m.entries[static_cast<std::size_t> (i)].path, host) != -1)
                    return 20 + i;
                if (!PresetManager::readFile (m.entries[static_cast<std::size_t> (i)].path).empty())
                    return 30 + i;
            }
            // None of the refused files may have changed the gain.
            if (host.value (kInputGain) != 0.0)
                return 40;
            if (!m.load (2, host) || host.value (kInputGain) != 9.0)
                return 41;
            return 0;
        });
    EXPECT_EQ (rc, 0) << (rc == -SIGALRM ? "hung" : "wrong result");
}

// --- NUL bytes
// -------------------------------------------------------------------------------------------------

TEST_F (TempHomeTest, PathsAndNamesWithANulByteAreRefusedEverywhere)
{
    ParamHost host;
    auto m = makeManager();
    const std::string dir = m.userDir;
    writeText (presetDir() / "x", "\"Input Gain\": 3");
    writeText (presetDir() / "a.morl3", "\"Input Gain\": 3");
    // Builds a string with an embedded NUL. A call that passed it to the system would cut it at
    // the NUL and reach "x", "evil" or "made".
    const auto nul = [] (std::string a, const std::string& b) { return a + std::string (1, '\0') + b; };

    // readFile gives "" even though the part before the NUL names an existing file.
    EXPECT_EQ (PresetManager::readFile (nul (dir + "/x", ".morl3")), "");
    EXPECT_EQ (m.importFromPath (nul (dir + "/x", "junk"), host), -1);
    EXPECT_TRUE (PresetManager::listFiles (nul (dir, "/sub"), ".morl3").empty());
    EXPECT_TRUE (PresetManager::listFiles (dir, nul (".morl3", "")).empty());

    EXPECT_FALSE (PresetManager::writeFile (nul (dir + "/y", ".morl3"), "text"));
    EXPECT_EQ (m.save (nul ("evil", "/../../../x"), host), -1);
    // mkdirRecursive returns nothing to check; the check is that "made" does not exist afterwards.
    PresetManager::mkdirRecursive (nul ((root() / "made").string(), "/deeper"));

    EXPECT_TRUE (m.entries.empty());
    EXPECT_EQ (host.value (kInputGain), 0.0);
    EXPECT_FALSE (fs::exists (presetDir() / "y"));
    EXPECT_FALSE (fs::exists (presetDir() / "evil.morl3"));
    EXPECT_FALSE (fs::exists (presetDir() / "evil"));
    EXPECT_FALSE (fs::exists (root() / "made"));
    // The real file "x" keeps its text.
    EXPECT_EQ (readText (presetDir() / "x"), "\"Input Gain\": 3");
}

// --- Atomic writes
// -------------------------------------------------------------------------------------------

TEST_F (TempHomeTest, AFailedWriteLeavesTheOldFileByteIdenticalAndReportsFailure)
{
    ParamHost host;
    auto m = makeManager();
    ASSERT_EQ (m.save ("Keep", host), 0);
    const auto path = presetDir() / "Keep.morl3";
    // The saved file is replaced by hand, so any later write shows up as a change in these exact
    // bytes.
    const std::string old = "{ \"Input Gain\": 1.5 } an old file the user cares about\n";
    writeText (path, old);

    // A file-size limit below the preset's size makes the write itself fail (root ignores permissions).
    const int rc = inChild (
        [&]
        {
            ::signal (SIGXFSZ, SIG_IGN);
            // A 512-byte file-size limit makes writing a whole preset fail, while small writes
            // still pass. 99 reports that the limit could not be set.
            const rlimit limit { 512, 512 };
            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                return 99;
            host[kInputGain].Set (7.0);
            if (m.save ("Keep", host) != -1)
                return 1;
            if (m.overwrite (0, host))
                return 2;
            if (m.save ("Never Written", host) != -1 || m.entries.size() != 1)
                return 6; // a failed save of a new name adds no entry
            // A 4096-byte write to an existing path fails, and the old bytes must stay unchanged.
            if (PresetManager::writeFile (path.string(), std::string (4096, 'x')))
                return 3;
            if (PresetManager::readFile (path.string()) != old)
                return 4;
            const auto small = (presetDir() / "Small.morl3").string(); // within the limit writes still work
            if (!PresetManager::writeFile (small, "small") || PresetManager::readFile (small) != "small")
                return 5;
            fs::remove (small);
            return 0;
        });
    ASSERT_EQ (rc, 0);
    // Back in the parent: the old bytes are intact, and the failed writes left no temporary files
    // in the folder.
    EXPECT_EQ (readText (path), old);
    std::vector<std::string> inFolder;
    for (const auto& e : fs::directory_iterator (presetDir()))
        inFolder.push_back (e.path().filename().string());
    EXPECT_EQ (inFolder, std::vector<std::string> { "Keep.morl3" }) << "temporary files are removed";
}

TEST_F (TempHomeTest, AWriteThatCannotReplaceItsTargetFailsCleanly)
{
    // A folder sits where the file should go, so the file cannot replace it.
    fs::create_directories (root() / "target.morl3");
    writeText (root() / "target.morl3" / "inside", "keep");
    EXPECT_FALSE (PresetManager::writeFile ((root() / "target.morl3").string(), "text"));
    EXPECT_FALSE (PresetManager::writeFile ((root() / "no/such/folder/x.morl3").string(), "text"));
    EXPECT_FALSE (PresetManager::writeFile ("", "text"));
    // None of the three failures may add or remove anything in the tree.
    EXPECT_EQ (tree(), (std::vector<std::string> { "home", "target.morl3", "target.morl3/inside" }));
}

TEST_F (TempHomeTest, ANewFileGetsTheUsualPermissions)
{
    // Under umask 022 a new file must come out 0644.
    const auto oldMask = ::umask (022);
    const bool written = PresetManager::writeFile ((root() / "n.morl3").string(), "text");
    ::umask (oldMask);
    ASSERT_TRUE (written);
    EXPECT_EQ (modeOf (root() / "n.morl3"), 0644u);
    EXPECT_EQ (readText (root() / "n.morl3"), "text");
}
