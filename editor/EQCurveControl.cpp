// SPDX-License-Identifier: GPL-3.0-or-later
#include "EQCurveControl.h"

#include "Theme.h"
#include "plugin/Parameters.h"
#include "toolkit/FFT1d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
constexpr float kCurveThickness = 1.5f;
constexpr float kSpectrumFloorDb = -90.f; // bottom edge of the spectrum; its top edge is 0 dB
// Starting level of every bin, and the level given to silent or non-finite bins.
constexpr float kSilenceDb = -120.f;
// Together with the 0.3 weight given to each new level in updateSpectrum, the weights sum to 1.
constexpr float kSmoothing = 0.7f; // weight of the previous level per transform

// One notch up multiplies Q by 1.15; two notches down divide it by 1.3225.
constexpr double kWheelQFactor = 1.15; // per wheel step
// The selected band's handle is easier to hit than the others.
constexpr float kSelectedHitRadius = 10.f, kHitRadius = 8.f;

// Compares squared distances, so no square root is taken. A point exactly on the radius counts as
// inside.
bool within (float x, float y, float hx, float hy, float radius) noexcept
{
    const float dx = x - hx, dy = y - hy;
    return dx * dx + dy * dy <= radius * radius;
}
} // namespace

namespace EQCurveGeometry
{
// Leaves 8 points above the graph, 14 below it and 32 to the right for the dB scale.
IRECT graphArea (const IRECT& b) noexcept
{
    return { b.L, b.T + 8.f, b.R - 32.f, b.B - 14.f };
}

float xForFreq (const IRECT& g, double freq) noexcept
{
    // The frequency axis is logarithmic: 20 Hz at the left edge, 20 kHz (20 × 1000) at the right,
    // and about 632 Hz (20 × √1000) in the middle.
    return g.L
        + static_cast<float> (static_cast<double> (g.W()) * (std::log (freq / 20.0) / std::log (1000.0)));
}

float yForGain (const IRECT& g, double gainDb) noexcept
{
    // span is negative, so kMaxGain maps to the top edge and kMinGain to the bottom.
    const double span = EQCurveControl::kMinGain - EQCurveControl::kMaxGain;
    return static_cast<float> (g.T + g.H() * (gainDb - EQCurveControl::kMaxGain) / span);
}

double freqForX (const IRECT& g, float x) noexcept
{
    // The inverse of xForFreq: the left edge gives 20 Hz and the right edge gives 20 kHz.
    return 20.0 * std::pow (1000.0, static_cast<double> (x - g.L) / static_cast<double> (g.W()));
}

double gainForY (const IRECT& g, float y) noexcept
{
    // The top edge gives +24 dB, the middle 0 dB and the bottom −24 dB.
    return 24.0 - 48.0 * static_cast<double> (y - g.T) / static_cast<double> (g.H());
}

void handlePosition (const IRECT& g, const EQCurveBand& band, float& x, float& y) noexcept
{
    x = xForFreq (g, band.freq);
    // Band types without gain sit on the graph's vertical middle, whatever their gain parameter
    // holds.
    y = band.isGainType() ? yForGain (g, band.gain) : g.T + g.H() * 0.5f;
}

} // namespace EQCurveGeometry

EQCurveControl::EQCurveControl (const IRECT& bounds, const EQCurveSources& sources)
    : IControl (bounds)
    , mSources (sources)
    , mFFTIn (kFFTSize)
    , mFFTOut (kFFTSize)
    , mWindow (kFFTSize)
    , mSpectrum (kNumBins, kSilenceDb)
{
    // The band parameters are treated as one contiguous run starting at kBand1Enabled, band after
    // band, so slot k is bound to parameter kBand1Enabled + k.
    SetNVals (kNumBands * kNumBandParams);
    for (int k = 0; k < kNumBands * kNumBandParams; ++k)
        SetParamIdx (kBand1Enabled + k, k);
    // Every edit here is a gesture of its own on the parameter it changes; the framework's bracket of a
    // press would open one on all 64 slots, most of them never sent a value.
    SetAutoGestures (false);

    // Symmetric Hann: zero at both ends.
    for (int i = 0; i < kFFTSize; ++i)
        mWindow[static_cast<std::size_t> (i)]
            = static_cast<float> (0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * i / (kFFTSize - 1))));

    // Plans the transform now (planning allocates), so drawing never does; the input is all zeros.
    DSPToolkit::FFT1d (mFFTIn.data(), mFFTOut.data(), kFFTSize, 1.0f / kFFTSize);
    // Clears whatever the planning run wrote, so the output buffer starts empty.
    std::fill (mFFTOut.begin(), mFFTOut.end(), std::complex<float> {});
}

