// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Threads that may outlive the host's hold on this module: each keeps the module mapped until it has ended.

#include <functional>

namespace BrisvaleAudio::detail
{

/** [any] Runs work on a detached thread of its own. The thread holds a reference of its own to the shared
    object this code is linked into, so a host that unloads the module meanwhile only gives up its own
    reference; the module is unmapped once the thread has ended, and no instruction of it runs after that.
    False when the thread or the reference cannot be had; work is then not run. */
bool startDetachedModuleThread (std::function<void()> work) noexcept;

} // namespace BrisvaleAudio::detail
