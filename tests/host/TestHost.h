// SPDX-License-Identifier: GPL-3.0-or-later
// A small headless VST 3 host: loads a bundle through dlopen and its real exports, like a DAW does.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morl3host
{
namespace vst = Steinberg::Vst;
using Steinberg::tresult;

/// A bundle directory ("X.vst3") resolves to Contents/x86_64-linux/X.so; a file path is used as it is.
std::string resolveModulePath (const std::string& bundleOrModule);

/// Text of a tresult, for failure messages ("kResultOk", "kNotImplemented", ...).
std::string resultName (tresult result);

/// The 16 class-id bytes as upper-case hex, two digits per byte and no separators.
std::string hex (const Steinberg::TUID id);

// ---------------------------------------------------------------------------------------------------------
// Host context

/** The Linux run loop a host offers through its context. Nothing runs by itself: tick() advances a virtual
    clock and fires every registered timer whose interval has passed, on the calling (main) thread.
    unregisterTimer() from another thread waits for a call of that timer in progress, so the handler may
    be destroyed as soon as it returns. */
class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    /// Advances the clock by milliseconds, firing each due timer once per elapsed interval.
    void tick (int milliseconds);
    /// Number of timers registered now.
    int timerCount() const;
    /// Interval of the first registered timer in ms, or 0 when none is registered.
    int firstTimerInterval() const;
    /// onTimer() calls made so far by tick().
    long timerCalls() const;

    tresult PLUGIN_API registerEventHandler (
        Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (
        Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // Owned by the host context: reference counting is a no-op, as for the SDK's HostApplication.
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        int intervalMs;
        long dueMs;
    };
    mutable std::mutex mMutex;
    std::condition_variable mFired;
    std::vector<Timer> mTimers;
    Steinberg::Linux::ITimerHandler* mFiring
        = nullptr; // handler inside onTimer() now, called by mFiringThread
    std::thread::id mFiringThread;
    std::vector<Steinberg::Linux::IEventHandler*> mEventHandlers;
    long mNowMs = 0;
    long mTimerCalls = 0;
};

/** The SDK's HostApplication that also answers Steinberg::Linux::IRunLoop. Outlives every instance that
    was initialised with it. */
class HostContext : public Steinberg::Vst::HostApplication
{
public:
    RunLoop& runLoop() noexcept { return mRunLoop; }
    tresult PLUGIN_API getName (vst::String128 name) override;
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

private:
    RunLoop mRunLoop;
};

// ---------------------------------------------------------------------------------------------------------
// Recording component handler

/** Records what the plug-in reports to the host, in call order, from any thread. */
class ComponentHandler : public vst::IComponentHandler, public vst::IComponentHandler2
{
public:
    enum class EditKind
    {
        begin,
        perform,
        end
    };
    struct Edit
    {
        EditKind kind;
        vst::ParamID id;
        vst::ParamValue value; ///< normalised; 0 for begin and end
    };

    std::vector<Edit> edits() const;
    std::vector<Steinberg::int32> restartFlags() const;
    int dirtyCalls() const;
    void clear();

    tresult PLUGIN_API beginEdit (vst::ParamID id) override;
    tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit (vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    tresult PLUGIN_API startGroupEdit() override;
    tresult PLUGIN_API finishGroupEdit() override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    mutable std::mutex mMutex;
    std::vector<Edit> mEdits;
    std::vector<Steinberg::int32> mRestarts;
    int mDirtyCalls = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Parameter changes handed to process()

/** One parameter's points at sample offsets. Fixed capacity, so filling and reading never allocate. */
class ParamValueQueue : public vst::IParamValueQueue
{
public:
    static constexpr int kMaxPoints = 64;

    ParamValueQueue() noexcept = default;
    explicit ParamValueQueue (vst::ParamID id) noexcept
        : mId (id)
    {
    }
    void reset (vst::ParamID id) noexcept
    {
        mId = id;
        mCount = 0;
    }

    vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return mCount; }
    tresult PLUGIN_API getPoint (
        Steinberg::int32 index, Steinberg::int32& sampleOffset, vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (
        Steinberg::int32 sampleOffset, vst::ParamValue value, Steinberg::int32& index) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    vst::ParamID mId = 0;
    Steinberg::int32 mCount = 0;
    std::array<std::pair<Steinberg::int32, vst::ParamValue>, kMaxPoints> mPoints {};
};

/** The changes of one block, one queue per parameter. Fixed capacity; clear() between blocks. */
class ParameterChanges : public vst::IParameterChanges
{
public:
    static constexpr int kMaxQueues = 128;

    /// Adds a point (normalised value) to the queue of id, creating the queue when needed.
    void add (vst::ParamID id, Steinberg::int32 sampleOffset, vst::ParamValue normalised) noexcept;
    void clear() noexcept { mCount = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return mCount; }
    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    vst::IParamValueQueue* PLUGIN_API addParameterData (
        const vst::ParamID& id, Steinberg::int32& index) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::int32 mCount = 0;
    std::array<ParamValueQueue, kMaxQueues> mQueues {};
};

// ---------------------------------------------------------------------------------------------------------
// Audio buffers

/** One input and one output bus of 32- or 64-bit channels, sized once; data() never allocates. */
class ProcessBuffers
{
public:
    ProcessBuffers (
        vst::SymbolicSampleSizes sampleSize, int inputChannels, int outputChannels, int maxFrames);

    vst::SymbolicSampleSizes sampleSize() const noexcept { return mSampleSize; }
    int maxFrames() const noexcept { return mMaxFrames; }
    int inputChannels() const noexcept { return mInputs.numChannels; }
    int outputChannels() const noexcept { return mOutputs.numChannels; }

    /// Sample i of a channel as double, whatever the sample size.
    double input (int channel, int i) const noexcept;
    double output (int channel, int i) const noexcept;
    void setInput (int channel, int i, double value) noexcept;
    void setOutput (int channel, int i, double value) noexcept;
    /// Fills every output sample with value (to see what process() wrote).
    void fillOutputs (double value) noexcept;

    float* input32 (int channel) noexcept { return mIn32[static_cast<size_t> (channel)].data(); }
    float* output32 (int channel) noexcept { return mOut32[static_cast<size_t> (channel)].data(); }
    double* input64 (int channel) noexcept { return mIn64[static_cast<size_t> (channel)].data(); }
    double* output64 (int channel) noexcept { return mOut64[static_cast<size_t> (channel)].data(); }

    vst::AudioBusBuffers& inputBus() noexcept { return mInputs; }
    vst::AudioBusBuffers& outputBus() noexcept { return mOutputs; }

    /** A ProcessData for frames samples on these buses (silence flags as last set on the buses). Optional
        parameter changes and context; realtime mode. */
    vst::ProcessData data (int frames, vst::IParameterChanges* inputChanges = nullptr,
        vst::IParameterChanges* outputChanges = nullptr, vst::ProcessContext* context = nullptr) noexcept;

private:
    vst::SymbolicSampleSizes mSampleSize;
    int mMaxFrames;
    std::vector<std::vector<float>> mIn32, mOut32;
    std::vector<std::vector<double>> mIn64, mOut64;
    std::vector<float*> mIn32Ptrs, mOut32Ptrs;
    std::vector<double*> mIn64Ptrs, mOut64Ptrs;
    vst::AudioBusBuffers mInputs {}, mOutputs {};
};

// ---------------------------------------------------------------------------------------------------------
// The loaded module and its factory

struct FactoryInfo
{
    std::string vendor, url, email;
    Steinberg::int32 flags = 0;
};

struct ClassInfo
{
    std::array<Steinberg::uint8, 16> cid {};
    Steinberg::int32 cardinality = 0;
    std::string category, name;
    // From IPluginFactory2 (empty when the factory lacks it):
    bool hasInfo2 = false;
    Steinberg::uint32 classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
    // From IPluginFactory3 (UTF-16 name converted to UTF-8; empty when absent):
    bool hasInfoW = false;
    std::string nameW, vendorW, versionW, sdkVersionW;
};

/** A dlopened module: ModuleEntry on load; the factory is released, then ModuleExit, then dlclose. Hold it
    by shared_ptr: every Plugin created from it keeps it loaded. */
class Module
{
public:
    /// Loads a bundle directory or .so; returns null and sets error on any failure.
    static std::shared_ptr<Module> load (const std::string& bundleOrModule, std::string& error);
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    Steinberg::IPluginFactory* factory() const noexcept { return mFactory; }
    const std::string& path() const noexcept { return mPath; }
    /// Fills info; false when getFactoryInfo fails.
    bool factoryInfo (FactoryInfo& info) const;
    std::vector<ClassInfo> classes() const;
    /// The first class of category "Audio Module Class"; false when there is none.
    bool firstAudioClass (ClassInfo& info) const;

    /// Exported symbol of the module (for tests of the exports themselves), or null.
    void* symbol (const char* name) const;

private:
    Module() = default;
    void* mHandle = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
    bool mEntered = false;
    std::string mPath;
};

// ---------------------------------------------------------------------------------------------------------
// One plug-in instance

/** One instance: component, processor and controller interfaces, and the calls a host makes, in order.
    The destructor tears down whatever state the instance is in (stop processing, deactivate, terminate,
    release). Calls are made on the caller's thread; the caller keeps them in a legal order. */
class Plugin
{
public:
    struct Options
    {
        HostContext* context = nullptr; ///< null: the plug-in gets a context of its own
        ComponentHandler* handler = nullptr; ///< null: the plug-in gets a handler of its own
        bool initialize = true; ///< call initialize() (and set the handler) on creation
    };

    /// Creates an instance of cid; null with error set on failure.
    static std::unique_ptr<Plugin> create (
        std::shared_ptr<Module> module, const ClassInfo& cls, std::string& error);
    static std::unique_ptr<Plugin> create (
        std::shared_ptr<Module> module, const ClassInfo& cls, const Options& options, std::string& error);
    ~Plugin();
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    vst::IComponent* component() const noexcept { return mComponent; }
    vst::IAudioProcessor* processor() const noexcept { return mProcessor; }
    vst::IEditController* controller() const noexcept { return mController; }
    /// True when the controller is the component object itself.
    bool singleComponent() const noexcept { return mSeparateController == nullptr; }
    HostContext& context() noexcept { return *mContext; }
    ComponentHandler& handler() noexcept { return *mHandler; }

    tresult initialize();
    tresult terminate();

    /// Mono (1) or stereo (2) input and output bus; any other count is passed as that many channels.
    tresult setBusArrangements (int inputChannels, int outputChannels);
    tresult setBusArrangements (vst::SpeakerArrangement input, vst::SpeakerArrangement output);
    vst::SpeakerArrangement busArrangement (vst::BusDirection direction, int index);
    tresult activateBus (vst::BusDirection direction, int index, bool state);
    /// Activates the first audio input and output bus.
    tresult activateMainBuses (bool state = true);

    tresult setupProcessing (double sampleRate, int maxBlock,
        vst::SymbolicSampleSizes sampleSize = vst::kSample32, vst::ProcessModes mode = vst::kRealtime);
    tresult setActive (bool state);
    tresult setProcessing (bool state);
    /// setBusArrangements, activateMainBuses, setupProcessing, setActive(true), setProcessing(true).
    tresult prepare (
        int channels, double sampleRate, int maxBlock, vst::SymbolicSampleSizes sampleSize = vst::kSample32);

    /// [audio] process() on the buffers' buses; allocation-free on the host side.
    tresult process (ProcessBuffers& buffers, int frames, vst::IParameterChanges* inputChanges = nullptr,
        vst::IParameterChanges* outputChanges = nullptr, vst::ProcessContext* context = nullptr);
    /// [audio] process() with data the caller built (null buffers, zero buses, ...).
    tresult process (vst::ProcessData& data);

    /// component->getState through a MemoryStream.
    tresult getState (std::vector<char>& bytes);
    /// component->setState from a MemoryStream at position 0; streamPosition receives where reading stopped.
    tresult setState (const std::vector<char>& bytes, Steinberg::int64* streamPosition = nullptr);
    /// controller->setComponentState, as a host does after setState.
    tresult setComponentState (const std::vector<char>& bytes);
    /// controller->getState / setState (the controller's own state).
    tresult getControllerState (std::vector<char>& bytes);
    tresult setControllerState (const std::vector<char>& bytes);

    /// Parameter infos of the controller, in index order.
    std::vector<vst::ParameterInfo> parameters();
    /// Title or units (UTF-16) as UTF-8.
    static std::string utf8 (const vst::TChar* text);
    /// Display text of a normalised value, or "" on failure.
    std::string valueText (vst::ParamID id, vst::ParamValue normalised);

    bool initialized() const noexcept { return mInitialized; }
    bool active() const noexcept { return mActive; }
    bool processing() const noexcept { return mProcessing; }

private:
    Plugin() = default;
    std::shared_ptr<Module> mModule;
    std::unique_ptr<HostContext> mOwnContext;
    std::unique_ptr<ComponentHandler> mOwnHandler;
    HostContext* mContext = nullptr;
    ComponentHandler* mHandler = nullptr;
    vst::IComponent* mComponent = nullptr;
    vst::IAudioProcessor* mProcessor = nullptr;
    vst::IEditController* mController = nullptr;
    vst::IEditController* mSeparateController = nullptr;
    bool mInitialized = false, mActive = false, mProcessing = false;
};

} // namespace morl3host
