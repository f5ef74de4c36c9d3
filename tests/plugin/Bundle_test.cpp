// SPDX-License-Identifier: GPL-3.0-or-later
// The built bundle as a host sees it: factory and class info, host parameters and their texts, bus
// arrangements, the saved state, hostile states, and many instances on several threads.
#include "TestHost.h"

#include "CaseName.h"
#include "VstCaseNames.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace vst = Steinberg::Vst;
using morl3host::Module;
using morl3host::Plugin;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

constexpr vst::ParamID kBypassId = 65536;
constexpr vst::ParamID kInputGain = 0, kInputPolarity = 1, kBand1Type = 9, kBand1Freq = 10, kBand1Q = 12,
                       kBand1Slope = 15, kBand3Slope = 31, kCompMix = 83, kDriveMode = 80, kEQActive = 84,
                       kOutputGain = 85;

// Loads the bundle's module once per process and gives the same shared module to every caller,
// including the worker threads further down.
std::shared_ptr<Module> module()
{
    // Initialising a function-local static is thread-safe since C++11, so concurrent first calls
    // still load the module only once. A failed load is kept too, so every later call gets the
    // same null.
    static std::shared_ptr<Module> m = []
    {
        std::string error;
        auto loaded = Module::load (MORL3_BUNDLE_MODULE, error);
        // The load error becomes a nonfatal failure of whichever test first asks for the module.
        // Callers then see null and must check it before use.
        if (loaded == nullptr)
            ADD_FAILURE() << error;
        return loaded;
    }();
    return m;
}

// Returns the description of the module's first audio class. The result of firstAudioClass is not
// checked, so if it fails the caller gets whatever a default ClassInfo holds.
morl3host::ClassInfo audioClass()
{
    morl3host::ClassInfo info;
    module()->firstAudioClass (info);
    return info;
}

// Creates a fresh instance from the shared module. Each test makes its own, so parameter and state
// changes never carry over between tests. It is null, with a recorded failure, when creation
// fails.
std::unique_ptr<Plugin> makePlugin()
{
    std::string error;
    auto p = Plugin::create (module(), audioClass(), error);
    if (p == nullptr)
        ADD_FAILURE() << error;
    return p;
}

// Serialises the instance's current state. A failing getState is recorded as a test failure, but
// the bytes, possibly empty, are still returned.
std::vector<char> stateOf (Plugin& p)
{
    std::vector<char> bytes;
    EXPECT_EQ (p.getState (bytes), kResultOk);
    return bytes;
}

// ---- factory and class

TEST (BundleFactory, AnnouncesTheVendorWithTheUnicodeFlagAndOneClass)
{
    morl3host::FactoryInfo info;
    ASSERT_TRUE (module()->factoryInfo (info));
    EXPECT_EQ (info.vendor, "BrisvaleAudio");
    EXPECT_FALSE (info.url.empty());
    EXPECT_FALSE (info.email.empty());
    // The flags are compared as a whole, so any bit set beside the expected one fails the check.
    EXPECT_EQ (info.flags, 0x10);
    EXPECT_EQ (module()->classes().size(), 1u);
}

TEST (BundleFactory, ClassInfoCarriesTheIdBytesAndTexts)
{
    const auto classes = module()->classes();
    ASSERT_EQ (classes.size(), 1u);
    const auto& c = classes[0];
    // The 16 raw class-id bytes are rendered as hexadecimal text and compared with the fixed id
    // the bundle must keep.
    EXPECT_EQ (
        morl3host::hex (reinterpret_cast<const char*> (c.cid.data())), "F2AEE70D00DE4F4E4273766C4D524C33");
    // The largest int32, which the SDK uses to allow any number of instances.
    EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ (c.category, "Audio Module Class");
    EXPECT_EQ (c.name, "MO-RL3");
    ASSERT_TRUE (c.hasInfo2);
    EXPECT_EQ (c.classFlags, 2u);
    EXPECT_EQ (c.subCategories, "Fx|Channel Strip|EQ|Dynamics");
    // The class's own vendor text stays empty; only the factory carries the vendor name.
    EXPECT_EQ (c.vendor, "");
    EXPECT_EQ (c.version, "1.3.5");
    EXPECT_EQ (c.sdkVersion, "VST 3.8.1");
    // hasInfoW says the wide-character class info is available too, and its texts must match the
    // narrow ones above.
    ASSERT_TRUE (c.hasInfoW);
    EXPECT_EQ (c.nameW, "MO-RL3");
    EXPECT_EQ (c.versionW, "1.3.5");
    EXPECT_EQ (c.sdkVersionW, "VST 3.8.1");
}

