// SPDX-License-Identifier: GPL-3.0-or-later
// An Xvfb of the test's own, for screens the shared test server does not have (a second screen, other
// depths) or extensions switched off. DISPLAY points at it while the object lives.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morl3test
{
class PrivateXServer
{
public:
    /// Starts Xvfb with the arguments (e.g. "-screen", "0", "640x480x16") on a display number it picks
    /// itself; Running() is false when it could not be started within a few seconds.
    explicit PrivateXServer (const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        mPid = fork();
        if (mPid == 0)
        {
            dup2 (fds[1], 3);
            const int null = open ("/dev/null", O_RDWR);
            dup2 (null, 1);
            dup2 (null, 2);
            std::vector<std::string> all { "Xvfb", "-displayfd", "3", "-nolisten", "tcp" };
            all.insert (all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            execvp ("Xvfb", argv.data());
            _exit (127);
        }
        close (fds[1]);
        // Xvfb writes its display number once it takes connections.
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        for (char ch = 0; poll (&p, 1, 5000) > 0 && read (fds[0], &ch, 1) == 1 && ch != '\n';)
            number += ch;
        close (fds[0]);
        if (number.empty())
            return;
        if (const char* old = std::getenv ("DISPLAY"))
            mOldDisplay = old;
        mHadDisplay = std::getenv ("DISPLAY") != nullptr;
        mName = ":" + number;
        setenv ("DISPLAY", mName.c_str(), 1);
    }
    ~PrivateXServer()
    {
        if (!mName.empty())
        {
            if (mHadDisplay)
                setenv ("DISPLAY", mOldDisplay.c_str(), 1);
            else
                unsetenv ("DISPLAY");
        }
        if (mPid > 0)
        {
            kill (mPid, SIGTERM);
            waitpid (mPid, nullptr, 0);
        }
    }
    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

    bool Running() const noexcept { return !mName.empty(); }
    const std::string& Name() const noexcept { return mName; }

private:
    pid_t mPid = -1;
    std::string mName, mOldDisplay;
    bool mHadDisplay = false;
};
} // namespace morl3test
