// SPDX-License-Identifier: GPL-3.0-or-later
// Construction of the plug-in, its configuration, the state hooks and the instance factory function.
#include "MORL3.h"

#include "EditorFrame.h"
#include "igraphics/IGraphics.h"
#include "services/UpdateCheck.h"

#include "MORL3Version.h"
#include "StateChunk.h"

#include <mutex>

namespace BrisvaleAudio
{
iplug::Config MORL3::MakeConfig()
{
    return iplug::Config {
        .nParams = kNumParams,
        .nPresets = 1,
        .channelIOStr = "1-1 2-2",
        .pluginName = "MO-RL3",
        .productName = "MO-RL3",
        .mfrName = "BrisvaleAudio",
        .vendorVersion = MORL3Version::kVendor,
        .uniqueID = 0x4D524C33, // 'MRL3'
        .mfrID = 0x4273766C, // 'Bsvl'
        .latency = 0, // OnReset reports the real one
        .plugDoesMidiIn = false,
        .plugDoesMidiOut = false,
        .plugDoesMPE = false,
        .plugDoesChunks = false,
        .plugType = 0,
        .plugHasUI = true,
        .plugWidth = 680,
        .plugHeight = 650,
        .plugMinWidth = 226,
        .plugMaxWidth = 2040,
        .plugMinHeight = 216,
        .plugMaxHeight = 1950,
        .plugHostResize = false,
        .bundleID = "com.BrisvaleAudio.vst3.MORL3",
        .appGroupID = "group.com.BrisvaleAudio.MORL3",
    };
}

MORL3::MORL3 (const iplug::InstanceInfo& info)
    : iplug::IPlugVST3 (info, MakeConfig())
{
    mUpdateAvailable = checkForUpdate (
        "mo-rl3", MORL3Version::kMajor, MORL3Version::kMinor, MORL3Version::kPatch);

    defineParameters (GetParam (0));

    mPresetManager.init ({}, ".morl3");
    SetMakeGraphicsFunc ([this] { return iplug::igraphics::MakeGraphics (*this, 680, 650, 60, 1.0f); });
    SetLayoutFunc (
        [this] (iplug::igraphics::IGraphics* graphics) {
            layoutEditor ({ *this, mShared, &mPresetSession, mMeasurements, mDriveLink }, graphics);
        });
}

MORL3::~MORL3() = default;

bool MORL3::SerializeState (iplug::IByteChunk& chunk) const
{
    writeStateChunk (chunk, GetParam (0), NParams());
    return true;
}

int MORL3::UnserializeState (const iplug::IByteChunk& chunk, int startPos)
{
    return readStateChunk (chunk, startPos, GetParam (0), NParams());
}
} // namespace BrisvaleAudio

namespace iplug
{
IPlugVST3* MakePlug (const InstanceInfo& info)
{
    static std::mutex sMutex; // constructions are serialised process-wide
    std::lock_guard lock (sMutex);
    return new BrisvaleAudio::MORL3 (info);
}
} // namespace iplug
