// SPDX-License-Identifier: GPL-3.0-or-later
// Every test program that links the support library runs with HOME pointing at a fresh temporary
// folder (removed at exit) and without XDG_DATA_HOME, so plug-in instances created by tests scan and
// create their preset folder there, never in the real user's home.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string gTemporaryHome;

void removeTemporaryHome()
{
    std::error_code ignored;
    std::filesystem::remove_all (gTemporaryHome, ignored);
}

struct TemporaryHome
{
    TemporaryHome()
    {
        char pattern[] = "/tmp/morl3-test-home-XXXXXX";
        if (const char* dir = ::mkdtemp (pattern))
        {
            gTemporaryHome = dir;
            ::setenv ("HOME", dir, 1);
            std::atexit (removeTemporaryHome);
        }
        else
        {
            ::setenv ("HOME", "", 1); // an empty HOME means no user presets at all
        }
        ::unsetenv ("XDG_DATA_HOME");
    }
} gTemporaryHomeInstaller;
} // namespace
