// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ section's graph: grid, live output spectrum, combined response of the enabled bands, band
// handles and the dB scale; and the editing of the bands on it: selecting, dragging, the wheel, and adding a
// band from the type menu.
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/IPopupMenu.h"
#include "plugin/Parameters.h"
#include "plugin/SharedState.h"
#include "toolkit/EQBand.h"

#include <atomic>
#include <complex>
#include <cstddef>
#include <vector>

namespace BrisvaleAudio
{
/// What the curve shares with the plug-in, all of it in the plug-in's shared state, which outlives the
/// control; a part left null stays silent (the rings, the counter) or unshared (the selection).
struct EQCurveSources
{
    const AnalyserRingBuffer* rings[2] = { nullptr, nullptr }; ///< left and right final output
    std::atomic<int>* newSamples = nullptr; ///< raised by the audio thread, taken back to 0 here
    int* selectedBand = nullptr; ///< [ui] band index 0…7, −1 for none

    static EQCurveSources of (SharedState& shared) noexcept
    {
        return { { &shared.analyserBuffers[0], &shared.analyserBuffers[1] }, &shared.analyserNewSamples,
            &shared.selectedBand };
    }
};

/// One band's parameter values as the graph reads them.
struct EQCurveBand
{
    bool enabled = false;
    bool muted = false;
    int typeItem = kBandItemBell; ///< "Band %d Type" item, truncated
    DSPToolkit::EQBandType type = DSPToolkit::EQBandType::kPeak;
    double freq = 1000.0; ///< Hz
    double gain = 0.0; ///< dB
    double q = 1.0;
    int slope = 1; ///< truncated, not yet clamped

    /// "Low Shelf", "Bell" and "High Shelf": the handle follows the gain.
    bool isGainType() const noexcept { return !isPassItem (typeItem); }
};

/// Mappings of the graph, shared by the drawing and the mouse editing. g is the graph area.
namespace EQCurveGeometry
{
/// The graph inside the control: 8 points off the top, 14 off the bottom, the 32-wide scale strip at the
/// right.
iplug::igraphics::IRECT graphArea (const iplug::igraphics::IRECT& bounds) noexcept;
/// 20 Hz on the left edge to 20 kHz on the right, logarithmic.
float xForFreq (const iplug::igraphics::IRECT& g, double freq) noexcept;
/// +24 dB on the top edge, −24 dB on the bottom.
float yForGain (const iplug::igraphics::IRECT& g, double gainDb) noexcept;
double freqForX (const iplug::igraphics::IRECT& g, float x) noexcept;
double gainForY (const iplug::igraphics::IRECT& g, float y) noexcept;
/// Where an enabled band's handle sits: (x(freq), y(gain)), on the middle line for low and high pass.
void handlePosition (const iplug::igraphics::IRECT& g, const EQCurveBand& band, float& x, float& y) noexcept;
} // namespace EQCurveGeometry

class EQCurveControl : public iplug::igraphics::IControl
{
public:
    static constexpr double kMinGain = -24.0; ///< dB, bottom of the response graph
    static constexpr double kMaxGain = +24.0; ///< dB, top
    static constexpr int kFFTSize = 4096;
    static constexpr int kNumBins = kFFTSize / 2 + 1;
    static constexpr int kMinNewSamples = 1024; ///< fewer waiting samples keep the last spectrum
    static constexpr int kCurvePoints = 512;

    /// [ui] Binds its 64 value slots to the band parameters, so band edits redraw it; its presses get no
    /// framework gestures, it sends its own. Allocates every analyser buffer (and the FFT plan) here, once.
    EQCurveControl (const iplug::igraphics::IRECT& bounds, const EQCurveSources& sources);
    ~EQCurveControl() override;