// ---- resources

std::string fileText (const std::filesystem::path& path)
{
    // Reads the whole file in binary mode. A missing file gives an empty string, so the searches
    // below fail rather than crash.
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST (BundleResources, ShipEveryFontWithItsLicenceTextInTheFolderTheEditorLoadsFrom)
{
    // The module sits in Contents/x86_64-linux; the editor reads its fonts from Contents/Resources/fonts.
    const auto contents = std::filesystem::path (MORL3_BUNDLE_MODULE).parent_path().parent_path();
    const auto fonts = contents / "Resources" / "fonts";
    for (const char* font : { "Roboto-Regular.ttf", "ChakraPetch-Bold.ttf" })
    {
        EXPECT_TRUE (std::filesystem::is_regular_file (fonts / font)) << font;
        // Guards against a stray copy placed directly in Resources rather than in fonts/.
        EXPECT_FALSE (std::filesystem::exists (contents / "Resources" / font)) << font << " outside fonts/";
    }
    EXPECT_NE (fileText (fonts / "LICENSE-Roboto-Apache-2.0.txt").find ("Apache License"), std::string::npos);
    EXPECT_NE (fileText (fonts / "OFL.txt").find ("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
}

TEST (BundleFactory, AskingAgainGivesTheSameFactoryWithOneMoreReference)
{
    using GetFactory = Steinberg::IPluginFactory* (*)();
    // Calls the exported factory entry point directly, past the module wrapper, to see whether it
    // hands out the same object again.
    auto get = reinterpret_cast<GetFactory> (module()->symbol ("GetPluginFactory"));
    ASSERT_NE (get, nullptr);
    Steinberg::IPluginFactory* again = get();
    EXPECT_EQ (again, module()->factory());
    EXPECT_EQ (again->release(), 1u); // the module's own reference remains
    EXPECT_EQ (again->countClasses(), 1);
}

TEST (BundleFactory, UnknownClassIdsAndInterfacesAreRefused)
{
    // The out pointer starts as a non-null sentinel, so the check below proves that createInstance
    // clears it when it refuses.
    void* obj = reinterpret_cast<void*> (1);
    // A class id that matches no class the factory offers.
    Steinberg::TUID wrong {};
    EXPECT_NE (module()->factory()->createInstance (wrong, vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);
    const auto cls = audioClass();
    obj = reinterpret_cast<void*> (1);
    // The right class id with an interface the class does not implement, the factory interface,
    // must be refused as well, again clearing the out pointer.
    EXPECT_NE (module()->factory()->createInstance (
                   reinterpret_cast<const char*> (cls.cid.data()), Steinberg::IPluginFactory::iid, &obj),
        kResultOk);
    EXPECT_EQ (obj, nullptr);
}

TEST (BundleExports, EntryAndExitAreBalancedAndOnlyTheEntryPointsAreVisible)
{
    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    auto entry = reinterpret_cast<Entry> (module()->symbol ("ModuleEntry"));
    auto exit = reinterpret_cast<Exit> (module()->symbol ("ModuleExit"));
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (exit, nullptr);
    // One entry with a null handle followed by one exit must both report success.
    EXPECT_TRUE (entry (nullptr));
    EXPECT_TRUE (exit());
    // The lower-case entry points are exported as well.
    EXPECT_NE (module()->symbol ("bundleEntry"), nullptr);
    EXPECT_NE (module()->symbol ("bundleExit"), nullptr);
    // A mangled C++ symbol of the framework must not be visible; only the named C entry points are
    // exported.
    EXPECT_EQ (module()->symbol ("_ZN5iplug8MakePlugERKNS_12InstanceInfoE"), nullptr);
}

// ---- parameters

TEST (BundleParameters, HostSeesTheEightySixAndTheBypassWithTheirKinds)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    const auto infos = p->parameters();
    // 86 ordinary parameters plus the bypass.
    ASSERT_EQ (infos.size(), 87u);
    for (int i = 0; i < 86; ++i)
    {
        const auto& info = infos[static_cast<std::size_t> (i)];
        EXPECT_EQ (info.id, static_cast<vst::ParamID> (i));
        EXPECT_TRUE (info.flags & vst::ParameterInfo::kCanAutomate) << i;
        EXPECT_FALSE (info.flags & vst::ParameterInfo::kIsBypass) << i;
        EXPECT_EQ (info.unitId, vst::kRootUnitId);
    }
    const auto& bypass = infos[86];
    EXPECT_EQ (bypass.id, kBypassId);
    EXPECT_EQ (Plugin::utf8 (bypass.title), "Bypass");
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_TRUE (bypass.flags & vst::ParameterInfo::kIsBypass);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);

    // getParameterInfo takes an index. 87 is one past the last entry and -1 is negative, so
    // neither may succeed.
    vst::ParameterInfo outOfRange {};
    EXPECT_NE (p->controller()->getParameterInfo (87, outOfRange), kResultTrue);
    EXPECT_NE (p->controller()->getParameterInfo (-1, outOfRange), kResultTrue);
}

// One row of the expected parameter table. defaultNormalized is the default on the 0 to 1 scale,
// and list says whether the kIsList flag must be set.
struct InfoCase
{
    vst::ParamID id;
    const char* title;
    const char* units;
    int stepCount;
    double defaultNormalized;
    bool list;
};

// Lets gtest print a case by its title in failure messages.
void PrintTo (const InfoCase& c, std::ostream* os)
{
    *os << c.title;
}

class BundleParameterInfo : public ::testing::TestWithParam<InfoCase>
{
};
TEST_P (BundleParameterInfo, MatchesTheTable)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    // Indexing parameters() by id works because ids 0 to 85 equal their positions in the list.
    const auto info = p->parameters().at (GetParam().id);
    EXPECT_EQ (Plugin::utf8 (info.title), GetParam().title);
    EXPECT_EQ (Plugin::utf8 (info.units), GetParam().units);
    EXPECT_EQ (info.stepCount, GetParam().stepCount);
    EXPECT_DOUBLE_EQ (info.defaultNormalizedValue, GetParam().defaultNormalized);
    EXPECT_EQ ((info.flags & vst::ParameterInfo::kIsList) != 0, GetParam().list);
}
// Band 1 Freq's default (1000 - 20) / 19980 ≈ 0.049 is 1 kHz on a linear 20 Hz to 20 kHz scale.
// The gains' 0.5 is 0 dB on a symmetric range, and Comp Release's default is 20/490 ≈ 0.041.
INSTANTIATE_TEST_SUITE_P (Cases, BundleParameterInfo,
    ::testing::Values (InfoCase { kInputGain, "Input Gain", "dB", 0, 0.5, false },
        InfoCase { kInputPolarity, "Input Polarity", "", 1, 0.0, false },
        InfoCase { 2, "Exp Threshold", "dB", 0, 0.0, false },
        InfoCase { kBand1Type, "Band 1 Type", "", 4, 0.5, true },
        InfoCase { kBand1Freq, "Band 1 Freq", "Hz", 0, (1000.0 - 20.0) / 19980.0, false },
        InfoCase { kBand3Slope, "Band 3 Slope", "", 3, 0.0, false },
        InfoCase { 71, "Band 8 Slope", "", 3, 0.0, false },
        InfoCase { 76, "Comp Release", "ms", 0, 20.0 / 490.0, false },
        InfoCase { 77, "Compressor Active", "", 1, 0.0, false },
        InfoCase { kDriveMode, "Drive Mode", "", 3, 0.0, true },
        InfoCase { kCompMix, "Comp Mix", "%", 0, 1.0, false },
        InfoCase { kEQActive, "EQ Active", "", 1, 1.0, false },
        InfoCase { kOutputGain, "Output Gain", "dB", 0, 0.5, false }),
    morl3test::CaseName {});

// A normalised value, the plain value it must map to, and the text the controller must show for
// it.
struct MappingCase
{
    vst::ParamID id;
    double normalized;
    double plain;
    const char* text;
};

void PrintTo (const MappingCase& c, std::ostream* os)
{
    *os << "parameter " << c.id << " at " << c.normalized;
}

class BundleParameterMapping : public ::testing::TestWithParam<MappingCase>
{
};
TEST_P (BundleParameterMapping, NormalisedPlainAndTextAgree)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    auto* c = p->controller();
    const auto& m = GetParam();
    // The 1e-9 tolerance allows for floating-point error in the linear mappings.
    EXPECT_NEAR (c->normalizedParamToPlain (m.id, m.normalized), m.plain, 1e-9);
    EXPECT_EQ (p->valueText (m.id, m.normalized), m.text);
    // Back from the plain value and from the text to the normalised value of the stored plain one.
    const double normalizedOfPlain = c->plainParamToNormalized (m.id, m.plain);
    EXPECT_NEAR (c->normalizedParamToPlain (m.id, normalizedOfPlain), m.plain, 1e-9);
    // The text is widened byte by byte to UTF-16, which is only right for the ASCII texts in the
    // table.
    std::u16string text (m.text, m.text + std::strlen (m.text));
    vst::ParamValue parsed = -1;
    // getParamValueByString takes a non-const TChar pointer, hence the const_cast. The parsed
    // normalised value must map back to the expected plain value.
    ASSERT_EQ (c->getParamValueByString (m.id,
                   const_cast<vst::TChar*> (reinterpret_cast<const vst::TChar*> (text.c_str())), parsed),
        kResultTrue);
    EXPECT_NEAR (c->normalizedParamToPlain (m.id, parsed), m.plain, 1e-9);
}
// Input Gain maps 0..1 onto -24..+24 dB, so 0.25 gives -12 and 0.50625 gives 0.3. Stepped
// parameters scale and round: Band 1 Type's 0.9 times 4 steps is 3.6, which becomes 4, and Band 1
// Slope's 1 + 0.5 × 3 is 2.5, which becomes 3.
INSTANTIATE_TEST_SUITE_P (Cases, BundleParameterMapping,
    ::testing::Values (MappingCase { kInputGain, 0.5, 0.0, "0.0" },
        MappingCase { kInputGain, 0.25, -12.0, "-12.0" },
        MappingCase { kInputGain, 0.50625, 0.3, "0.3" }, // doubles are not rounded to their step
        MappingCase { kBand1Q, 0.0, 0.1, "0.1" }, MappingCase { kBand1Freq, 1.0, 20000.0, "20000" },
        MappingCase { kInputPolarity, 0.5, 1.0, "on" }, // halves away from zero
        MappingCase { kInputPolarity, 0.49, 0.0, "off" }, MappingCase { kBand1Type, 0.5, 2.0, "Bell" },
        MappingCase { kBand1Type, 0.9, 4.0, "Low Pass" }, // 3.6 → 4, not floored to 3
        MappingCase { kBand1Slope, 0.5, 3.0, "3" }, // 2.5 → 3
        MappingCase { kDriveMode, 1.0, 3.0, "BJT" }, MappingCase { kEQActive, 1.0, 1.0, "on" }),
    morl3test::CaseName {});

