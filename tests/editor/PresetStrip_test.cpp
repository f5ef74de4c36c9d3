// SPDX-License-Identifier: GPL-3.0-or-later
// The preset strip on the recorder back end with the plug-in's 86 parameters and a real preset
// manager working on files in the test program's temporary home.
#include "EditorTestSupport.h"
#include "PresetStripControl.h"

#include "../platform/igraphics/TestControls.h"
#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"
#include "iplug/IEditorDelegate.h"
#include "plugin/Parameters.h"
#include "plugin/PresetSession.h"
#include "services/PresetManager.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace BrisvaleAudio
{
// Found by gtest through the enum's namespace.
static void PrintTo (EPresetKind kind, std::ostream* os)
{
    *os << "EPresetKind " << static_cast<int> (kind);
}
} // namespace BrisvaleAudio

using namespace BrisvaleAudio;
using namespace iplug::igraphics;
using BrisvaleAudio::PresetManager;
using BrisvaleAudio::PresetStripControl;
using Zone = PresetStripControl::EZone;
namespace fs = std::filesystem;

namespace
{
// Zones are laid out on the strip's vertical middle, here 40, each 20 high (30 to 50): name button
// 6 to 542, INIT 546 to 582, SAVE 586 to 622, SAVE AS 626 to 678, with 4-pixel gaps. The bottom
// line is drawn along y 54.
constexpr IRECT kStripRect { 0, 26, 680, 54 };
// The same colour is read back from the gallery PNG as the opaque pixel 0xFF141416, whose channels
// are 0x14, 0x14 and 0x16.
constexpr IColor kBackground = IColor::RGB (20, 20, 22);

/// The plug-in's parameters, a log of what reaches the host, and the modified-mark check the
/// plug-in's UI hook runs on the editor's own edits, on the session the fixture owns.
class StripDelegate : public morl3test::PluginParamsDelegate
{
public:
    // Runs for every value the editor sends. It is the route by which both user edits and applied
    // presets reach the session's modified check.
    void OnParamChangeUI (int, iplug::EParamSource source) override
    {
        // Changes from other sources are not logged or checked, and without a session there is
        // nothing to check against.
        if (source != iplug::EParamSource::kUI || mSession == nullptr)
            return;
        // Logs the state before any re-evaluation. expectEveryParameterReported then requires one
        // true entry per parameter, which proves that every applied value arrived as an
        // editor-sourced change while the session was applying.
        mApplyingSeen.push_back (mSession->applying());
        // A value arriving during a preset apply is not re-evaluated. The strip is marked only
        // when reevaluate returns true, and it is given false as its argument.
        if (!mSession->applying() && mSession->reevaluate (*this))
            if (auto* strip = findStrip())
                strip->SetDirty (false);
    }

    // The strip is looked up by tag in whichever UI is open now. After the editor is reopened, the
    // old PresetStripControl pointer belongs to the closed UI, so tests fetch the new one here.
    // The dynamic_cast returns nullptr if the tag holds another control type.
    PresetStripControl* findStrip() const
    {
        return GetUI() != nullptr
            ? dynamic_cast<PresetStripControl*> (GetUI()->GetControlWithTag (kCtrlTagPresetStrip))
            : nullptr;
    }

    /// An edit made in the editor, the way a knob sends it.
    void userEdit (int idx, double plainValue)
    {
        // The plain value is converted with the parameter's own mapping, because the editor sends
        // normalized values.
        const double norm = GetParam (idx)->ToNormalized (plainValue);
        // Begin, value and end are sent in that order, the way a knob gesture does. This produces
        // the same three log events per parameter that expectEveryParameterReported counts for
        // preset applies.
        BeginInformHostOfParamChangeFromUI (idx);
        SendParameterValueFromUI (idx, norm);
        EndInformHostOfParamChangeFromUI (idx);
    }

