// SPDX-License-Identifier: GPL-3.0-or-later
// A small editor delegate for the layer's tests: a few parameters, and a log of what reaches the host.
#pragma once

#include "../iplug/EnumPrinters.h"
#include "iplug/IEditorDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace morl3test
{
class TestDelegate : public iplug::IEditorDelegate
{
public:
    enum Params
    {
        kGain, // double −24…24 dB, step 0.1, default 0
        kMode, // enum of 3, default 1
        kActive, // bool, default on
        kMix, // double 0…100 %, default 100
        kNumParams
    };

    TestDelegate()
    {
        for (int i = 0; i < kNumParams; ++i)
            mParams.push_back (std::make_unique<iplug::IParam>());
        mParams[kGain]->InitDouble ("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
        mParams[kMode]->InitEnum ("Mode", 1, { "Clean", "Warm", "Hot" });
        mParams[kActive]->InitBool ("Active", true);
        mParams[kMix]->InitDouble ("Mix", 100.0, 0.0, 100.0, 1.0, "%");
    }

    iplug::IParam* GetParam (int i) override
    {
        return i >= 0 && i < kNumParams ? mParams[std::size_t (i)].get() : nullptr;
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i >= 0 && i < kNumParams ? mParams[std::size_t (i)].get() : nullptr;
    }
    int NParams() const override { return kNumParams; }
    double GetSampleRate() const override { return 48000.0; }

    void BeginInformHostOfParamChangeFromUI (int idx) override { log ("begin", idx); }
    void SendParameterValueFromUI (int idx, double norm) override
    {
        if (auto* p = GetParam (idx))
            p->SetNormalized (norm);
        log ("value", idx, norm);
        OnParamChangeUI (idx, iplug::EParamSource::kUI);
    }
    void EndInformHostOfParamChangeFromUI (int idx) override { log ("end", idx); }
    void OnParamChangeUI (int idx, iplug::EParamSource source) override
    {
        mChanges.push_back ({ idx, source });
    }
    bool PopupHostContextMenuForParam (int idx, float x, float y) override
    {
        mContextMenus.push_back ({ idx, x, y });
        return true;
    }

    struct Event
    {
        std::string kind;
        int param;
        double value;
    };
    struct Change
    {
        int param;
        iplug::EParamSource source;
    };
    struct ContextMenu
    {
        int param;
        float x, y;
    };
    std::vector<Event> mEvents;
    std::vector<Change> mChanges;
    std::vector<ContextMenu> mContextMenus;

    /// "begin 0, value 0 0.5, end 0" style summary of the host log.
    std::string Summary() const
    {
        std::string s;
        for (const auto& e : mEvents)
        {
            if (!s.empty())
                s += ", ";
            s += e.kind + " " + std::to_string (e.param);
        }
        return s;
    }

private:
    void log (const char* kind, int idx, double v = 0.0) { mEvents.push_back ({ kind, idx, v }); }
    std::vector<std::unique_ptr<iplug::IParam>> mParams;
};
} // namespace morl3test