TEST (BundleParameters, TextsWithUnitsOrUnknownWordsParseOrFailCleanly)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    auto* c = p->controller();
    vst::ParamValue n = -1;
    // The unit is ignored when parsing: -6 dB on the -24..+24 range is (-6 + 24) / 48 = 0.375.
    std::u16string withUnit = u"-6 dB", junk = u"loud", item = u"Bell";
    EXPECT_EQ (c->getParamValueByString (kInputGain, reinterpret_cast<vst::TChar*> (withUnit.data()), n),
        kResultTrue);
    EXPECT_DOUBLE_EQ (n, 0.375);
    EXPECT_NE (
        c->getParamValueByString (kInputGain, reinterpret_cast<vst::TChar*> (junk.data()), n), kResultTrue);
    // "Bell" is an item of Band Type, not of Drive Mode, so a list parameter accepts only its own
    // item names.
    EXPECT_NE (
        c->getParamValueByString (kDriveMode, reinterpret_cast<vst::TChar*> (item.data()), n), kResultTrue);
    // Id 999 is not a parameter, so it is refused as well.
    EXPECT_NE (c->getParamValueByString (999, reinterpret_cast<vst::TChar*> (item.data()), n), kResultTrue);
}

TEST (BundleParameters, HostEditsAreStoredRoundedAndNonFiniteOnesRefused)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    auto* c = p->controller();
    // 0.9 on a four-step list rounds to step 4, which is stored as 1.0.
    EXPECT_EQ (c->setParamNormalized (kBand1Type, 0.9), kResultTrue);
    EXPECT_DOUBLE_EQ (c->getParamNormalized (kBand1Type), 1.0);
    // A NaN is refused and leaves the default 0.5 in place; an unknown id is refused next.
    EXPECT_NE (c->setParamNormalized (kOutputGain, std::numeric_limits<double>::quiet_NaN()), kResultTrue);
    EXPECT_DOUBLE_EQ (c->getParamNormalized (kOutputGain), 0.5);
    EXPECT_NE (c->setParamNormalized (4242, 0.5), kResultTrue);
    // None of the host's own sets may come back through the component handler as edits.
    EXPECT_TRUE (p->handler().edits().empty());
}

