// SPDX-License-Identifier: GPL-3.0-or-later
// What the audio thread and the editor share: meters, analyser rings, the measurement hand-overs and the
// editor's own state, in one struct the plug-in owns and hands to the editor by reference.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace BrisvaleAudio
{
/** The newest output samples of one channel, for the spectrum analyser. `data[(head + i) % capacity]` for
    i < `count` is the i-th oldest sample. [audio] pushes → [ui] reads: each sample is stored (relaxed)
    before the `head` and `count` that cover it (release), which the reader loads with acquire. */
struct AnalyserRingBuffer
{
    std::size_t capacity = 4096;
    std::atomic<std::size_t> head { 0 };
    std::atomic<std::size_t> count { 0 };
    std::unique_ptr<std::atomic<float>[]> data = std::make_unique<std::atomic<float>[]> (4096);

    /// [audio] Appends the samples as floats, dropping the oldest once full; then publishes the positions.
    void push (const double* samples, int frames) noexcept
    {
        // Only this thread writes the positions. The fields go into locals: the compiler reloads members
        // after every atomic store.
        std::atomic<float>* const ring = data.get();
        const std::size_t cap = capacity;
        std::size_t h = head.load (std::memory_order_relaxed);
        std::size_t n = count.load (std::memory_order_relaxed);
        // In stretches of neighbouring slots: up to the ring's end, and while not full up to full.
        const std::size_t total = frames > 0 ? static_cast<std::size_t> (frames) : 0;
        for (std::size_t i = 0; i < total;)
        {
            const std::size_t at = h + n < cap ? h + n : h + n - cap;
            std::size_t stretch = std::min (total - i, cap - at);
            if (n < cap)
                stretch = std::min (stretch, cap - n);
            for (std::size_t k = 0; k < stretch; ++k)
                ring[at + k].store (static_cast<float> (samples[i + k]), std::memory_order_relaxed);
            i += stretch;
            if (n < cap)
                n += stretch;
            else if ((h += stretch) == cap) // full: each sample took the oldest one's slot
                h = 0;
        }
        head.store (h, std::memory_order_release);
        count.store (n, std::memory_order_release);
    }

    /// [audio] or [setup] Every sample 0, the ring empty.
    void clear() noexcept
    {
        for (std::size_t i = 0; i < capacity; ++i)
            data[i].store (0.0f, std::memory_order_relaxed);
        head.store (0, std::memory_order_release);
        count.store (0, std::memory_order_release);
    }
};

/// Gain staging: captured on the audio thread, evaluated on the idle timer (MeasurementAssistant), shown
/// by its overlay.
struct GainStagingState
{
    /// [ui] the start action sets it (release, after the start values below), the idle hook clears it →
    /// [audio] loads it with acquire.
    std::atomic<bool> measuring { false };
    /// Largest input peak and RMS meter values seen, linear: [ui] zeroes them before the start → [audio]
    /// raises them while measuring (the only writer then) → [ui] the idle hook; relaxed.
    std::atomic<float> maxPeak { 0.0f };
    std::atomic<float> maxRMS { 0.0f };

    // The result, [ui] only: the idle hook writes it, the overlay shows it, APPLY and CANCEL clear `ready`.
    std::atomic<bool> ready { false };
    std::atomic<float> suggestion { 0.0f }; ///< "Input Gain" to set, dB, −24…24
    std::atomic<float> peakDb { 0.0f }; ///< measured peak, dBFS, at least −120
    std::atomic<float> rmsDb { 0.0f }; ///< measured RMS, dBFS, at least −120
    std::atomic<float> inputGain { 0.0f }; ///< "Input Gain" when the result was computed, dB
    int ticks = 0; ///< [ui] idle ticks since the start; the overlay counts down from it
};

/// Auto-match: energies summed on the audio thread, evaluated on the idle timer, shown by its overlay.
struct AutoMatchState
{
    /// [ui] → [audio], as GainStagingState::measuring.
    std::atomic<bool> measuring { false };
    /// Request to zero the sums: [ui] the start action sets it (release) → [audio] clears it (release) once
    /// the sums are zero; the idle hook takes a request still pending, which means no block ran.
    std::atomic<bool> reset { false };
    /// The sums as last published, energies per channel: [audio] → [ui] the idle hook. The frame count is
    /// stored with release after the energies (relaxed) and loaded with acquire before them.
    std::atomic<double> inEnergy { 0.0 };
    std::atomic<double> outEnergy { 0.0 };
    std::atomic<std::int64_t> samples { 0 };

    // The result, [ui] only, as for gain staging.
    std::atomic<bool> ready { false };
    std::atomic<float> suggestion { 0.0f }; ///< "Output Gain" to set, dB, −24…24
    std::atomic<float> inputDb { 0.0f }; ///< raw input level, dB
    std::atomic<float> outputDb { 0.0f }; ///< final output level, dB
    std::atomic<float> outputGain { 0.0f }; ///< "Output Gain" when the result was computed, dB
    int ticks = 0; ///< [ui] idle ticks since the start
};

/** Everything the audio thread and the main thread (idle hook, UI hook, editor) share, with no lock: each
    value that crosses is an atomic of its own width, so no reader sees a torn value. Owned by the plug-in,
    it outlives every editor. Each member names its writer → its readers. */
struct SharedState
{
    // Meters, linear, left then right: [audio] → [ui] the meter controls, relaxed. A mono output shows its
    // one channel on both sides.
    std::atomic<float> inputPeak[2] { 0.0f, 0.0f }; ///< after the input gain and polarity
    std::atomic<float> inputRMS[2] { 0.0f, 0.0f };
    std::atomic<float> outputPeak[2] { 0.0f, 0.0f }; ///< of the final output
    std::atomic<float> outputRMS[2] { 0.0f, 0.0f };
    std::atomic<float> expanderGain[2] { 1.0f, 1.0f }; ///< gain the expander applies, 1 = none
    std::atomic<float> compressorGain[2] { 1.0f, 1.0f };

    /// The final output, left and right (the right ring repeats the left channel of a mono output):
    /// [audio] → [ui] the EQ curve's analyser.
    AnalyserRingBuffer analyserBuffers[2];
    /// Samples pushed since the analyser last took them: [audio] raises it by each block's length
    /// (saturating) → [ui] the curve takes it back to 0 with one exchange once it finds 1024 or more.
    std::atomic<int> analyserNewSamples { 0 };

    GainStagingState gainStaging;
    AutoMatchState autoMatch;

    // The editor's state, [ui] only: it lasts as long as the instance and is never saved.
    int selectedBand = -1; ///< the band selected on the curve and in the band list, 0…7; −1 for none
};
} // namespace BrisvaleAudio
