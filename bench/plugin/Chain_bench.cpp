// SPDX-License-Identifier: GPL-3.0-or-later
// 480 000 stereo frames at 48 kHz in blocks of 512 through the bundle: seconds (the best of five runs) and
// real-time factor for the default settings, for every stage on (all eight bands) with each drive model,
// and for the full-load scene with each drive model and each of its inputs, 32- and 64-bit. A model's
// inputs take turns, and after them comes its slowest input's speed as a share of its fastest's.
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

using morl3test::SceneInput;
using Signal = std::vector<std::vector<double>>;

struct Case
{
    std::string name;
    Settings settings; ///< normalised; for the scene, filled from its plain values once the controller exists
    int sceneDriveMode = -1; ///< ≥ 0: the full-load scene with this model, on the scene's streaming input
    SceneInput input = SceneInput::twoSines; ///< the scene's
};

/// Block `done / kBlock` of the scene's input into the buffers.
void loadSceneBlock (
    ProcessBuffers& buffers, const Signal& input, int done, int n, vst::SymbolicSampleSizes size)
{
    for (int c = 0; c < 2; ++c)
    {
        const double* from = input[static_cast<std::size_t> (c)].data() + done;
        if (size == vst::kSample32)
            std::transform (
                from, from + n, buffers.input32 (c), [] (double v) { return static_cast<float> (v); });
        else
            std::copy (from, from + n, buffers.input64 (c));
    }
}

double run (const std::shared_ptr<Module>& module, const ClassInfo& cls, const Case& test,
    const Signal& sceneInput, vst::SymbolicSampleSizes size)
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
        if (std::string arg = argv[a];
            !arg.empty() && arg.find_first_not_of ("0123456789") == std::string::npos)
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
    // The cases keep their numbers as more are added: the scene's first inputs come after the rest.
    std::vector<Case> cases { { "default settings", {} }, { "every stage, TUBE", everyStage (0) },
        { "every stage, TAPE", everyStage (1) }, { "every stage, JFET", everyStage (2) },
        { "every stage, BJT", everyStage (3) } };
    const char* const models[] = { "TUBE", "TAPE", "JFET", "BJT" };
    for (int model = 0; model < 4; ++model)
        cases.push_back ({ std::string ("scene, ") + models[model], {}, model });
    for (int model = 0; model < 4; ++model)
        for (SceneInput input : morl3test::kSceneInputs)
            if (input != SceneInput::twoSines)
                cases.push_back (
                    { std::string ("scene, ") + models[model] + ", " + morl3test::sceneInputName (input), {},
                        model, input });
    std::vector<Signal> sceneInputs (std::size (morl3test::kSceneInputs)); // by SceneInput
    for (SceneInput input : morl3test::kSceneInputs)
        sceneInputs[static_cast<std::size_t> (input)] = morl3test::sceneInput (input, kFrames, kRate);

    // What runs in turns: each case but the scene's alone, the scene's inputs of one model together.
    struct Run
    {
        const Case* test;
        vst::SymbolicSampleSizes size;
        int index; ///< the case number of the command line
    };
    std::vector<std::vector<Run>> groups;
    for (int c = 0; c < static_cast<int> (cases.size()); ++c)
        for (int s = 0; s < 2; ++s)
        {
            const Case& test = cases[static_cast<std::size_t> (c)];
            const Run r { &test, s == 0 ? vst::kSample32 : vst::kSample64, 2 * c + s };
            if (only >= 0 && r.index != only)
                continue;
            const auto sibling = std::find_if (groups.begin(), groups.end(),
                [&] (const std::vector<Run>& g)
                {
                    return test.sceneDriveMode >= 0 && g[0].test->sceneDriveMode == test.sceneDriveMode
                        && g[0].size == r.size;
                });
            if (sibling != groups.end())
                sibling->push_back (r);
            else
                groups.push_back ({ r });
        }
    std::stable_sort (groups.begin(), groups.end(),
        [] (const std::vector<Run>& a, const std::vector<Run>& b) { return a[0].index < b[0].index; });

    std::printf ("%-30s %8s %6s %12s %12s\n", "480000 frames, 48 kHz", "buffers", "module", "best of 5 s",
        "x real time");
    for (const auto& group : groups)
    {
        // The fastest of a few runs: the least disturbed by whatever else the machine does. The modules
        // and the inputs take turns, so a change of load touches them alike.
        std::vector<std::vector<double>> seconds (group.size(), std::vector<double> (modules.size(), 1e300));
        for (int repeat = 0; repeat < kRepeats; ++repeat)
            for (std::size_t r = 0; r < group.size(); ++r)
                for (std::size_t m = 0; m < modules.size(); ++m)
                {
                    const Case& test = *group[r].test;
                    const double s = run (modules[m].first, modules[m].second, test,
                        sceneInputs[static_cast<std::size_t> (test.input)], group[r].size);
                    if (s < 0)
                        return 1;
                    seconds[r][m] = std::min (seconds[r][m], s);
                }
        const char* const buffers = group[0].size == vst::kSample32 ? "32-bit" : "64-bit";
        for (std::size_t r = 0; r < group.size(); ++r)
            for (std::size_t m = 0; m < modules.size(); ++m)
                std::printf ("%-30s %8s %6zu %12.4f %12.1f\n", group[r].test->name.c_str(), buffers, m + 1,
                    seconds[r][m], kFrames / kRate / seconds[r][m]);
        if (group.size() > 1)
            for (std::size_t m = 0; m < modules.size(); ++m)
            {
                double fastest = 1e300, slowest = 0.0;
                for (const auto& s : seconds)
                {
                    fastest = std::min (fastest, s[m]);
                    slowest = std::max (slowest, s[m]);
                }
                std::printf ("%-30s %8s %6zu %12s %12.2f\n",
                    ("scene, " + std::string (models[group[0].test->sceneDriveMode]) + ", slowest/fastest")
                        .c_str(),
                    buffers, m + 1, "", fastest / slowest);
            }
    }
    return 0;
}