    // This log is cleared by open() and by tests before the action they check.
    std::vector<bool> mApplyingSeen; ///< the session's applying() at each value from the editor
    // The fixture's session is set in SetUp. It is not owned here.
    PresetSession* mSession = nullptr;
};

// Reads the whole file byte for byte, so the result can be compared exactly with
// PresetManager::toJson. A file that cannot be opened gives an empty string.
std::string readAll (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText (const fs::path& p, const std::string& text)
{
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before the next line. If the folder is missing, nothing is written and no error is raised.
    std::ofstream (p, std::ios::binary) << text;
}

/// A preset text naming only a few parameters.
std::string presetText (double inputGain, int driveMode, double band3Freq)
{
    // The JSON "name" is always "x", yet tests expect the list and the strip to show the file
    // name. For example, Keys.morl3 is drawn as "Keys", so the shown name comes from the file and
    // not from this field.
    std::ostringstream s;
    s << "{\n  \"version\": 1,\n  \"name\": \"x\",\n  \"Input Gain\": " << inputGain
      << ",\n  \"Drive Mode\": " << driveMode << ",\n  \"Band 3 Freq\": " << band3Freq << "\n}\n";
    return s.str();
}

// Fonts are loaded from this folder in every test. The gallery test also loads them with
// ASSERT_TRUE.
const fs::path kFontDir = morl3test::editorFontDir();

// Each test gets a fresh, empty user preset folder, the delegate wired to the session, and an
// editor holding a knob, a two-slot control and the strip.
class PresetStrip : public morl3test::OpenEditorTest<StripDelegate>
{
protected:
    void SetUp() override
    {
        // The session is wired in before any editor exists, so the first editor-sourced value
        // already reaches the modified check.
        mDelegate.mSession = &mSession;
        mDir = PresetManager::resolveUserDir();
        // If no user folder can be resolved, the test stops here, before the folder is wiped and
        // recreated.
        ASSERT_FALSE (mDir.empty());
        // Removing and recreating the folder means only the files a test writes are scanned.
        fs::remove_all (mDir);
        fs::create_directories (mDir);
    }
    void TearDown() override
    {
        // The editor is closed through the base class first, and only then is the folder removed.
        OpenEditorTest::TearDown();
        fs::remove_all (mDir);
    }

    /// Scans the folder as the plug-in's constructor does, opens the editor and draws once.
    void open (bool draw = true, const std::vector<std::pair<std::string, std::string>>& builtIns = {})
    {
        // The folder is scanned into the list before the editor opens, matching the order in which
        // the plug-in's constructor works. Built-in entries come first in the list, as the FACTORY
        // test shows.
        mManager.init (builtIns, ".morl3");
        openEditor (
            [this] (IGraphics* g)
            {
                // Both fonts are needed. Labels use Roboto-Regular, and the drop-down arrow uses
                // ChakraPetch-Bold.
                g->SetResourcePath (kFontDir.string());
                g->LoadFont ("Roboto-Regular", "Roboto-Regular.ttf");
                g->LoadFont ("ChakraPetch-Bold", "ChakraPetch-Bold.ttf");
                // Mouse-over must be on for the hover tests to see zone highlighting.
                g->EnableMouseOver (true);
                // This knob shows Input Gain, which expectEveryParameterReported compares with the
                // parameter after each apply.
                mKnob = static_cast<morl3test::ProbeControl*> (
                    g->AttachControl (new morl3test::ProbeControl ({ 10, 100, 60, 150 }, kInputGain)));
                // A control that binds its second slot: the strip must move that slot.
                mPair = static_cast<morl3test::ProbeControl*> (
                    g->AttachControl (new morl3test::ProbeControl ({ 70, 100, 120, 150 }, kDriveMode)));
                // The second slot is bound to Band 3 Freq, so an apply must update slot 1 as well
                // as slot 0 (Drive Mode).
                mPair->SetNVals (2);
                mPair->SetParamIdx (kBand3Freq, 1);
                // Attached with kCtrlTagPresetStrip so that findStrip and the UI hook can find it.
                mStrip = static_cast<PresetStripControl*> (
                    g->AttachControl (new PresetStripControl (kStripRect, &mSession), kCtrlTagPresetStrip));
            });
        // mNow starts at 0, so clock reads give 1, 2, 3 and so on.
        mG->SetClock ([this] { return mNow += 1.0; }); // presses never pair into double clicks
        // Zones are computed by drawing. open (false) leaves them empty, which the
        // before-first-draw test relies on.
        if (draw)
            mG->Frame();
        // Events from opening are dropped, so each test counts only what its own actions send.
        mDelegate.mEvents.clear();
        mDelegate.mApplyingSeen.clear();
    }

    void click (float x, float y)
    {
        // A press and release at the same point. The single true marks the first mouse button.
        mG->OnMouseDown (x, y, { true });
        mG->OnMouseUp (x, y, { true });
    }
    // y 40 is the zones' middle line. x 100 lies in the name button (6 to 542), 560 in INIT (546
    // to 582), 600 in SAVE (586 to 622) and 650 in SAVE AS (626 to 678).
    void clickName() { click (100, 40); }
    void clickInit() { click (560, 40); }
    void clickSave() { click (600, 40); }
    void clickSaveAs() { click (650, 40); }

    /// Opens the list and chooses the entry with this list index.
    void choose (int listIndex)
    {
        clickName();
        IPopupMenu* menu = mG->GetPendingMenu();
        ASSERT_NE (menu, nullptr);
        for (int i = 0; i < menu->NItems(); ++i)
            if (menu->GetItem (i)->GetTag() == listIndex)
            {
                ASSERT_TRUE (mG->ChooseMenuItem (i));
                return;
            }
        // Reached only when no item has this tag, for example when the index is past the end of
        // the list.
        FAIL() << "no menu item for entry " << listIndex;
    }

    void enterName (const char* name)
    {
        // Both SAVE and SAVE AS open the entry over the name button. If a save did not open it,
        // typing here would fail.
        ASSERT_TRUE (mG->IsTextEntryOpen());
        mG->TypeText (name);
        mG->CommitTextEntry();
    }

    double value (int idx) const
    {
        // Value() gives the plain value, such as 12 dB, not the normalized one that the host log
        // holds.
        return static_cast<const iplug::IEditorDelegate&> (mDelegate).GetParam (idx)->Value();
    }

    /// Every parameter went to the host as one complete edit, in index order, while the strip was
    /// applying a preset, and every bound control shows the value.
    void expectEveryParameterReported() const
    {
        // With the plug-in's 86 parameters this log must hold 258 events, three per parameter.
        const auto& ev = mDelegate.mEvents;
        ASSERT_EQ (ev.size(), std::size_t (3 * kNumParams));
        // Parameter i owns events 3i to 3i+2. For example, parameter 5 owns events 15, 16 and 17,
        // which must be begin, value and end, all for index 5.
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto* p = static_cast<const iplug::IEditorDelegate&> (mDelegate).GetParam (i);
            EXPECT_EQ (ev[std::size_t (3 * i)].kind, "begin");
            EXPECT_EQ (ev[std::size_t (3 * i + 1)].kind, "value");
            EXPECT_EQ (ev[std::size_t (3 * i + 2)].kind, "end");
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ (ev[std::size_t (3 * i + k)].param, i);
            // The reported value is compared with the normalized value the parameter holds after
            // the apply.
            EXPECT_DOUBLE_EQ (ev[std::size_t (3 * i + 1)].value, p->GetNormalized()) << p->GetName();
        }
        // Only editor-sourced values are logged by OnParamChangeUI, so exactly kNumParams true
        // entries means every applied value went through the editor path with applying() set.
        EXPECT_EQ (mDelegate.mApplyingSeen, std::vector<bool> (kNumParams, true));
        // The applying flag must be cleared once the last parameter is sent, or later user edits
        // would not be re-evaluated.
        EXPECT_FALSE (mSession.applying());
        const auto* gain = static_cast<const iplug::IEditorDelegate&> (mDelegate).GetParam (kInputGain);
        // Bound controls must show the new values without a host round trip. This includes slot 1
        // of the pair, which is bound through SetParamIdx.
        EXPECT_DOUBLE_EQ (mKnob->GetValue(), gain->GetNormalized());
        EXPECT_DOUBLE_EQ (mPair->GetValue (0),
            static_cast<const iplug::IEditorDelegate&> (mDelegate).GetParam (kDriveMode)->GetNormalized());
        EXPECT_DOUBLE_EQ (mPair->GetValue (1),
            static_cast<const iplug::IEditorDelegate&> (mDelegate).GetParam (kBand3Freq)->GetNormalized());
    }

    std::vector<double> currentValues() const
    {
        // Plain values in index order, the form in which snapshot() is compared.
        std::vector<double> v;
        for (int i = 0; i < kNumParams; ++i)
            v.push_back (value (i));
        return v;
    }

    /// Texts drawn in the next frame, after a full redraw.
    std::vector<DrawCall> drawnTexts()
    {
        // Every control is redrawn and the recorder is cleared first, so the result holds exactly
        // the texts of one full frame.
        mG->SetAllControlsDirty();
        mRec.Clear();
        mG->Frame();
        return mRec.CallsOf ("text");
    }
    // Returns the first exact match as a pointer into the given vector. The pointer is valid only
    // while that vector lives.
    static const DrawCall* findText (const std::vector<DrawCall>& texts, const std::string& s)
    {
        for (const auto& t : texts)
            if (t.mText == s)
                return &t;
        return nullptr;
    }

    // Resolved in SetUp, and removed again in TearDown.
    std::string mDir;
    PresetManager mManager;
    // mManager is declared before mSession, so it is constructed first and outlives the session
    // that refers to it.
    PresetSession mSession { mManager };
    // Points into the currently open UI. It must be refetched with findStrip after a reopen.
    PresetStripControl* mStrip = nullptr;
    morl3test::ProbeControl* mKnob = nullptr;
    morl3test::ProbeControl* mPair = nullptr;
    // Advanced by the clock set in open(); the double-click test replaces that clock.
    double mNow = 0.0;
};
} // namespace

// Zones ---------------------------------------------------------------------------------------------

struct ZoneCase
{
    // View coordinates of the point to test.
    float x, y;
    Zone zone;
};

// Gives each parameterised case a readable label in gtest output.
void PrintTo (const ZoneCase& c, std::ostream* os)
{
    *os << "at " << c.x << ", " << c.y;
}

class PresetStripZones : public PresetStrip, public ::testing::WithParamInterface<ZoneCase>
{
};

TEST_P (PresetStripZones, PointFallsInTheZoneOfTheEditorLayout)
{
    // Drawing first lays the zones out.
    open();
    const auto& c = GetParam();
    EXPECT_EQ (mStrip->hitTest (c.x, c.y), c.zone) << c.x << ", " << c.y;
}

