// SPDX-License-Identifier: GPL-3.0-or-later
// The product's identity and the editor's size: what the factory, the plug-in's configuration, the update
// check and the editor's header say about the product. The version comes from MORL3Version.h.
#pragma once

#include "MORL3Version.h"

#include <cstdint>

namespace BrisvaleAudio::ProductInfo
{
/// The plug-in's name: the factory's class name, the plug-in's name and the editor's header.
inline constexpr const char* kPluginName = "MO-RL3";
/// The maker's name (the factory's vendor and the plug-in's maker) and addresses.
inline constexpr const char* kMakerName = "BrisvaleAudio";
inline constexpr const char* kMakerURL = "https://www.brisvale.example";
inline constexpr const char* kMakerEmail = "support@brisvale.example";
/// The product's name in the update check's address.
inline constexpr const char* kUpdateSlug = "mo-rl3";

/// The class's sub-categories and the SDK version it was built for, as the factory shows them.
inline constexpr const char* kSubCategories = "Fx|Channel Strip|EQ|Dynamics";
inline constexpr const char* kSdkVersion = "VST 3.8.1";

/// The class id's four words, each written most significant byte first; the last two are the maker's id
/// ('Bsvl') and the plug-in's unique id ('MRL3').
inline constexpr std::uint32_t kMakerId = 0x4273766C;
inline constexpr std::uint32_t kPluginId = 0x4D524C33;
inline constexpr std::uint32_t kClassId[4] = { 0xF2AEE70D, 0x00DE4F4E, kMakerId, kPluginId };

/// The editor in points at scale 1, the range of the scale its corner handle sets, and the largest view
/// in pixels (which narrows that range for a large editor).
inline constexpr int kEditorWidth = 680, kEditorHeight = 650;
inline constexpr float kEditorMinScale = 0.5f, kEditorMaxScale = 3.f;
inline constexpr int kEditorMaxViewWidth = 2040, kEditorMaxViewHeight = 1950;
/// Frames per second of the editor's redraw.
inline constexpr int kEditorFrameRate = 60;
} // namespace BrisvaleAudio::ProductInfo
