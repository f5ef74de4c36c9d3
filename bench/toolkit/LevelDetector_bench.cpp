// SPDX-License-Identifier: GPL-3.0-or-later
// Per-sample cost of each detector kind, and of the same rule dispatched through a virtual call.
#include "toolkit/LevelDetector.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kSamples = 4096;

std::vector<double> negatedLevels()
{
    std::mt19937 rng (77);
    std::uniform_real_distribution<double> dist (0.0, 72.0);
    std::vector<double> v (kSamples);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = (i / 256) % 2 ? dist (rng) : 10.0 + 0.01 * dist (rng);
    return v;
}

void runDetector (benchmark::State& state, DSPToolkit::LevelDetector<double>& d)
{
    d.setAttackInMs (96000.0, 10.0);
    d.setReleaseInMs (96000.0, 100.0);
    const auto input = negatedLevels();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const double x : input)
            sum += d.processSample (x);
        benchmark::DoNotOptimize (sum);
    }
    state.counters["per_sample"] = benchmark::Counter (
        double (kSamples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DetectorKind (benchmark::State& state)
{
    // The detector kind is the benchmark argument, which DenseRange sets to 0 through 4, one run
    // per kind.
    auto d = DSPToolkit::LevelDetector<double>::build ({ int (state.range (0)) });
    runDetector (state, *d);
}
BENCHMARK (BM_DetectorKind)->DenseRange (0, 4);

// The branched rule as a kind defined outside the toolkit header, so each update is a virtual call.
class VirtualBranchedDetector final : public DSPToolkit::LevelDetector<double>
{
protected:
    void updateAttackPhase (const double x) noexcept override
    {
        // One-pole smoothing. With a coefficient of 0.9, a branch at 0 and x = 10 give 0.9 × 0 +
        // 0.1 × 10 = 1.
        mBranch = attackCoef * mBranch + (1.0 - attackCoef) * x;
        state = mBranch;
    }
    void updateReleasePhase (const double x) noexcept override
    {
        mBranch = releaseCoef * mBranch + (1.0 - releaseCoef) * x;
        state = mBranch;
    }

private:
    double mBranch = 0.0;
};

void BM_DetectorBranchedThroughVirtualCall (benchmark::State& state)
{
    std::unique_ptr<DSPToolkit::LevelDetector<double>> d = std::make_unique<VirtualBranchedDetector>();
    // Hiding the pointer from the optimiser stops it from resolving the dynamic type, so the
    // updates stay virtual calls.
    benchmark::DoNotOptimize (d.get());
    runDetector (state, *d);
}
BENCHMARK (BM_DetectorBranchedThroughVirtualCall);

} // namespace
