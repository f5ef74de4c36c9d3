// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the audio calls at the transitions a host makes, through the bundle at 192 kHz in blocks of 64
// frames, against the block's budget (64 / 192 000 s = 333 µs): a steady block, the block that selects the
// BJT model, the block that switches the drive on in BJT, and the transport restart (setProcessing false,
// then true) with the block after it. Medians and the worst of many repetitions, in microseconds.
#include "TestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace morl3host;
namespace vst = Steinberg::Vst;

namespace
{
constexpr double kRate = 192000.0;
constexpr int kBlock = 64;
constexpr int kRepeats = 200;
constexpr double kBudgetUs = 1e6 * kBlock / kRate;
constexpr vst::ParamID kDriveActive = 78, kDriveMode = 80;

double microseconds (const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
}

struct Figures
{
    double median = 0, worst = 0;
};

Figures figures (std::vector<double> us)
{
    std::sort (us.begin(), us.end());
    return { us[us.size() / 2], us.back() };
}

class Bench
{
public:
    Bench (const std::shared_ptr<Module>& module, const ClassInfo& cls)
        : mBuffers (vst::kSample32, 2, 2, kBlock)
    {
        std::string error;
        mPlugin = Plugin::create (module, cls, error);
        if (!mPlugin || mPlugin->prepare (2, kRate, kBlock) != Steinberg::kResultOk)
        {
            std::fprintf (stderr, "transition_bench: %s\n", error.c_str());
            mPlugin.reset();
            return;
        }
        std::mt19937 rng (1);
        std::uniform_real_distribution<double> dist (-0.5, 0.5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                mBuffers.setInput (c, i, dist (rng));
    }
    bool ok() const noexcept { return mPlugin != nullptr; }

    /// One block, with the drive set as given (normalised mode 0…1) when asked; its cost.
    double block (int driveOn = -1, int mode = -1)
    {
        mChanges.clear();
        if (driveOn >= 0)
            mChanges.add (kDriveActive, 0, driveOn);
        if (mode >= 0)
            mChanges.add (kDriveMode, 0, mode / 3.0);
        return microseconds ([this] { mPlugin->process (mBuffers, kBlock, &mChanges); });
    }
    double restart()
    {
        return microseconds (
            [this]
            {
                mPlugin->processor()->setProcessing (false);
                mPlugin->processor()->setProcessing (true);
            });
    }

private:
    std::unique_ptr<Plugin> mPlugin;
    ProcessBuffers mBuffers;
    ParameterChanges mChanges;
};

void print (const char* what, std::size_t module, const Figures& f)
{
    std::printf (
        "%-40s %6zu %10.1f %10.1f %9.0f %%\n", what, module, f.median, f.worst, 100.0 * f.worst / kBudgetUs);
}
} // namespace

int main (int argc, char** argv)
{
    // Arguments: optional bundle modules to compare (a before/after in one run); without them, the bundle of
    // this build.
    std::vector<std::string> paths (argv + 1, argv + argc);
    if (paths.empty())
        paths.push_back (MORL3_BUNDLE_MODULE);
    std::printf ("192 kHz, 64 frames: budget %.0f us per block\n", kBudgetUs);
    std::printf (
        "%-40s %6s %10s %10s %10s\n", "audio call", "module", "median us", "worst us", "worst/budget");
    for (std::size_t m = 0; m < paths.size(); ++m)
    {
        std::string error;
        auto module = Module::load (paths[m], error);
        ClassInfo cls;
        if (!module || !module->firstAudioClass (cls))
        {
            std::fprintf (stderr, "transition_bench: %s: %s\n", paths[m].c_str(), error.c_str());
            return 1;
        }
        if (paths.size() > 1)
            std::printf ("module %zu: %s\n", m + 1, paths[m].c_str());
        Bench bench (module, cls);
        if (!bench.ok())
            return 1;
        std::vector<double> steady, select, driveOn, restart, afterRestart;
        bench.block (1, 0); // the drive on in TUBE
        for (int r = 0; r < kRepeats; ++r)
        {
            steady.push_back (bench.block());
            select.push_back (bench.block (1, 3)); // TUBE → BJT
            bench.block (0, 3);
            driveOn.push_back (bench.block (1, 3)); // off → on in BJT
            restart.push_back (bench.restart());
            afterRestart.push_back (bench.block());
            bench.block (1, 0); // back to TUBE
        }
        print ("steady block (drive on)", m + 1, figures (steady));
        print ("block selecting BJT", m + 1, figures (select));
        print ("block switching the drive on in BJT", m + 1, figures (driveOn));
        print ("setProcessing (false), (true)", m + 1, figures (restart));
        print ("first block after the restart, BJT", m + 1, figures (afterRestart));
    }
    return 0;
}
