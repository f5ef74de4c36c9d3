// SPDX-License-Identifier: GPL-3.0-or-later
// Loads a VST 3 bundle the way a DAW does and prints what it offers; exits non-zero on any failure.
#include "TestHost.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
namespace vst = Steinberg::Vst;
using morl3host::resultName;

// Writes the message to stderr with the program's prefix and returns 1, so main can exit non-zero
// with `return failure (...)`; a wrong argument count returns 2 instead, which keeps usage errors
// apart from plugin failures.
int failure (const std::string& text)
{
    std::fprintf (stderr, "morl3-host-probe: %s\n", text.c_str());
    return 1;
}

void printClass (int index, const morl3host::ClassInfo& c)
{
    std::printf ("class %d: \"%s\"\n", index, c.name.c_str());
    std::printf ("  category: \"%s\"\n", c.category.c_str());
    // The class id is printed as hex from the raw bytes of cid.
    std::printf ("  class id: %s\n", morl3host::hex (reinterpret_cast<const char*> (c.cid.data())).c_str());
    std::printf ("  cardinality: 0x%X\n", static_cast<unsigned> (c.cardinality));
    // The sub-categories, vendor, version, SDK version and flags are printed only when the class
    // info carries them, as hasInfo2 says; the unicode name likewise depends on hasInfoW.
    if (c.hasInfo2)
    {
        std::printf ("  sub-categories: \"%s\"\n", c.subCategories.c_str());
        std::printf ("  vendor: \"%s\"\n", c.vendor.c_str());
        std::printf ("  version: \"%s\"\n", c.version.c_str());
        std::printf ("  SDK version: \"%s\"\n", c.sdkVersion.c_str());
        std::printf ("  class flags: 0x%X\n", c.classFlags);
    }
    if (c.hasInfoW)
        std::printf ("  unicode name: \"%s\"\n", c.nameW.c_str());
}