    /// [ui] A press on a handle selects the band and starts dragging it, with a gesture on its Freq (and its
    /// Gain for a gain type) until the release; a press on free graph space opens the type menu that adds a
    /// band there, with nothing open while the menu is up.
    void OnMouseDown (float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseUp (float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    /// [ui] Absolute position: frequency left and right, gain up and down (gain types only), clamped to the
    /// graph.
    void OnMouseDrag (float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
    /// A double-click is one more press: the framework's default would reset all 64 band parameters.
    void OnMouseDblClick (float, float, const iplug::igraphics::IMouseMod&) override { }
    /// [ui] Over a band, else on the selected one: Q by a factor 1.15 per step for gain types, one section
    /// less (up) or more (down) for low and high pass. The selection does not change.
    void OnMouseWheel (float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
    void OnResize() override { SetDirty (false); }
    /// [ui] The type menu closed: the chosen type becomes a new band; null when it was dismissed.
    void OnPopupMenuSelection (iplug::igraphics::IPopupMenu* menu, int valIdx) override;
    /// [ui] Every frame: takes new analyser samples, draws, then asks to be drawn again next frame.
    void Draw (iplug::igraphics::IGraphics& g) override;

    /// [ui] When 1024 or more samples are waiting: takes the counter back to 0 and transforms the newest
    /// 4096 samples into the smoothed spectrum. Allocates nothing.
    void updateSpectrum() noexcept;
    /// Smoothed level of bins 0…2048, dB.
    const std::vector<float>& spectrum() const noexcept { return mSpectrum; }

    /// [ui] The band's current parameter values (0…7), read from the delegate; a default band when the
    /// control is not attached.
    EQCurveBand readBand (int band) const noexcept;

    /// [ui] The band whose handle (x, y) hits in the graph g, or −1: the selected band within 10 points wins,
    /// then the lowest enabled band within 8.
    int findBandAt (float x, float y, const iplug::igraphics::IRECT& graph) const noexcept;
    /// [ui] Turns the first band that is not enabled into one of the given Type item at freq and gain
    /// (clamped), Q 1, and selects it; one whole gesture per parameter. Nothing when every band is enabled.
    void createBandAt (double freq, double gain, int type);

    bool isDragging() const noexcept { return mDragging; }
    /// −2 no menu open, −1 the open type menu creates a band.
    int menuBand() const noexcept { return mMenuBand; }

    /// Response of one second-order cookbook section at the point z of the unit circle.
    static std::complex<double> biquadTF (DSPToolkit::EQBandType type, double freq, double gainDb, double q,
        double sampleRate, const std::complex<double>& z) noexcept;
    /// Level in dB (floored at −200) of the product of the given bands' responses at freq, at the EQ's rate
    /// fs2; muted and disabled bands are left out. Low and high pass are Butterworth cascades of Slope
    /// sections.
    static double responseDb (const EQCurveBand* bands, int numBands, double freq, double fs2) noexcept;

private:
    struct Pt
    {
        float x;
        double level; // dB
    };

    void drawGrid (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& graph) const;
    void drawSpectrum (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& graph) const;
    void drawCurve (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& graph) const;
    void drawRightScale (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& bounds,
        const iplug::igraphics::IRECT& graph) const;
    double sampleRate() const noexcept;
    int selectedBand() const noexcept
    {
        return mSources.selectedBand != nullptr ? *mSources.selectedBand : -1;
    }
    void setSelectedBand (int band) noexcept
    {
        if (mSources.selectedBand != nullptr)
            *mSources.selectedBand = band;
    }

    void showTypeMenu (float x, float y, int band, double freq, double gain);
    /// Counted through the graphics, so that the host sees one gesture whoever else holds one open.
    void beginGesture (int paramIdx);
    void endGesture (int paramIdx);
    /// A plain value into an open gesture, limited to the parameter's range; NaN is never sent.
    void sendValue (int paramIdx, double plain);
    /// One complete gesture that sets a parameter to a plain value.
    void setParam (int paramIdx, double plain);
    /// Ends exactly what the current drag began, whatever the band's type has become since.
    void endDrag();
    void redrawBandList();

    EQCurveSources mSources;
    // Editing state of the handles and the type menu.
    bool mDragging = false;
    int mMenuBand = -2; // −2 no menu, −1 the menu creates a band
    double mPendingFreq = 0.0; // Hz
    double mPendingGain = 0.0; // dB
    iplug::igraphics::IPopupMenu mTypeMenu;
    int mDragBand = -1; // the band whose Freq (and Gain, when mDragGain) gestures the drag holds open
    bool mDragGain = false;
    // Analyser, main thread only.
    std::vector<std::complex<float>> mFFTIn;
    std::vector<std::complex<float>> mFFTOut;
    std::vector<float> mWindow;
    std::vector<float> mSpectrum;
};
} // namespace BrisvaleAudio