// ---- buses

struct ArrangementCase
{
    // Arrangements for the single input and the single output bus, and whether the pair must be
    // accepted.
    vst::SpeakerArrangement in, out;
    bool accepted;
};

void PrintTo (const ArrangementCase& c, std::ostream* os)
{
    *os << morl3host::arrangementName (c.in) << " to " << morl3host::arrangementName (c.out);
}

class BundleArrangements : public ::testing::TestWithParam<ArrangementCase>
{
};
TEST_P (BundleArrangements, OnlyMonoToMonoAndStereoToStereoAreAccepted)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    const auto& a = GetParam();
    const auto result = p->setBusArrangements (a.in, a.out);
    EXPECT_EQ (result == kResultTrue, a.accepted);
    // A refused pair must leave both buses at stereo, the arrangement a fresh instance starts
    // with.
    const auto expectedIn = a.accepted ? a.in : vst::SpeakerArr::kStereo;
    const auto expectedOut = a.accepted ? a.out : vst::SpeakerArr::kStereo;
    EXPECT_EQ (p->busArrangement (vst::kInput, 0), expectedIn);
    EXPECT_EQ (p->busArrangement (vst::kOutput, 0), expectedOut);
}
INSTANTIATE_TEST_SUITE_P (Cases, BundleArrangements,
    ::testing::Values (ArrangementCase { vst::SpeakerArr::kMono, vst::SpeakerArr::kMono, true },
        ArrangementCase { vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo, true },
        ArrangementCase { vst::SpeakerArr::kMono, vst::SpeakerArr::kStereo, false },
        ArrangementCase { vst::SpeakerArr::kStereo, vst::SpeakerArr::kMono, false },
        ArrangementCase { vst::SpeakerArr::k51, vst::SpeakerArr::k51, false },
        ArrangementCase { vst::SpeakerArr::kStereoSurround, vst::SpeakerArr::kStereoSurround, false },
        ArrangementCase { vst::SpeakerArr::kEmpty, vst::SpeakerArr::kEmpty, false }),
    morl3test::CaseName {});

