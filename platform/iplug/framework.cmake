# SPDX-License-Identifier: GPL-3.0-or-later
# The framework layer proper: the single-component VST 3 plug-in and the class factory.
add_library (morl3_iplug STATIC
    ${CMAKE_CURRENT_LIST_DIR}/HostParameter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IdleTimer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IPlugBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IPlugVST3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginFactory.cpp)
target_link_libraries (morl3_iplug PUBLIC vst3sdk morl3_iplug_headers morl3_igraphics morl3_toolkit
                      PRIVATE morl3_warnings)