EQCurveControl::~EQCurveControl() = default;

double EQCurveControl::sampleRate() const noexcept
{
    // Returns zero without a delegate, and drawSpectrum then draws nothing.
    const auto* dlg = GetDelegate();
    return dlg != nullptr ? dlg->GetSampleRate() : 0.0;
}

EQCurveBand EQCurveControl::readBand (int band) const noexcept
{
    // An out-of-range band or a missing delegate gives a default band. A missing parameter gives
    // the fallback written beside it: disabled, bell, 1 kHz, 0 dB, Q 1, unmuted, one section.
    EQCurveBand b;
    const iplug::IEditorDelegate* dlg = GetDelegate();
    if (dlg == nullptr || band < 0 || band >= kNumBands)
        return b;
    const auto value = [dlg, band] (int offset, double fallback)
    {
        const iplug::IParam* p = dlg->GetParam (bandParamIndex (band, offset));
        return p != nullptr ? p->Value() : fallback;
    };
    b.enabled = value (kBandEnabled, 0.0) >= 0.5;
    b.typeItem = static_cast<int> (value (kBandType, kBandItemBell));
    // The menu item is kept as read and is also mapped to the filter type used for drawing.
    b.type = bandTypeForItem (b.typeItem);
    b.freq = value (kBandFreq, 1000.0);
    b.gain = value (kBandGain, 0.0);
    b.q = value (kBandQ, 1.0);
    b.muted = value (kBandMuted, 0.0) >= 0.5;
    b.slope = static_cast<int> (value (kBandSlope, 1.0));
    return b;
}

void EQCurveControl::updateSpectrum() noexcept
{
    std::atomic<int>* counter = mSources.newSamples;
    // Runs only once enough new samples have arrived since the last transform; the frames in
    // between keep the previous spectrum.
    if (counter == nullptr || counter->load (std::memory_order_acquire) < kMinNewSamples)
        return;
    // The counter starts again from zero for the next transform.
    counter->exchange (0, std::memory_order_acq_rel);

    // Positions first (acquire: the samples they cover are visible), then the samples. A push running
    // meanwhile may replace a few of the oldest ones; every sample read is whole.
    struct Snapshot
    {
        const std::atomic<float>* data = nullptr;
        std::size_t head = 0, count = 0, capacity = 0;
    } snap[2];
    // Each ring's fill level and position are read once, and the lambda below uses these copies
    // for the whole window.
    for (int r = 0; r < 2; ++r)
    {
        const AnalyserRingBuffer* ring = mSources.rings[r];
        if (ring == nullptr || ring->data == nullptr || ring->capacity == 0)
            continue; // no ring: silence
        // count is capped at capacity so that every index stays inside the ring.
        snap[r].count = std::min (ring->count.load (std::memory_order_acquire), ring->capacity);
        snap[r].head = ring->head.load (std::memory_order_acquire) % ring->capacity;
        snap[r].capacity = ring->capacity;
        snap[r].data = ring->data.get();
    }
    const auto sampleAt = [] (const Snapshot& s, std::size_t i) noexcept
    {
        if (i >= s.count)
            return 0.0f; // a ring still filling after a reset: zeros at the end of the window
        // Reading starts at head and wraps around the end of the ring.
        return s.data[(s.head + i) % s.capacity].load (std::memory_order_relaxed);
    };
    for (std::size_t i = 0; i < kFFTSize; ++i)
    {
        const float l = sampleAt (snap[0], i), r = sampleAt (snap[1], i);
        // Left and right are averaged into one mono signal and windowed, with a zero imaginary
        // part.
        mFFTIn[i] = { (l + r) * 0.5f * mWindow[i], 0.0f };
    }

    // Uses the same 1/kFFTSize scaling as the planning call.
    DSPToolkit::FFT1d (mFFTIn.data(), mFFTOut.data(), kFFTSize, 1.0f / kFFTSize);

    for (std::size_t k = 0; k < kNumBins; ++k)
    {
        const float re = mFFTOut[k].real(), im = mFFTOut[k].imag();
        const float m = std::sqrt (re * re + im * im);
        // 0.3 × the bin's dB level, floored at −120 dB. A non-finite bin (an overflowing output) counts
        // as silence too: an infinite level would stick at the top for as long as the editor is open.
        const float v = m > 1e-9f && std::isfinite (m) ? 6.0f * std::log10 (m) : 0.3f * kSilenceDb;
        // Because each new value is 0.3 × the dB level, a steady input settles at its own dB
        // value. For a constant −40 dB bin, v = −12, and x = 0.7x − 12 gives x = −40.
        mSpectrum[k] = kSmoothing * mSpectrum[k] + v;
    }
}

