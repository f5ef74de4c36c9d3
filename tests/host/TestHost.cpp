// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: module loading, instance lifecycle, parameter queues, buffers and the run loop.
#include "TestHost.h"

#include "base/source/fstring.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace morl3host
{
using namespace Steinberg;

namespace
{
// Used for fixed-size char8 fields of factory structs. strnlen stops at the first NUL or at N, so
// a field that fills all N bytes with no terminator yields exactly N characters and nothing past
// the array is read.
template <size_t N> std::string fixedText (const char8 (&text)[N])
{
    return std::string (text, strnlen (text, N));
}

// Converts a fixed-size UTF-16 field to UTF-8. The length stops at the first zero unit or at N, so
// an unterminated field is read only up to its size.
template <size_t N> std::string fixedText (const char16 (&text)[N])
{
    size_t length = 0;
    while (length < N && text[length] != 0)
        ++length;
    std::u16string s (text, text + length);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        char32_t c = s[i];
        // A high surrogate joins the next unit only when that unit is a low surrogate, and ++i
        // consumes it. The code point is 0x10000 plus (high - 0xD800) * 1024 plus (low - 0xDC00).
        // For example, 0xD800 followed by 0xDC00 gives 0x10000, which the last branch writes as F0
        // 90 80 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        // The branches choose a 1- to 4-byte sequence by code point range. For example, U+00E9
        // falls below 0x800 and becomes C3 A9: 0xC0 | (0xE9 >> 6) is 0xC3, and 0x80 | (0xE9 &
        // 0x3F) is 0xA9.
        if (c < 0x80)
            out += static_cast<char> (c);
        else if (c < 0x800)
        {
            out += static_cast<char> (0xC0 | (c >> 6));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char> (0xE0 | (c >> 12));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char> (0xF0 | (c >> 18));
            out += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Maps a channel count to a speaker arrangement bitmask. Mono and stereo use the named
// arrangements, and zero or negative counts give an empty arrangement. Any other count sets its
// lowest `channels` bits, so 4 becomes (1 << 4) - 1 = 0xF, which is four speakers.
vst::SpeakerArrangement arrangementFor (int channels)
{
    if (channels == 1)
        return vst::SpeakerArr::kMono;
    if (channels == 2)
        return vst::SpeakerArr::kStereo;
    if (channels <= 0)
        return vst::SpeakerArr::kEmpty;
    return (vst::SpeakerArrangement (1) << channels) - 1;
}

// Zeroed channels of frames samples each, and the pointer table a bus hands to the plug-in.
template <typename Sample>
Sample** allocateChannels (
    std::vector<std::vector<Sample>>& channels, std::vector<Sample*>& pointers, size_t count, size_t frames)
{
    // assign replaces every channel with a zeroed vector of frames samples. The pointer table
    // points into those vectors' storage, so the channels must not be resized or reassigned while
    // the plug-in may still use the table.
    channels.assign (count, std::vector<Sample> (frames));
    for (auto& c : channels)
        pointers.push_back (c.data());
    return pointers.data();
}

// A stream holding a copy of bytes, positioned at its start for the reader.
IPtr<MemoryStream> streamOf (const std::vector<char>& bytes)
{
    // owned adopts the stream's initial reference, so the returned IPtr releases the stream when
    // the last holder lets go.
    auto stream = owned (new MemoryStream());
    int32 written = 0;
    // An empty byte vector skips the write, and the reader then sees a stream of zero bytes.
    if (!bytes.empty())
        stream->write (const_cast<char*> (bytes.data()), static_cast<int32> (bytes.size()), &written);
    // The write leaves the position at the end. Without this seek, a setState reading from the
    // stream would find nothing left to read.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Runs a state writer into a fresh stream and copies what it wrote into bytes.
template <typename Write> tresult collectBytes (std::vector<char>& bytes, Write&& write)
{
    auto stream = owned (new MemoryStream());
    const auto result = write (stream.get());
    // The bytes are copied whatever the writer returned, so after a failure they hold whatever
    // partial output it produced.
    bytes.assign (stream->getData(), stream->getData() + stream->getSize());
    return result;
}
} // namespace

std::string resolveModulePath (const std::string& bundleOrModule)
{
    namespace fs = std::filesystem;
    // The error_code overloads keep filesystem failures from throwing. When there is an error,
    // is_directory reports false and the iteration below is empty.
    std::error_code ec;
    const fs::path path (bundleOrModule);
    if (!fs::is_directory (path, ec))
        return bundleOrModule;
    const auto binaries = path / "Contents" / "x86_64-linux";
    const auto named = binaries / (path.stem().string() + ".so");
    if (fs::is_regular_file (named, ec))
        return named.string();
    for (const auto& entry : fs::directory_iterator (binaries, ec))
        if (entry.path().extension() == ".so")
            return entry.path().string();
    // When no module is found, the expected name is still returned so the caller can name where it
    // looked in its error message.
    return named.string();
}

// Known tresult constants get their names. Any other value is shown as its number after the word
// "tresult".
std::string resultName (tresult result)
{
    switch (result)
    {
    case kResultOk:
        return "kResultOk";
    case kResultFalse:
        return "kResultFalse";
    case kNoInterface:
        return "kNoInterface";
    case kInvalidArgument:
        return "kInvalidArgument";
    case kNotImplemented:
        return "kNotImplemented";
    case kInternalError:
        return "kInternalError";
    case kNotInitialized:
        return "kNotInitialized";
    case kOutOfMemory:
        return "kOutOfMemory";
    default:
        return "tresult " + std::to_string (result);
    }
}

// Writes the 16 bytes of a class id as 32 uppercase hex digits. Casting through uint8 makes a byte
// with the high bit set print as two digits, not as a sign-extended int. digits holds two
// characters plus the terminator.
std::string hex (const TUID id)
{
    std::string out;
    char digits[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (digits, sizeof (digits), "%02X", static_cast<unsigned> (static_cast<uint8> (id[i])));
        out += digits;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------

void RunLoop::tick (int milliseconds)
{
    // Advances a virtual clock and fires each timer that falls due on the way, earliest first. The
    // lock is released around onTimer, so a handler can register or unregister timers from inside
    // the call without deadlocking.
    std::unique_lock lock (mMutex);
    // A negative tick counts as zero, so the clock never moves backwards.
    const long target = mNowMs + std::max (0, milliseconds);
    for (;;)
    {
        // Re-search after every call: a handler may register or unregister timers from onTimer().
        auto due = std::min_element (mTimers.begin(), mTimers.end(),
            [] (const Timer& a, const Timer& b) { return a.dueMs < b.dueMs; });
        // Take a timer with interval 10 registered at time 0, which falls due at 10. tick(25)
        // fires it at 10 and at 20. The next due time is then 30, which exceeds the target of 25,
        // so the loop ends.
        if (due == mTimers.end() || due->dueMs > target)
            break;
        mNowMs = due->dueMs;
        // The timer is rescheduled before its handler runs, so a handler can fire several times
        // within one tick when its interval is shorter than the tick.
        due->dueMs += due->intervalMs;
        // The handler pointer is copied out while the lock is held, because onTimer may erase this
        // timer and leave `due` pointing at a moved or removed element.
        auto* handler = due->handler;
        ++mTimerCalls;
        // mFiring and mFiringThread let unregisterTimer, when called from another thread, wait
        // until this handler's call has returned.
        mFiring = handler;
        mFiringThread = std::this_thread::get_id();
        lock.unlock();
        handler->onTimer();
        lock.lock();
        mFiring = nullptr;
        mFiringThread = {};
        // Wakes any unregisterTimer call that is waiting for this handler to finish firing.
        mFired.notify_all();
    }
    // The clock ends exactly on the target even when the last timer fired earlier than that.
    mNowMs = target;
}

int RunLoop::timerCount() const
{
    std::lock_guard lock (mMutex);
    return static_cast<int> (mTimers.size());
}

int RunLoop::firstTimerInterval() const
{
    std::lock_guard lock (mMutex);
    // The front entry is the earliest registered timer still present, or 0 when there are no
    // timers.
    return mTimers.empty() ? 0 : mTimers.front().intervalMs;
}

long RunLoop::timerCalls() const
{
    std::lock_guard lock (mMutex);
    return mTimerCalls;
}

// The file descriptor is ignored, and duplicate registrations are kept. tick never calls event
// handlers; it only records them.
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor)
{
    if (handler == nullptr)
        return kInvalidArgument;
    std::lock_guard lock (mMutex);
    mEventHandlers.push_back (handler);
    return kResultOk;
}

// Only the first matching entry is removed. A handler that was never registered gives
// kInvalidArgument.
tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    std::lock_guard lock (mMutex);
    const auto it = std::find (mEventHandlers.begin(), mEventHandlers.end(), handler);
    if (it == mEventHandlers.end())
        return kInvalidArgument;
    mEventHandlers.erase (it);
    return kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused because the timer would never move past the target in tick: its
    // due time would grow by 0 on every fire, so the loop could not end.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    std::lock_guard lock (mMutex);
    // The interval is capped at 1u << 30 milliseconds so it fits the int field. The first call
    // falls due one interval after the current virtual time.
    const int interval = static_cast<int> (std::min<Linux::TimerInterval> (milliseconds, 1u << 30));
    mTimers.push_back ({ handler, interval, mNowMs + interval });
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    std::unique_lock lock (mMutex);
    // When called from another thread, this blocks until the handler is no longer firing, so
    // onTimer is not running once the call returns. On the firing thread itself, inside onTimer,
    // it does not wait, because waiting there would never end.
    if (mFiringThread != std::this_thread::get_id())
        mFired.wait (lock, [this, handler] { return mFiring != handler; });
    const auto it = std::find_if (
        mTimers.begin(), mTimers.end(), [handler] (const Timer& t) { return t.handler == handler; });
    if (it == mTimers.end())
        return kInvalidArgument;
    mTimers.erase (it);
    return kResultOk;
}

// Answers only FUnknown and IRunLoop, and takes no reference count when it hands out the
// interface.
tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** obj)
{
    // The interface id comes from the header's inline constant: no library of the SDK subset defines
    // IRunLoop::iid, and a plug-in framework linked beside this host may define it itself.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid)
        || FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostContext::getName (vst::String128 name)
{
    // Copies at most 127 characters, which leaves room for the terminator in the 128-unit
    // String128.
    String ("MO-RL3 test host").copyTo16 (name, 0, 127);
    return kResultOk;
}

tresult PLUGIN_API HostContext::queryInterface (const TUID iid, void** obj)
{
    // Hands out this context's own run loop whenever IRunLoop is asked for. Every other id goes to
    // HostApplication.
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (&mRunLoop);
        return kResultOk;
    }
    return HostApplication::queryInterface (iid, obj);
}

// ---------------------------------------------------------------------------------------------------------

std::vector<ComponentHandler::Edit> ComponentHandler::edits() const
{
    // Returns a copy taken under the lock, so a test can read it while plug-in threads keep
    // recording edits.
    std::lock_guard lock (mMutex);
    return mEdits;
}

std::vector<int32> ComponentHandler::restartFlags() const
{
    std::lock_guard lock (mMutex);
    return mRestarts;
}

int ComponentHandler::dirtyCalls() const
{
    std::lock_guard lock (mMutex);
    return mDirtyCalls;
}

// Resets all three records together, so counts taken after it cover only later calls.
void ComponentHandler::clear()
{
    std::lock_guard lock (mMutex);
    mEdits.clear();
    mRestarts.clear();
    mDirtyCalls = 0;
}

tresult PLUGIN_API ComponentHandler::beginEdit (vst::ParamID id)
{
    std::lock_guard lock (mMutex);
    // Begin and end entries carry 0.0 because those calls have no value.
    mEdits.push_back ({ EditKind::begin, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (vst::ParamID id, vst::ParamValue valueNormalized)
{
    std::lock_guard lock (mMutex);
    mEdits.push_back ({ EditKind::perform, id, valueNormalized });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (vst::ParamID id)
{
    std::lock_guard lock (mMutex);
    mEdits.push_back ({ EditKind::end, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    std::lock_guard lock (mMutex);
    // Each call is kept as its own entry with the flags as passed, so the flags are not combined.
    mRestarts.push_back (flags);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty (TBool)
{
    std::lock_guard lock (mMutex);
    ++mDirtyCalls;
    return kResultOk;
}

// Opening an editor on request is refused. Group edit calls succeed without being recorded.
tresult PLUGIN_API ComponentHandler::requestOpenEditor (FIDString)
{
    return kResultFalse;
}
tresult PLUGIN_API ComponentHandler::startGroupEdit()
{
    return kResultOk;
}
tresult PLUGIN_API ComponentHandler::finishGroupEdit()
{
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID iid, void** obj)
{
    // Each QUERY_INTERFACE adds a reference and returns on a match. IComponentHandler3 is not
    // answered here.
    QUERY_INTERFACE (iid, obj, FUnknown::iid, vst::IComponentHandler)
    QUERY_INTERFACE (iid, obj, vst::IComponentHandler::iid, vst::IComponentHandler)
    QUERY_INTERFACE (iid, obj, vst::IComponentHandler2::iid, vst::IComponentHandler2)
    *obj = nullptr;
    return kNoInterface;
}

// ---------------------------------------------------------------------------------------------------------

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, vst::ParamValue& value)
{
    // An index outside [0, mCount) gives kResultFalse and leaves both outputs untouched.
    if (index < 0 || index >= mCount)
        return kResultFalse;
    sampleOffset = mPoints[static_cast<size_t> (index)].first;
    value = mPoints[static_cast<size_t> (index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, vst::ParamValue value, int32& index)
{
    // Points stay ordered by offset; a second point at the same offset replaces the first.
    int32 at = 0;
    // Finds the first point whose offset is at least sampleOffset. With points at 0 and 64, adding
    // 32 stops at 1 and shifts the 64 point to index 2. Adding 64 again lands on the existing
    // point and replaces its value.
    while (at < mCount && mPoints[static_cast<size_t> (at)].first < sampleOffset)
        ++at;
    if (at < mCount && mPoints[static_cast<size_t> (at)].first == sampleOffset)
    {
        mPoints[static_cast<size_t> (at)].second = value;
        index = at;
        return kResultOk;
    }
    // A full queue refuses a new offset, but a value at an offset it already holds was replaced
    // above and still succeeds.
    if (mCount == kMaxPoints)
        return kResultFalse;
    for (int32 i = mCount; i > at; --i)
        mPoints[static_cast<size_t> (i)] = mPoints[static_cast<size_t> (i - 1)];
    mPoints[static_cast<size_t> (at)] = { sampleOffset, value };
    ++mCount;
    index = at;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, vst::IParamValueQueue)
    QUERY_INTERFACE (iid, obj, vst::IParamValueQueue::iid, vst::IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

void ParameterChanges::add (vst::ParamID id, int32 sampleOffset, vst::ParamValue normalised) noexcept
{
    int32 index = 0;
    // A change is dropped without notice when the queue table is full, and the result of addPoint
    // is ignored, so a full queue drops it too.
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (sampleOffset, normalised, index);
}

vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    return &mQueues[static_cast<size_t> (index)];
}

vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const vst::ParamID& id, int32& index)
{
    // There is one queue per parameter id. An id already present gets its existing queue and index
    // back.
    for (int32 i = 0; i < mCount; ++i)
        if (mQueues[static_cast<size_t> (i)].getParameterId() == id)
        {
            index = i;
            return &mQueues[static_cast<size_t> (i)];
        }
    // When the table is full this returns null and leaves index unchanged.
    if (mCount == kMaxQueues)
        return nullptr;
    index = mCount++;
    auto& queue = mQueues[static_cast<size_t> (index)];
    // A fresh slot is reset before use, so points from an earlier use of that slot do not carry
    // over.
    queue.reset (id);
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, vst::IParameterChanges)
    QUERY_INTERFACE (iid, obj, vst::IParameterChanges::iid, vst::IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

// ---------------------------------------------------------------------------------------------------------

ProcessBuffers::ProcessBuffers (
    vst::SymbolicSampleSizes sampleSize, int inputChannels, int outputChannels, int maxFrames)
    : mSampleSize (sampleSize)
    , mMaxFrames (std::max (0, maxFrames))
{
    // Negative sizes are clamped to zero. Only the family for the chosen sample size is allocated,
    // and the other stays empty.
    const auto frames = static_cast<size_t> (mMaxFrames);
    const auto ins = static_cast<size_t> (std::max (0, inputChannels));
    const auto outs = static_cast<size_t> (std::max (0, outputChannels));
    // Every sample size other than kSample32 uses the 64-bit buffers.
    if (sampleSize == vst::kSample32)
    {
        mInputs.channelBuffers32 = allocateChannels (mIn32, mIn32Ptrs, ins, frames);
        mOutputs.channelBuffers32 = allocateChannels (mOut32, mOut32Ptrs, outs, frames);
    }
    else
    {
        mInputs.channelBuffers64 = allocateChannels (mIn64, mIn64Ptrs, ins, frames);
        mOutputs.channelBuffers64 = allocateChannels (mOut64, mOut64Ptrs, outs, frames);
    }
    mInputs.numChannels = static_cast<int32> (ins);
    mOutputs.numChannels = static_cast<int32> (outs);
}

double ProcessBuffers::input (int channel, int i) const noexcept
{
    // channel and i must lie within the allocated channels and frames, because the vectors are
    // indexed directly.
    const auto c = static_cast<size_t> (channel), n = static_cast<size_t> (i);
    return mSampleSize == vst::kSample32 ? mIn32[c][n] : mIn64[c][n];
}

double ProcessBuffers::output (int channel, int i) const noexcept
{
    const auto c = static_cast<size_t> (channel), n = static_cast<size_t> (i);
    return mSampleSize == vst::kSample32 ? mOut32[c][n] : mOut64[c][n];
}

void ProcessBuffers::setInput (int channel, int i, double value) noexcept
{
    const auto c = static_cast<size_t> (channel), n = static_cast<size_t> (i);
    if (mSampleSize == vst::kSample32)
        mIn32[c][n] = static_cast<float> (value);
    else
        mIn64[c][n] = value;
}

void ProcessBuffers::setOutput (int channel, int i, double value) noexcept
{
    const auto c = static_cast<size_t> (channel), n = static_cast<size_t> (i);
    if (mSampleSize == vst::kSample32)
        mOut32[c][n] = static_cast<float> (value);
    else
        mOut64[c][n] = value;
}

void ProcessBuffers::fillOutputs (double value) noexcept
{
    // Filling both families is harmless, because the family that was not allocated has no
    // channels.
    for (auto& c : mOut32)
        std::fill (c.begin(), c.end(), static_cast<float> (value));
    for (auto& c : mOut64)
        std::fill (c.begin(), c.end(), value);
}

// Builds ProcessData with at most one audio bus in each direction, and leaves a side out when it
// has no channels. It points into this object's bus structures, so the buffers must outlive the
// process call. frames must not exceed the maximum frame count given to the constructor.
vst::ProcessData ProcessBuffers::data (int frames, vst::IParameterChanges* inputChanges,
    vst::IParameterChanges* outputChanges, vst::ProcessContext* context) noexcept
{
    vst::ProcessData d;
    d.processMode = vst::kRealtime;
    d.symbolicSampleSize = mSampleSize;
    d.numSamples = frames;
    d.numInputs = mInputs.numChannels > 0 ? 1 : 0;
    d.numOutputs = mOutputs.numChannels > 0 ? 1 : 0;
    d.inputs = d.numInputs > 0 ? &mInputs : nullptr;
    d.outputs = d.numOutputs > 0 ? &mOutputs : nullptr;
    d.inputParameterChanges = inputChanges;
    d.outputParameterChanges = outputChanges;
    d.processContext = context;
    return d;
}

// ---------------------------------------------------------------------------------------------------------

std::shared_ptr<Module> Module::load (const std::string& bundleOrModule, std::string& error)
{
    // Every early return below destroys the partly built Module, and its destructor undoes only
    // the steps that completed. The path is resolved first so the error messages can name where
    // the loader looked.
    std::shared_ptr<Module> module (new Module());
    module->mPath = resolveModulePath (bundleOrModule);
    std::error_code ec;
    // Existence is checked on the argument as given, so a missing bundle is reported differently
    // from a bundle that holds no module.
    if (!std::filesystem::exists (bundleOrModule, ec))
    {
        error = "no bundle or module at " + bundleOrModule;
        return nullptr;
    }
    if (!std::filesystem::is_regular_file (module->mPath, ec))
    {
        error = "the bundle " + bundleOrModule + " holds no module for x86_64-linux (looked for "
            + module->mPath + ")";
        return nullptr;
    }
    // Keep the drawing libraries the bundle links (cairo, and pixman under it) loaded for the whole
    // test process, as a desktop host has them: pixman allocates its implementation table once and
    // never frees it, which LeakSanitizer reports as a leak when the bundle's unload unmaps it.
    static void* const sDrawingLibraries = dlopen ("libcairo.so.2", RTLD_NOW | RTLD_GLOBAL);
    (void)sDrawingLibraries;
    // RTLD_LOCAL keeps the module's symbols from being used to resolve symbols in libraries loaded
    // after it.
    module->mHandle = dlopen (module->mPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->mHandle == nullptr)
    {
        // dlerror may return null, in which case a generic reason is used.
        const char* why = dlerror();
        error = "cannot load " + module->mPath + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    using EntryFn = bool (*) (void*);
    using FactoryFn = IPluginFactory* (*)();
    // All three exports are required before ModuleEntry runs. ModuleExit is looked up again when
    // the module is destroyed.
    auto entry = reinterpret_cast<EntryFn> (module->symbol ("ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn> (module->symbol ("GetPluginFactory"));
    if (entry == nullptr)
    {
        error = module->mPath + " does not export ModuleEntry";
        return nullptr;
    }
    if (module->symbol ("ModuleExit") == nullptr)
    {
        error = module->mPath + " does not export ModuleExit";
        return nullptr;
    }
    if (getFactory == nullptr)
    {
        error = module->mPath + " does not export GetPluginFactory";
        return nullptr;
    }
    // ModuleEntry receives the dlopen handle. mEntered is set only after it succeeds, so the
    // destructor calls ModuleExit only when the entry call succeeded.
    if (!entry (module->mHandle))
    {
        error = "ModuleEntry of " + module->mPath + " returned false";
        return nullptr;
    }
    module->mEntered = true;
    module->mFactory = getFactory();
    if (module->mFactory == nullptr)
    {
        error = "GetPluginFactory of " + module->mPath + " returned null";
        return nullptr;
    }
    return module;
}

Module::~Module()
{
    // Teardown runs in the reverse order of loading. The factory's code lives in the module, so
    // the factory must be released before ModuleExit and dlclose unmap that code.
    if (mFactory != nullptr)
        mFactory->release();
    if (mEntered)
        if (auto exitFn = reinterpret_cast<bool (*)()> (symbol ("ModuleExit")))
            exitFn();
    if (mHandle != nullptr)
        dlclose (mHandle);
}

void* Module::symbol (const char* name) const
{
    return mHandle != nullptr ? dlsym (mHandle, name) : nullptr;
}

bool Module::factoryInfo (FactoryInfo& info) const
{
    // The struct is zero-initialised so fixedText reads empty strings from any field the factory
    // leaves untouched.
    PFactoryInfo raw {};
    if (mFactory == nullptr || mFactory->getFactoryInfo (&raw) != kResultOk)
        return false;
    info.vendor = fixedText (raw.vendor);
    info.url = fixedText (raw.url);
    info.email = fixedText (raw.email);
    info.flags = raw.flags;
    return true;
}

std::vector<ClassInfo> Module::classes() const
{
    std::vector<ClassInfo> out;
    if (mFactory == nullptr)
        return out;
    // Each FUnknownPtr is null when the factory does not support that interface. Then the matching
    // extra fields stay unset and hasInfo2 or hasInfoW stays false.
    FUnknownPtr<IPluginFactory2> factory2 (mFactory);
    FUnknownPtr<IPluginFactory3> factory3 (mFactory);
    const int32 count = mFactory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        ClassInfo info;
        PClassInfo raw {};
        // A class whose basic info fails is skipped, so positions in the result may not match the
        // factory's class indices.
        if (mFactory->getClassInfo (i, &raw) != kResultOk)
            continue;
        std::memcpy (info.cid.data(), raw.cid, 16);
        info.cardinality = raw.cardinality;
        info.category = fixedText (raw.category);
        info.name = fixedText (raw.name);
        PClassInfo2 raw2 {};
        if (factory2 && factory2->getClassInfo2 (i, &raw2) == kResultOk)
        {
            info.hasInfo2 = true;
            info.classFlags = raw2.classFlags;
            info.subCategories = fixedText (raw2.subCategories);
            info.vendor = fixedText (raw2.vendor);
            info.version = fixedText (raw2.version);
            info.sdkVersion = fixedText (raw2.sdkVersion);
        }
        PClassInfoW rawW {};
        if (factory3 && factory3->getClassInfoUnicode (i, &rawW) == kResultOk)
        {
            info.hasInfoW = true;
            info.nameW = fixedText (rawW.name);
            info.vendorW = fixedText (rawW.vendor);
            info.versionW = fixedText (rawW.version);
            info.sdkVersionW = fixedText (rawW.sdkVersion);
        }
        out.push_back (std::move (info));
    }
    return out;
}

// Returns the first class whose category is kVstAudioEffectClass, in the factory's order. When
// there is none, info is left untouched.
bool Module::firstAudioClass (ClassInfo& info) const
{
    for (const auto& c : classes())
        if (c.category == kVstAudioEffectClass)
        {
            info = c;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<Plugin> Plugin::create (
    std::shared_ptr<Module> module, const ClassInfo& cls, std::string& error)
{
    return create (std::move (module), cls, Options {}, error);
}

std::unique_ptr<Plugin> Plugin::create (
    std::shared_ptr<Module> module, const ClassInfo& cls, const Options& options, std::string& error)
{
    if (module == nullptr || module->factory() == nullptr)
    {
        error = "no module loaded";
        return nullptr;
    }
    // An early return destroys the partly built Plugin, and its destructor releases only what was
    // obtained so far.
    std::unique_ptr<Plugin> plugin (new Plugin());
    plugin->mModule = module;
    // A host context and a handler are created and owned only when Options supplies none. Supplied
    // ones stay owned by the caller and must outlive the Plugin.
    if (options.context == nullptr)
        plugin->mOwnContext = std::make_unique<HostContext>();
    if (options.handler == nullptr)
        plugin->mOwnHandler = std::make_unique<ComponentHandler>();
    plugin->mContext = options.context != nullptr ? options.context : plugin->mOwnContext.get();
    plugin->mHandler = options.handler != nullptr ? options.handler : plugin->mOwnHandler.get();

    const auto* cid = reinterpret_cast<const char*> (cls.cid.data());
    void* obj = nullptr;
    const auto created = module->factory()->createInstance (cid, vst::IComponent::iid, &obj);
    if (created != kResultOk || obj == nullptr)
    {
        error = "createInstance of " + cls.name + " failed: " + resultName (created);
        return nullptr;
    }
    plugin->mComponent = static_cast<vst::IComponent*> (obj);
    obj = nullptr;
    // The processor comes from the component's own queryInterface, not from a second instance.
    if (plugin->mComponent->queryInterface (vst::IAudioProcessor::iid, &obj) != kResultOk || obj == nullptr)
    {
        error = cls.name + " has no IAudioProcessor";
        return nullptr;
    }
    plugin->mProcessor = static_cast<vst::IAudioProcessor*> (obj);
    // With initialize turned off in Options, the test calls initialize itself and can inspect the
    // plug-in before that happens.
    if (options.initialize)
    {
        const auto initialised = plugin->initialize();
        if (initialised != kResultOk)
        {
            error = "initialize of " + cls.name + " failed: " + resultName (initialised);
            return nullptr;
        }
    }
    return plugin;
}

Plugin::~Plugin()
{
    // Teardown reverses setup: stop processing, deactivate, terminate, and then drop the
    // references.
    if (mProcessing)
        setProcessing (false);
    if (mActive)
        setActive (false);
    if (mInitialized)
        terminate();
    if (mProcessor != nullptr)
        mProcessor->release();
    if (mComponent != nullptr)
        mComponent->release();
    mProcessor = nullptr;
    mComponent = nullptr;
}

tresult Plugin::initialize()
{
    const auto result = mComponent->initialize (static_cast<vst::IHostApplication*> (mContext));
    if (result != kResultOk)
        return result;
    mInitialized = true;

    // A DAW asks for a separate controller class first and falls back to the component object itself.
    TUID controllerId {};
    void* obj = nullptr;
    // If the separate controller fails to initialise, it is released and kInternalError is
    // returned. The component stays initialised, so the destructor still terminates it.
    if (mComponent->getControllerClassId (controllerId) == kResultOk)
    {
        if (mModule->factory()->createInstance (controllerId, vst::IEditController::iid, &obj) == kResultOk
            && obj != nullptr)
        {
            mSeparateController = static_cast<vst::IEditController*> (obj);
            if (mSeparateController->initialize (static_cast<vst::IHostApplication*> (mContext)) != kResultOk)
            {
                mSeparateController->release();
                mSeparateController = nullptr;
                return kInternalError;
            }
            mController = mSeparateController;
        }
    }
    if (mController == nullptr)
    {
        obj = nullptr;
        // The fallback reference obtained through queryInterface is released in terminate, like a
        // separate controller's.
        if (mComponent->queryInterface (vst::IEditController::iid, &obj) == kResultOk && obj != nullptr)
            mController = static_cast<vst::IEditController*> (obj);
    }
    if (mController != nullptr)
        mController->setComponentHandler (mHandler);
    return kResultOk;
}

tresult Plugin::terminate()
{
    if (mController != nullptr)
    {
        // The handler is detached first, so the controller makes no calls to it during teardown.
        // Only a separate controller is terminated here, because a single-object plug-in is
        // terminated through the component below.
        mController->setComponentHandler (nullptr);
        if (mSeparateController != nullptr)
            mSeparateController->terminate();
        mController->release();
        mController = nullptr;
        mSeparateController = nullptr;
    }
    // The state flags are cleared before the component's terminate, whatever that call returns.
    mInitialized = false;
    mActive = false;
    mProcessing = false;
    return mComponent->terminate();
}

tresult Plugin::setBusArrangements (int inputChannels, int outputChannels)
{
    // Both channel counts go through arrangementFor and set one bus in each direction.
    return setBusArrangements (arrangementFor (inputChannels), arrangementFor (outputChannels));
}

tresult Plugin::setBusArrangements (vst::SpeakerArrangement input, vst::SpeakerArrangement output)
{
    return mProcessor->setBusArrangements (&input, 1, &output, 1);
}

vst::SpeakerArrangement Plugin::busArrangement (vst::BusDirection direction, int index)
{
    vst::SpeakerArrangement arrangement = 0;
    // A failed query reports an empty arrangement instead of returning the error.
    if (mProcessor->getBusArrangement (direction, index, arrangement) != kResultOk)
        return vst::SpeakerArr::kEmpty;
    return arrangement;
}

tresult Plugin::activateBus (vst::BusDirection direction, int index, bool state)
{
    return mComponent->activateBus (vst::kAudio, direction, index, state);
}

// Activates the first audio input and output bus where they exist, so an instrument without inputs
// only activates its output. It stops at the first failure.
tresult Plugin::activateMainBuses (bool state)
{
    tresult result = kResultOk;
    if (mComponent->getBusCount (vst::kAudio, vst::kInput) > 0)
        result = activateBus (vst::kInput, 0, state);
    if (result == kResultOk && mComponent->getBusCount (vst::kAudio, vst::kOutput) > 0)
        result = activateBus (vst::kOutput, 0, state);
    return result;
}

tresult Plugin::setupProcessing (
    double sampleRate, int maxBlock, vst::SymbolicSampleSizes sampleSize, vst::ProcessModes mode)
{
    // The initialiser follows ProcessSetup's field order: process mode, sample size, maximum block
    // size, then sample rate.
    vst::ProcessSetup setup { mode, sampleSize, maxBlock, sampleRate };
    return mProcessor->setupProcessing (setup);
}

tresult Plugin::setActive (bool state)
{
    const auto result = mComponent->setActive (state);
    // mActive changes only on success, so the destructor deactivates only a plug-in that reported
    // activation.
    if (result == kResultOk)
        mActive = state;
    return result;
}

tresult Plugin::setProcessing (bool state)
{
    const auto result = mProcessor->setProcessing (state);
    // A plug-in may answer kNotImplemented and still be usable; the host's view follows the request.
    mProcessing = state;
    return result;
}

tresult Plugin::prepare (int channels, double sampleRate, int maxBlock, vst::SymbolicSampleSizes sampleSize)
{
    // Runs the usual host order: arrangements, buses, processing setup, activation, processing. It
    // stops at the first failure, and kNotImplemented from setProcessing still counts as success.
    tresult result = setBusArrangements (channels, channels);
    if (result == kResultOk)
        result = activateMainBuses (true);
    if (result == kResultOk)
        result = setupProcessing (sampleRate, maxBlock, sampleSize);
    if (result == kResultOk)
        result = setActive (true);
    if (result == kResultOk)
    {
        const auto processing = setProcessing (true);
        if (processing != kResultOk && processing != kNotImplemented)
            result = processing;
    }
    return result;
}

tresult Plugin::process (ProcessBuffers& buffers, int frames, vst::IParameterChanges* inputChanges,
    vst::IParameterChanges* outputChanges, vst::ProcessContext* context)
{
    auto data = buffers.data (frames, inputChanges, outputChanges, context);
    return mProcessor->process (data);
}

tresult Plugin::process (vst::ProcessData& data)
{
    return mProcessor->process (data);
}

tresult Plugin::getState (std::vector<char>& bytes)
{
    // The component writes into a fresh stream, and its bytes are copied out whatever the result.
    return collectBytes (bytes, [this] (IBStream* stream) { return mComponent->getState (stream); });
}

tresult Plugin::setState (const std::vector<char>& bytes, int64* streamPosition)
{
    auto stream = streamOf (bytes);
    const auto result = mComponent->setState (stream);
    // The position is read even when setState fails, which lets a test see how many bytes the
    // plug-in consumed.
    if (streamPosition != nullptr)
        stream->tell (streamPosition);
    return result;
}

tresult Plugin::setComponentState (const std::vector<char>& bytes)
{
    if (mController == nullptr)
        return kNoInterface;
    // Passes the component's state bytes to the controller. Without a controller this returns
    // kNoInterface and does nothing.
    return mController->setComponentState (streamOf (bytes));
}

tresult Plugin::getControllerState (std::vector<char>& bytes)
{
    if (mController == nullptr)
        return kNoInterface;
    return collectBytes (bytes, [this] (IBStream* stream) { return mController->getState (stream); });
}

tresult Plugin::setControllerState (const std::vector<char>& bytes)
{
    if (mController == nullptr)
        return kNoInterface;
    return mController->setState (streamOf (bytes));
}

std::vector<vst::ParameterInfo> Plugin::parameters()
{
    std::vector<vst::ParameterInfo> out;
    if (mController == nullptr)
        return out;
    const int32 count = mController->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        vst::ParameterInfo info {};
        // Parameters whose info fails are skipped, so vector positions may not match the
        // controller's parameter indices.
        if (mController->getParameterInfo (i, info) == kResultOk)
            out.push_back (info);
    }
    return out;
}

std::string Plugin::utf8 (const vst::TChar* text)
{
    vst::String128 copy {};
    // Copies at most 127 units into a zeroed String128, so the copy is always terminated. Longer
    // text is cut off at 127 units.
    for (int i = 0; i < 127 && text[i] != 0; ++i)
        copy[i] = text[i];
    return fixedText (copy);
}

std::string Plugin::valueText (vst::ParamID id, vst::ParamValue normalised)
{
    vst::String128 text {};
    // Returns an empty string when there is no controller or the conversion fails.
    if (mController == nullptr || mController->getParamStringByValue (id, normalised, text) != kResultOk)
        return {};
    return utf8 (text);
}

} // namespace morl3host
