// SPDX-License-Identifier: GPL-3.0-or-later
// The preset manager on a real plug-in instance.
#include "PresetTestSupport.h"

#include "plugin/MORL3.h"

using namespace BrisvaleAudio;

namespace fs = std::filesystem;
using BrisvaleAudio::PresetManager;

namespace
{
// Deleter for the unique_ptr below: it ends the instance by calling release() on it, not by
// deleting it.
struct Release
{
    void operator() (MORL3* p) const { p->release(); }
};
// Each call builds a separate MORL3 instance from a default-constructed InstanceInfo, so a test
// can hold a source and a target side by side.
std::unique_ptr<MORL3, Release> makePlugin()
{
    return std::unique_ptr<MORL3, Release> (new MORL3 (iplug::InstanceInfo {}));
}
} // namespace

class PluginPresets : public morl3test::TempHomeTest
{
};

TEST_F (PluginPresets, APluginInstanceWritesTheSameTextAsItsParameterTable)
{
    const auto plug = makePlugin();
    morl3test::ParamHost table;
    // The counts must match first, so the text comparison covers a table of the same size as the
    // plug-in's.
    ASSERT_EQ (plug->NParams(), kNumParams);
    EXPECT_EQ (PresetManager::toJson ("Vocal Bus", *plug), PresetManager::toJson ("Vocal Bus", table));
}

TEST_F (PluginPresets, PresetsMoveBetweenPluginInstancesThroughFiles)
{
    const auto source = makePlugin();
    for (int i = 0; i < source->NParams(); ++i)
    {
        auto* p = source->GetParam (i);
        // Stepped parameters go to their maximum, others to 37.5% of their range; for a range of
        // 20 to 20000 that is 20 + 0.375 * 19980 = 7512.5.
        p->Set (p->GetStepped() ? p->GetMax() : p->GetMin() + 0.375 * p->GetRange());
    }
    auto saver = makeManager();
    ASSERT_EQ (saver.save ("Between", *source), 0);

    const auto target = makePlugin();
    auto loader = makeManager();
    // A manager made after the save scans the folder and finds the one file the other instance
    // wrote.
    ASSERT_EQ (loader.entries.size(), 1u);
    ASSERT_TRUE (loader.load (0, *target));
    // The tolerance is relative to the source value, so a source value of zero must come back
    // exactly.
    for (int i = 0; i < target->NParams(); ++i)
        EXPECT_NEAR (target->GetParam (i)->Value(), source->GetParam (i)->Value(),
            1e-6 * std::abs (source->GetParam (i)->Value()))
            << target->GetParam (i)->GetName();

    // Importing the same file elsewhere applies it and lists it once.
    const auto other = makePlugin();
    EXPECT_EQ (loader.importFromPath (loader.entries[0].path, *other), 0);
    EXPECT_EQ (PresetManager::toJson ("x", *other), PresetManager::toJson ("x", *target));
}