// Each supported type is designed as one biquad at the angle given by freq and fs, then evaluated
// at the point z.
std::complex<double> EQCurveControl::biquadTF (DSPToolkit::EQBandType type, double freq, double gainDb,
    double q, double fs, const std::complex<double>& z) noexcept
{
    switch (type)
    {
    case DSPToolkit::EQBandType::kLowPass:
    case DSPToolkit::EQBandType::kHighPass:
    case DSPToolkit::EQBandType::kLowShelf:
    case DSPToolkit::EQBandType::kHighShelf:
    case DSPToolkit::EQBandType::kPeak:
        return DSPToolkit::biquadResponse (
            DSPToolkit::designBiquad (type, DSPToolkit::biquadAngle (freq, fs), q, gainDb), z);
    default: // the all-pass, and anything unknown, draw flat
        return { 1.0, 0.0 };
    }
}

// Multiplies the complex responses of all enabled, unmuted bands at z = e^{jw}, where w =
// 2π·freq/fs2, and returns the magnitude in dB.
double EQCurveControl::responseDb (const EQCurveBand* bands, int numBands, double freq, double fs2) noexcept
{
    const double w = 2.0 * std::numbers::pi * freq / fs2;
    const std::complex<double> z (std::cos (w), std::sin (w));
    std::complex<double> h (1.0, 0.0);
    for (int i = 0; i < numBands; ++i)
    {
        const EQCurveBand& b = bands[i];
        if (!b.enabled || b.muted)
            continue;
        if (b.type == DSPToolkit::EQBandType::kLowPass || b.type == DSPToolkit::EQBandType::kHighPass)
        {
            // Butterworth of order 2N, the band's Q unused.
            const int n = std::clamp (b.slope, 1, DSPToolkit::EQBand<double>::kMaxSections);
            // slope counts second-order sections and is clamped to 1…kMaxSections; each section
            // gets its own Butterworth Q.
            for (int k = 0; k < n; ++k)
                h *= biquadTF (b.type, b.freq, b.gain, DSPToolkit::butterworthSectionQ (k, n), fs2, z);
        }
        else
            h *= biquadTF (b.type, b.freq, b.gain, b.q, fs2, z);
    }
    // The magnitude is floored at 1e-10, so a null reads −200 dB rather than minus infinity.
    return 20.0 * std::log10 (std::max (std::abs (h), 1e-10));
}

void EQCurveControl::Draw (IGraphics& g)
{
    // The spectrum is updated inside Draw, so it is refreshed at most once per frame.
    updateSpectrum();
    const IRECT& bounds = GetRECT();
    // Layers are drawn back to front: background, grid, spectrum, curve and handles, scale, then
    // the frame.
    g.FillRect (Theme::kGraphBackground, bounds);
    const IRECT graph = EQCurveGeometry::graphArea (bounds);
    drawGrid (g, graph);
    drawSpectrum (g, graph);
    drawCurve (g, graph);
    drawRightScale (g, bounds, graph);
    g.DrawRect (Theme::kGraphFrame, bounds, 0.5f);
    SetDirty (false); // the spectrum moves: draw again on the next frame
}