// Left and top edges are inside and right and bottom edges are outside: 541.9 is in the name
// button but 542 is not. x 544 and 584 fall in 4-pixel gaps, y 29.9 and 50 are above and below the
// 30 to 50 band, and x 3 is left of the name button's 6.
INSTANTIATE_TEST_SUITE_P (Geometry, PresetStripZones,
    ::testing::Values (ZoneCase { 6, 30, Zone::NameButton }, // top-left corner is inside
        ZoneCase { 541.9f, 49.9f, Zone::NameButton },
        ZoneCase { 542, 40, Zone::None }, // right and bottom edges are outside
        ZoneCase { 544, 40, Zone::None }, // gap between the name button and INIT
        ZoneCase { 546, 30, Zone::Init }, ZoneCase { 581.9f, 40, Zone::Init },
        ZoneCase { 584, 40, Zone::None }, ZoneCase { 586, 40, Zone::Save },
        ZoneCase { 621.9f, 40, Zone::Save }, ZoneCase { 626, 40, Zone::SaveAs },
        ZoneCase { 677.9f, 49.9f, Zone::SaveAs }, ZoneCase { 678, 40, Zone::None },
        ZoneCase { 300, 29.9f, Zone::None }, ZoneCase { 300, 50, Zone::None },
        ZoneCase { 3, 40, Zone::None }),
    morl3test::CaseName {});

TEST_F (PresetStrip, BeforeTheFirstDrawNoZoneIsHitAndAClickDoesNothing)
{
    // A preset exists, so the missing menu below comes from the absent layout and not from an
    // empty list.
    writeText (fs::path (mDir) / "A.morl3", presetText (3, 1, 500));
    open (false);
    EXPECT_EQ (mStrip->hitTest (100, 40), Zone::None);
    clickName();
    clickInit();
    clickSaveAs();
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);
    EXPECT_FALSE (mG->IsTextEntryOpen());
    EXPECT_TRUE (mDelegate.mEvents.empty());
}

TEST_F (PresetStrip, ZonesFollowTheControlRectangle)
{
    open();
    // For this rectangle the zones become: name 106 to 362, INIT 366 to 402, SAVE 406 to 442, SAVE
    // AS 446 to 498. The right edge is 500 - 2, and the widths of 36, 36 and 52 and the 4-pixel
    // gaps are kept.
    mStrip->SetRECT ({ 100, 200, 500, 240 });
    // Without this frame the zones would still reflect the old rectangle.
    mG->Frame(); // mid 220: every zone spans 210…230
    EXPECT_EQ (mStrip->hitTest (106, 210), Zone::NameButton);
    EXPECT_EQ (mStrip->hitTest (361.9f, 229.9f), Zone::NameButton);
    EXPECT_EQ (mStrip->hitTest (366, 220), Zone::Init);
    EXPECT_EQ (mStrip->hitTest (406, 220), Zone::Save);
    EXPECT_EQ (mStrip->hitTest (497.9f, 220), Zone::SaveAs);
    EXPECT_EQ (mStrip->hitTest (300, 209.9f), Zone::None);
}

TEST_F (PresetStrip, ClicksOutsideTheZonesAndDoubleClickSecondPressesDoNothing)
{
    open();
    // These are left of the name button, below the band, and in the gap before INIT. None of them
    // hits a zone.
    click (3, 40);
    click (300, 52);
    click (544, 40);
    EXPECT_TRUE (mDelegate.mEvents.empty());
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);

    // Two presses within the double-click time on INIT: one INIT, reported once.
    mG->SetClock ([] { return 5.0; });
    clickInit();
    clickInit();
    // Only one INIT ran, giving 258 events rather than 516.
    EXPECT_EQ (mDelegate.mEvents.size(), std::size_t (3 * kNumParams));
}

// INIT ----------------------------------------------------------------------------------------------

TEST_F (PresetStrip, InitSetsEveryParameterToItsDefaultAndReportsEachAsOneEditInIndexOrder)
{
    // A preset is loaded first, so INIT has non-default values and a loaded state to clear.
    writeText (fs::path (mDir) / "Loud.morl3", presetText (12, 3, 4000));
    open();
    choose (0);
    ASSERT_EQ (value (kInputGain), 12.0);
    // Events from the load are dropped, so only INIT's report is counted.
    mDelegate.mEvents.clear();
    mDelegate.mApplyingSeen.clear();

    clickInit();
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto* p = static_cast<const iplug::IEditorDelegate&> (mDelegate).GetParam (i);
        // Exact equality is expected, because each value is set straight from its default.
        EXPECT_EQ (p->Value(), p->GetDefault()) << p->GetName();
    }
    expectEveryParameterReported();
    // INIT leaves no preset loaded: kind none, index -1, an empty snapshot and no modified mark.
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetNone);
    EXPECT_EQ (mSession.currentIndex(), -1);
    EXPECT_TRUE (mSession.snapshot().empty());
    EXPECT_FALSE (mSession.modified());
    // The "— Init —" title is what the name button shows when nothing is loaded.
    EXPECT_NE (findText (drawnTexts(), "\u2014 Init \u2014"), nullptr);

    clickSave(); // nothing loaded: asks for a name, starting empty
    ASSERT_TRUE (mG->IsTextEntryOpen());
    // The entry starts empty because no name is loaded to offer.
    EXPECT_EQ (mG->GetTextEntryText(), "");
}

// Loading from the list -----------------------------------------------------------------------------

TEST_F (PresetStrip, ListShowsTheUserTitleThenEveryPresetInListOrderWithTheLoadedOneChecked)
{
    // The expected list order of A-B, Beta, alpha matches plain byte order, where capitals sort
    // before lower case. A case-blind sort would put alpha second.
    writeText (fs::path (mDir) / "alpha.morl3", presetText (1, 1, 100));
    writeText (fs::path (mDir) / "Beta.morl3", presetText (2, 2, 200));
    writeText (fs::path (mDir) / "A-B.morl3", presetText (3, 3, 300));
    open();
    clickName();
    IPopupMenu* menu = mG->GetPendingMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_STREQ (menu->GetTitle(), "Presets");
    // Three presets plus the USER title gives four items.
    ASSERT_EQ (menu->NItems(), 4);
    EXPECT_STREQ (menu->GetItem (0)->GetText(), "USER");
    EXPECT_TRUE (menu->GetItem (0)->GetIsTitle());
    EXPECT_FALSE (menu->GetItem (0)->GetEnabled());
    // The title's tag of -1 never matches a list index.
    EXPECT_EQ (menu->GetItem (0)->GetTag(), -1);
    const char* names[] = { "A-B", "Beta", "alpha" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (menu->GetItem (i + 1)->GetText(), names[i]);
        // Entry tags equal list indices 0, 1 and 2.
        EXPECT_EQ (menu->GetItem (i + 1)->GetTag(), i);
        EXPECT_FALSE (menu->GetItem (i + 1)->GetChecked());
    }
    // The menu opens at y 50, the bottom edge of the name button (30 to 50).
    EXPECT_EQ (mG->GetMenuRECT().T, 50.f); // opens below the name button
    EXPECT_FALSE (mG->ChooseMenuItem (0)); // the title cannot be chosen
    // Item 2 is Beta, list index 1.
    ASSERT_TRUE (mG->ChooseMenuItem (2));
    EXPECT_EQ (mSession.currentIndex(), 1);

    clickName();
    menu = mG->GetPendingMenu();
    ASSERT_NE (menu, nullptr);
    // Only the loaded entry is checked. Item 2 holds list index 1.
    EXPECT_FALSE (menu->GetItem (1)->GetChecked());
    EXPECT_TRUE (menu->GetItem (2)->GetChecked());
    mG->DismissMenu();
}

