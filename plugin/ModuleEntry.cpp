// SPDX-License-Identifier: GPL-3.0-or-later
// The module's face to the host: load and unload hooks, the exported factory and the create function.
#include "MORL3.h"
#include "ProductInfo.h"

#include "iplug/PluginFactory.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include "services/UpdateCheck.h"

#include <mutex>

namespace
{
bool InitModule()
{
    return true;
}

bool DeinitModule()
{
    // The host may unload the module right after this. Nobody will read the running update check's answer:
    // it is cancelled, and should it not end at once, its thread keeps the module mapped until it has.
    BrisvaleAudio::detail::cancelPendingUpdateCheck();
    return true;
}

Steinberg::FUnknown* createInstance (void* /*context*/)
{
    return iplug::CreateInstanceSafely ([] { return iplug::MakePlug (iplug::InstanceInfo {}); });
}

std::mutex gModuleMutex;
int gModuleRefs = 0;
} // namespace

extern "C"
{
    SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        using namespace BrisvaleAudio::ProductInfo;
        // The SDK's constructor sets the unicode flag only when UNICODE is defined; our strings are.
        const Steinberg::PFactoryInfo factoryInfo (
            kMakerName, kMakerURL, kMakerEmail, Steinberg::PFactoryInfo::kUnicode);
        return iplug::PluginFactory::GetOrCreate (factoryInfo,
            [] (iplug::PluginFactory& factory)
            {
                static const Steinberg::TUID classId
                    = INLINE_UID (kClassId[0], kClassId[1], kClassId[2], kClassId[3]);
                static const Steinberg::PClassInfo2 classInfo (classId, Steinberg::PClassInfo::kManyInstances,
                    kVstAudioEffectClass, kPluginName, 2, kSubCategories, "", MORL3_VERSION_STRING,
                    kSdkVersion);
                factory.RegisterClass (classInfo, createInstance);
            });
    }

    SMTG_EXPORT_SYMBOL bool ModuleEntry (void*)
    {
        std::lock_guard lock (gModuleMutex);
        return ++gModuleRefs == 1 ? InitModule() : true;
    }

    SMTG_EXPORT_SYMBOL bool ModuleExit()
    {
        std::lock_guard lock (gModuleMutex);
        if (gModuleRefs <= 0)
            return false;
        return --gModuleRefs == 0 ? DeinitModule() : true;
    }

    SMTG_EXPORT_SYMBOL bool bundleEntry (void* ref)
    {
        return ModuleEntry (ref);
    }

    SMTG_EXPORT_SYMBOL bool bundleExit()
    {
        return ModuleExit();
    }
}
