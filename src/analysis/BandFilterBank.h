#pragma once

#include "analysis/BandFilter.h"

#include <array>
#include <cstddef>

namespace vandle
{
/** The four band filters of a stereo stream, run a chunk at a time with both channels side by
    side in one two-lane vector. Each sample goes through the same arithmetic as BandFilter; the
    states are checked for tiny and non-finite values every chunkFrames frames of the stream
    (counted from the reset, so how the stream is cut into calls changes nothing) instead of
    after every sample. A stable filter fed finite input cannot decay from 1e-30 into the
    denormal range within one chunk, so this still keeps denormals out. */
class BandFilterBank
{
public:
    using Pair = double __attribute__ ((vector_size (16))); // { left, right }
    static constexpr int chunkFrames = 128;

    /** One chunk: the input made finite, and each band's output. It starts on a cache line, so
        the four-lane loads and stores never straddle two. */
    struct alignas (64) Chunk
    {
        std::array<Pair, chunkFrames> in;
        std::array<std::array<Pair, chunkFrames>, numBands> bands;
    };

    BandFilterBank() = default;
    explicit BandFilterBank (double sampleRateHz) noexcept { prepare (sampleRateHz); }

    /** Designs the filters for a rate and clears the states. */
    void prepare (double sampleRateHz) noexcept;
    void reset() noexcept; // audio thread

    /** Filters the first frames of left and right into out, up to the next state check and at
        most count; returns the frames done (0 for count < 1). Non-finite samples count as
        silence. */
    int filterChunk (const float* left, const float* right, int count, Chunk& out) noexcept; // audio thread

    /** Filters count frames chunk by chunk, calling use (chunk, frames) after each. */
    template <typename Use>
    void process (const float* left, const float* right, int count, Chunk& scratch, Use&& use) noexcept // audio thread
    {
        for (int done = 0; done < count;)
        {
            const int n = filterChunk (left + done, right + done, count - done, scratch);
            use (static_cast<const Chunk&> (scratch), n);
            done += n;
        }
    }

    const BandFilter& filter (int band) const noexcept { return designs[(size_t) band]; }

private:
    struct Section
    {
        Pair b0, b1, b2, a1, a2;
    };
    struct Band
    {
        int sections = 0; // 0, 2 or 4: the high-pass pair, then the low-pass pair
        bool empty = false;
        std::array<Section, 4> c {};
        std::array<Pair, 4> s1 {}, s2 {};
    };
    template <size_t S>
    static void run (const Pair* in, Pair* out, int n, Band& band) noexcept;
    template <size_t N0, size_t N1, size_t N2, size_t N3>
    static void runAll (const Pair* in, Chunk& out, int n, std::array<Band, numBands>& bands) noexcept;
    static void runPairedOnFourLanes (const Pair* in, Chunk& out, int n, std::array<Band, numBands>& bands, bool equalEnds) noexcept;

    std::array<BandFilter, numBands> designs;
    std::array<Band, numBands> bands;
    int sinceCheck = 0; // frames since the last state check
    int layout = 0;     // the bands' section counts, a hex digit each, band 0 first
    bool equalEnds = false; // every section's b2 is its b0, bit for bit
};
} // namespace vandle