// One candidate layout for the main buses: inputs and outputs are channel counts, where 1 is
// checked against mono and 2 against stereo in the acceptance loop.
struct Arrangement
{
    const char* text;
    int inputs, outputs;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: morl3-host-probe <bundle.vst3 | module.so>\n");
        return 2;
    }
    std::string error;
    // On failure load returns null and leaves the reason in error, which is printed as it stands.
    auto module = morl3host::Module::load (argv[1], error);
    if (module == nullptr)
        return failure (error);
    std::printf ("module: %s\n", module->path().c_str());

    morl3host::FactoryInfo factory;
    if (!module->factoryInfo (factory))
        return failure ("getFactoryInfo failed");
    std::printf ("factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags 0x%X%s\n", factory.vendor.c_str(),
        factory.url.c_str(), factory.email.c_str(), static_cast<unsigned> (factory.flags),
        (factory.flags & Steinberg::PFactoryInfo::kUnicode) != 0 ? " (unicode)" : "");

    const auto classes = module->classes();
    std::printf ("classes: %zu\n", classes.size());
    for (size_t i = 0; i < classes.size(); ++i)
        printClass (static_cast<int> (i), classes[i]);
    morl3host::ClassInfo audioClass;
    // The message is built by joining string literals at compile time, so kVstAudioEffectClass
    // must be a literal.
    if (!module->firstAudioClass (audioClass))
        return failure ("the factory offers no \"" kVstAudioEffectClass "\"");

    morl3host::HostContext context;
    morl3host::Plugin::Options options;
    options.context = &context;
    auto plugin = morl3host::Plugin::create (module, audioClass, options, error);
    if (plugin == nullptr)
        return failure (error);
    if (plugin->controller() == nullptr)
        return failure ("the instance has no edit controller");
    std::printf ("controller: %s\n", plugin->singleComponent() ? "the component itself" : "a separate class");
    std::printf ("parameters: %d\n", plugin->controller()->getParameterCount());
    // The processor is queried for the optional IProcessContextRequirements interface, and the
    // line is printed only when the query succeeds.
    if (Steinberg::FUnknownPtr<vst::IProcessContextRequirements> requirements (plugin->processor());
        requirements)
        std::printf ("process context requirements: 0x%X\n", requirements->getProcessContextRequirements());

    const Arrangement arrangements[] { { "mono->mono", 1, 1 }, { "stereo->stereo", 2, 2 },
        { "mono->stereo", 1, 2 }, { "stereo->mono", 2, 1 } };
    std::string accepted;
    // A layout counts as accepted only if setBusArrangements returns kResultOk and reading back
    // both main buses gives exactly the requested mono or stereo arrangement. For example, a
    // plugin that accepts only equal channel counts yields "mono->mono, stereo->stereo".
    for (const auto& a : arrangements)
        if (plugin->setBusArrangements (a.inputs, a.outputs) == Steinberg::kResultOk
            && plugin->busArrangement (vst::kInput, 0)
                == (a.inputs == 1 ? vst::SpeakerArr::kMono : vst::SpeakerArr::kStereo)
            && plugin->busArrangement (vst::kOutput, 0)
                == (a.outputs == 1 ? vst::SpeakerArr::kMono : vst::SpeakerArr::kStereo))
            accepted += (accepted.empty() ? "" : ", ") + std::string (a.text);
    std::printf ("bus arrangements accepted: %s\n", accepted.empty() ? "none" : accepted.c_str());
    if (accepted.empty())
        return failure ("no mono or stereo bus arrangement is accepted");

    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    // The loop leaves the last layout it tried (stereo->mono) applied, so a symmetric layout is
    // set again here: two channels if stereo->stereo was accepted, otherwise one.
    const int channels = accepted.find ("stereo->stereo") != std::string::npos ? 2 : 1;
    plugin->setBusArrangements (channels, channels);
    // The steps run in host order: buses activated, processing set up, component activated, then
    // processing started, and only then a block is processed.
    if (const auto r = plugin->activateMainBuses (true); r != Steinberg::kResultOk)
        return failure ("activateBus failed: " + resultName (r));
    if (const auto r = plugin->setupProcessing (kRate, kBlock); r != Steinberg::kResultOk)
        return failure ("setupProcessing at 48000 Hz, 512 frames failed: " + resultName (r));
    if (const auto r = plugin->setActive (true); r != Steinberg::kResultOk)
        return failure ("setActive(true) failed: " + resultName (r));
    std::printf ("latency: %u samples (48000 Hz, 512 frames)\n", plugin->processor()->getLatencySamples());
    std::printf ("tail: %u samples\n", plugin->processor()->getTailSamples());

    // kNotImplemented is treated as success here, so only other error results stop the probe.
    if (const auto r = plugin->setProcessing (true);
        r != Steinberg::kResultOk && r != Steinberg::kNotImplemented)
        return failure ("setProcessing(true) failed: " + resultName (r));
    morl3host::ProcessBuffers buffers (vst::kSample32, channels, channels, kBlock);
    if (const auto r = plugin->process (buffers, kBlock); r != Steinberg::kResultOk)
        return failure ("process of one block failed: " + resultName (r));
    // Every output sample of every channel must be finite, or the probe fails.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kBlock; ++i)
            if (!std::isfinite (buffers.output (c, i)))
                return failure ("process wrote a non-finite sample");
    std::printf ("process: one %d-frame block of silence, %d channel(s): ok\n", kBlock, channels);
    // Drives the host run loop so that the plugin's timers can fire; the printed line reports this
    // as 100 ms.
    context.runLoop().tick (100);
    std::printf ("run-loop timers: %d, fired %ld times in 100 ms\n", context.runLoop().timerCount(),
        context.runLoop().timerCalls());

    // The instance is released before the timer check, because it must have unregistered its
    // timers by then. The module is unloaded only afterwards, since the handlers' code lives in
    // it.
    plugin.reset();
    if (context.runLoop().timerCount() != 0)
        return failure ("a run-loop timer is still registered after the instance was released");
    module.reset();
    std::printf ("unloaded: ok\n");
    return 0;
}
