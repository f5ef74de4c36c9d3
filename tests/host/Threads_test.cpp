// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle driven from several threads, as hosts do: an audio thread apart from the set-up thread, the
// main thread saving state and ticking the run loop meanwhile, and instances made on many threads at once.
#include "BundleRig.h"

#include <atomic>
#include <thread>

using namespace morl3host;
using namespace morl3host::rig;
using Steinberg::kResultOk;

// A separate thread processes 300 blocks with automated gains. Meanwhile the main thread saves
// state, sets drive through the controller, formats a value and ticks the run loop, until the
// audio thread reports that every block is done.
TEST (BundleThreads, ProcessesOnItsOwnThreadWhileTheMainThreadSavesStateAndTicks)
{
    HostContext context;
    Plugin::Options options;
    options.context = &context;
    auto plugin = makePlugin (options);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 256), kResultOk);

    // Both flags are shared across threads, so they are atomics.
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            ProcessBuffers buffers (vst::kSample32, 2, 2, 256);
            ParameterChanges changes;
            std::mt19937 rng (21);
            for (int block = 0; block < 300; ++block)
            {
                // Queues are reused each block. Only block 0 switches every stage on.
                changes.clear();
                if (block == 0)
                    addEveryStage (changes);
                // The offset block % 256 stays inside the 256-frame block, and the gain cycles
                // through 0/11 to 10/11.
                changes.add (kOutputGain, block % 256, (block % 11) / 11.0);
                changes.add (kInputGain, 0, (block % 13) / 13.0);
                fillNoise (buffers, 256, rng);
                if (plugin->process (buffers, 256, &changes) != kResultOk || !outputsFinite (buffers, 256))
                    finite = false;
                // This release pairs with the acquire load in the main loop, so that loop ends
                // only after the 300th block's writes are visible.
                blocks.fetch_add (1, std::memory_order_release);
            }
        });

    std::vector<char> state;
    int saves = 0;
    while (blocks.load (std::memory_order_acquire) < 300)
    {
        EXPECT_EQ (plugin->getState (state), kResultOk);
        ++saves;
        // Drive cycles through 0/9 to 8/9 from the controller side while the processor runs.
        plugin->controller()->setParamNormalized (kDriveAmount, (saves % 9) / 9.0);
        vst::String128 text {};
        plugin->controller()->getParamStringByValue (
            kOutputGain, plugin->controller()->getParamNormalized (kOutputGain), text);
        // Each pass advances this context's run loop by 20 ms, so the plugin's timers fire on the
        // main thread while audio is processed.
        context.runLoop().tick (20);
    }
    audio.join();
    EXPECT_TRUE (finite);
    EXPECT_GT (saves, 0);

    // The main thread's view ends where the audio thread left the parameters.
    std::vector<char> last;
    ASSERT_EQ (plugin->getState (last), kResultOk);
    ASSERT_EQ (plugin->setState (last), kResultOk);
}

// other has processed once with every stage on, so busy holds a changed state, while plain holds a
// fresh instance's state. The main thread alternates restoring both, 100 times each way, while the
// audio thread keeps processing.
TEST (BundleThreads, StateRestoredFromTheMainThreadWhileProcessingRuns)
{
    auto plugin = makePlugin();
    auto other = makePlugin();
    ASSERT_TRUE (plugin && other);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 128), kResultOk);
    ASSERT_EQ (other->prepare (2, 48000.0, 32), kResultOk);
    ParameterChanges changes;
    addEveryStage (changes);
    ProcessBuffers small (vst::kSample32, 2, 2, 32);
    // 32 frames matches the block size other was prepared with.
    ASSERT_EQ (other->process (small, 32, &changes), kResultOk);
    std::vector<char> busy, plain;
    ASSERT_EQ (other->getState (busy), kResultOk);
    ASSERT_EQ (plugin->getState (plain), kResultOk);

    std::atomic<bool> stop { false }, finite { true };
    std::thread audio (
        [&]
        {
            ProcessBuffers buffers (vst::kSample32, 2, 2, 128);
            std::mt19937 rng (22);
            while (!stop.load())
            {
                fillNoise (buffers, 128, rng);
                if (plugin->process (buffers, 128) != kResultOk || !outputsFinite (buffers, 128))
                    finite = false;
            }
        });
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (plugin->setState (i % 2 == 0 ? busy : plain), kResultOk);
        EXPECT_EQ (plugin->setComponentState (i % 2 == 0 ? busy : plain), kResultOk);
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (finite);
    std::vector<char> last;
    ASSERT_EQ (plugin->getState (last), kResultOk);
    // The last pass, i = 99, is odd and restores plain, so the saved state must equal it byte for
    // byte.
    EXPECT_EQ (last, plain);
}

// Four threads each own a HostContext and make six instances, so creation, processing and
// destruction overlap across threads.
TEST (BundleThreads, ManyInstancesAreMadeUsedAndDestroyedOnSeveralThreadsAtOnce)
{
    // Each thread acts as the main thread of a host of its own: it creates, ticks and destroys its instances,
    // so idle ticks of different instances run on several threads at once, while creation races across them.
    constexpr int kThreads = 4, kInstancesPerThread = 6;
    std::atomic<int> failures { 0 }, leftTimers { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                // Each thread gets its own seed, 30 to 33.
                std::mt19937 rng (static_cast<unsigned> (30 + t));
                HostContext context;
                std::vector<std::unique_ptr<Plugin>> live;
                for (int n = 0; n < kInstancesPerThread; ++n)
                {
                    Plugin::Options options;
                    options.context = &context;
                    std::string error;
                    auto plugin = Plugin::create (sharedModule(), audioClass(), options, error);
                    // The rates differ per thread: 44100, 45100, 46100 and 47100 Hz.
                    if (plugin == nullptr || plugin->prepare (2, 44100.0 + 1000.0 * t, 128) != kResultOk)
                    {
                        ++failures;
                        continue;
                    }
                    ProcessBuffers buffers (vst::kSample32, 2, 2, 128);
                    ParameterChanges changes;
                    addEveryStage (changes);
                    for (int block = 0; block < 4; ++block)
                    {
                        fillNoise (buffers, 128, rng);
                        if (plugin->process (buffers, 128, block == 0 ? &changes : nullptr) != kResultOk
                            || !outputsFinite (buffers, 128))
                            ++failures;
                        context.runLoop().tick (20);
                    }
                    std::vector<char> state;
                    if (plugin->getState (state) != kResultOk || plugin->setState (state) != kResultOk)
                        ++failures;
                    live.push_back (std::move (plugin));
                    // After n = 1, 3 and 5 the oldest instance is erased, so the live count runs
                    // 1, 1, 2, 2, 3, 3, ending at three.
                    if (n % 2 == 1)
                        live.erase (live.begin()); // destroy while others of this thread stay alive
                }
                // Expects exactly one timer per live instance, so the destroyed instances must
                // have removed theirs.
                if (context.runLoop().timerCount() != static_cast<int> (live.size()))
                    ++failures;
                live.clear();
                // After all instances are gone the loop must hold no timers. The counts from every
                // thread are summed and checked to be zero.
                leftTimers += context.runLoop().timerCount();
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (leftTimers.load(), 0);
}
