// SPDX-License-Identifier: GPL-3.0-or-later
// Construction of the plug-in, its configuration, the state hooks and the instance factory function.
#include "MORL3.h"

#include "EditorFrame.h"
#include "igraphics/IGraphics.h"
#include "services/UpdateCheck.h"

#include "ProductInfo.h"
#include "StateChunk.h"

#include <mutex>

namespace BrisvaleAudio
{
// The host configuration: mono-to-mono and stereo-to-stereo layouts, one entry per parameter, and
// the editor's size and scale limits from the product constants.
iplug::Config MORL3::MakeConfig()
{
    using namespace ProductInfo;
    return iplug::Config {
        .nParams = kNumParams,
        .channelIOStr = "1-1 2-2",
        .pluginName = kPluginName,
        .mfrName = kMakerName,
        .vendorVersion = MORL3Version::kVendor,
        .latency = 0, // OnReset reports the real one
        .plugHasUI = true,
        .editorSize = { .width = kEditorWidth,
            .height = kEditorHeight,
            .minScale = kEditorMinScale,
            .maxScale = kEditorMaxScale,
            .maxViewWidth = kEditorMaxViewWidth,
            .maxViewHeight = kEditorMaxViewHeight },
    };
}

MORL3::MORL3 (const iplug::InstanceInfo& info)
    : iplug::IPlugVST3 (info, MakeConfig())
{
    mUpdateAvailable = checkForUpdate (
        ProductInfo::kUpdateSlug, MORL3Version::kMajor, MORL3Version::kMinor, MORL3Version::kPatch);

    defineParameters (GetParam (0));

    // User presets are files with the .morl3 extension.
    mPresetManager.init ({}, ".morl3");
    SetMakeGraphicsFunc (
        [this]
        {
            // Each editor opened is built at the editor's current width and height, at the
            // product's frame rate.
            return iplug::igraphics::MakeGraphics (
                *this, GetEditorWidth(), GetEditorHeight(), ProductInfo::kEditorFrameRate, 1.0f);
        });
    SetLayoutFunc (
        [this] (iplug::igraphics::IGraphics* graphics) {
            // Every editor laid out gets this instance's own shared state, preset session,
            // measurement assistants and drive link.
            layoutEditor ({ *this, mShared, &mPresetSession, mMeasurements, mDriveLink }, graphics);
        });
}

MORL3::~MORL3() = default;

bool MORL3::SerializeState (iplug::IByteChunk& chunk) const
{
    // The chunk holds every parameter from the first one on, and saving always reports success.
    writeStateChunk (chunk, GetParam (0), NParams());
    return true;
}

int MORL3::UnserializeState (const iplug::IByteChunk& chunk, int startPos)
{
    // The result of readStateChunk is passed back to the host unchanged.
    return readStateChunk (chunk, startPos, GetParam (0), NParams());
}
} // namespace BrisvaleAudio

namespace iplug
{
IPlugVST3* MakePlug (const InstanceInfo& info)
{
    // The function-local mutex is created once, thread-safely, and the lock is held for the whole
    // construction, update check and parameter definitions included.
    static std::mutex sMutex; // constructions are serialised process-wide
    std::lock_guard lock (sMutex);
    return new BrisvaleAudio::MORL3 (info);
}
} // namespace iplug