TEST (BundleBusArrangements, WrongBusCountsAreRefused)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    vst::SpeakerArrangement two[2] = { vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo };
    // Two inputs with one output, one input with no output, and a null input array must all be
    // refused.
    EXPECT_NE (p->processor()->setBusArrangements (two, 2, two, 1), kResultTrue);
    EXPECT_NE (p->processor()->setBusArrangements (two, 1, two, 0), kResultTrue);
    EXPECT_NE (p->processor()->setBusArrangements (nullptr, 1, two, 1), kResultTrue);
}

// ---- state

void setSomeValues (Plugin& p)
{
    // Gives every ordinary parameter a distinct value: id 0 gets 0.137, and id 7 gets 1.096, which
    // wraps to 0.096. The return values are ignored.
    auto* c = p.controller();
    for (vst::ParamID id = 0; id < 86; ++id)
        c->setParamNormalized (id, std::fmod (0.137 * (id + 1), 1.0));
}

TEST (BundleState, SavedStateRestoresBitExactIntoAFreshInstance)
{
    auto a = makePlugin();
    ASSERT_NE (a, nullptr);
    setSomeValues (*a);
    // The bypass is set too, so that the trailing flag carries a non-zero value.
    a->controller()->setParamNormalized (kBypassId, 1.0);
    const auto saved = stateOf (*a);
    // The saved state is the parameter block followed by a four-byte bypass flag, 2011 bytes in
    // all.
    ASSERT_EQ (saved.size(), 2011u);

    auto b = makePlugin();
    ASSERT_NE (b, nullptr);
    Steinberg::int64 position = -1;
    ASSERT_EQ (b->setState (saved, &position), kResultOk);
    EXPECT_EQ (position, 2011); // after the block and the flag
    // Saving the restored instance must give identical bytes, and every parameter must match
    // exactly, not merely within a tolerance.
    EXPECT_EQ (stateOf (*b), saved);
    for (vst::ParamID id = 0; id < 86; ++id)
        EXPECT_EQ (b->controller()->getParamNormalized (id), a->controller()->getParamNormalized (id)) << id;
    EXPECT_EQ (b->controller()->getParamNormalized (kBypassId), 1.0);
}

