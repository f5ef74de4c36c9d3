// SPDX-License-Identifier: GPL-3.0-or-later
// The host's own parts that the bundle tests lean on: queue ordering, the hand-driven run loop, the context.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace morl3host;
using Steinberg::int32;
using Steinberg::kResultOk;

TEST (ParamValueQueue, KeepsPointsInOffsetOrderAndReplacesAPointAtTheSameOffset)
{
    ParamValueQueue queue (5);
    int32 index = -1;
    for (auto [offset, value] :
        std::vector<std::pair<int32, double>> { { 100, 0.5 }, { 0, 0.1 }, { 50, 0.3 }, { 100, 0.9 } })
        ASSERT_EQ (queue.addPoint (offset, value, index), kResultOk);
    ASSERT_EQ (queue.getPointCount(), 3);
    const std::pair<int32, double> expected[] { { 0, 0.1 }, { 50, 0.3 }, { 100, 0.9 } };
    for (int32 i = 0; i < 3; ++i)
    {
        int32 offset = -1;
        double value = -1;
        ASSERT_EQ (queue.getPoint (i, offset, value), kResultOk);
        EXPECT_EQ (offset, expected[i].first);
        EXPECT_EQ (value, expected[i].second);
    }
    int32 offset = 0;
    double value = 0;
    // Both an index equal to the point count and a negative index are refused.
    EXPECT_NE (queue.getPoint (3, offset, value), kResultOk);
    EXPECT_NE (queue.getPoint (-1, offset, value), kResultOk);
}

TEST (ParamValueQueue, RefusesPointsBeyondItsCapacity)
{
    ParamValueQueue queue (1);
    int32 index = 0;
    // The distinct offsets 0 to kMaxPoints − 1 fill the queue exactly. The next add at a new
    // offset is refused, and the count stays at the capacity.
    for (int32 i = 0; i < ParamValueQueue::kMaxPoints; ++i)
        ASSERT_EQ (queue.addPoint (i, 0.5, index), kResultOk);
    EXPECT_NE (queue.addPoint (ParamValueQueue::kMaxPoints, 0.5, index), kResultOk);
    EXPECT_EQ (queue.getPointCount(), ParamValueQueue::kMaxPoints);
}

// Both points for id 3, at offsets 0 and 10, share one queue. Parameters keep the order of their
// first add: id 3 at index 0 with two points, then id 7 with one.
TEST (ParameterChanges, GroupsPointsByParameterAndStartsEmptyAfterClear)
{
    ParameterChanges changes;
    changes.add (3, 0, 0.1);
    changes.add (7, 0, 0.2);
    changes.add (3, 10, 0.3);
    ASSERT_EQ (changes.getParameterCount(), 2);
    EXPECT_EQ (changes.getParameterData (0)->getParameterId(), 3u);
    EXPECT_EQ (changes.getParameterData (0)->getPointCount(), 2);
    EXPECT_EQ (changes.getParameterData (1)->getPointCount(), 1);
    // An index equal to the parameter count gives nullptr.
    EXPECT_EQ (changes.getParameterData (2), nullptr);
    changes.clear();
    EXPECT_EQ (changes.getParameterCount(), 0);
    changes.add (9, 0, 1.0);
    EXPECT_EQ (changes.getParameterData (0)->getPointCount(), 1); // a reused queue starts empty
}

