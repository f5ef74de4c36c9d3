// SPDX-License-Identifier: GPL-3.0-or-later
// Detached threads that hold their module mapped, and give it up only after their last instruction of it.
#include "services/ModuleThread.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <memory>
#include <new>

namespace BrisvaleAudio::detail
{
namespace
{

// A thread cannot drop its module reference itself: dlclose would return into code that may be gone. The
// C library calls the destructors of thread-specific keys after the thread's start routine has returned,
// and dlclose itself is registered as this key's destructor, so the reference goes with the thread's last
// call, made from the C library. (dlclose returns an int where a key destructor returns nothing; the
// caller ignores the register, as the x86-64 calling convention allows.)
class ModuleReleaseKey
{
public:
    ModuleReleaseKey() noexcept
    {
        const auto release = reinterpret_cast<void (*) (void*)> (reinterpret_cast<void (*)()> (&::dlclose));
        mValid = ::pthread_key_create (&mKey, release) == 0;
    }

    // Runs when the module is unmapped: no thread holds a reference any more, and the C library has already
    // cleared the value of the one whose release is unmapping it. (At process exit, a thread still blocked
    // keeps its reference: the process ends with it.)
    ~ModuleReleaseKey()
    {
        if (mValid)
            ::pthread_key_delete (mKey);
    }

    ModuleReleaseKey (const ModuleReleaseKey&) = delete;
    ModuleReleaseKey& operator= (const ModuleReleaseKey&) = delete;

    bool valid() const noexcept { return mValid; }

    // [the holding thread] Should this fail (out of memory), the module simply stays mapped.
    void handOver (void* module) const noexcept { ::pthread_setspecific (mKey, module); }

private:
    pthread_key_t mKey {};
    bool mValid = false;
};

ModuleReleaseKey& releaseKey() noexcept
{
    static ModuleReleaseKey key;
    return key;
}

struct ThreadStart
{
    std::function<void()> work;
    void* module; // this thread's own reference; null when this code is part of the program itself
};

void* runThread (void* arg) noexcept
{
    {
        const std::unique_ptr<ThreadStart> start (static_cast<ThreadStart*> (arg));
        if (start->module != nullptr)
            releaseKey().handOver (start->module);
        try
        {
            start->work();
        }
        catch (...)
        {
        }
    }
    return nullptr; // from here on only the C library runs, and it releases the module last
}

// A new reference to the shared object holding this code, for a thread to keep. The program itself is never
// unloaded and needs none: then module stays null and the result is true.
bool holdThisModule (void*& module) noexcept
{
    module = nullptr;
    Dl_info info {};
    link_map* map = nullptr;
    const auto* code = reinterpret_cast<void*> (&runThread);
    if (::dladdr1 (code, &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
        return false;
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return true;
    module = ::dlopen (map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    return module != nullptr;
}

} // namespace

bool startDetachedModuleThread (std::function<void()> work) noexcept
{
    void* module = nullptr;
    if (!holdThisModule (module))
        return false;
    // Here the caller's own reference keeps the module mapped, so it may be released directly.
    const auto giveUp = [module]
    {
        if (module != nullptr)
            ::dlclose (module);
        return false;
    };
    if (module != nullptr && !releaseKey().valid())
        return giveUp();

    auto* start = new (std::nothrow) ThreadStart { std::move (work), module };
    if (start == nullptr)
        return giveUp();

    pthread_attr_t attributes;
    if (::pthread_attr_init (&attributes) != 0)
    {
        delete start;
        return giveUp();
    }
    ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int created = ::pthread_create (&thread, &attributes, runThread, start);
    ::pthread_attr_destroy (&attributes);
    if (created != 0)
    {
        delete start;
        return giveUp();
    }
    return true;
}

} // namespace BrisvaleAudio::detail