TEST (BundleState, DefaultStateIsTheDefaultBlockAndAZeroFlag)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    const auto s = stateOf (*p);
    ASSERT_EQ (s.size(), 2011u);
    // The block opens with these four bytes, and a fresh instance's trailing bypass flag is four
    // zero bytes.
    EXPECT_EQ (std::string (s.data(), 4), "LROM");
    EXPECT_EQ (std::vector<char> (s.end() - 4, s.end()), std::vector<char> (4, 0));
}

// Hand-made states through the host's setState.
std::vector<char> block (const std::vector<std::pair<std::string, double>>& entries, std::int32_t count = -1,
    std::int32_t magic = 0x4D4F524C)
{
    // Writes in native byte order: magic, entry count, then for each entry a four-byte name
    // length, the name bytes without a terminator and an eight-byte double.
    std::vector<char> b;
    auto put = [&b] (const void* p, std::size_t n)
    { b.insert (b.end(), static_cast<const char*> (p), static_cast<const char*> (p) + n); };
    // A negative count means the real number of entries; any other count forges the header. One
    // entry "Comp Mix" gives 4 + 4 + 4 + 8 + 8 = 28 bytes.
    const std::int32_t n = count >= 0 ? count : static_cast<std::int32_t> (entries.size());
    put (&magic, 4);
    put (&n, 4);
    for (const auto& [name, value] : entries)
    {
        const auto len = static_cast<std::int32_t> (name.size());
        put (&len, 4);
        put (name.data(), name.size());
        put (&value, 8);
    }
    return b;
}
// Appends a four-byte integer, used here as the trailing bypass flag.
std::vector<char> withFlag (std::vector<char> b, std::int32_t flag)
{
    b.insert (b.end(), reinterpret_cast<const char*> (&flag), reinterpret_cast<const char*> (&flag) + 4);
    return b;
}
// The same append, used for raw integers that forge the start of a further entry.
std::vector<char> withInt (std::vector<char> b, std::int32_t v)
{
    return withFlag (std::move (b), v);
}

struct HostileState
{
    const char* what;
    std::vector<char> bytes;
};

void PrintTo (const HostileState& c, std::ostream* os)
{
    *os << c.what;
}

