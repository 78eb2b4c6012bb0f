#include "analysis/ReferenceSong.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <numeric>

namespace vandle
{
namespace
{
// Frames decoded, resampled or measured between two looks at the cancel test: a few
// milliseconds of work, so a pool being shut down never waits long.
constexpr int blockFrames = 1 << 14;

// Below this many bytes a second no codec we read can hold a song, even of silence; a stated
// length beyond it is not believed when the first buffer is sized, only grown into as audio
// actually decodes.
constexpr double leastBytesPerSecond = 1000.0;

// The largest filter table the resampler may build (taps): a rate with no common factor with
// the bank's would otherwise ask for one row per output phase.
constexpr double mostTaps = 1 << 21;

bool isCancelled (const CancelTest& cancelled)
{
    return cancelled && cancelled();
}

// The same ratio up to rounding: the song is then used as read, not passed through a filter.
bool isUnity (double r) noexcept
{
    const double d = std::abs (r - 1.0);
    return d <= std::numeric_limits<double>::min()
           || d <= std::numeric_limits<double>::epsilon() * std::max (1.0, std::abs (r));
}

// The rate the resampler is built for: the file's own, unless that has so few factors in common
// with the bank's that the filter table would be huge; then the nearest 100 Hz (a pitch change
// of well under a percent, which moves none of the figures measured).
int resamplingRate (double fileRate, int bankRate)
{
    const int from = (int) std::lround (fileRate);
    const int g = std::gcd (from, bankRate);
    const double up = bankRate / g, down = from / g;
    const double taps = up * 2.0 * std::ceil (32.0 * std::max (down / up, 1.0));
    return taps <= mostTaps ? from : std::max (100, (int) std::lround (fileRate / 100.0) * 100);
}

// Two-channel output that grows as audio arrives, up to `most` frames.
class Growing
{
public:
    Growing (juce::AudioBuffer<float>& b, int firstFrames, int mostFrames) : buffer (b), most (mostFrames)
    {
        buffer.setSize (2, std::max (1, std::min (firstFrames, most)));
    }

    int frames() const noexcept { return used; }
    bool full() const noexcept { return used >= most; }

    void append (const float* left, const float* right, int count)
    {
        count = std::min (count, most - used);
        if (count <= 0)
            return;
        if (used + count > buffer.getNumSamples())
            buffer.setSize (2, std::min (most, std::max (used + count, 2 * buffer.getNumSamples())), true);
        buffer.copyFrom (0, used, left, count);
        buffer.copyFrom (1, used, right, count);
        used += count;
    }

    // Keeps the memory and only shortens the buffer's length.
    void finish (int frames) { buffer.setSize (2, std::min (frames, used), true, false, true); }

private:
    juce::AudioBuffer<float>& buffer;
    int used = 0, most = 0;
};

// The resampler's input windows over a song decoded in order: frames before the latest window are
// dropped, frames past the end of the audio are silence.
class SlidingInput
{
public:
    SlidingInput (SongSource& s, std::int64_t limitFrames) : source (s), limit (limitFrames) {}

    bool ended() const noexcept { return atEnd; }
    std::int64_t decoded() const noexcept { return base + (std::int64_t) left.size(); }

