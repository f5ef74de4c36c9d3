// SPDX-License-Identifier: GPL-3.0-or-later
// The order of the file calls of a preset save, recorded by wrapping write, fsync, close and rename in this
// program: the new file is complete on the disk and closed before it takes the preset's name, so a crash
// at any moment leaves either the old preset or the new one, never an empty or partial file.
#include "CaseName.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
struct FileCall
{
    std::string op; // "write", "fsync", "close" or "rename"
    std::string path; // the file the descriptor is open on; for rename the old name
    std::string to; // rename only: the new name
};

bool gRecording = false;
std::vector<FileCall>* gCalls = nullptr;

std::string pathOfDescriptor (int fd)
{
    char link[64], target[PATH_MAX];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink (link, target, sizeof (target) - 1);
    return n > 0 ? std::string (target, static_cast<std::size_t> (n)) : std::string();
}

std::string canonical (const char* path)
{
    char resolved[PATH_MAX];
    return ::realpath (path, resolved) != nullptr ? std::string (resolved) : std::string (path);
}

template <typename F> F next (const char* name)
{
    return reinterpret_cast<F> (::dlsym (RTLD_NEXT, name));
}

/// Records one call while a test records; the flag is off while recording, so the wrappers' own calls
/// are not recorded.
void record (const char* op, std::string path, std::string to = {})
{
    if (!gRecording || gCalls == nullptr)
        return;
    gRecording = false;
    gCalls->push_back ({ op, std::move (path), std::move (to) });
    gRecording = true;
}
} // namespace

extern "C" ssize_t write (int fd, const void* buf, size_t n)
{
    if (gRecording)
        record ("write", pathOfDescriptor (fd));
    static const auto real = next<ssize_t (*) (int, const void*, size_t)> ("write");
    return real (fd, buf, n);
}

extern "C" int fsync (int fd)
{
    if (gRecording)
        record ("fsync", pathOfDescriptor (fd));
    static const auto real = next<int (*) (int)> ("fsync");
    return real (fd);
}

extern "C" int close (int fd)
{
    if (gRecording)
        record ("close", pathOfDescriptor (fd));
    static const auto real = next<int (*) (int)> ("close");
    return real (fd);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    if (gRecording)
        record ("rename", canonical (from), to);
    static const auto real = next<int (*) (const char*, const char*)> ("rename");
    return real (from, to);
}

namespace
{
using BrisvaleAudio::PresetManager;
using morl3test::ParamHost;
using morl3test::readText;
using morl3test::TempHomeTest;
using morl3test::writeText;

/// Turns the recording on for its life.
class FileCallRecorder
{
public:
    FileCallRecorder()
    {
        gCalls = &mCalls;
        gRecording = true;
    }
    ~FileCallRecorder() { stop(); }
    FileCallRecorder (const FileCallRecorder&) = delete;
    FileCallRecorder& operator= (const FileCallRecorder&) = delete;

    const std::vector<FileCall>& stop()
    {
        gRecording = false;
        gCalls = nullptr;
        return mCalls;
    }

private:
    std::vector<FileCall> mCalls;
};

std::string describe (const std::vector<FileCall>& calls)
{
    std::string s;
    for (const auto& c : calls)
        s += c.op + " " + c.path + (c.to.empty() ? "" : " -> " + c.to) + "\n";
    return s;
}

struct SaveOrderCase
{
    const char* what;
    bool fileExists; // a preset of the name is on the disk already
    bool overwrite; // through overwrite() of the listed entry instead of save()
};

void PrintTo (const SaveOrderCase& c, std::ostream* os)
{
    *os << c.what;
}

class PresetSaveOrder : public TempHomeTest, public ::testing::WithParamInterface<SaveOrderCase>
{
};

TEST_P (PresetSaveOrder, SyncsAndClosesTheNewFileBeforeItTakesThePresetsName)
{
    const auto& c = GetParam();
    ParamHost host;
    const auto file = presetDir() / "Keys.morl3";
    if (c.fileExists)
    {
        makeManager(); // makes the folder
        writeText (file, "old");
    }
    auto m = makeManager();
    ASSERT_EQ (m.entries.size(), c.fileExists ? 1u : 0u);
    host[BrisvaleAudio::kInputGain].Set (6.0);

    std::vector<FileCall> calls;
    {
        FileCallRecorder recorder;
        if (c.overwrite)
            ASSERT_TRUE (m.overwrite (0, host));
        else
            ASSERT_EQ (m.save ("Keys", host), 0);
        calls = recorder.stop();
    }
    ASSERT_EQ (readText (file), PresetManager::toJson ("Keys", host));

    // The one rename onto the preset's file names the new file.
    int renameAt = -1;
    for (int i = 0; i < static_cast<int> (calls.size()); ++i)
        if (calls[std::size_t (i)].op == "rename")
        {
            ASSERT_EQ (renameAt, -1) << describe (calls);
            renameAt = i;
        }
    ASSERT_GE (renameAt, 0) << describe (calls);
    const FileCall& rename = calls[std::size_t (renameAt)];
    EXPECT_EQ (std::filesystem::path (rename.to), file);
    const std::string temp = rename.path;
    EXPECT_EQ (std::filesystem::path (temp).parent_path(), std::filesystem::canonical (presetDir()))
        << "the new file is made beside the preset, so the rename cannot cross file systems";

    // On the new file: its writes, then fsync, then close, all before the rename; nothing after it.
    int lastWrite = -1, fsyncAt = -1, closeAt = -1;
    for (int i = 0; i < static_cast<int> (calls.size()); ++i)
    {
        const FileCall& call = calls[std::size_t (i)];
        if (call.path != temp || call.op == "rename")
            continue;
        EXPECT_LT (i, renameAt) << call.op << " after the rename:\n" << describe (calls);
        if (call.op == "write")
        {
            lastWrite = i;
            EXPECT_EQ (fsyncAt, -1) << "written after its fsync:\n" << describe (calls);
        }
        else if (call.op == "fsync" && fsyncAt < 0)
            fsyncAt = i;
        else if (call.op == "close")
            closeAt = i;
    }
    EXPECT_GE (lastWrite, 0) << describe (calls);
    EXPECT_GT (fsyncAt, lastWrite) << "the new file's text is on the disk before anything else:\n"
                                   << describe (calls);
    EXPECT_GT (closeAt, fsyncAt) << describe (calls);
    EXPECT_LT (closeAt, renameAt) << "closed (its last write errors seen) before the rename:\n"
                                  << describe (calls);
}

INSTANTIATE_TEST_SUITE_P (Saves, PresetSaveOrder,
    ::testing::Values (SaveOrderCase { "a new preset", false, false },
        SaveOrderCase { "saved over a preset on the disk", true, false },
        SaveOrderCase { "an overwrite of a listed preset", true, true }),
    morl3test::CaseName {});
} // namespace
