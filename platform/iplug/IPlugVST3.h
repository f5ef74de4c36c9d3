// SPDX-License-Identifier: GPL-3.0-or-later
// The single-component VST 3 plug-in: one object is the component, the audio processor and the edit
// controller. It maps the host's calls onto the plug-in hooks of IPluginBase, IPlugAPIBase and
// IPlugProcessor.
#pragma once

#include "IPlugProcessor.h"
#include "IPluginBase.h"
#include "IdleTimer.h"

#include "toolkit/DelayLine.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace iplug
{
class IPlugVST3;

/// Defined by the plug-in: builds one instance under a process-wide lock.
IPlugVST3* MakePlug (const InstanceInfo& info);

/// Runs `make` and hands the result to the host as an IAudioProcessor. An exception thrown while
/// building the instance is caught here, so the host sees a failed creation (null) instead.
Steinberg::FUnknown* CreateInstanceSafely (const std::function<IPlugVST3*()>& make) noexcept;

namespace detail
{
/// IComponent and IEditController declare getState/setState with the same signature, so one object
/// would answer both with one function. This base gives the component's pair names of their own.
class ComponentStateCalls : public Steinberg::Vst::IComponent
{
public:
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) final
    {
        return setProjectState (state);
    }
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) final
    {
        return getProjectState (state);
    }

protected:
    virtual Steinberg::tresult setProjectState (Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult getProjectState (Steinberg::IBStream* state) = 0;
};

/// The controller's own state (the host's editor-state calls): nothing to save or restore, since
/// the component's state holds every setting. Both calls succeed and touch nothing.
class ControllerStateCalls : public Steinberg::Vst::EditControllerEx1
{
public:
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream*) final { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream*) final { return Steinberg::kResultOk; }
};
} // namespace detail

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public detail::ControllerStateCalls,
                  public detail::ComponentStateCalls,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IProcessContextRequirements
{
public:
    /// Host-side id of the framework's bypass switch, next to the plug-in's ids 0…NParams()-1.
    static constexpr Steinberg::Vst::ParamID kBypassParamId = 65536;

    IPlugVST3 (const InstanceInfo& info, const Config& config);
    ~IPlugVST3() override;

    // IEditorDelegate
    double GetSampleRate() const override { return IPlugProcessor::GetSampleRate(); }
    void BeginInformHostOfParamChangeFromUI (int paramIdx) override;
    void SendParameterValueFromUI (int paramIdx, double normalizedValue) override;
    void EndInformHostOfParamChangeFromUI (int paramIdx) override;
    bool PopupHostContextMenuForParam (int paramIdx, float x, float y) override;

    void SetLatency (int samples) override;
    bool GetBypassed() const noexcept { return mBypassed.load (std::memory_order_relaxed); }

    // [ui] Seams for the editor layer while a view is attached.
    /// Moves the editor's controls bound to a parameter to its current value; cleared on close.
    void SetEditorParamSink (std::function<void (int paramIdx)> sink) { mEditorParamSink = std::move (sink); }
    /// The view is attached and its frame offers a run loop (null when the view closes): the view is the
    /// one the host's context menus are for, and the idle timer runs on the loop while the host context
    /// offered none.
    void OnViewRunLoop (Steinberg::IPlugView* view, Steinberg::Linux::IRunLoop* runLoop) override;

    // IPluginBase (shared by the component and the controller)
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (
        Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type,
        Steinberg::Vst::BusDirection dir, Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (
        Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type,
        Steinberg::Vst::BusDirection dir, Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    // IComponent::setState and getState (the host's project state: the block and the bypass flag)
    Steinberg::tresult setProjectState (Steinberg::IBStream* state) override;
    Steinberg::tresult getProjectState (Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
        Steinberg::int32 numIns, Steinberg::Vst::SpeakerArrangement* outputs,
        Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
        Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getParameterInfo (
        Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API setParamNormalized (
        Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    // IUnitInfo: the SDK indexes its unit list unchecked.
    Steinberg::tresult PLUGIN_API getUnitInfo (
        Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;

    OBJ_METHODS (IPlugVST3, Steinberg::Vst::EditControllerEx1)
    DEFINE_INTERFACES
    DEF_INTERFACE (Steinberg::Vst::IComponent)
    DEF_INTERFACE (Steinberg::Vst::IAudioProcessor)
    DEF_INTERFACE (Steinberg::Vst::IProcessContextRequirements)
    END_DEFINE_INTERFACES (Steinberg::Vst::EditControllerEx1)
    REFCOUNT_METHODS (Steinberg::Vst::EditControllerEx1)

private:
    void addHostParameters();
    void applyParameterChanges (Steinberg::Vst::IParameterChanges* changes) noexcept;
    template <typename T> void processAudio (Steinberg::Vst::ProcessData& data, int nIn, int nOut) noexcept;
    void sizeBuffers();
    void dropBuffers() noexcept;
    void resetBypassDelay() noexcept
    {
        for (auto& line : mBypassDelay)
            line.reset();
    }
    void onHostParamChange (int paramIdx);
    void pushParamToHostAndEditor (int paramIdx);
    void setBypassFromHost (double normalized);
    Steinberg::Vst::AudioBus* audioBus (Steinberg::Vst::BusDirection dir, Steinberg::int32 index) const;
    Steinberg::IPlugView* createEditorView();

    Steinberg::Vst::BusList mAudioInputs, mAudioOutputs;
    IParam mBypassParam;
    std::atomic<bool> mBypassed { false };
    bool mActive = false;
    Steinberg::int32 mSampleSize = Steinberg::Vst::kSample32;

    // 64-bit working channels, two per direction, sized by setupProcessing.
    std::vector<sample> mInBuffer[2], mOutBuffer[2];
    // The input delayed by the latency, for bypass; fed in every block so that switching bypass on
    // continues the signal without a gap.
    std::array<DSPToolkit::DelayLine<sample>, 2> mBypassDelay;

    std::function<void (int)> mEditorParamSink;
    Steinberg::IPlugView* mOpenView = nullptr; // attached; it holds this object, and says when it closes
    IdleTimer mIdleTimer { *this };
};
} // namespace iplug
