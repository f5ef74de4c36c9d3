// SPDX-License-Identifier: GPL-3.0-or-later
// 480 000 stereo frames at 48 kHz in blocks of 512 through the bundle: seconds (the best of five runs) and
// real-time factor for the default settings and for every stage on (all eight bands) with each drive
// model, 32- and 64-bit.
#include "TestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace morl3host;
namespace vst = Steinberg::Vst;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kFrames = 480000;
constexpr int kRepeats = 5;

using Settings = std::vector<std::pair<vst::ParamID, double>>; // normalised

Settings everyStage (int driveMode)
{
    // Expander -30 dB 1:4, compressor -24 dB 4:1 at 70 %, drive +12 dB at 80 %, every band enabled.
    Settings s { { 7, 1 }, { 2, 42.0 / 72 }, { 3, 0.2 }, { 77, 1 }, { 72, 40.0 / 64 }, { 73, 2.0 / 22 },
        { 83, 0.7 }, { 78, 1 }, { 79, 0.5 }, { 80, driveMode / 3.0 }, { 82, 0.8 } };
    for (int b = 0; b < 8; ++b)
    {
        const auto base = static_cast<vst::ParamID> (8 + 8 * b);
        s.push_back ({ base, 1 }); // enabled
        s.push_back ({ base + 1, (b % 5) / 4.0 }); // type
        s.push_back ({ base + 2, (40.0 * std::pow (2.0, b * 1.3) - 20) / 19980 });
        s.push_back ({ base + 3, b % 2 ? 0.6 : 0.4 }); // gain
        s.push_back ({ base + 7, (b % 4) / 3.0 }); // slope
    }
    return s;
}

double run (const std::shared_ptr<Module>& module, const ClassInfo& cls, const Settings& settings,
    vst::SymbolicSampleSizes size)
{
    std::string error;
    auto plugin = Plugin::create (module, cls, error);
    if (!plugin || plugin->prepare (2, kRate, kBlock, size) != Steinberg::kResultOk)
    {
        std::fprintf (stderr, "chain_bench: %s\n", error.c_str());
        return -1;
    }
    ProcessBuffers buffers (size, 2, 2, kBlock);
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            buffers.setInput (c, i, dist (rng));
    ParameterChanges changes;
    for (auto [id, v] : settings)
        changes.add (id, 0, v);
    plugin->process (buffers, kBlock, &changes);

    const auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < kFrames; done += kBlock)
        plugin->process (buffers, std::min (kBlock, kFrames - done));
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    // An optional argument picks one case by its number (for profiling).
    const int only = argc > 1 ? std::atoi (argv[1]) : -1;
    std::string error;
    auto module = Module::load (MORL3_BUNDLE_MODULE, error);
    ClassInfo cls;
    if (!module || !module->firstAudioClass (cls))
    {
        std::fprintf (stderr, "chain_bench: %s\n", error.c_str());
        return 1;
    }
    const std::pair<const char*, Settings> cases[] = { { "default settings", {} },
        { "every stage, TUBE", everyStage (0) }, { "every stage, TAPE", everyStage (1) },
        { "every stage, JFET", everyStage (2) }, { "every stage, BJT", everyStage (3) } };
    std::printf ("%-22s %8s %12s %12s\n", "480000 frames, 48 kHz", "buffers", "best of 5 s", "x real time");
    int index = 0;
    for (const auto& [name, settings] : cases)
        for (auto size : { vst::kSample32, vst::kSample64 })
        {
            if (only >= 0 && index++ != only)
                continue;
            // The fastest of a few runs: the least disturbed by whatever else the machine does.
            double seconds = run (module, cls, settings, size);
            for (int repeat = 1; repeat < kRepeats && seconds > 0; ++repeat)
                seconds = std::min (seconds, run (module, cls, settings, size));
            std::printf ("%-22s %8s %12.4f %12.1f\n", name, size == vst::kSample32 ? "32-bit" : "64-bit",
                seconds, kFrames / kRate / seconds);
        }
    return 0;
}