void EQCurveControl::drawGrid (IGraphics& g, const IRECT& graph) const
{
    // The 0.5 level is the 0 dB line and gets its own colour.
    constexpr float kLevels[] = { 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f }; // −18 … +18 dB
    for (float f : kLevels)
    {
        const float y = graph.T + graph.H() * f;
        g.DrawLine (f == 0.5f ? Theme::kZeroLine : Theme::kGridLine, graph.L, y, graph.R, y, 1.f);
    }

    struct Mark
    {
        double freq;
        const char* label;
    };
    constexpr Mark kMarks[] = { { 50, "50" }, { 100, "100" }, { 200, "200" }, { 500, "500" }, { 1000, "1k" },
        { 2000, "2k" }, { 5000, "5k" }, { 10000, "10k" } };
    const IText text (11.f, Theme::kGridLabel, Theme::kFontRegular, EAlign::Center, EVAlign::Middle);
    for (const Mark& m : kMarks)
    {
        const float x = EQCurveGeometry::xForFreq (graph, m.freq);
        g.DrawLine (Theme::kGridLine, x, graph.T, x, graph.B, 1.f);
        // Each label is 24 points wide, centred on its line, and sits inside the graph along the
        // bottom edge.
        g.DrawText (text, m.label, { x - 12.f, graph.B - 14.f, x + 12.f, graph.B });
    }
}

void EQCurveControl::drawSpectrum (IGraphics& g, const IRECT& graph) const
{
    const double hostRate = sampleRate();
    // Written as a negated comparison so that a NaN rate also draws nothing.
    if (!(hostRate >= 1.0) || mSpectrum.empty())
        return;
    const float rate = static_cast<float> (hostRate);
    bool any = false;
    // Bin 0 (DC) and bins below 20 Hz are skipped. The loop stops at the first bin above 20 kHz,
    // because bin frequencies rise with k.
    for (int k = 1; k < kNumBins; ++k)
    {
        const float f = static_cast<float> (k) * rate / static_cast<float> (kFFTSize);
        if (f < 20.f)
            continue;
        if (f > 20000.f)
            break;
        const float x = EQCurveGeometry::xForFreq (graph, f);
        // The level is divided by the −90 dB floor. 0 dB maps to the top, −45 dB to the middle,
        // and −90 dB or lower to the bottom; levels above 0 dB stay at the top.
        const float y = graph.T
            + graph.H() * std::clamp (mSpectrum[static_cast<std::size_t> (k)] / kSpectrumFloorDb, 0.f, 1.f);
        // The outline starts on the bottom edge under the first bin in range. After the last bin
        // it is closed to the bottom-right corner, so the fill covers everything below the levels.
        if (!any)
            g.PathMoveTo (x, graph.B);
        g.PathLineTo (x, y);
        any = true;
    }
    if (!any)
        return;
    g.PathLineTo (graph.R, graph.B);
    g.PathClose();
    g.PathFill (IPattern (Theme::kSpectrum));
}

