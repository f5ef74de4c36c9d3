// SPDX-License-Identifier: GPL-3.0-or-later
// The module's class factory.
#include "PluginFactory.h"

#include <cstring>
#include <mutex>

namespace iplug
{
using Steinberg::int32;
using Steinberg::kInvalidArgument;
using Steinberg::kResultOk;
using Steinberg::tresult;

namespace
{
// The factory pointer and every reference count change share this lock, so a host that asks for the
// factory on one thread while releasing it on another never sees a dying factory.
std::mutex& factoryMutex()
{
    // A function-local static is built on first use with thread-safe initialisation, so the lock
    // exists before any entry point runs, whatever order the module's statics are set up in.
    static std::mutex m;
    return m;
}
// The one live factory or null; read and written only under the lock, and cleared by release once
// the last reference goes.
PluginFactory* gFactory = nullptr;
} // namespace

Steinberg::IPluginFactory* PluginFactory::GetOrCreate (
    const Steinberg::PFactoryInfo& info, const std::function<void (PluginFactory&)>& registerClasses)
{
    std::lock_guard lock (factoryMutex());
    if (gFactory != nullptr)
    {
        // The count is raised directly because addRef would take the same non-recursive mutex
        // again and deadlock.
        ++gFactory->mRefCount;
        return gFactory;
    }
    // The host calls this through a C entry point: running out of memory gives no factory, never an
    // exception.
    PluginFactory* factory = nullptr;
    try
    {
        factory = new PluginFactory (info);
        // Runs with the lock held, so registration must not call addRef, release or GetOrCreate on
        // this thread.
        registerClasses (*factory);
    }
    catch (...)
    {
        // If the allocation itself threw, factory is still null and the delete does nothing.
        delete factory;
        return nullptr;
    }
    // Published only after registration succeeded; the new factory's count of 1 is the caller's
    // reference.
    gFactory = factory;
    return factory;
}

void PluginFactory::RegisterClass (const Steinberg::PClassInfo2& info, CreateFunc create, void* context)
{
    // No check for a repeated cid; createInstance uses the first entry that matches.
    mClasses.push_back ({ info, create, context });
}

const PluginFactory::Entry* PluginFactory::entry (int32 index) const
{
    // A negative or past-the-end index gives null, which every getClassInfo variant reports as
    // kInvalidArgument.
    return index >= 0 && index < static_cast<int32> (mClasses.size())
        ? &mClasses[static_cast<std::size_t> (index)]
        : nullptr;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo (Steinberg::PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = mInfo;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses()
{
    return static_cast<int32> (mClasses.size());
}

tresult PLUGIN_API PluginFactory::getClassInfo (int32 index, Steinberg::PClassInfo* info)
{
    const Entry* e = entry (index);
    if (e == nullptr || info == nullptr)
        return kInvalidArgument;
    // The cid is raw bytes, not a string, so it is copied whole; the text fields are cut to the
    // destination sizes.
    std::memcpy (info->cid, e->info.cid, sizeof (Steinberg::TUID));
    info->cardinality = e->info.cardinality;
    Steinberg::strncpy8 (info->category, e->info.category, Steinberg::PClassInfo::kCategorySize);
    Steinberg::strncpy8 (info->name, e->info.name, Steinberg::PClassInfo::kNameSize);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2 (int32 index, Steinberg::PClassInfo2* info)
{
    const Entry* e = entry (index);
    if (e == nullptr || info == nullptr)
        return kInvalidArgument;
    *info = e->info;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode (int32 index, Steinberg::PClassInfoW* info)
{
    const Entry* e = entry (index);
    if (e == nullptr || info == nullptr)
        return kInvalidArgument;
    info->fromAscii (e->info);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance (
    Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    for (const Entry& e : mClasses)
    {
        // Class ids are compared as TUID-sized byte blocks.
        if (std::memcmp (e.info.cid, cid, sizeof (Steinberg::TUID)) != 0)
            continue;
        Steinberg::FUnknown* instance = e.create (e.context);
        if (instance == nullptr)
            return Steinberg::kOutOfMemory;
        const tresult result = instance->queryInterface (iid, obj);
        instance->release(); // the creation reference; the caller holds the one queryInterface added
        if (result != kResultOk)
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return kResultOk;
    }
    // No registered class has that cid.
    return Steinberg::kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext (Steinberg::FUnknown*)
{
    return Steinberg::kNotImplemented;
}

tresult PLUGIN_API PluginFactory::queryInterface (const Steinberg::TUID iid, void** obj)
{
    using namespace Steinberg;
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual (iid, IPluginFactory3::iid)
        || FUnknownPrivate::iidEqual (iid, IPluginFactory2::iid)
        || FUnknownPrivate::iidEqual (iid, IPluginFactory::iid)
        || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

Steinberg::uint32 PLUGIN_API PluginFactory::addRef()
{
    std::lock_guard lock (factoryMutex());
    return ++mRefCount;
}

Steinberg::uint32 PLUGIN_API PluginFactory::release()
{
    {
        std::lock_guard lock (factoryMutex());
        // The count reaches zero and gFactory is cleared within one locked section. A GetOrCreate
        // that runs after that section creates a fresh factory instead of reviving this one.
        if (--mRefCount > 0)
            return mRefCount;
        if (gFactory == this)
            gFactory = nullptr;
    }
    // Deleted outside the lock; no reference to this object remains.
    delete this;
    return 0;
}
} // namespace iplug