TEST_F (PresetStrip, ChoosingAPresetAppliesItReportsEveryParameterAndRecordsTheLoadedState)
{
    writeText (fs::path (mDir) / "Keys.morl3", presetText (-6.5, 2, 1234.5));
    open();
    // Output Gain is not named in the preset, so after the apply it must still read 3 even though
    // it is reported to the host again.
    mDelegate.userEdit (kOutputGain, 3.0); // a parameter the preset does not name keeps its value
    mDelegate.mEvents.clear();
    mDelegate.mApplyingSeen.clear();

    choose (0);
    EXPECT_EQ (value (kInputGain), -6.5);
    EXPECT_EQ (value (kDriveMode), 2.0);
    EXPECT_NEAR (value (kBand3Freq), 1234.5, 1e-9);
    EXPECT_EQ (value (kOutputGain), 3.0);
    expectEveryParameterReported();
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetUser);
    EXPECT_EQ (mSession.currentIndex(), 0);
    // The snapshot taken at load equals the applied values, so the preset is not modified right
    // after loading.
    EXPECT_EQ (mSession.snapshot(), currentValues());
    EXPECT_FALSE (mSession.modified());

    const auto texts = drawnTexts();
    // The JSON name is "x", but the strip draws the file name, Keys.
    EXPECT_NE (findText (texts, "Keys"), nullptr);
    EXPECT_NE (findText (texts, "USER"), nullptr);
    // No modified mark is drawn straight after a load.
    EXPECT_EQ (findText (texts, "*"), nullptr);
}

TEST_F (PresetStrip, DismissingTheListOrChoosingAFileThatIsGoneChangesNothing)
{
    writeText (fs::path (mDir) / "Gone.morl3", presetText (9, 1, 900));
    open();
    clickName();
    // Closing the menu without a choice loads nothing.
    mG->DismissMenu();
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetNone);

    // The list was scanned while the file existed, so entry 0 is still offered but can no longer
    // be read.
    fs::remove (fs::path (mDir) / "Gone.morl3");
    choose (0);
    EXPECT_TRUE (mDelegate.mEvents.empty());
    // Input Gain keeps the value it had after opening, 0, and no event is sent.
    EXPECT_EQ (value (kInputGain), 0.0);
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetNone);
    EXPECT_EQ (mSession.currentIndex(), -1);
}

TEST_F (PresetStrip, WithAnEmptyListTheNameButtonDoesNothing)
{
    open();
    // An empty list opens no menu at all, not even one holding only the title.
    clickName();
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);
    EXPECT_TRUE (mDelegate.mEvents.empty());
}

TEST_F (PresetStrip, ReopeningTheEditorShowsTheLoadedPresetAndSaveStillOverwritesIt)
{
    writeText (fs::path (mDir) / "Keep.morl3", presetText (4.5, 1, 500));
    open();
    choose (0);
    // This edit marks the loaded preset as modified.
    mDelegate.userEdit (kInputGain, 6.0);
    // The session lives in the fixture, not in the UI, so the loaded state survives closing and
    // reopening the editor.
    CloseEditor (mDelegate, std::move (mG));
    mG = OpenEditor (mDelegate);
    // The old strip pointer refers to the closed UI.
    mStrip = mDelegate.findStrip();
    ASSERT_NE (mStrip, nullptr);
    EXPECT_EQ (value (kInputGain), 6.0);

    // The new strip shows what the plug-in still has loaded: its name, the USER tag and the mark.
    auto texts = drawnTexts();
    EXPECT_EQ (findText (texts, "\u2014 Init \u2014"), nullptr);
    EXPECT_NE (findText (texts, "Keep"), nullptr);
    EXPECT_NE (findText (texts, "USER"), nullptr);
    ASSERT_NE (findText (texts, "*"), nullptr);
    // While the loaded preset is modified, SAVE is drawn in orange.
    EXPECT_EQ (findText (texts, "SAVE")->mColor, PresetStripControl::kOrange);

    clickSave(); // overwrites without asking
    EXPECT_FALSE (mG->IsTextEntryOpen());
    // The file now holds the edited 6. The 0.0 is only the fallback used if the key is missing.
    EXPECT_EQ (PresetManager::jsonDouble (readAll (fs::path (mDir) / "Keep.morl3"), "Input Gain", 0.0), 6.0);
    // Overwriting takes a new snapshot, so the mark goes away.
    EXPECT_FALSE (mSession.modified());
    texts = drawnTexts();
    EXPECT_EQ (findText (texts, "*"), nullptr);
    EXPECT_NE (findText (texts, "Keep"), nullptr);
}

TEST_F (PresetStrip, BuiltInPresetsAreListedUnderFactoryAndLoadAsFactoryPresets)
{
    writeText (fs::path (mDir) / "Mine.morl3", presetText (1, 1, 100));
    // The built-in texts are passed to init, and the user folder holds Mine.
    open (true, { { "Warm Bus", presetText (-2, 1, 300) }, { "Bright", presetText (2, 0, 8000) } });
    clickName();
    IPopupMenu* menu = mG->GetPendingMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->NItems(), 6);
    // Layout: FACTORY title, the built-ins in the given order, a separator, the USER title, then
    // the user files. Factory entries take list indices 0 and 1, so Mine is index 2, while titles
    // and the separator have -1.
    const char* texts[] = { "FACTORY", "Warm Bus", "Bright", "", "USER", "Mine" };
    const int tags[] = { -1, 0, 1, -1, -1, 2 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (menu->GetItem (i)->GetText(), texts[i]);
        EXPECT_EQ (menu->GetItem (i)->GetTag(), tags[i]);
    }
    EXPECT_TRUE (menu->GetItem (3)->GetIsSeparator());
    // Item 2 is Bright, list index 1, whose Band 3 Freq is 8000.
    ASSERT_TRUE (mG->ChooseMenuItem (2));
    EXPECT_EQ (value (kBand3Freq), 8000.0);
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetFactory);
    EXPECT_EQ (mSession.currentIndex(), 1);
    const auto drawn = drawnTexts();
    const auto* tag = findText (drawn, "FACTORY");
    ASSERT_NE (tag, nullptr);
    // The FACTORY tag uses its own colour, distinct from the green USER tag.
    EXPECT_EQ (tag->mColor, IColor::RGB (128, 96, 32));

    clickSave(); // a built-in preset is never overwritten: SAVE asks for a name
    ASSERT_TRUE (mG->IsTextEntryOpen());
    // The entry is prefilled with the built-in's name.
    EXPECT_EQ (mG->GetTextEntryText(), "Bright");
    enterName ("My Bright");
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetUser);
    // The new file is listed after the factory entries among the user ones, and "Mine" sorts
    // before "My Bright" by byte order. That gives index 3: 0 and 1 factory, 2 Mine, 3 My Bright.
    EXPECT_EQ (mSession.currentIndex(), 3);
}

