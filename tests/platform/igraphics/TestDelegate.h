// SPDX-License-Identifier: GPL-3.0-or-later
// The one fake editor delegate of the tests: parameters, and a log of what reaches the host; with the
// layer's own four parameters here, and with the plug-in's table in the editor's tests.
#pragma once

#include "../iplug/EnumPrinters.h"
#include "iplug/IEditorDelegate.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace morl3test
{
/** An editor delegate over `n` parameters that `define` sets up. Edits from the editor land in the
    parameter and are logged as the host sees them; like the framework, each value sent is then announced
    to OnParamChangeUI as kUI. Host context menus are logged and offered when mHostOffersMenus is set. */
class RecordingDelegate : public iplug::IEditorDelegate
{
public:
    RecordingDelegate (int n, void (*define) (iplug::IParam*))
        : mNumParams (n)
        , mParams (std::make_unique<iplug::IParam[]> (static_cast<std::size_t> (n)))
    {
        define (mParams.get());
    }

    iplug::IParam* GetParam (int i) override
    {
        return i >= 0 && i < mNumParams ? &mParams[std::size_t (i)] : nullptr;
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i >= 0 && i < mNumParams ? &mParams[std::size_t (i)] : nullptr;
    }
    int NParams() const override { return mNumParams; }
    double GetSampleRate() const override { return mSampleRate; }
    const iplug::EditorSize& GetEditorSize() const override { return mEditorSize; }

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
        return mHostOffersMenus;
    }

    /// One begin, value or end as the host sees it.
    struct Event
    {
        std::string kind;
        int param;
        double value;
        friend bool operator== (const Event& a, const Event& b)
        {
            return a.kind == b.kind && a.param == b.param && a.value == b.value;
        }
        friend std::ostream& operator<< (std::ostream& os, const Event& e)
        {
            return os << e.kind << " " << e.param << " " << e.value;
        }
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
    double mSampleRate = 48000.0;
    bool mHostOffersMenus = false;
    /// The plug-in's numbers: a 680 × 650 editor, scale 0.5 to 3, views up to 2040 × 1950.
    iplug::EditorSize mEditorSize { 680, 650, 0.5f, 3.f, 2040, 1950 };

    /// "begin 0, value 0, end 0" style summary of the host log.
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
    /// How many entries of the host log are of this kind ("begin", "value" or "end").
    std::size_t count (const std::string& kind) const
    {
        return static_cast<std::size_t> (std::ranges::count (mEvents, kind, &Event::kind));
    }
    /// The parameters of the host context menus asked for, in order.
    std::vector<int> contextMenuParams() const
    {
        std::vector<int> out;
        for (const auto& m : mContextMenus)
            out.push_back (m.param);
        return out;
    }

private:
    void log (const char* kind, int idx, double v = 0.0) { mEvents.push_back ({ kind, idx, v }); }
    int mNumParams;
    std::unique_ptr<iplug::IParam[]> mParams;
};

/// The layer's tests' delegate: four parameters, and a host that offers its context menus.
class TestDelegate : public RecordingDelegate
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
        : RecordingDelegate (kNumParams, define)
    {
        mHostOffersMenus = true;
    }

private:
    static void define (iplug::IParam* params)
    {
        params[kGain].InitDouble ("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
        params[kMode].InitEnum ("Mode", 1, { "Clean", "Warm", "Hot" });
        params[kActive].InitBool ("Active", true);
        params[kMix].InitDouble ("Mix", 100.0, 0.0, 100.0, 1.0, "%");
    }
};
} // namespace morl3test
