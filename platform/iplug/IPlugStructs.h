// SPDX-License-Identifier: GPL-3.0-or-later
// Plain records of the framework layer: the plug-in's configuration with its editor's size, the (empty)
// instance information, the sample type and the two routing directions.
#pragma once

#include <algorithm>
#include <vector>

namespace iplug
{
/// Audio is processed in 64-bit floating point whatever the host delivers.
using sample = double;

enum class ERoute : int
{
    kInput = 0,
    kOutput = 1
};

/// Nothing to carry on this platform; kept so the create path has one shape everywhere.
struct InstanceInfo
{
};

/// The editor's size: points at scale 1, the range of the scale, and the largest view in pixels, which
/// narrows that range for an editor whose size times the largest scale would exceed it.
struct EditorSize
{
    int width = 0, height = 0;
    float minScale = 0.f, maxScale = 0.f;
    int maxViewWidth = 0, maxViewHeight = 0;

    /// The largest scale of a w × h point editor.
    float MaxScaleFor (int w, int h) const noexcept
    {
        const float byWidth = float (maxViewWidth) / float (std::max (w, 1));
        const float byHeight = float (maxViewHeight) / float (std::max (h, 1));
        return std::min ({ maxScale, byWidth, byHeight });
    }
};

/// What a plug-in class tells the framework about itself (fields in declaration order).
struct Config
{
    int nParams = 0;
    const char* channelIOStr = "2-2";
    const char* pluginName = "";
    const char* mfrName = "";
    int vendorVersion = 0; // major << 16 | minor << 8 | patch
    int latency = 0;
    bool plugHasUI = false;
    EditorSize editorSize;
};

/// One legal channel configuration, e.g. "1-1" → { 1, 1 }.
struct IOConfig
{
    int nIn = 0;
    int nOut = 0;
    bool operator== (const IOConfig&) const = default;
};

/// Parses "1-1 2-2" into { {1,1}, {2,2} }. Malformed items are skipped.
std::vector<IOConfig> ParseChannelIO (const char* text);
} // namespace iplug