TEST_F (PresetStrip, ReopeningTheListWhileItIsOpenOrClosingTheEditorOverItIsSafe)
{
    writeText (fs::path (mDir) / "One.morl3", presetText (1, 1, 100));
    writeText (fs::path (mDir) / "Two.morl3", presetText (2, 2, 200));
    open();
    clickName();
    // Opened again while the first menu is still pending.
    mStrip->openDropdown(); // the open menu is closed before the one it is replaced by is freed
    ASSERT_NE (mG->GetPendingMenu(), nullptr);
    // Item 2 is Two, because One sorts first, so Input Gain becomes 2.
    ASSERT_TRUE (mG->ChooseMenuItem (2));
    EXPECT_EQ (value (kInputGain), 2.0);

    // The menu is left open while the editor is closed.
    clickName();
    CloseEditor (mDelegate, std::move (mG));
    mG = OpenEditor (mDelegate);
    mStrip = mDelegate.findStrip();
    // The reopened strip must draw once before SAVE AS can hit a zone.
    mG->Frame();
    // The name entry is then left open while the editor closes. The final check shows that neither
    // close changed any value.
    clickSaveAs();
    CloseEditor (mDelegate, std::move (mG));
    EXPECT_EQ (value (kInputGain), 2.0);
}

TEST_F (PresetStrip, AnyMouseButtonActsOnTheZone)
{
    open();
    // Only the second button flag is set, yet SAVE AS still opens the name entry.
    mG->OnMouseDown (650, 40, { false, true });
    mG->OnMouseUp (650, 40, { false, true });
    EXPECT_TRUE (mG->IsTextEntryOpen());
}

// The modified mark ---------------------------------------------------------------------------------

TEST_F (PresetStrip, EditingAfterALoadShowsTheMarkAndOrangeSaveAndTheExactValueRemovesThem)
{
    writeText (fs::path (mDir) / "Mix.morl3", presetText (2, 1, 800));
    open();
    choose (0);

    // 5 differs from the loaded 2, so the session is now modified.
    mDelegate.userEdit (kInputGain, 5.0);
    EXPECT_TRUE (mSession.modified());
    auto texts = drawnTexts();
    const auto* star = findText (texts, "*");
    ASSERT_NE (star, nullptr);
    EXPECT_EQ (star->mColor, PresetStripControl::kOrange);
    // The mark sits between the name and the USER tag. The tag starts at 478, as the Choir test
    // shows.
    EXPECT_EQ (star->mRect, IRECT (462, 34, 474, 46));
    const auto* save = findText (texts, "SAVE");
    ASSERT_NE (save, nullptr);
    EXPECT_EQ (save->mColor, PresetStripControl::kOrange);
    const auto* name = findText (texts, "Mix");
    ASSERT_NE (name, nullptr);
    // The name's rectangle ends at 460, 2 before the mark at 462. With no mark it ends at 474, and
    // with nothing loaded at 524.
    EXPECT_EQ (name->mRect, IRECT (13, 30, 460, 50));
    bool saveFace = false;
    // The SAVE face (586 to 622) also takes a warm fill while SAVE is highlighted.
    for (const auto& f : mRec.CallsOf ("fillRoundRect"))
        saveFace |= f.mRect == IRECT (586, 30, 622, 50) && f.mColor == IColor::RGB (30, 22, 14);
    EXPECT_TRUE (saveFace);

    // Returning to the loaded 2 matches the snapshot again, so the modified state clears.
    mDelegate.userEdit (kInputGain, 2.0);
    EXPECT_FALSE (mSession.modified());
    texts = drawnTexts();
    EXPECT_EQ (findText (texts, "*"), nullptr);
    // SAVE goes back to its dim colour along with the mark.
    EXPECT_EQ (findText (texts, "SAVE")->mColor, PresetStripControl::kTextDim);
}

// Saving --------------------------------------------------------------------------------------------

TEST_F (PresetStrip, SaveWithNothingLoadedAsksForANameAndSavesTheCurrentValuesUnderIt)
{
    open();
    // This changes a value before saving, so the saved file differs from the defaults.
    mDelegate.userEdit (kCompRatio, 4.0);
    mDelegate.mEvents.clear();
    clickSave();
    ASSERT_TRUE (mG->IsTextEntryOpen());
    // The name entry covers the name button exactly, 6 to 542 by 30 to 50.
    EXPECT_EQ (mG->GetTextEntryRECT(), IRECT (6, 30, 542, 50));
    enterName ("Vocal Bus");

    const fs::path file = fs::path (mDir) / "Vocal Bus.morl3";
    ASSERT_TRUE (fs::exists (file));
    // The file holds exactly what toJson produces for the current values under the typed name.
    EXPECT_EQ (readAll (file), PresetManager::toJson ("Vocal Bus", mDelegate));
    // Saving only reads the parameters; it sends nothing to the host.
    EXPECT_TRUE (mDelegate.mEvents.empty()); // the values did not change
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetUser);
    // The saved file is added to the list and becomes the loaded preset at index 0.
    ASSERT_EQ (mManager.entries.size(), 1u);
    EXPECT_EQ (mSession.currentIndex(), 0);
    EXPECT_EQ (mSession.snapshot(), currentValues());
    EXPECT_NE (findText (drawnTexts(), "Vocal Bus"), nullptr);
}

TEST_F (PresetStrip, SaveOfAnUnchangedUserPresetOffersItsNameAndConfirmingKeepsItsPlace)
{
    writeText (fs::path (mDir) / "Alpha.morl3", presetText (1, 1, 100));
    writeText (fs::path (mDir) / "Beta.morl3", presetText (2, 2, 200));
    open();
    // List index 1 is Beta, because Alpha sorts first.
    choose (1);
    // An unchanged preset is not overwritten silently; SAVE asks for a name, prefilled with the
    // loaded one.
    clickSave();
    ASSERT_TRUE (mG->IsTextEntryOpen());
    EXPECT_EQ (mG->GetTextEntryText(), "Beta");
    // Committing the same name rewrites Beta.morl3 in place. The list keeps two entries and Beta
    // stays at index 1.
    mG->CommitTextEntry();
    EXPECT_EQ (mManager.entries.size(), 2u);
    EXPECT_EQ (mSession.currentIndex(), 1);
    EXPECT_EQ (readAll (fs::path (mDir) / "Beta.morl3"), PresetManager::toJson ("Beta", mDelegate));

    clickSaveAs(); // SAVE AS offers the loaded name too
    ASSERT_TRUE (mG->IsTextEntryOpen());
    EXPECT_EQ (mG->GetTextEntryText(), "Beta");
    mG->CancelTextEntry();
}

TEST_F (PresetStrip, SaveOfAChangedUserPresetOverwritesItsFileWithoutAsking)
{
    writeText (fs::path (mDir) / "Drums.morl3", presetText (1, 1, 100));
    open();
    choose (0);
    // This change makes the loaded user preset modified, the case in which SAVE writes at once.
    mDelegate.userEdit (kInputGain, 7.5);
    ASSERT_TRUE (mSession.modified());
    mDelegate.mEvents.clear();

    clickSave();
    EXPECT_FALSE (mG->IsTextEntryOpen());
    const std::string text = readAll (fs::path (mDir) / "Drums.morl3");
    EXPECT_EQ (text, PresetManager::toJson ("Drums", mDelegate));
    // The value read back confirms the edited 7.5 reached the file.
    EXPECT_EQ (PresetManager::jsonDouble (text, "Input Gain", 0.0), 7.5);
    EXPECT_FALSE (mSession.modified());
    // The new snapshot holds the saved values, so the modified state clears and the index stays 0.
    EXPECT_EQ (mSession.snapshot(), currentValues());
    EXPECT_EQ (mSession.currentIndex(), 0);
    EXPECT_TRUE (mDelegate.mEvents.empty());
}

