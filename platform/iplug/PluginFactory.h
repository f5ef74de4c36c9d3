// SPDX-License-Identifier: GPL-3.0-or-later
// The module's class factory (IPluginFactory3): one per process, created on first request and
// destroyed with the host's last reference.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <functional>
#include <vector>

namespace iplug
{
class PluginFactory final : public Steinberg::IPluginFactory3
{
public:
    using CreateFunc = Steinberg::FUnknown* (*)(void* context);

    /// Returns the process's factory with one more reference, creating it (and running `registerClasses`
    /// on it) when none exists; null when that runs out of memory. Thread-safe.
    static Steinberg::IPluginFactory* GetOrCreate (
        const Steinberg::PFactoryInfo& info, const std::function<void (PluginFactory&)>& registerClasses);

    void RegisterClass (const Steinberg::PClassInfo2& info, CreateFunc create, void* context = nullptr);

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (
        Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2 (
        Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (
        Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    explicit PluginFactory (const Steinberg::PFactoryInfo& info)
        : mInfo (info)
    {
    }
    ~PluginFactory() = default;

    struct Entry
    {
        Steinberg::PClassInfo2 info;
        CreateFunc create;
        void* context;
    };
    const Entry* entry (Steinberg::int32 index) const;

    Steinberg::PFactoryInfo mInfo;
    std::vector<Entry> mClasses;
    Steinberg::uint32 mRefCount = 1; // guarded by the factory mutex
};
} // namespace iplug
