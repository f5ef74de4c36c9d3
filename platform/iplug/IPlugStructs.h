// SPDX-License-Identifier: GPL-3.0-or-later
// Plain records of the framework layer: the plug-in's configuration, the (empty) instance information,
// the sample type and the two routing directions.
#pragma once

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

/// What a plug-in class tells the framework about itself (fields in declaration order).
struct Config
{
    int nParams = 0;
    int nPresets = 1;
    const char* channelIOStr = "2-2";
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int vendorVersion = 0; // major << 16 | minor << 8 | patch
    int uniqueID = 0;
    int mfrID = 0;
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesMPE = false;
    bool plugDoesChunks = false;
    int plugType = 0;
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    int plugMinWidth = 0;
    int plugMaxWidth = 0;
    int plugMinHeight = 0;
    int plugMaxHeight = 0;
    bool plugHostResize = false;
    const char* bundleID = "";
    const char* appGroupID = "";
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