TEST_F (PresetStrip, FailedOverwriteOrSaveLeavesTheStripAsItWas)
{
    writeText (fs::path (mDir) / "Bass.morl3", presetText (1, 1, 100));
    open();
    choose (0);
    // Kept to show that a failed save leaves the snapshot untouched.
    const auto snapshot = mSession.snapshot();
    mDelegate.userEdit (kInputGain, 7.5);
    // Nothing is written after this because the whole folder is removed.
    fs::remove_all (mDir); // the folder is gone: nothing can be written

    clickSave();
    // The failed overwrite keeps the modified state and the old snapshot, and opens no entry.
    EXPECT_TRUE (mSession.modified());
    EXPECT_EQ (mSession.snapshot(), snapshot);
    EXPECT_FALSE (mG->IsTextEntryOpen());

    clickSaveAs();
    // Save-as also fails: no entry is added, the index stays 0 and the preset stays modified.
    enterName ("Other");
    EXPECT_EQ (mManager.entries.size(), 1u);
    EXPECT_EQ (mSession.currentIndex(), 0);
    EXPECT_TRUE (mSession.modified());
}

TEST_F (PresetStrip, AnEmptyOrCancelledNameSavesNothing)
{
    open();
    clickSaveAs();
    // Committing an empty name saves nothing.
    mG->CommitTextEntry(); // empty
    clickSaveAs();
    mG->TypeText ("Never");
    // Cancelling after typing a name also saves nothing.
    mG->CancelTextEntry();
    EXPECT_TRUE (mManager.entries.empty());
    // No file was written to the folder either.
    EXPECT_TRUE (fs::is_empty (mDir));
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetNone);
}

TEST_F (PresetStrip, SavingUnderANameWithReservedCharactersShowsTheTypedName)
{
    open();
    clickSaveAs();
    enterName ("Lead/Vox:2?");
    // Each of /, : and ? becomes an underscore in the file name, turning "Lead/Vox:2?" into
    // Lead_Vox_2_.morl3.
    EXPECT_TRUE (fs::exists (fs::path (mDir) / "Lead_Vox_2_.morl3"));
    // The strip shows the name as typed, not the file name.
    EXPECT_NE (findText (drawnTexts(), "Lead/Vox:2?"), nullptr);
}

// Dropping files ------------------------------------------------------------------------------------

TEST_F (PresetStrip, DroppedPresetFileIsImportedReportedAndLoadedOnceInTheList)
{
    // The file sits outside the user folder, so loading it requires an import. Only the last
    // extension is dropped, leaving the name "Dropped.Mix".
    const fs::path elsewhere = fs::path (mDir).parent_path() / "Dropped.Mix.morl3";
    writeText (elsewhere, presetText (-3, 3, 2500));
    open();
    // The drop goes through the graphics layer at a point on the strip.
    mG->OnDrop (300, 40, elsewhere.c_str());
    EXPECT_EQ (value (kInputGain), -3.0);
    expectEveryParameterReported();
    // The import adds the file to the list and makes it the loaded preset.
    ASSERT_EQ (mManager.entries.size(), 1u);
    EXPECT_EQ (mManager.entries[0].name, "Dropped.Mix");
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetUser);
    EXPECT_EQ (mSession.currentIndex(), 0);
    EXPECT_EQ (mSession.snapshot(), currentValues());

    // Dropping the same file again adds no duplicate and keeps index 0.
    mG->OnDrop (300, 40, elsewhere.c_str());
    EXPECT_EQ (mManager.entries.size(), 1u);
    EXPECT_EQ (mSession.currentIndex(), 0);
    // TearDown removes only the user folder, so this file outside it is removed here.
    fs::remove (elsewhere);
}

class PresetStripIgnoredDrops : public PresetStrip, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (PresetStripIgnoredDrops, ChangeNothing)
{
    const fs::path file = fs::path (mDir).parent_path() / GetParam();
    writeText (file, presetText (-3, 3, 2500));
    open();
    // These are called on the strip directly. A null path is also tried.
    mStrip->OnDrop (file.c_str());
    mStrip->OnDrop (nullptr);
    EXPECT_TRUE (mDelegate.mEvents.empty());
    // None of these names ends in the lower-case .morl3 extension, so nothing is imported or
    // loaded.
    EXPECT_TRUE (mManager.entries.empty());
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetNone);
    fs::remove (file);
}

INSTANTIATE_TEST_SUITE_P (Files, PresetStripIgnoredDrops,
    ::testing::Values ("upper.MORL3", "other.morl3.txt", "plain.txt", "morl3"), morl3test::CaseName {});

TEST_F (PresetStrip, DroppedPresetThatCannotBeReadChangesNothing)
{
    open();
    // The file does not exist.
    mStrip->OnDrop ((fs::path (mDir) / "missing.morl3").c_str());
    const fs::path empty = fs::path (mDir) / "empty.morl3";
    // This file is written after the scan, so it is not in the list; it holds zero bytes.
    writeText (empty, "");
    mStrip->OnDrop (empty.c_str());
    // Neither file is imported, loaded or reported.
    EXPECT_TRUE (mDelegate.mEvents.empty());
    EXPECT_TRUE (mManager.entries.empty());
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetNone);
}

TEST_F (PresetStrip, DroppedFileNamingNoParameterBecomesTheLoadedPresetWithValuesUnchanged)
{
    const fs::path file = fs::path (mDir) / "notes.morl3";
    // The file exists but names no parameter.
    writeText (file, "just some notes\n");
    open();
    mDelegate.userEdit (kInputGain, 1.5);
    const auto before = currentValues();
    mDelegate.mEvents.clear();
    mDelegate.mApplyingSeen.clear();
    mStrip->OnDrop (file.c_str());
    // Every parameter keeps its value. The file still becomes the loaded user preset, and all 258
    // begin, value and end events are still sent.
    EXPECT_EQ (currentValues(), before);
    EXPECT_EQ (mSession.kind(), EPresetKind::kPresetUser);
    EXPECT_EQ (mDelegate.mEvents.size(), std::size_t (3 * kNumParams));
}

// Drawing -------------------------------------------------------------------------------------------

