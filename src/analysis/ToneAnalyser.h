#pragma once

#include "analysis/OctaveMap.h"
#include "dsp/AlignedVector.h"
#include "dsp/Fft.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace vandle
{
/** The periodic Hann window of n points that every spectral tool here uses. */
AlignedVector<double> hannWindow (size_t n);
/** The same, shared by every caller that asks for n points while any of them holds it. Not on
    the audio thread: it may take a lock and allocate. */
std::shared_ptr<const AlignedVector<double>> sharedHannWindow (size_t n);

/** Transform size of the spectral tools: the smallest power of two of at least `samples`. */
size_t spectrumSize (double samples) noexcept;

/** Copies count samples, each one that is not signal (non-finite, or beyond loudestSample)
    as 0; out may be in (in place). */
void copyFinite (const float* in, float* out, size_t count) noexcept; // audio thread

/** Power per bin of one Hann-windowed frame of two channels packed as left + i right:
    the sum of both channels' powers, scaled so that the window's mean square is taken out.
    `z` is transformed in place; `out` receives size/2 + 1 values, or only the first numBins
    (at least 1) of them. */
void framePowers (const Fft& fft, std::complex<double>* z, double* out, size_t numBins = SIZE_MAX) noexcept; // audio thread

/** framePowers of the frame window[k] (left[j] + i right[j]), j = (start + k) mod size, two
    channels packed for one transform and taken from rings without storing the frame first.
    `work` holds size values. */
void windowedFramePowers (const Fft& fft, const double* window, const float* left, const float* right, size_t start,
                          std::complex<double>* work, double* out, size_t numBins = SIZE_MAX) noexcept; // audio thread

/** The long-term spectrum of a stereo stream: Hann-windowed frames with 50 % overlap, their
    bin powers summed until taken. */
class ToneAnalyser
{
public:
    explicit ToneAnalyser (double sampleRateHz = 48000.0);

    /** One frame of input; a full buffer runs a transform. Non-finite samples count as 0. */
    void push (float left, float right) noexcept; // audio thread
    void process (const float* left, const float* right, int count) noexcept; // audio thread

    /** Transforms the buffered frame and keeps its newer half for the next one. */
    void finishFrame() noexcept; // audio thread

    struct Taken
    {
        std::vector<double> sums; // bin powers summed over `frames` transforms
        int64_t frames = 0;
    };
    /** The sums since the last take; leaves a zeroed vector of the same size (allocates). */
    Taken take();

    double rate() const noexcept { return sampleRate; }
    size_t size() const noexcept { return fft.getSize(); }
    const OctaveMap& octaveMap() const noexcept { return map; }
    const std::vector<double>& lastFrame() const noexcept { return frame; }
    /** The bin powers of one of the last two transforms, the one whose frame ended after
        `count` frames had come in since construction; null if neither did. */
    const double* powersEndingAt (int64_t count) const noexcept
    {
        return count == frameEnd ? frame.data() : count == previousEnd ? previous.data() : nullptr;
    }
    const std::vector<double>& sums() const noexcept { return sumsSinceTaken; }
    int64_t frames() const noexcept { return framesSinceTaken; }
    /** size() values of scratch that another transform of this size, on this analyser's
        thread, may use between this analyser's frames: one buffer for both stays in the cache
        more often than two. */
    std::complex<double>* scratch() const noexcept { return work.data(); }

private:
    double sampleRate;
    Fft fft;
    OctaveMap map;
    std::shared_ptr<const AlignedVector<double>> window;
    mutable AlignedVector<std::complex<double>> work; // holds nothing between frames
    std::vector<double> frame, previous, sumsSinceTaken;
    int64_t framesSinceTaken = 0;
    int64_t framesIn = 0, frameEnd = -1, previousEnd = -1; // -1: not a full frame of input
    std::vector<float> left, right; // a ring of one frame; the frame starts at `start`
    size_t start = 0, fill = 0;
};
} // namespace vandle