namespace
{
// Counts onTimer calls and, once the count reaches stopAfter, unregisters itself from inside the
// callback, so the loop must tolerate removal during a tick. addRef and release always return 1,
// so nothing frees these stack objects. queryInterface offers no interface.
struct CountingTimer : Steinberg::Linux::ITimerHandler
{
    RunLoop* loop = nullptr;
    // stopAfter of −1 never equals a count reached by incrementing from 0, so such a timer never
    // stops itself.
    int calls = 0, stopAfter = -1;
    void PLUGIN_API onTimer() override
    {
        if (++calls == stopAfter)
            loop->unregisterTimer (this);
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};
} // namespace

TEST (RunLoop, FiresEachTimerOncePerElapsedIntervalOnlyWhenTicked)
{
    RunLoop loop;
    CountingTimer every20, every30, stopsItself;
    stopsItself.loop = &loop;
    stopsItself.stopAfter = 2;
    ASSERT_EQ (loop.registerTimer (&every20, 20), kResultOk);
    ASSERT_EQ (loop.registerTimer (&every30, 30), kResultOk);
    ASSERT_EQ (loop.registerTimer (&stopsItself, 10), kResultOk);
    EXPECT_EQ (every20.calls, 0);
    // Elapsed time carries across ticks. After 90 ms in total, every20 has fired at 20, 40, 60 and
    // 80 (4 times), and every30 at 30, 60 and 90 (3 times). stopsItself stopped after its second
    // call at 20 ms, leaving two timers.
    loop.tick (50);
    loop.tick (40);
    EXPECT_EQ (every20.calls, 4);
    EXPECT_EQ (every30.calls, 3);
    EXPECT_EQ (stopsItself.calls, 2);
    EXPECT_EQ (loop.timerCount(), 2);
    // A handler that is no longer registered is refused with kInvalidArgument.
    EXPECT_EQ (loop.unregisterTimer (&stopsItself), Steinberg::kInvalidArgument);
    // A zero interval is refused here. The count of 0 after the two removals below shows that the
    // refusal added nothing.
    EXPECT_NE (loop.registerTimer (&every20, 0), kResultOk);
    EXPECT_EQ (loop.unregisterTimer (&every20), kResultOk);
    EXPECT_EQ (loop.unregisterTimer (&every30), kResultOk);
    EXPECT_EQ (loop.timerCount(), 0);
}

// IRunLoop queries are answered with the context's own runLoop() object, and IHostApplication
// queries with the context itself.
TEST (HostContext, OffersTheRunLoopBesideTheHostApplication)
{
    HostContext context;
    void* obj = nullptr;
    ASSERT_EQ (context.queryInterface (Steinberg::Linux::IRunLoop_iid, &obj), kResultOk);
    EXPECT_EQ (obj, static_cast<Steinberg::Linux::IRunLoop*> (&context.runLoop()));
    obj = nullptr;
    ASSERT_EQ (context.queryInterface (Steinberg::Vst::IHostApplication::iid, &obj), kResultOk);
    EXPECT_EQ (obj, static_cast<Steinberg::Vst::IHostApplication*> (&context));
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (context.getName (name), kResultOk);
    EXPECT_EQ (Plugin::utf8 (name), "MO-RL3 test host");
}

// restartComponent is kept apart from the edits. edits() holds begin, perform and end in call
// order, and restartFlags() holds the one flag.
TEST (ComponentHandler, RecordsEditsAndRestartsInCallOrder)
{
    ComponentHandler handler;
    void* obj = nullptr;
    ASSERT_EQ (handler.queryInterface (Steinberg::Vst::IComponentHandler2::iid, &obj), kResultOk);
    handler.beginEdit (4);
    handler.performEdit (4, 0.25);
    handler.endEdit (4);
    handler.restartComponent (Steinberg::Vst::kLatencyChanged);
    const auto edits = handler.edits();
    ASSERT_EQ (edits.size(), 3u);
    EXPECT_EQ (edits[0].kind, ComponentHandler::EditKind::begin);
    EXPECT_EQ (edits[1].kind, ComponentHandler::EditKind::perform);
    EXPECT_EQ (edits[1].value, 0.25);
    EXPECT_EQ (edits[2].kind, ComponentHandler::EditKind::end);
    EXPECT_EQ (handler.restartFlags(), std::vector<int32> { Steinberg::Vst::kLatencyChanged });
}

// Renamed.vst3 still holds Plug.so, so the module is found inside Contents/x86_64-linux rather
// than named after the bundle. A path that already names the .so, and a path that does not exist,
// come back unchanged.
TEST (ModulePath, BundleDirectoryResolvesToItsLinuxModule)
{
    namespace fs = std::filesystem;
    const auto root = fs::path (::testing::TempDir()) / "morl3-host-path-test";
    // Clears leftovers from an earlier run before the directories are built.
    fs::remove_all (root);
    const auto named = root / "Plug.vst3" / "Contents" / "x86_64-linux";
    const auto renamed = root / "Renamed.vst3" / "Contents" / "x86_64-linux";
    fs::create_directories (named);
    fs::create_directories (renamed);
    // The temporary ofstream writes one byte and closes at the end of the statement, so each
    // module file exists and is non-empty.
    std::ofstream (named / "Plug.so").put ('x');
    std::ofstream (renamed / "Plug.so").put ('x');

    EXPECT_EQ (resolveModulePath ((root / "Plug.vst3").string()), (named / "Plug.so").string());
    EXPECT_EQ (resolveModulePath ((root / "Renamed.vst3").string()), (renamed / "Plug.so").string());
    EXPECT_EQ (resolveModulePath ((named / "Plug.so").string()), (named / "Plug.so").string());
    EXPECT_EQ (resolveModulePath ("/no/such/Plug.vst3"), "/no/such/Plug.vst3");
    fs::remove_all (root);
}