    void read (std::uint64_t start, std::uint64_t count, float* out)
    {
        const auto from = (std::int64_t) start, to = (std::int64_t) (start + count);
        if (from > base)
        {
            const auto drop = (size_t) std::min<std::int64_t> (from - base, (std::int64_t) left.size());
            left.erase (left.begin(), left.begin() + (std::ptrdiff_t) drop);
            right.erase (right.begin(), right.begin() + (std::ptrdiff_t) drop);
            base += (std::int64_t) drop;
        }
        while (! atEnd && decoded() < to)
        {
            const auto want = (int) std::min<std::int64_t> (blockFrames, limit - decoded());
            const size_t at = left.size();
            left.resize (at + (size_t) std::max (want, 0));
            right.resize (left.size());
            const int got = want > 0 ? source.read (left.data() + at, right.data() + at, want) : 0;
            left.resize (at + (size_t) std::max (got, 0));
            right.resize (left.size());
            atEnd = got <= 0;
        }
        for (std::int64_t f = from; f < to; ++f)
        {
            const bool held = f >= base && f < decoded();
            out[2 * (f - from)] = held ? left[(size_t) (f - base)] : 0.0f;
            out[2 * (f - from) + 1] = held ? right[(size_t) (f - base)] : 0.0f;
        }
    }

private:
    SongSource& source;
    std::int64_t limit, base = 0;
    std::vector<float> left, right;
    bool atEnd = false;
};
} // namespace

std::vector<float> overviewOf (const juce::AudioBuffer<float>& audio, int columns, float& peak)
{
    std::vector<float> overview ((size_t) columns, 0.0f);
    const auto frames = (int64_t) audio.getNumSamples();
    peak = 0.0f;
    for (int j = 0; j < columns; ++j)
    {
        const auto from = (int) ((int64_t) j * frames / columns);
        const auto to = (int) ((int64_t) (j + 1) * frames / columns);
        float largest = 0.0f;
        for (int c = 0; c < audio.getNumChannels() && to > from; ++c)
            largest = std::max (largest, audio.getMagnitude (c, from, to - from));
        overview[(size_t) j] = largest;
        peak = std::max (peak, largest);
    }
    if (peak > 0.0f)
        for (auto& column : overview)
            column /= peak;
    return overview;
}

SongRead readReferenceSong (const juce::File& file, const juce::OwnedArray<juce::AudioFormat>& formats,
                            double rate, std::atomic<uint64_t>& serial, const CancelTest& cancelled)
{
    auto opened = SongSource::open (file, formats);
    const SongRead failed { nullptr, opened.problem != SongSource::none ? opened.problem : SongSource::unreadable };
    if (opened.source == nullptr || ! (rate >= 1.0 && rate <= SongSource::maxRateHz))
        return failed;
    auto& source = *opened.source;

    // At most 600 s are read, from the start.
    const double fileRate = source.rate();
    const auto n = std::min (source.statedFrames(), (std::int64_t) std::trunc (fileRate * ReferenceSong::maxSeconds));
    const double r = fileRate / rate;
    const bool unity = isUnity (r);
    const auto outFramesOf = [&] (std::int64_t frames) {
        return unity ? frames : (std::int64_t) std::trunc ((double) frames * rate / fileRate);
    };
    const auto mostOut = outFramesOf (n);
    if (! (mostOut >= 1 && mostOut <= std::numeric_limits<int>::max()))
        return failed;
    // A compressed file's size bounds the first buffer, so a header that claims an hour in a
    // few kilobytes costs nothing before the audio proves it.
    auto firstOut = mostOut;
    if (source.isCompressed())
        firstOut = std::min (mostOut, outFramesOf ((std::int64_t) ((double) source.fileBytes() / leastBytesPerSecond * fileRate)) + 1);

    auto song = std::make_shared<ReferenceSong>();
    song->file = file;
    Growing out (song->audio, (int) firstOut, (int) mostOut);

    if (unity)
    {
        std::vector<float> left ((size_t) blockFrames), right ((size_t) blockFrames);
        while (source.framesRead() < n)
        {
            if (isCancelled (cancelled))
                return {};
            const int got = source.read (left.data(), right.data(), (int) std::min<std::int64_t> (blockFrames, n - source.framesRead()));
            if (got <= 0)
                break;
            out.append (left.data(), right.data(), got);
        }
    }
    else
    {
        const int bankRate = (int) std::lround (rate);
        SlidingInput input (source, n);
        std::vector<float> left (8192), right (8192);
        const bool done = resampleInBlocks (
            (std::uint64_t) n, [&input] (std::uint64_t start, std::uint64_t count, float* frames) { input.read (start, count, frames); },
            resamplingRate (fileRate, bankRate), bankRate, cancelled,
            [&] (std::uint64_t, std::uint64_t count, const float* frames) {
                left.resize ((size_t) count);
                right.resize ((size_t) count);
                for (size_t i = 0; i < (size_t) count; ++i)
                {
                    left[i] = frames[2 * i];
                    right[i] = frames[2 * i + 1];
                }
                out.append (left.data(), right.data(), (int) count);
                // Once the audio has ended, the output past its end is not wanted.
                return ! out.full() && ! (input.ended() && out.frames() >= outFramesOf (input.decoded()));
            });
        if (! done && isCancelled (cancelled))
            return {};
    }

    // Audio that ended early ends the song there; too little of it, and the file is not a song.
    const auto decoded = std::min (source.framesRead(), n);
    if (decoded < 1 || SongSource::tooShort (decoded, n))
        return failed;
    const auto m = outFramesOf (decoded);
    if (m < 1)
        return failed;
    out.finish ((int) m);
    opened.source.reset();

    song->seconds = (double) decoded / fileRate;
    song->overview = overviewOf (song->audio, ReferenceSong::overviewColumns, song->peak);
    song->serial = ++serial;
    return { std::move (song), 0 };
}
} // namespace vandle