void EQCurveControl::drawCurve (IGraphics& g, const IRECT& graph) const
{
    const double fs2 = 2.0 * sampleRate(); // the EQ runs at twice the host rate

    // enabled holds the enabled bands packed at the front, and indexOf[n] gives the band number of
    // the nth one. For example, with bands 0 and 3 enabled, indexOf starts {0, 3}.
    std::array<EQCurveBand, kNumBands> enabled;
    std::array<int, kNumBands> indexOf {};
    int numEnabled = 0;
    bool anyUnmuted = false;
    for (int i = 0; i < kNumBands; ++i)
    {
        const EQCurveBand b = readBand (i);
        if (!b.enabled)
            continue;
        indexOf[static_cast<std::size_t> (numEnabled)] = i;
        enabled[static_cast<std::size_t> (numEnabled++)] = b;
        anyUnmuted = anyUnmuted || !b.muted;
    }

    const float mid = graph.T + graph.H() * 0.5f;
    // When no band sounds, the response is flat, so a straight 0 dB line is drawn instead of
    // evaluating the curve.
    if (!anyUnmuted)
        g.DrawLine (Theme::kCurve, graph.L, mid, graph.R, mid, kCurveThickness);
    else
    {
        std::array<Pt, kCurvePoints> pts; // on the stack: nothing allocated per frame
        for (int i = 0; i < kCurvePoints; ++i)
        {
            // The points are spaced logarithmically from 20 Hz to 20 kHz, so they fall evenly
            // across the width.
            const double f = 20.0 * std::pow (1000.0, static_cast<double> (i) / (kCurvePoints - 1));
            pts[static_cast<std::size_t> (i)]
                = { EQCurveGeometry::xForFreq (graph, f), responseDb (enabled.data(), numEnabled, f, fs2) };
        }
        // Levels are clamped to the gain range before mapping, so the curve and its tint stay
        // inside the graph.
        const auto yClamped = [&graph] (double level)
        { return EQCurveGeometry::yForGain (graph, std::clamp (level, kMinGain, kMaxGain)); };

        // Tint between the response and the 0-dB line.
        g.PathMoveTo (pts.front().x, mid);
        for (const Pt& p : pts)
            g.PathLineTo (p.x, yClamped (p.level));
        g.PathLineTo (pts.back().x, mid);
        g.PathClose();
        g.PathFill (IPattern (Theme::kCurveTint));

        // No line where the response lies pinned to the bottom edge.
        for (std::size_t i = 1; i < pts.size(); ++i)
        {
            const Pt& a = pts[i - 1];
            const Pt& b = pts[i];
            // A segment is skipped only when both of its ends are at or below kMinGain. A segment
            // that leaves the bottom edge is still drawn.
            if (a.level <= kMinGain && b.level <= kMinGain)
                continue;
            g.DrawLine (Theme::kCurve, a.x, yClamped (a.level), b.x, yClamped (b.level), kCurveThickness);
        }
    }

    // Handles of every enabled band, numbered by their position among the enabled ones.
    const int selected = selectedBand();
    for (int n = 0; n < numEnabled; ++n)
    {
        const EQCurveBand& b = enabled[static_cast<std::size_t> (n)];
        // The selection test uses the real band number, while the label uses the packed position:
        // bands 0 and 3 are labelled 1 and 2.
        const bool isSelected = indexOf[static_cast<std::size_t> (n)] == selected;
        float x, y;
        EQCurveGeometry::handlePosition (graph, b, x, y);
        const float r = isSelected ? 9.f : 7.f;
        // A muted band is drawn as a ring only, with no fill.
        if (b.muted)
            g.DrawCircle (
                isSelected ? Theme::kHandleMutedSelectedRing : Theme::kHandleMutedRing, x, y, r, 1.f);
        else
        {
            g.FillCircle (isSelected ? Theme::kHandleSelectedFill : Theme::kHandleFill, x, y, r);
            g.DrawCircle (isSelected ? Theme::kHandleSelectedRing : Theme::kHandleRing, x, y, r, 1.f);
        }
        char label[12];
        std::snprintf (label, sizeof (label), "%d", n + 1);
        const IText text (isSelected ? 9.f : 8.f, b.muted ? Theme::kHandleMutedNumber : Theme::kHandleNumber,
            Theme::kFontRegular, EAlign::Center, EVAlign::Middle);
        g.DrawText (text, label, { x - r, y - r, x + r, y + r });
    }
}

void EQCurveControl::drawRightScale (IGraphics& g, const IRECT& bounds, const IRECT& graph) const
{
    const IText text (11.f, Theme::kScaleLabel, Theme::kFontRegular, EAlign::Near, EVAlign::Middle);
    // Positive values get a plus sign, and 0 prints as "0".
    for (int db : { 24, 12, 0, -12, -24 })
    {
        const float y = EQCurveGeometry::yForGain (graph, db);
        g.DrawLine (Theme::kScaleTick, graph.R, y, graph.R + 4.f, y, 1.f);
        char label[12];
        std::snprintf (label, sizeof (label), db > 0 ? "+%d" : "%d", db);
        g.DrawText (text, label, { graph.R + 5.f, y - 6.f, bounds.R, y + 6.f });
    }
}

// Editing ---------------------------------------------------------------------------------------------

int EQCurveControl::findBandAt (float x, float y, const IRECT& graph) const noexcept
{
    float hx, hy;
    // The selected band is tested first, with the larger radius, so it wins where handles overlap.
    // A selected band that is disabled is not hit.
    const int selected = selectedBand();
    if (selected >= 0 && selected < kNumBands)
    {
        const EQCurveBand b = readBand (selected);
        EQCurveGeometry::handlePosition (graph, b, hx, hy);
        if (b.enabled && within (x, y, hx, hy, kSelectedHitRadius))
            return selected;
    }
    // The other bands are tested in index order, so the lowest-numbered hit wins.
    for (int i = 0; i < kNumBands; ++i)
    {
        if (i == selected)
            continue;
        const EQCurveBand b = readBand (i);
        if (!b.enabled)
            continue;
        EQCurveGeometry::handlePosition (graph, b, hx, hy);
        if (within (x, y, hx, hy, kHitRadius))
            return i;
    }
    return -1;
}

