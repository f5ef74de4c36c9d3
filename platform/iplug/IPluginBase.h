// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters of a plug-in instance and the state hooks that save and restore them.
#pragma once

#include "IByteChunk.h"
#include "IEditorDelegate.h"
#include "IParam.h"
#include "IPlugStructs.h"

#include <memory>
#include <string>

namespace iplug
{
class IPluginBase : public IEditorDelegate
{
public:
    explicit IPluginBase (const Config& config);

    IParam* GetParam (int paramIdx) override;
    const IParam* GetParam (int paramIdx) const override;
    int NParams() const override { return mNParams; }

    const char* GetPluginName() const noexcept { return mPluginName.c_str(); }
    const char* GetMfrName() const noexcept { return mMfrName.c_str(); }
    int GetPluginVersion() const noexcept { return mVersion; }

    /// [ui] Appends the instance's settings to `chunk`. The default writes every value in index order.
    virtual bool SerializeState (IByteChunk& chunk) const;
    /// [ui] Reads settings written by SerializeState from `startPos`; returns the position after them,
    /// or −1 when the block is refused (then nothing changes).
    virtual int UnserializeState (const IByteChunk& chunk, int startPos);

private:
    std::unique_ptr<IParam[]> mParams;
    int mNParams = 0;
    std::string mPluginName, mMfrName;
    int mVersion = 0;
};

class IPlugAPIBase : public IPluginBase
{
public:
    explicit IPlugAPIBase (const Config& config)
        : IPluginBase (config)
        , mConfig (config)
    {
    }

    /// [ui] Called every 20 ms on the host's main thread for the life of the instance (from the
    /// host's run loop once the host has initialised it).
    virtual void OnIdle() { }

    const Config& GetConfig() const noexcept { return mConfig; }
    bool HasUI() const noexcept { return mConfig.plugHasUI; }
    const EditorSize& GetEditorSize() const override { return mConfig.editorSize; }
    int GetEditorWidth() const noexcept { return mConfig.editorSize.width; }
    int GetEditorHeight() const noexcept { return mConfig.editorSize.height; }

private:
    Config mConfig;
};
} // namespace iplug
