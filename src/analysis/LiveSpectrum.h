#pragma once

#include "analysis/OctaveMap.h"
#include "dsp/AlignedVector.h"
#include "dsp/Fft.h"

#include <array>
#include <complex>
#include <memory>
#include <vector>

namespace vandle
{
class ToneAnalyser;

/** The spectrum now: a long transform for the low bands (fine resolution) blended into a short
    one for the high bands (fast response), held with a 100 ms decay. */
class LiveSpectrum
{
public:
    /** A Hann-windowed transform over the last seconds of a stream, run every quarter size. */
    class Transform
    {
    public:
        Transform (double sampleRateHz, double seconds);

        /** One frame in; true when it completed a new transform. */
        bool push (float l, float r) noexcept; // audio thread
        /** count frames in, at most framesToHop(); true when they completed a new transform.
            `twin`, when given, has been fed exactly the frames this transform has since both
            were made, on this thread: a transform of its that ends on the same frame, of the
            same size and window, serves instead of transforming again, and its scratch serves
            ours. */
        bool push (const float* l, const float* r, size_t count, const ToneAnalyser* twin = nullptr) noexcept; // audio thread
        /** Frames still to come before the next transform, 1 .. hop(). */
        size_t framesToHop() const noexcept { return hop() - sinceFrame; }

        size_t size() const noexcept { return fft.getSize(); }
        size_t hop() const noexcept { return fft.getSize() / 4 > 0 ? fft.getSize() / 4 : 1; }
        const std::array<double, OctaveMap::numBands>& bands() const noexcept { return bandPowers; }

        int firstBand = 0, endBand = OctaveMap::numBands; // the bands worked out

    private:
        void transformRing (const ToneAnalyser* twin) noexcept; // audio thread

        Fft fft;
        std::shared_ptr<const AlignedVector<double>> window;
        OctaveMap map;
        std::vector<float> left, right; // rings of the last size() samples
        size_t write = 0, sinceFrame = 0;
        int64_t framesIn = 0;
        AlignedVector<std::complex<double>> work;
        std::vector<double> powers;
        std::array<double, OctaveMap::numBands> bandPowers {};
    };

    explicit LiveSpectrum (double sampleRateHz = 48000.0);

    /** One frame into both transforms; true when the held levels were updated. */
    bool push (float left, float right) noexcept; // audio thread
    /** count frames into both transforms, the same as pushing them one by one; true when the
        held levels were updated at least once. `twin`: a tone analyser fed exactly the frames
        this spectrum has since both were made, whose transforms the long one may share. */
    bool process (const float* left, const float* right, int count, const ToneAnalyser* twin = nullptr) noexcept; // audio thread

    /** Band powers held with the decay (linear). */
    const std::array<double, OctaveMap::numBands>& held() const noexcept { return heldPowers; }

    const Transform& longTransform() const noexcept { return longer; }
    const Transform& shortTransform() const noexcept { return shorter; }
    double decayPerFrame() const noexcept { return decay; }

private:
    void holdNewLevels() noexcept; // audio thread

    Transform longer, shorter;
    double decay;
    std::array<double, OctaveMap::numBands> blend {}; // weight of the short transform per band
    std::array<double, OctaveMap::numBands> heldPowers {};
};
} // namespace vandle