TEST_F (PresetStrip, DrawsTheBackgroundBottomLineNameButtonAndThreeButtons)
{
    open();
    mRec.Clear();
    mG->SetAllControlsDirty();
    mG->Frame();
    // The background fill must cover exactly the strip rectangle.
    const auto fills = mRec.CallsOf ("fillRect");
    bool background = false;
    for (const auto& f : fills)
        background |= f.mRect == kStripRect && f.mColor == kBackground;
    EXPECT_TRUE (background);
    bool bottom = false;
    for (const auto& l : mRec.CallsOf ("drawLine"))
        bottom |= l.mColor == IColor::RGB (37, 37, 40) && l.mArgs == std::vector<float> { 0, 54, 680, 54, 1 };
    EXPECT_TRUE (bottom);

    std::vector<DrawCall> faces;
    for (const auto& f : mRec.CallsOf ("fillRoundRect"))
        faces.push_back (f);
    // With nothing loaded no kind tag is drawn, so exactly four faces appear in draw order.
    ASSERT_EQ (faces.size(), 4u); // name button, INIT, SAVE, SAVE AS; no kind tag
    EXPECT_EQ (faces[0].mRect, IRECT (6, 30, 542, 50));
    EXPECT_EQ (faces[1].mRect, IRECT (546, 30, 582, 50));
    EXPECT_EQ (faces[3].mRect, IRECT (626, 30, 678, 50));
    for (const auto& f : faces)
        EXPECT_EQ (f.mColor, PresetStripControl::kBtnBg);
    const auto outlines = mRec.CallsOf ("drawRoundRect");
    ASSERT_EQ (outlines.size(), 4u);
    // Outlines use the same order as the faces. The name button's outline has the plain border
    // colour while nothing is loaded.
    EXPECT_EQ (outlines[0].mColor, PresetStripControl::kBtnBorder);

    const auto texts = mRec.CallsOf ("text");
    const auto* init = findText (texts, "\u2014 Init \u2014");
    ASSERT_NE (init, nullptr);
    // The title stops at 524, leaving room for the arrow at 528 to 540.
    EXPECT_EQ (init->mRect, IRECT (13, 30, 524, 50));
    EXPECT_EQ (init->mColor, IColor::RGB (60, 60, 60));
    EXPECT_EQ (init->mSize, 11.f);
    const auto* arrow = findText (texts, "\u25BC");
    ASSERT_NE (arrow, nullptr);
    EXPECT_EQ (arrow->mRect, IRECT (528, 35, 540, 45));
    EXPECT_EQ (arrow->mColor, IColor::RGB (68, 68, 68));
    EXPECT_EQ (arrow->mSize, 8.f);
    EXPECT_EQ (arrow->mFont, "ChakraPetch-Bold"); // Roboto has no such glyph
    // All three button labels are drawn dim while nothing is hovered.
    for (const char* label : { "INIT", "SAVE", "SAVE AS" })
    {
        const auto* t = findText (texts, label);
        ASSERT_NE (t, nullptr) << label;
        EXPECT_EQ (t->mColor, PresetStripControl::kTextDim);
        EXPECT_EQ (t->mSize, 10.f);
        EXPECT_EQ (t->mFont, "Roboto-Regular");
    }
}

TEST_F (PresetStrip, LoadedUserPresetShowsItsNameAndAGreenUserTag)
{
    writeText (fs::path (mDir) / "Choir.morl3", presetText (1, 1, 100));
    open();
    // Loads Choir.morl3, list index 0.
    choose (0);
    const auto texts = drawnTexts();
    const auto* tag = findText (texts, "USER");
    ASSERT_NE (tag, nullptr);
    // The tag sits inside the name button, from 478 to 524, 4 after the name's end at 474.
    EXPECT_EQ (tag->mRect, IRECT (478, 33, 524, 47));
    EXPECT_EQ (tag->mColor, IColor::RGB (80, 128, 80));
    EXPECT_EQ (tag->mSize, 9.f);
    const auto* name = findText (texts, "Choir");
    ASSERT_NE (name, nullptr);
    // With no modified mark, the name reaches 474.
    EXPECT_EQ (name->mRect, IRECT (13, 30, 474, 50));
    EXPECT_EQ (name->mColor, PresetStripControl::kTextNormal);
    const auto outlines = mRec.CallsOf ("drawRoundRect");
    ASSERT_FALSE (outlines.empty());
    // Outline 0 belongs to the name button, and its colour changes once a preset is loaded.
    EXPECT_EQ (outlines[0].mColor, IColor::RGB (60, 55, 45)); // name button while a preset is loaded
}

TEST_F (PresetStrip, ANameLongerThanItsButtonEndsInAnEllipsisBeforeTheMarkAndTheTag)
{
    open();
    std::string longName;
    // 249 bytes of name plus the 6-byte ".morl3" gives 255.
    while (longName.size() < 249) // the longest name whose file name still fits 255 bytes
        longName += "Warm Vocal Chain ";
    longName.resize (249);
    clickSaveAs();
    enterName (longName.c_str());
    ASSERT_EQ (mSession.kind(), EPresetKind::kPresetUser);
    // The edit puts the modified mark on, so the name must stop before the mark as well as the
    // tag.
    mDelegate.userEdit (kInputGain, 4.0); // the modified mark shows too

    const auto texts = drawnTexts();
    const auto* star = findText (texts, "*");
    const auto* tag = findText (texts, "USER");
    ASSERT_NE (star, nullptr);
    ASSERT_NE (tag, nullptr);
    const DrawCall* name = nullptr;
    // The name is the 11-point text in normal colour. The last such text is kept.
    for (const auto& t : texts)
        if (t.mSize == 11.f && t.mColor == PresetStripControl::kTextNormal)
            name = &t;
    ASSERT_NE (name, nullptr);
    // U+2026 takes 3 bytes in UTF-8, so byte sizes are used for the suffix and the cut.
    const std::string ellipsis = "\u2026";
    ASSERT_GT (name->mText.size(), ellipsis.size());
    EXPECT_EQ (name->mText.substr (name->mText.size() - ellipsis.size()), ellipsis);
    // rfind with position 0 is true only when longName starts with the drawn text minus the
    // ellipsis.
    EXPECT_EQ (longName.rfind (name->mText.substr (0, name->mText.size() - ellipsis.size()), 0), 0u)
        << "the start of the name, cut between characters";
    const float end
        = name->mArgs[0] + mG->MeasureText (IText (11.f, COLOR_WHITE, "Roboto-Regular"), name->mText.c_str());
    EXPECT_LE (end, name->mRect.R + 0.01f);
    EXPECT_LE (end, star->mRect.L) << "clear of the modified mark";
    EXPECT_LE (end, tag->mRect.L);
    // More than 12 pixels may not be left unused, so the name is not cut more than needed.
    EXPECT_GT (end, name->mRect.R - 12.f) << "it uses the room it has";
}

TEST_F (PresetStrip, HoverLightsTheZoneUnderTheMouseUntilItLeaves)
{
    open();
    // x 560 lies in INIT.
    mG->OnMouseMove (560, 40, {});
    auto texts = drawnTexts();
    EXPECT_EQ (findText (texts, "INIT")->mColor, PresetStripControl::kTextNormal);
    EXPECT_EQ (findText (texts, "SAVE")->mColor, PresetStripControl::kTextDim);
    // Face 1 is INIT's, following the draw order of name button, INIT, SAVE, SAVE AS.
    EXPECT_EQ (mRec.CallsOf ("fillRoundRect")[1].mColor, PresetStripControl::kBtnBgHover);

    // x 100 lies in the name button.
    mG->OnMouseMove (100, 40, {});
    texts = drawnTexts();
    EXPECT_EQ (findText (texts, "\u25BC")->mColor, PresetStripControl::kOrange);
    EXPECT_EQ (findText (texts, "INIT")->mColor, PresetStripControl::kTextDim);
    EXPECT_EQ (mRec.CallsOf ("fillRoundRect")[0].mColor, IColor::RGB (26, 22, 18));

    mG->OnMouseMove (300, 300, {}); // off the strip
    texts = drawnTexts();
    // Off the strip the arrow returns to the colour it has with no hover.
    EXPECT_EQ (findText (texts, "\u25BC")->mColor, IColor::RGB (68, 68, 68));
}