class BundleHostileState : public ::testing::TestWithParam<HostileState>
{
};
// A refused setState must leave the saved bytes identical to those before, so nothing may be
// applied partway.
TEST_P (BundleHostileState, IsRefusedAndLeavesEveryValueAsItWas)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    setSomeValues (*p);
    const auto before = stateOf (*p);
    EXPECT_NE (p->setState (GetParam().bytes), kResultOk);
    EXPECT_EQ (stateOf (*p), before);
}
// truncatedHeader is five bytes. truncatedEntry drops the four flag bytes and the last byte of the
// double. countBeyondTheBytes claims 1000 entries but holds one. The last two claim two entries
// and forge the second name length as 0x7FFFFFF0 or -8, followed by eight zero bytes.
INSTANTIATE_TEST_SUITE_P (Cases, BundleHostileState,
    ::testing::Values (HostileState { "empty", {} },
        HostileState { "truncatedHeader", { 'L', 'R', 'O', 'M', 1 } },
        HostileState { "wrongMagic", withFlag (block ({ { "Comp Mix", 5 } }, -1, 0x12345678), 0) },
        HostileState { "truncatedEntry",
            []
            {
                auto b = withFlag (block ({ { "Comp Mix", 5 } }), 0);
                b.resize (b.size() - 5);
                return b;
            }() },
        HostileState { "countBeyondTheBytes", withFlag (block ({ { "Comp Mix", 5 } }, 1000), 0) },
        HostileState { "hugeNameLength",
            withInt (withInt (withInt (block ({ { "Comp Mix", 5 } }, 2), 0x7FFFFFF0), 0), 0) },
        HostileState {
            "negativeNameLength", withInt (withInt (withInt (block ({ { "Comp Mix", 5 } }, 2), -8), 0), 0) }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (BundleState, NonFiniteValuesAreSkippedAndTheOthersApplied)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN Output Gain and the -HUGE_VAL Input Gain are skipped and keep their defaults of 0.5,
    // while Comp Mix 50 becomes 0.5.
    ASSERT_EQ (p->setState (withFlag (
                   block ({ { "Output Gain", nan }, { "Comp Mix", 50 }, { "Input Gain", -HUGE_VAL } }), 0)),
        kResultOk);
    EXPECT_DOUBLE_EQ (p->controller()->getParamNormalized (kOutputGain), 0.5);
    EXPECT_DOUBLE_EQ (p->controller()->getParamNormalized (kCompMix), 0.5);
    EXPECT_DOUBLE_EQ (p->controller()->getParamNormalized (kInputGain), 0.5);
}

TEST (BundleState, BlockWithoutTheBypassFlagIsAcceptedAndReachesTheHostSide)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    p->controller()->setParamNormalized (kBypassId, 1.0);
    // No trailing flag follows the block. Comp Mix 25 becomes 0.25, and Band 3 Slope 2.6 rounds to
    // 3, which normalises to (3 - 1) / 3 = 2/3.
    ASSERT_EQ (p->setState (block ({ { "Comp Mix", 25 }, { "Band 3 Slope", 2.6 } })), kResultOk);
    EXPECT_DOUBLE_EQ (p->controller()->getParamNormalized (kCompMix), 0.25);
    EXPECT_DOUBLE_EQ (p->controller()->getParamNormalized (kBand3Slope), 2.0 / 3.0);
    EXPECT_EQ (p->controller()->getParamNormalized (kBypassId), 1.0); // no flag read: bypass unchanged
}

TEST (BundleState, BypassFlagAfterTheBlockSetsTheBypass)
{
    auto p = makePlugin();
    ASSERT_NE (p, nullptr);
    // An empty block with flag 1 sets the bypass, and flag 0 clears it again, so the flag is
    // applied both ways.
    ASSERT_EQ (p->setState (withFlag (block ({}), 1)), kResultOk);
    EXPECT_EQ (p->controller()->getParamNormalized (kBypassId), 1.0);
    ASSERT_EQ (p->setState (withFlag (block ({}), 0)), kResultOk);
    EXPECT_EQ (p->controller()->getParamNormalized (kBypassId), 0.0);
}

// ---- many instances at once

TEST (BundleInstances, ManyAreCreatedUsedAndDestroyedOnSeveralThreadsAtOnce)
{
    // 6 threads of 12 instances each make 72 instances in all.
    constexpr int kThreads = 6, kPerThread = 12;
    // Atomic because every thread updates both counters.
    std::atomic<int> made { 0 }, failures { 0 };
    // The class info is read once on the main thread and shared, read only, by all threads.
    const auto cls = audioClass();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    std::string error;
                    auto p = Plugin::create (module(), cls, error);
                    if (p == nullptr)
                    {
                        ++failures;
                        continue;
                    }
                    // 32-bit buffers with two input channels, two output channels and 128 frames.
                    morl3host::ProcessBuffers buffers (vst::kSample32, 2, 2, 128);
                    // Each thread prepares at its own rate, from 44100 to 49100 Hz. The ||
                    // short-circuits, so a failed prepare skips processing and still counts as a
                    // single failure.
                    if (p->prepare (2, 44100.0 + 1000 * t, 128) != kResultOk
                        || p->process (buffers, 128) != kResultOk || p->processor()->getLatencySamples() != 2)
                        ++failures;
                    // Values run from 0.0 to 0.11 as i goes from 0 to 11.
                    p->controller()->setParamNormalized (kCompMix, 0.01 * i);
                    std::vector<char> bytes;
                    if (p->getState (bytes) != kResultOk || bytes.size() != 2011u)
                        ++failures;
                    // Counted even when a check failed; only a failed creation skips it.
                    ++made;
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (made.load(), kThreads * kPerThread);
    EXPECT_EQ (failures.load(), 0);
}
} // namespace
