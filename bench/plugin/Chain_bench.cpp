// SPDX-License-Identifier: GPL-3.0-or-later
// 480 000 stereo frames at 48 kHz in blocks of 512 through the bundle: seconds (the best of five runs) and
// real-time factor for the default settings, for every stage on (all eight bands) with each drive model,
// and for the full-load scene with each drive model, 32- and 64-bit.
#include "TestHost.h"
#include "support/ChainScene.h"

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

struct Case
{
    const char* name;
    Settings settings; ///< normalised; for the scene, filled from its plain values once the controller exists
    int sceneDriveMode = -1; ///< ≥ 0: the full-load scene with this model, on the scene's streaming input
};

/// Block `done / kBlock` of the scene's input into the buffers.
void loadSceneBlock (ProcessBuffers& buffers, const std::vector<std::vector<double>>& input, int done, int n,
    vst::SymbolicSampleSizes size)
{
    for (int c = 0; c < 2; ++c)
    {
        const double* from = input[static_cast<std::size_t> (c)].data() + done;
        if (size == vst::kSample32)
            std::transform (from, from + n, buffers.input32 (c), [] (double v) { return static_cast<float> (v); });
        else
            std::copy (from, from + n, buffers.input64 (c));
    }
}

double run (const std::shared_ptr<Module>& module, const ClassInfo& cls, const Case& test,
    const std::vector<std::vector<double>>& sceneInput, vst::SymbolicSampleSizes size)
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
    for (auto [id, v] : test.settings)
        changes.add (id, 0, v);
    if (test.sceneDriveMode >= 0)
        for (auto [index, plain] : morl3test::sceneSettings (test.sceneDriveMode))
        {
            const auto id = static_cast<vst::ParamID> (index);
            changes.add (id, 0, plugin->controller()->plainParamToNormalized (id, plain));
        }
    // The scene starts at its first frame, so its settings arrive with an empty block.
    const bool streaming = test.sceneDriveMode >= 0;
    plugin->process (buffers, streaming ? 0 : kBlock, &changes);

    const auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < kFrames; done += kBlock)
    {
        const int n = std::min (kBlock, kFrames - done);
        if (streaming)
            loadSceneBlock (buffers, sceneInput, done, n, size);
        plugin->process (buffers, n);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    // Arguments: an optional case number (for profiling), then optional bundle modules to compare (for a
    // before/after in one run); without modules, the bundle of this build.
    int only = -1;
    std::vector<std::string> paths;
    for (int a = 1; a < argc; ++a)
        if (std::string arg = argv[a]; !arg.empty() && arg.find_first_not_of ("0123456789") == std::string::npos)
            only = std::atoi (arg.c_str());
        else
            paths.push_back (arg);
    if (paths.empty())
        paths.push_back (MORL3_BUNDLE_MODULE);
    std::vector<std::pair<std::shared_ptr<Module>, ClassInfo>> modules;
    for (const auto& path : paths)
    {
        std::string error;
        auto module = Module::load (path, error);
        ClassInfo cls;
        if (!module || !module->firstAudioClass (cls))
        {
            std::fprintf (stderr, "chain_bench: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        modules.emplace_back (module, cls);
        if (paths.size() > 1)
            std::printf ("module %zu: %s\n", modules.size(), path.c_str());
    }
    const Case cases[] = { { "default settings", {} }, { "every stage, TUBE", everyStage (0) },
        { "every stage, TAPE", everyStage (1) }, { "every stage, JFET", everyStage (2) },
        { "every stage, BJT", everyStage (3) }, { "scene, TUBE", {}, 0 }, { "scene, TAPE", {}, 1 },
        { "scene, JFET", {}, 2 }, { "scene, BJT", {}, 3 } };
    const auto sceneInput = morl3test::sceneInput (kFrames, kRate);
    std::printf ("%-22s %8s %6s %12s %12s\n", "480000 frames, 48 kHz", "buffers", "module", "best of 5 s",
        "x real time");
    int index = 0;
    for (const auto& test : cases)
        for (auto size : { vst::kSample32, vst::kSample64 })
        {
            if (only >= 0 && index++ != only)
                continue;
            // The fastest of a few runs: the least disturbed by whatever else the machine does. The modules
            // take turns, so a change of load touches them alike.
            std::vector<double> seconds (modules.size(), 1e300);
            for (int repeat = 0; repeat < kRepeats; ++repeat)
                for (std::size_t m = 0; m < modules.size(); ++m)
                {
                    const double s = run (modules[m].first, modules[m].second, test, sceneInput, size);
                    if (s < 0)
                        return 1;
                    seconds[m] = std::min (seconds[m], s);
                }
            for (std::size_t m = 0; m < modules.size(); ++m)
                std::printf ("%-22s %8s %6zu %12.4f %12.1f\n", test.name,
                    size == vst::kSample32 ? "32-bit" : "64-bit", m + 1, seconds[m], kFrames / kRate / seconds[m]);
        }
    return 0;
}