TEST_F (PresetStrip, GalleryPngsShowNothingLoadedAndAChangedUserPreset)
{
    // This test builds its own graphics rather than using open(), so the folder is scanned here.
    writeText (fs::path (mDir) / "Vocal Bus.morl3", presetText (1, 1, 100));
    mManager.init ({}, ".morl3");
    // The 2.f is the draw scale, so view coordinates are doubled below.
    IGraphics g (mDelegate, 680, 80, 60, 2.f);
    g.SetResourcePath (kFontDir.string());
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    ASSERT_TRUE (g.LoadFont ("ChakraPetch-Bold", "ChakraPetch-Bold.ttf"));
    g.EnableMouseOver (true);
    // A panel background is attached, so the area below the strip has a known colour for the pixel
    // check.
    g.AttachPanelBackground (IColor::RGB (18, 18, 18));
    auto* strip = static_cast<PresetStripControl*> (
        g.AttachControl (new PresetStripControl (kStripRect, &mSession), kCtrlTagPresetStrip));
    // With the UI set, findStrip and the UI hook can reach this strip during the edit below.
    mDelegate.SetUI (&g);
    const fs::path dir = morl3test::editorPngDir();
    // The first frame lays out the zones before the mouse moves.
    g.Frame();
    g.OnMouseMove (2 * 100.f, 2 * 40.f, {}); // over the name button
    g.Frame();
    ASSERT_TRUE (g.GetCairoBackend()->WritePNG ((dir / "preset-strip-init@2x.png").string()));

    // Loads entry 0, Vocal Bus, without going through the menu.
    strip->loadPreset (0);
    mDelegate.userEdit (kInputGain, 4.0);
    ASSERT_TRUE (mSession.modified());
    g.OnMouseMove (2 * 650.f, 2 * 40.f, {}); // over SAVE AS (view pixels at scale 2)
    g.Frame();
    ASSERT_TRUE (g.GetCairoBackend()->WritePNG ((dir / "preset-strip@2x.png").string()));
    // View pixel (3, 28) lies inside the strip's 26 to 54 band and left of the name button, so it
    // holds the background colour.
    EXPECT_EQ (g.GetCairoBackend()->PixelAt (2 * 3, 2 * 28), 0xFF141416u); // strip background
    // View y 70 is below the strip's bottom at 54, so the panel colour, 18 in each channel, shows.
    EXPECT_EQ (g.GetCairoBackend()->PixelAt (2 * 200, 2 * 70), 0xFF121212u); // panel below
    // The UI is unhooked and the controls removed before g goes out of scope at the end of the
    // test.
    mDelegate.SetUI (nullptr);
    g.RemoveAllControls();
}

// The name entry and the list as drawn --------------------------------------------------------------

TEST_F (PresetStrip, TheNameEntryCentresItsTextAndKeepsTheCaretAfterTheEndOfALongName)
{
    open();
    clickSaveAs();
    const IRECT field = mG->GetTextEntryRECT();
    // The entry field is the name button's rectangle.
    ASSERT_EQ (field, IRECT (6, 30, 542, 50));
    const IText style (11.f, COLOR_WHITE, "Roboto-Regular");
    // Types the text, draws one frame, and finds the entry text plus a vertical line strictly
    // inside the field's height, taken as the caret. It returns the text's horizontal middle and
    // the caret's distance from the text's end.
    const auto drawnEntry = [&] (const std::string& typed)
    {
        mG->TypeText (typed.c_str());
        mRec.Clear();
        mG->Frame();
        const DrawCall* text = nullptr;
        const DrawCall* caret = nullptr;
        const auto calls = mRec.Calls();
        for (const auto& c : calls)
        {
            // Matched against the entry's current content, so the check holds however TypeText
            // combines the typed text.
            if (c.mOp == "text" && c.mText == mG->GetTextEntryText())
                text = &c;
            // Equal x at both ends makes the line vertical.
            if (c.mOp == "drawLine" && c.mArgs[0] == c.mArgs[2] && c.mArgs[1] > field.T
                && c.mArgs[3] < field.B)
                caret = &c;
        }
        EXPECT_NE (text, nullptr) << typed;
        EXPECT_NE (caret, nullptr) << typed;
        // Returns zeros when the draw calls are missing, so the checks above fail without
        // dereferencing null.
        if (text == nullptr || caret == nullptr)
            return std::pair (0.f, 0.f);
        const float end = text->mArgs[0] + mG->MeasureText (style, text->mText.c_str());
        // The middle is halfway between the text's start and its measured end.
        return std::pair ((text->mArgs[0] + end) / 2.f, caret->mArgs[0] - end);
    };

    const auto [middle, caretAfterShort] = drawnEntry ("Vocal");
    // A short name is centred within half a pixel of the field's middle.
    EXPECT_NEAR (middle, field.MW(), 0.5f) << "centred in the field";
    // The caret sits 0 to 2 pixels past the end of the text.
    EXPECT_GE (caretAfterShort, 0.f);
    EXPECT_LE (caretAfterShort, 2.f);

    std::string longName;
    // 8 repeats of 17 characters add 136 characters, far wider than the 536-pixel field.
    for (int i = 0; i < 8; ++i)
        longName += " Warm Vocal Chain";
    const auto [unused, caretAfterLong] = drawnEntry (longName);
    static_cast<void> (unused);
    // Even for text wider than the field, the caret stays 0 to 2 pixels after the drawn text's
    // end.
    EXPECT_GE (caretAfterLong, 0.f) << "the caret stays at the end of the text";
    EXPECT_LE (caretAfterLong, 2.f);
    bool caretInField = false;
    for (const auto& c : mRec.CallsOf ("drawLine"))
        caretInField |= c.mArgs[0] == c.mArgs[2] && c.mArgs[0] > field.L + 4.f && c.mArgs[0] < field.R;
    EXPECT_TRUE (caretInField) << "and in sight";
    mG->CancelTextEntry();
}

TEST_F (PresetStrip, ListEntriesLongerThanTheMenuEndInAnEllipsisInsideTheEditor)
{
    std::string longName = "Long";
    // "Long" plus 12 repeats of 17 characters gives 208 bytes, still within a 255-byte file name
    // with ".morl3".
    while (longName.size() < 200)
        longName += " Warm Vocal Chain";
    writeText (fs::path (mDir) / (longName + ".morl3"), presetText (1, 1, 100));
    writeText (fs::path (mDir) / "Short.morl3", presetText (1, 1, 100));
    open();
    clickName();
    ASSERT_NE (mG->GetPendingMenu(), nullptr);
    const IRECT menu = mG->GetMenuRECT();
    EXPECT_GE (menu.L, 0.f);
    // A long entry must not push the menu past the editor's 680-pixel width.
    EXPECT_LE (menu.R, 680.f) << "the menu stays inside the editor";
    mRec.Clear();
    mG->Frame();

    // Menu rows are measured in 13-point Roboto-Regular.
    const IText menuText (13.f, COLOR_WHITE, "Roboto-Regular");
    const std::string ellipsis = "\u2026";
    bool longSeen = false, shortSeen = false;
    for (const auto& t : mRec.CallsOf ("text"))
    {
        // Texts above the menu's top belong to the strip.
        if (t.mRect.T < menu.T)
            continue; // the strip's own texts
        const float end = t.mArgs[0] + mG->MeasureText (menuText, t.mText.c_str());
        // Every row's text must end inside the menu.
        EXPECT_LE (end, menu.R) << t.mText;
        shortSeen |= t.mText == "Short";
        if (t.mText.size() > ellipsis.size()
            && t.mText.compare (t.mText.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
        {
            longSeen = true;
            // The shortened row must be the start of the long name.
            EXPECT_EQ (longName.rfind (t.mText.substr (0, t.mText.size() - ellipsis.size()), 0), 0u);
            // It may leave at most 30 pixels of the row unused.
            EXPECT_GT (end, menu.R - 30.f) << "it uses the row's room";
        }
    }
    EXPECT_TRUE (longSeen);
    EXPECT_TRUE (shortSeen) << "an entry that fits is drawn whole";
    mG->DismissMenu();
}