void EQCurveControl::OnMouseDown (float x, float y, const IMouseMod&)
{
    // A drag that is still open is closed first, so its gestures end before new ones begin.
    if (mDragging)
        endDrag(); // a release that never arrived

    const IRECT graph = EQCurveGeometry::graphArea (GetRECT());
    const int b = findBandAt (x, y, graph);
    // A hit selects the band, redraws the band list and starts a drag. Its gestures stay open
    // until endDrag.
    if (b >= 0)
    {
        setSelectedBand (b);
        redrawBandList();
        SetDirty (false);
        mDragging = true;
        mDragBand = b;
        // Whether gain moves is first decided from the band's type at the press, and OnMouseDrag
        // checks it again on each move.
        mDragGain = readBand (b).isGainType();
        // No value until the mouse moves: a press and release leaves the band where it was.
        beginGesture (bandParamIndex (b, kBandFreq));
        if (mDragGain)
            beginGesture (bandParamIndex (b, kBandGain));
        return;
    }

    // A miss outside the graph, or on a graph with no area, does nothing.
    if (graph.HasNoArea() || !graph.Contains (x, y))
        return;
    bool anyFree = false;
    for (int i = 0; i < kNumBands && !anyFree; ++i)
        anyFree = !readBand (i).enabled;
    // A menu opens only when some band is free. The frequency and gain at the click are kept for
    // the band the menu creates.
    if (anyFree)
        showTypeMenu (x, y, -1, EQCurveGeometry::freqForX (graph, x), EQCurveGeometry::gainForY (graph, y));
}

void EQCurveControl::OnMouseDrag (float x, float y, float, float, const IMouseMod&)
{
    // Moves that arrive without a drag in progress are ignored.
    if (!mDragging || mDragBand < 0)
        return;
    const IRECT graph = EQCurveGeometry::graphArea (GetRECT());
    if (graph.HasNoArea())
        return;
    // x is clamped to the graph, so the frequency stays within 20 Hz … 20 kHz.
    const float xc = std::clamp (x, graph.L, graph.R);
    sendValue (bandParamIndex (mDragBand, kBandFreq), EQCurveGeometry::freqForX (graph, xc));
    // The type decides what moves now: a band that became a gain type since the press opens its Gain
    // gesture at its first value.
    if (readBand (mDragBand).isGainType())
    {
        if (!mDragGain)
        {
            mDragGain = true;
            beginGesture (bandParamIndex (mDragBand, kBandGain));
        }
        // y is clamped in the same way, which keeps the gain within ±24 dB.
        const float yc = std::clamp (y, graph.T, graph.B);
        sendValue (bandParamIndex (mDragBand, kBandGain), EQCurveGeometry::gainForY (graph, yc));
    }
    // The band list is redrawn on every move so its values follow the drag.
    redrawBandList();
}

void EQCurveControl::OnMouseUp (float, float, const IMouseMod&)
{
    endDrag();
}

void EQCurveControl::OnMouseWheel (float x, float y, const IMouseMod&, float d)
{
    // The band under the pointer is preferred; if there is none, the selected band is adjusted.
    int b = findBandAt (x, y, EQCurveGeometry::graphArea (GetRECT()));
    if (b < 0)
        b = selectedBand();
    if (b < 0 || b >= kNumBands || !std::isfinite (d))
        return;
    const EQCurveBand band = readBand (b);
    // Each setParam call clamps to the parameter's range, so Q and slope stop at their limits. One
    // notch up takes Q from 1.0 to 1.15.
    if (band.isGainType())
        setParam (bandParamIndex (b, kBandQ), band.q * std::pow (kWheelQFactor, double (d)));
    else // up takes a section away, down (and a zero step) adds one
        setParam (bandParamIndex (b, kBandSlope), d > 0.f ? band.slope - 1 : band.slope + 1);
    redrawBandList();
}

