// SPDX-License-Identifier: GPL-3.0-or-later
// The single-component VST 3 plug-in: buses, processing, state, host edits and the editor view.
#include "IPlugVST3.h"

#include "HostParameter.h"
#include "ScopedFlushDenormals.h"

#include "igraphics/EditorSession.h"
#include "igraphics/EditorView.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace iplug
{
namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::kInvalidArgument;
using Steinberg::kNotImplemented;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::uint32;

namespace
{
// A host stream larger than this is not a state of ours; refusing it keeps a broken host from
// making us allocate without bound.
constexpr std::int64_t kMaxStateBytes = 64 * 1024 * 1024;

// Picks the host's channel-pointer array for the sample type processAudio is built for. Only the
// float and double specialisations are defined, so any other T fails at link time.
template <typename T> T** channelBuffers (Vst::AudioBusBuffers& bus) noexcept;
template <> float** channelBuffers<float> (Vst::AudioBusBuffers& bus) noexcept
{
    return bus.channelBuffers32;
}
template <> double** channelBuffers<double> (Vst::AudioBusBuffers& bus) noexcept
{
    return bus.channelBuffers64;
}

// Every count other than 1 maps to stereo. setBusArrangements compares the host's request with
// this result, so a 6-channel request (getChannelCount 6, arrangementFor gives kStereo) is refused
// even when LegalIO would allow six channels.
Vst::SpeakerArrangement arrangementFor (int nChannels) noexcept
{
    return nChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}
} // namespace

// The new object goes to the host through its IAudioProcessor base. A null result from make, or
// any exception, gives the host a null pointer.
Steinberg::FUnknown* CreateInstanceSafely (const std::function<IPlugVST3*()>& make) noexcept
{
    try
    {
        if (IPlugVST3* plug = make())
            return static_cast<Vst::IAudioProcessor*> (plug);
    }
    catch (...)
    {
    }
    return nullptr;
}

// The bus lists are typed here as audio input and output. They stay empty until initialize fills
// them.
IPlugVST3::IPlugVST3 (const InstanceInfo&, const Config& config)
    : IPlugAPIBase (config)
    , IPlugProcessor (config)
    , mAudioInputs (Vst::kAudio, Vst::kInput)
    , mAudioOutputs (Vst::kAudio, Vst::kOutput)
{
    // The bypass switch is an IParam owned by the framework, outside the plug-in's own list. The
    // host knows it by kBypassParamId.
    mBypassParam.InitBool ("Bypass", false);
}

// The timer was built on *this, so it is stopped before the object's members are destroyed.
IPlugVST3::~IPlugVST3()
{
    mIdleTimer.stop();
}

// ---- IEditorDelegate

void IPlugVST3::BeginInformHostOfParamChangeFromUI (int paramIdx)
{
    // Unknown indices are ignored, so begin and end edits are only sent for ids the host has in
    // its list.
    if (GetParam (paramIdx) != nullptr)
        beginEdit (static_cast<Vst::ParamID> (paramIdx));
}

void IPlugVST3::SendParameterValueFromUI (int paramIdx, double normalizedValue)
{
    IParam* param = GetParam (paramIdx);
    if (param == nullptr || !std::isfinite (normalizedValue))
        return;
    // The value is stored first and then read back. The host therefore gets the IParam's own
    // normalized value after whatever SetNormalized does with it, not the raw value from the UI.
    param->SetNormalized (normalizedValue);
    const double normalized = param->GetNormalized();
    // The controller's host-side copy is updated before performEdit, so the SDK's
    // getParamNormalized already returns the new value while the edit is reported.
    if (Vst::Parameter* hostParam = parameters.getParameter (static_cast<Vst::ParamID> (paramIdx)))
        hostParam->setNormalized (normalized);
    performEdit (static_cast<Vst::ParamID> (paramIdx), normalized);
    // The plug-in's UI hook runs last, once the IParam, the host copy and the host edit all agree.
    OnParamChangeUI (paramIdx, EParamSource::kUI);
}

void IPlugVST3::EndInformHostOfParamChangeFromUI (int paramIdx)
{
    if (GetParam (paramIdx) != nullptr)
        endEdit (static_cast<Vst::ParamID> (paramIdx));
}

bool IPlugVST3::PopupHostContextMenuForParam (int paramIdx, float x, float y)
{
    // A host menu needs a component handler, a view attached through OnViewRunLoop, and a known
    // parameter. Returning false tells the caller that no host menu was shown.
    if (componentHandler == nullptr || mOpenView == nullptr || GetParam (paramIdx) == nullptr)
        return false;
    // createContextMenu belongs to IComponentHandler3. If the handler does not implement it, the
    // query pointer is null and the call returns false.
    Steinberg::FUnknownPtr<Vst::IComponentHandler3> handler (componentHandler);
    if (!handler)
        return false;
    const auto id = static_cast<Vst::ParamID> (paramIdx);
    Vst::IContextMenu* menu = handler->createContextMenu (mOpenView, &id);
    if (menu == nullptr)
        return false;
    menu->popup (static_cast<Steinberg::UCoord> (x), static_cast<Steinberg::UCoord> (y));
    // createContextMenu hands over a reference, and this line gives it back once the popup call
    // returns.
    menu->release();
    return true;
}

void IPlugVST3::SetLatency (int samples)
{
    // The latency is compared before and after through GetLatency, so the host is only restarted
    // on a real change. For example, SetLatency(64) called twice sends one kLatencyChanged.
    const int old = GetLatency();
    IPlugProcessor::SetLatency (samples);
    if (GetLatency() != old && componentHandler != nullptr)
        componentHandler->restartComponent (Vst::kLatencyChanged);
}

// ---- Host edits on the main thread

void IPlugVST3::onHostParamChange (int paramIdx)
{
    // The order is fixed: the kHost hook, then the editor's bound controls, then the kDelegate
    // hook.
    OnParamChangeUI (paramIdx, EParamSource::kHost);
    if (mEditorParamSink)
        mEditorParamSink (paramIdx); // moves the editor's bound controls
    OnParamChangeUI (paramIdx, EParamSource::kDelegate);
}

void IPlugVST3::pushParamToHostAndEditor (int paramIdx)
{
    // This is the restore path. The plug-in's value is already set and is copied to the host-side
    // parameter. Unlike onHostParamChange, no kHost hook is called.
    if (Vst::Parameter* hostParam = parameters.getParameter (static_cast<Vst::ParamID> (paramIdx)))
        hostParam->setNormalized (GetParam (paramIdx)->GetNormalized());
    if (mEditorParamSink)
        mEditorParamSink (paramIdx);
    OnParamChangeUI (paramIdx, EParamSource::kDelegate);
}

void IPlugVST3::setBypassFromHost (double normalized)
{
    mBypassParam.SetNormalized (normalized);
    // The audio thread reads only the atomic mBypassed. The host copy takes the IParam's
    // normalized value back, so all three hold the same switch state.
    mBypassed.store (mBypassParam.Bool(), std::memory_order_relaxed);
    if (Vst::Parameter* hostParam = parameters.getParameter (kBypassParamId))
        hostParam->setNormalized (mBypassParam.GetNormalized());
}

tresult PLUGIN_API IPlugVST3::setParamNormalized (Vst::ParamID tag, Vst::ParamValue value)
{
    // Non-finite values are refused before either copy changes.
    if (!std::isfinite (value))
        return kResultFalse;
    if (tag == kBypassParamId)
    {
        setBypassFromHost (value);
        return kResultTrue;
    }
    // Apart from the bypass id, only tags below NParams() are accepted. The bound is checked
    // before GetParam, so GetParam only ever sees an index that fits in int.
    IParam* param = tag < static_cast<Vst::ParamID> (NParams()) ? GetParam (static_cast<int> (tag)) : nullptr;
    Vst::Parameter* hostParam = parameters.getParameter (tag);
    if (param == nullptr || hostParam == nullptr)
        return kResultFalse;
    // Both copies take the host's value before any hook or editor code runs. That is why a failing
    // hook below still leaves the value stored.
    hostParam->setNormalized (value);
    param->SetNormalized (value);
    try
    {
        onHostParamChange (static_cast<int> (tag));
    }
    catch (...)
    {
        return kResultFalse; // the value is stored; a failing hook or editor must not unwind into the host
    }
    return kResultTrue;
}

// ---- Life cycle

void IPlugVST3::addHostParameters()
{
    // Clearing first means a repeated call rebuilds the list instead of adding the same ids twice.
    parameters.removeAll();
    for (int i = 0; i < NParams(); ++i)
    {
        const IParam& param = *GetParam (i);
        // Enum parameters carry kIsList, so hosts can offer them as a choice of entries.
        const int32 list = param.Type() == IParam::EParamType::kTypeEnum ? Vst::ParameterInfo::kIsList : 0;
        parameters.addParameter (new HostParameter (
            static_cast<Vst::ParamID> (i), param, Vst::ParameterInfo::kCanAutomate | list));
    }
    // Bypass is added last under id 65536, after the plug-in's ids 0 to NParams()-1.
    parameters.addParameter (new HostParameter (
        kBypassParamId, mBypassParam, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass));
    // This brings the new host-side bypass parameter and the IParam in line with the current
    // mBypassed.
    setBypassFromHost (mBypassed.load() ? 1.0 : 0.0);
}

tresult PLUGIN_API IPlugVST3::initialize (Steinberg::FUnknown* context)
{
    // The SDK base must initialize first. If it fails, its result is passed on and nothing of this
    // object is built.
    const tresult result = EditControllerEx1::initialize (context);
    if (result != kResultOk)
        return result;
    try
    {
        // Both buses are created only while the lists are empty, and terminate empties them. Each
        // bus gets the widest legal configuration: "1-1 2-2" gives stereo in and stereo out.
        if (mAudioInputs.empty())
        {
            const auto inArr = arrangementFor (MaxNChannels (ERoute::kInput));
            const auto outArr = arrangementFor (MaxNChannels (ERoute::kOutput));
            mAudioInputs.emplace_back (Steinberg::owned (
                new Vst::AudioBus (STR16 ("Input"), Vst::kMain, Vst::BusInfo::kDefaultActive, inArr)));
            mAudioOutputs.emplace_back (Steinberg::owned (
                new Vst::AudioBus (STR16 ("Output"), Vst::kMain, Vst::BusInfo::kDefaultActive, outArr)));
        }
        addHostParameters();
        // Every plug-in parameter gets one kReset notification once the host list exists.
        for (int i = 0; i < NParams(); ++i)
            OnParamChangeUI (i, EParamSource::kReset);
    }
    catch (...)
    {
        // terminate clears the buses and undoes the base's initialize before the failure is
        // reported.
        terminate();
        return kResultFalse;
    }

    if (context != nullptr)
    {
        Steinberg::Linux::IRunLoop* runLoop = nullptr;
        // The idle timer starts only when the host context offers IRunLoop. The successful query
        // adds a reference, which is released once the timer has been started.
        if (context->queryInterface (Steinberg::Linux::IRunLoop_iid, reinterpret_cast<void**> (&runLoop))
                == kResultOk
            && runLoop != nullptr)
        {
            mIdleTimer.start (runLoop);
            runLoop->release();
        }
    }
    return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
    mIdleTimer.stop();
    mAudioInputs.clear();
    mAudioOutputs.clear();
    return EditControllerEx1::terminate();
}

void IPlugVST3::OnViewRunLoop (Steinberg::IPlugView* view, Steinberg::Linux::IRunLoop* runLoop)
{
    // Only a view that offers a run loop becomes mOpenView. A null run loop clears it only when it
    // comes from that same view, so a different view closing leaves the attached one in place.
    if (runLoop != nullptr)
        mOpenView = view;
    else if (view == mOpenView)
        mOpenView = nullptr;
    mIdleTimer.onViewRunLoop (runLoop);
}

// ---- IComponent

tresult PLUGIN_API IPlugVST3::getControllerClassId (Steinberg::TUID)
{
    return kNotImplemented; // component and controller are this one object
}

tresult PLUGIN_API IPlugVST3::setIoMode (Vst::IoMode)
{
    return kNotImplemented;
}

Vst::AudioBus* IPlugVST3::audioBus (Vst::BusDirection dir, int32 index) const
{
    // This is a bounds-checked lookup. The cast holds because initialize puts only AudioBus
    // objects into these lists.
    const Vst::BusList& list = dir == Vst::kInput ? mAudioInputs : mAudioOutputs;
    if (index < 0 || index >= static_cast<int32> (list.size()))
        return nullptr;
    return static_cast<Vst::AudioBus*> (list[static_cast<std::size_t> (index)].get());
}

int32 PLUGIN_API IPlugVST3::getBusCount (Vst::MediaType type, Vst::BusDirection dir)
{
    // Only audio buses exist, so any other media type reports zero buses.
    if (type != Vst::kAudio)
        return 0;
    return static_cast<int32> ((dir == Vst::kInput ? mAudioInputs : mAudioOutputs).size());
}

tresult PLUGIN_API IPlugVST3::getBusInfo (
    Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& info)
{
    // A non-audio type or an out-of-range index gives kInvalidArgument before the info is touched.
    Vst::AudioBus* bus = type == Vst::kAudio ? audioBus (dir, index) : nullptr;
    if (bus == nullptr)
        return kInvalidArgument;
    info.mediaType = type;
    info.direction = dir;
    bus->getInfo (info);
    return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&)
{
    return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::activateBus (
    Vst::MediaType type, Vst::BusDirection dir, int32 index, Steinberg::TBool state)
{
    Vst::AudioBus* bus = type == Vst::kAudio ? audioBus (dir, index) : nullptr;
    if (bus == nullptr)
        return kInvalidArgument;
    bus->setActive (state);
    return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::setActive (Steinberg::TBool state)
{
    mActive = state != 0;
    // Each activation starts the bypass delay lines from a reset state.
    if (mActive)
        resetBypassDelay();
    return kResultOk;
}

tresult IPlugVST3::getProjectState (Steinberg::IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    try
    {
        IByteChunk chunk;
        if (!SerializeState (chunk))
            return kResultFalse;
        // The saved layout is the plug-in's serialized block followed by one 32-bit bypass flag.
        const Steinberg::int32 bypass = mBypassed.load() ? 1 : 0;
        chunk.Put (&bypass);
        int32 written = 0;
        // write takes a non-const pointer, hence the cast. A short write counts as failure, just
        // like an error result.
        if (state->write (const_cast<std::uint8_t*> (chunk.GetData()), chunk.Size(), &written) != kResultOk
            || written != chunk.Size())
            return kResultFalse;
        return kResultOk;
    }
    catch (...)
    {
        return kResultFalse;
    }
}

tresult IPlugVST3::setProjectState (Steinberg::IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    try
    {
        Steinberg::int64 streamStart = 0;
        // The start position is kept so the stream can be left just after the bytes this state
        // used, even though everything that is left is read below.
        const bool knowsStart = state->tell (&streamStart) == kResultOk;
        IByteChunk chunk;
        std::uint8_t buffer[4096];
        for (;;)
        {
            int32 numRead = 0;
            const tresult r = state->read (buffer, static_cast<int32> (sizeof (buffer)), &numRead);
            if (numRead > 0)
            {
                // The size limit is checked before bytes are added. For example, a 65 MiB stream
                // fails on the read that would pass 64 MiB, and nothing has been applied by then.
                if (static_cast<std::int64_t> (chunk.Size()) + numRead > kMaxStateBytes)
                    return kResultFalse;
                chunk.PutBytes (buffer, std::min<int32> (numRead, static_cast<int32> (sizeof (buffer))));
            }
            // The loop ends on a read error or on an empty read.
            if (r != kResultOk || numRead <= 0)
                break;
        }

        // A negative position means the block was refused. Otherwise pos is where a bypass flag
        // would start.
        const int pos = UnserializeState (chunk, 0);
        if (pos < 0)
            return kResultFalse;
        Steinberg::int32 bypass = 0;
        const int end = chunk.Get (&bypass, pos);
        // An older state without the trailing flag leaves bypass as it was.
        if (end >= 0)
            setBypassFromHost (bypass != 0 ? 1.0 : 0.0);
        // The stream is left right after what was read: the block, then the flag when there was one.
        if (knowsStart)
            state->seek (streamStart + (end >= 0 ? end : pos), Steinberg::IBStream::kIBSeekSet, nullptr);
        // The values were accepted: the host side and an open editor follow them, bypass flag or not.
        for (int i = 0; i < NParams(); ++i)
            pushParamToHostAndEditor (i);
        return kResultOk;
    }
    catch (...)
    {
        return kResultFalse;
    }
}

// ---- IAudioProcessor

tresult PLUGIN_API IPlugVST3::setBusArrangements (
    Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // Counts must be non-negative, and non-zero counts need their arrays.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    // Arrangements are refused while active, and only with exactly one bus on each side.
    if (mActive || numIns != static_cast<int32> (mAudioInputs.size())
        || numOuts != static_cast<int32> (mAudioOutputs.size()) || numIns != 1 || numOuts != 1)
        return kResultFalse;
    const int nIn = Vst::SpeakerArr::getChannelCount (inputs[0]);
    const int nOut = Vst::SpeakerArr::getChannelCount (outputs[0]);
    // The channel pair must be listed by LegalIO and use the canonical arrangement. Mono in with
    // stereo out, for example, is accepted only when "1-2" is a legal configuration.
    if (!LegalIO (nIn, nOut) || inputs[0] != arrangementFor (nIn) || outputs[0] != arrangementFor (nOut))
        return kResultFalse;
    // Both lookups are non-null, since each list was just checked to hold one bus.
    audioBus (Vst::kInput, 0)->setArrangement (inputs[0]);
    audioBus (Vst::kOutput, 0)->setArrangement (outputs[0]);
    return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::getBusArrangement (
    Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr)
{
    Vst::AudioBus* bus = audioBus (dir, index);
    if (bus == nullptr)
        return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize (int32 symbolicSampleSize)
{
    // Both host sizes are accepted because processAudio converts either one to the 64-bit working
    // buffers.
    return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue
                                                                                        : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
    return static_cast<uint32> (GetLatency());
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
    return static_cast<uint32> (GetTailSize());
}

void IPlugVST3::sizeBuffers()
{
    // Two zero-filled channels per direction are sized to the largest announced block. An
    // allocation failure throws, and setupProcessing handles it.
    const auto frames = static_cast<std::size_t> (GetBlockSize());
    for (int c = 0; c < 2; ++c)
    {
        mInBuffer[c].assign (frames, 0.0);
        mOutBuffer[c].assign (frames, 0.0);
    }
}

tresult PLUGIN_API IPlugVST3::setupProcessing (Vst::ProcessSetup& setup)
{
    // A rate outside kLowestSampleRate … kHighestSampleRate (NaN and infinities too) is refused before
    // anything is stored, so the previous set-up stays in force.
    const bool rateInRange = std::isfinite (setup.sampleRate) && setup.sampleRate >= kLowestSampleRate
        && setup.sampleRate <= kHighestSampleRate;
    // Non-positive block sizes and unsupported sample sizes are refused as well, also before
    // anything is stored.
    if (!rateInRange || setup.maxSamplesPerBlock <= 0
        || canProcessSampleSize (setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    try
    {
        mSampleSize = setup.symbolicSampleSize;
        SetSampleRate (setup.sampleRate);
        SetBlockSize (setup.maxSamplesPerBlock);
        sizeBuffers();
        // OnReset runs after the rate, size and buffers are set, so it sees the new set-up.
        OnReset();
        // The bypass delay lines are sized for the current latency.
        for (auto& line : mBypassDelay)
            line.prepare (GetLatency());
        return kResultOk;
    }
    catch (const std::bad_alloc&)
    {
        // With the buffers emptied, processAudio sees a zero block size and writes silence.
        dropBuffers();
        return Steinberg::kOutOfMemory;
    }
    catch (...)
    {
        dropBuffers();
        return kResultFalse;
    }
}

void IPlugVST3::dropBuffers() noexcept
{
    // Half-sized buffers, or a plug-in whose reset failed, must not be processed: with no working
    // buffers process() answers with silence until the next set-up succeeds.
    for (int c = 0; c < 2; ++c)
    {
        mInBuffer[c].clear();
        mOutBuffer[c].clear();
    }
}

tresult PLUGIN_API IPlugVST3::setProcessing (Steinberg::TBool state)
{
    // Stopping resets the plug-in. Starting again resets the bypass delay lines.
    if (state == 0)
    {
        try
        {
            OnReset();
        }
        catch (...)
        {
            dropBuffers(); // never unwind into the host, which may call this on its audio thread
            return kResultFalse;
        }
    }
    else
        resetBypassDelay();
    return kResultOk;
}

void IPlugVST3::applyParameterChanges (Vst::IParameterChanges* changes) noexcept
{
    if (changes == nullptr)
        return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::IParamValueQueue* queue = changes->getParameterData (i);
        if (queue == nullptr)
            continue;
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        // Only each queue's last point is applied, before the block starts. A queue with 0.2 at
        // offset 0 and 0.8 at offset 128 makes the whole block use 0.8.
        if (points <= 0 || queue->getPoint (points - 1, offset, value) != kResultTrue
            || !std::isfinite (value))
            continue;
        const Vst::ParamID id = queue->getParameterId();
        if (id == kBypassParamId)
            mBypassed.store (value >= 0.5, std::memory_order_relaxed);
        else if (id < static_cast<Vst::ParamID> (NParams()))
            GetParam (static_cast<int> (id))->SetNormalized (value);
    }
}

template <typename T> void IPlugVST3::processAudio (Vst::ProcessData& data, int nIn, int nOut) noexcept
{
    // in stays null when the host has no input channels, and then every working input is filled
    // with zeros.
    T** in = nIn > 0 ? channelBuffers<T> (data.inputs[0]) : nullptr;
    T** out = channelBuffers<T> (data.outputs[0]);
    if (out == nullptr)
        return;
    const int total = data.numSamples;
    // The working buffer's length is the announced maximum block. Zero means there was no set-up,
    // or that dropBuffers ran.
    const int maxBlock = static_cast<int> (mInBuffer[0].size());
    if (maxBlock == 0) // not set up: a host fault, answered with silence
    {
        for (int c = 0; c < nOut; ++c)
            if (out[c] != nullptr)
                std::fill (out[c], out[c] + total, T (0));
        return;
    }

    // At most two channels are used on each side. Output channels beyond two are written as
    // silence.
    const int nInUsed = in != nullptr ? std::min (nIn, 2) : 0;
    const int nOutUsed = std::min (nOut, 2);
    // Sets the counts that NChannelsConnected reports inside ProcessBlock.
    SetChannelsConnected (nInUsed, nOutUsed);
    sample* inPtrs[2] = { mInBuffer[0].data(), mInBuffer[1].data() };
    sample* outPtrs[2] = { mOutBuffer[0].data(), mOutBuffer[1].data() };
    // Bypass is read once per call, so a change takes effect from the next call.
    const bool bypassed = mBypassed.load (std::memory_order_relaxed);

    // Longer blocks than announced are a host fault; they are processed in pieces of the announced size.
    for (int start = 0; start < total; start += maxBlock)
    {
        // With maxBlock 512 and total 1200, the pieces are 512, 512 and 176 frames.
        const int n = std::min (maxBlock, total - start);
        for (int c = 0; c < 2; ++c)
        {
            const T* src = c < nInUsed ? in[c] : nullptr;
            if (src != nullptr)
                std::copy (src + start, src + start + n, inPtrs[c]);
            else
                std::fill (inPtrs[c], inPtrs[c] + n, 0.0);
        }
        // When bypassed, the delay lines turn the input into the output. Otherwise they are only
        // fed, so they keep holding recent input.
        if (bypassed)
            for (int c = 0; c < 2; ++c)
                mBypassDelay[c].process (inPtrs[c], outPtrs[c], n);
        else
        {
            ProcessBlock (inPtrs, outPtrs, n);
            for (int c = 0; c < 2; ++c)
                mBypassDelay[c].push (inPtrs[c], n);
        }
        for (int c = 0; c < nOut; ++c)
        {
            if (out[c] == nullptr)
                continue;
            // T(s) narrows the 64-bit result to float for 32-bit hosts.
            if (c < nOutUsed)
                std::transform (outPtrs[c], outPtrs[c] + n, out[c] + start, [] (sample s) { return T (s); });
            else
                std::fill (out[c] + start, out[c] + start + n, T (0));
        }
    }
}

tresult PLUGIN_API IPlugVST3::process (Vst::ProcessData& data)
{
    // Denormals are flushed only for the duration of this call.
    ScopedFlushDenormals flushDenormals;
    // Parameter changes are applied before any early return, so zero-frame calls still deliver
    // them.
    applyParameterChanges (data.inputParameterChanges);

    // A zero-frame call only flushes parameters; a bus-less call has nothing to write.
    if (data.numSamples <= 0 || data.numOutputs <= 0 || data.outputs == nullptr)
        return kResultOk;
    const int nOut = data.outputs[0].numChannels;
    const int nIn = data.numInputs > 0 && data.inputs != nullptr ? data.inputs[0].numChannels : 0;
    if (nOut <= 0)
        return kResultOk;
    // The output is never marked as silent.
    data.outputs[0].silenceFlags = 0;

    // Any size other than kSample64 is treated as 32-bit.
    if (data.symbolicSampleSize == Vst::kSample64)
        processAudio<double> (data, nIn, nOut);
    else
        processAudio<float> (data, nIn, nOut);
    return kResultOk;
}

// ---- IEditController

tresult PLUGIN_API IPlugVST3::setComponentState (Steinberg::IBStream*)
{
    return kResultOk; // the component's state already reached this object through setState
}

tresult PLUGIN_API IPlugVST3::getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info)
{
    // The index is checked here before the SDK base reads its list.
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kInvalidArgument;
    return EditControllerEx1::getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API IPlugVST3::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info)
{
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kResultFalse;
    return EditControllerEx1::getUnitInfo (unitIndex, info);
}

Steinberg::IPlugView* PLUGIN_API IPlugVST3::createView (Steinberg::FIDString name)
{
    // Only the editor view type is served, and only when the plug-in has a UI.
    if (name == nullptr || std::strcmp (name, Vst::ViewType::kEditor) != 0 || !HasUI())
        return nullptr;
    try
    {
        // An exception while building the view gives the host a null view.
        return createEditorView();
    }
    catch (...)
    {
        return nullptr;
    }
}

Steinberg::IPlugView* IPlugVST3::createEditorView()
{
    // The sink is installed once and reused by later views while it stays set.
    if (!mEditorParamSink)
        SetEditorParamSink ([this] (int paramIdx) { igraphics::SendParameterValueToUI (*this, paramIdx); });
    // Like the SDK's own editor views, the view keeps its controller for as long as it lives: the host
    // may release the instance first, while the view's timer still draws the plug-in's state.
    return igraphics::CreateEditorView (*this, static_cast<Vst::IEditController*> (this));
}
} // namespace iplug
