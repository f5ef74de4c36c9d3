// SPDX-License-Identifier: GPL-3.0-or-later
// Runs code with division by zero, invalid operations and overflow trapping, as on a host's audio thread
// that unmasks them, and tells which trap fired instead of letting SIGFPE end the test program.
#pragma once

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

namespace morl3test
{
namespace detail
{
inline thread_local sigjmp_buf* tTrapReturn = nullptr;
inline thread_local int tTrapCode = 0;

inline void onFloatingPointTrap (int, siginfo_t* info, void*)
{
    tTrapCode = info->si_code;
    siglongjmp (*tTrapReturn, 1);
}

inline std::string trapName (int code)
{
    switch (code)
    {
    case FPE_FLTDIV:
        return "division by zero";
    case FPE_FLTINV:
        return "invalid operation";
    case FPE_FLTOVF:
        return "overflow";
    default:
        return "floating-point trap " + std::to_string (code);
    }
}
} // namespace detail

/** Runs body on a thread of its own with FE_DIVBYZERO, FE_INVALID and FE_OVERFLOW unmasked. Gives the trap
    that ended body early ("division by zero", "invalid operation", "overflow"), or "" when none fired.
    A body a trap ended leaves whatever it worked on half done: only destroy it afterwards. */
template <typename Body> std::string trapDuring (Body&& body)
{
    std::string trap;
    std::thread thread (
        [&trap, &body]
        {
            struct sigaction action
            {
            }, previous {};
            action.sa_sigaction = detail::onFloatingPointTrap;
            action.sa_flags = SA_SIGINFO;
            sigemptyset (&action.sa_mask);
            sigaction (SIGFPE, &action, &previous);
            sigjmp_buf back;
            detail::tTrapReturn = &back;
            std::feclearexcept (FE_ALL_EXCEPT);
            if (sigsetjmp (back, 1) == 0)
            {
                feenableexcept (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
                std::forward<Body> (body)();
                fedisableexcept (FE_ALL_EXCEPT);
            }
            else
            {
                fedisableexcept (FE_ALL_EXCEPT);
                trap = detail::trapName (detail::tTrapCode);
            }
            std::feclearexcept (FE_ALL_EXCEPT);
            sigaction (SIGFPE, &previous, nullptr);
        });
    thread.join();
    return trap;
}
} // namespace morl3test
