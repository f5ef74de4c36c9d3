// SPDX-License-Identifier: GPL-3.0-or-later
// CPU share of one core that the open editor costs: the bundle's real view in an X window, driven by a
// host frame's run loop in real time while an audio thread feeds pink noise (or silence) through the
// bundle, measured as the process's CPU time over fixed numbers of redraw-timer periods (the best of
// five windows of two seconds: the least disturbed by whatever else the machine does).
// Needs an X server large enough for the scaled editor: xvfb-run -a -s "-screen 0 2100x2000x24".
#include "HostFrame.h"
#include "TestHost.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <thread>

using namespace morl3host;
namespace vst = Steinberg::Vst;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr long kWarmUpPeriods = 60; // the meters' and spectrum's first second is left out
constexpr long kWindowPeriods = 120; // about 2 s at 60 frames per second
constexpr int kWindows = 5;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
}

/// Pink noise (Paul Kellet's economy filter over seeded white noise), about -20 dBFS RMS.
class PinkNoise
{
public:
    double next()
    {
        const double w = mWhite (mRng);
        mB0 = 0.99765 * mB0 + w * 0.0990460;
        mB1 = 0.96300 * mB1 + w * 0.2965164;
        mB2 = 0.57000 * mB2 + w * 1.0526913;
        return 0.05 * (mB0 + mB1 + mB2 + w * 0.1848);
    }

private:
    std::mt19937 mRng { 7 };
    std::uniform_real_distribution<double> mWhite { -1.0, 1.0 };
    double mB0 = 0, mB1 = 0, mB2 = 0;
};

/** Processes blocks at the pace of a real audio interface on a thread of its own and keeps the CPU time
    it used, so the editor's share can be told apart from the chain's. */
class AudioThread
{
public:
    AudioThread (Plugin& plugin, bool noise)
        : mPlugin (plugin)
        , mBuffers (vst::kSample32, 2, 2, kBlock)
        , mNoise (noise)
    {
        mThread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        mStop = true;
        mThread.join();
    }
    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;
    double cpuSeconds() const { return mCpuSeconds.load(); }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration<double> (kBlock / kRate);
        auto due = Clock::now();
        while (!mStop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    mBuffers.setInput (c, i, mNoise ? mPink[c].next() : 0.0);
            mPlugin.process (mBuffers, kBlock);
            mCpuSeconds = ::cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            due += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    }

    Plugin& mPlugin;
    ProcessBuffers mBuffers;
    bool mNoise;
    PinkNoise mPink[2];
    std::atomic<bool> mStop { false };
    std::atomic<double> mCpuSeconds { 0.0 };
    std::thread mThread;
};

enum class Audio
{
    none, // the host runs no audio (engine stopped)
    silence, // it processes silence (transport stopped)
    pinkNoise
};

struct Case
{
    const char* name;
    int width, height; // the view's size in pixels
    Audio audio;
};

struct Result
{
    double processShare = -1, audioShare = 0, framesPerSecond = 0;
};

Result run (Window parent, const std::shared_ptr<Module>& module, const ClassInfo& cls, const Case& c)
{
    std::string error;
    auto plugin = Plugin::create (module, cls, error);
    if (!plugin || plugin->prepare (2, kRate, kBlock) != Steinberg::kResultOk)
    {
        std::fprintf (stderr, "editor_frame_bench: %s\n", error.c_str());
        return {};
    }
    HostFrame frame;
    Steinberg::IPlugView* view = plugin->controller()->createView (vst::ViewType::kEditor);
    if (view == nullptr || view->setFrame (&frame) != Steinberg::kResultOk
        || view->attached (reinterpret_cast<void*> (parent), Steinberg::kPlatformTypeX11EmbedWindowID)
            != Steinberg::kResultOk)
    {
        std::fprintf (stderr, "editor_frame_bench: the view did not open\n");
        return {};
    }
    if (c.width != 680)
    {
        Steinberg::ViewRect size (0, 0, c.width, c.height);
        frame.resizeView (view, &size);
    }
    Result r;
    {
        std::optional<AudioThread> audio;
        if (c.audio != Audio::none)
            audio.emplace (*plugin, c.audio == Audio::pinkNoise);
        const auto audioCpu = [&audio] { return audio ? audio->cpuSeconds() : 0.0; };
        auto pumpPeriods = [&] (long n)
        {
            const long target = frame.mTimerCalls + n;
            while (frame.mTimerCalls < target)
            {
                frame.pump();
                frame.waitForWork();
            }
        };
        pumpPeriods (kWarmUpPeriods);
        for (int w = 0; w < kWindows; ++w)
        {
            const double cpu0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), audio0 = audioCpu();
            const auto wall0 = std::chrono::steady_clock::now();
            pumpPeriods (kWindowPeriods);
            const double wall
                = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
            const double share = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpu0) / wall;
            if (r.processShare < 0 || share < r.processShare)
            {
                r.processShare = share;
                r.audioShare = (audioCpu() - audio0) / wall;
                r.framesPerSecond = double (kWindowPeriods) / wall;
            }
        }
    }
    view->removed();
    view->setFrame (nullptr);
    view->release();
    frame.releaseAll();
    return r;
}
} // namespace

int main (int argc, char** argv)
{
    // An optional argument picks one case by its number (for profiling).
    const int only = argc > 1 ? std::atoi (argv[1]) : -1;
    // A server that has just started (or is busy) may refuse the first connection for a moment.
    Display* display = nullptr;
    for (int i = 0; i < 20 && display == nullptr && std::getenv ("DISPLAY") != nullptr; ++i)
        if ((display = XOpenDisplay (nullptr)) == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (display == nullptr)
    {
        std::fprintf (stderr, "editor_frame_bench: needs an X display, e.g. under xvfb-run\n");
        return 1;
    }
    const Window parent
        = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 2100, 2000, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    std::string error;
    auto module = Module::load (MORL3_BUNDLE_MODULE, error);
    ClassInfo cls;
    if (!module || !module->firstAudioClass (cls))
    {
        std::fprintf (stderr, "editor_frame_bench: %s\n", error.c_str());
        return 1;
    }
    const Case cases[]
        = { { "680x650, no audio", 680, 650, Audio::none }, { "680x650, silence", 680, 650, Audio::silence },
              { "680x650, pink noise", 680, 650, Audio::pinkNoise },
              { "scale 2, pink noise", 1360, 1300, Audio::pinkNoise } };
    std::printf ("%-22s %14s %14s %12s\n", "editor open", "process/core", "audio thread", "timer calls/s");
    for (int i = 0; i < int (std::size (cases)); ++i)
    {
        if (only >= 0 && i != only)
            continue;
        const Result r = run (parent, module, cls, cases[i]);
        std::printf ("%-22s %13.1f%% %13.1f%% %12.1f\n", cases[i].name, 100.0 * r.processShare,
            100.0 * r.audioShare, r.framesPerSecond);
    }
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    return 0;
}
