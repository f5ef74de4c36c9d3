# SPDX-License-Identifier: GPL-3.0-or-later
# The VST 3 SDK subset that Debian ships with juce-modules-source-data, built as two static libraries:
# vst3sdk (interfaces, base, component/controller helpers) and vst3sdk_hosting (the host-side classes
# our headless test host uses). Nothing of the SDK is copied into this repository.
set (VST3_SDK_ROOT "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
     CACHE PATH "Root of the VST 3 SDK (pluginterfaces, base, public.sdk)")
if (NOT EXISTS "${VST3_SDK_ROOT}/pluginterfaces/base/funknown.h")
    message (FATAL_ERROR "VST 3 SDK not found at ${VST3_SDK_ROOT}: install juce-modules-source-data")
endif()

set (_sdk "${VST3_SDK_ROOT}")
add_library (vst3sdk STATIC
    ${_sdk}/pluginterfaces/base/conststringtable.cpp
    ${_sdk}/pluginterfaces/base/coreiids.cpp
    ${_sdk}/pluginterfaces/base/funknown.cpp
    ${_sdk}/pluginterfaces/base/ustring.cpp
    ${_sdk}/base/source/baseiids.cpp
    ${_sdk}/base/source/fbuffer.cpp
    ${_sdk}/base/source/fdebug.cpp
    ${_sdk}/base/source/fobject.cpp
    ${_sdk}/base/source/fstreamer.cpp
    ${_sdk}/base/source/fstring.cpp
    ${_sdk}/base/source/updatehandler.cpp
    ${_sdk}/base/thread/source/flock.cpp
    ${_sdk}/public.sdk/source/common/memorystream.cpp
    ${_sdk}/public.sdk/source/common/pluginview.cpp
    ${_sdk}/public.sdk/source/vst/vstbus.cpp
    ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
    ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
    ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
    ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
    ${_sdk}/public.sdk/source/vst/vstparameters.cpp)
target_include_directories (vst3sdk SYSTEM PUBLIC ${_sdk})
target_compile_definitions (vst3sdk PUBLIC RELEASE=1)
target_compile_options (vst3sdk PRIVATE -w)
target_link_libraries (vst3sdk PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

add_library (vst3sdk_hosting STATIC
    ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
    ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
target_compile_options (vst3sdk_hosting PRIVATE -w)
target_link_libraries (vst3sdk_hosting PUBLIC vst3sdk)
