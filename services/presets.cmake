# SPDX-License-Identifier: GPL-3.0-or-later
# The preset manager and the preset file format.
add_library (morl3_presets STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PresetManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetFormat.cpp)
target_include_directories (morl3_presets PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries (morl3_presets PUBLIC morl3_iplug_headers PRIVATE morl3_warnings)