void EQCurveControl::showTypeMenu (float x, float y, int band, double freq, double gain)
{
    // mMenuBand −1 marks a menu that will create a new band, and −2 marks no menu open. freq and
    // gain are held until the selection arrives.
    mMenuBand = band;
    mPendingFreq = freq;
    mPendingGain = gain;
    // Items are added with their index as the tag, so the chosen index is the band-type item.
    mTypeMenu.Clear (true);
    for (int i = 0; i < kNumBandTypeItems; ++i)
        mTypeMenu.AddItem (kBandTypeItemNames[static_cast<std::size_t> (i)], i);
    if (IGraphics* ui = GetUI())
        ui->CreatePopupMenu (*this, mTypeMenu, { x, y, x, y }, 0);
    else
        mMenuBand = -2; // nothing to show it on: no menu is open
}

void EQCurveControl::OnPopupMenuSelection (IPopupMenu* menu, int)
{
    const int item = menu != nullptr ? menu->GetChosenItemIdx() : -1;
    // A band is created only when this menu returns a valid item while a create is pending; any
    // other answer just closes the menu.
    if (menu == &mTypeMenu && item >= 0 && item < kNumBandTypeItems && mMenuBand == -1)
        createBandAt (mPendingFreq, mPendingGain, item);
    // The state is reset in every case, so a later selection cannot create a second band.
    mMenuBand = -2;
}

void EQCurveControl::createBandAt (double freq, double gain, int type)
{
    // The lowest-numbered free band is used.
    int b = -1;
    for (int i = 0; i < kNumBands && b < 0; ++i)
        if (!readBand (i).enabled)
            b = i;
    // Every band may have been enabled (band list, host) while the menu was open.
    if (b < 0 || GetDelegate() == nullptr)
        return;
    // Type, frequency, gain and Q are written before Enabled, so the band appears with its values
    // already in place. Each write is a separate gesture.
    setParam (bandParamIndex (b, kBandType), type);
    setParam (bandParamIndex (b, kBandFreq), freq);
    setParam (bandParamIndex (b, kBandGain), gain);
    setParam (bandParamIndex (b, kBandQ), 1.0);
    setParam (bandParamIndex (b, kBandEnabled), 1.0);
    setSelectedBand (b);
    if (IGraphics* ui = GetUI())
    {
        redrawBandList();
        SetDirty (false);
        // Every control is marked dirty so that all of them redraw with the new band.
        ui->SetAllControlsDirty();
    }
}

void EQCurveControl::endDrag()
{
    // Ends the gestures that OnMouseDown and OnMouseDrag opened: the frequency gesture always, and
    // the gain gesture only if it was opened.
    if (mDragging && mDragBand >= 0)
    {
        endGesture (bandParamIndex (mDragBand, kBandFreq));
        if (mDragGain)
            endGesture (bandParamIndex (mDragBand, kBandGain));
    }
    // The drag state is reset unconditionally, so the next press starts clean.
    mDragging = false;
    mDragBand = -1;
    mDragGain = false;
}

void EQCurveControl::beginGesture (int paramIdx)
{
    // Without a UI, no gesture is opened.
    if (IGraphics* ui = GetUI())
        ui->BeginGesture (paramIdx);
}

void EQCurveControl::endGesture (int paramIdx)
{
    if (IGraphics* ui = GetUI())
        ui->EndGesture (paramIdx);
}

void EQCurveControl::sendValue (int paramIdx, double plain)
{
    iplug::IEditorDelegate* dlg = GetDelegate();
    const iplug::IParam* p = dlg != nullptr ? dlg->GetParam (paramIdx) : nullptr;
    if (p == nullptr)
        return;
    // Limited to the parameter's own range first, so an overshooting edit (a drag past the graph's
    // edge, a large wheel step) lands on the limit rather than being dropped.
    plain = std::clamp (plain, p->GetMin(), p->GetMax());
    // The value is sent in normalised form; a non-finite value is not sent.
    if (std::isfinite (plain))
        dlg->SendParameterValueFromUI (paramIdx, p->ToNormalized (plain));
}

// Makes one complete gesture per call, for single edits outside a drag.
void EQCurveControl::setParam (int paramIdx, double plain)
{
    beginGesture (paramIdx);
    sendValue (paramIdx, plain);
    endGesture (paramIdx);
}

void EQCurveControl::redrawBandList()
{
    // The band list is looked up by tag each time, and nothing happens when it is absent.
    if (IGraphics* ui = GetUI())
        if (IControl* list = ui->GetControlWithTag (kCtrlTagBandList))
            list->SetDirty (false);
}
} // namespace BrisvaleAudio
