#include "analysis/ReferenceSong.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace vandle
{
namespace
{
// Frames read, resampled or measured between two looks at the cancel test: a few
// milliseconds of work, so a pool being shut down never waits long.
constexpr int blockFrames = 1 << 16;

bool isCancelled (const CancelTest& cancelled)
{
    return cancelled && cancelled();
}

// A path from saved state may name a pipe or a device: opening one for reading can block for
// ever, so only plain files are handed to the readers.
bool isPlainFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file,
                                                     const juce::OwnedArray<juce::AudioFormat>& formats)
{
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (stream->failedToOpen())
            continue;
        // The reader owns the stream from here, and deletes it when it cannot open it.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    return {};
}

// The same ratio up to rounding: the song is then used as read, not passed through a filter.
bool isUnity (double r) noexcept
{
    const double d = std::abs (r - 1.0);
    return d <= std::numeric_limits<double>::min()
           || d <= std::numeric_limits<double>::epsilon() * std::max (1.0, std::abs (r));
}


// The framework's windowed sinc passes every frequency 0.087 dB low (a gain of 0.99) at every
// ratio: its DC gain is measured here, away from the run-in and the end, so that it can be taken
// out and a resampled reference reads the level it has in its file.
float interpolatorGain (double ratio)
{
    constexpr int inFrames = 8192;
    const std::vector<float> ones ((size_t) inFrames, 1.0f);
    const int outFrames = std::max (1, (int) ((double) inFrames / ratio));
    std::vector<float> out ((size_t) outFrames, 0.0f);
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, ones.data(), out.data(), outFrames, inFrames, 0);
    const int from = std::clamp ((int) (1000.0 / ratio), 0, outFrames - 1);
    const int to = std::clamp ((int) (6000.0 / ratio), from + 1, outFrames);
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += out[(size_t) i];
    const double gain = sum / (to - from);
    return gain > 0.5 && gain < 2.0 ? (float) gain : 1.0f;
}
} // namespace

bool resampleChannel (const float* in, int inFrames, float* out, int outFrames, double ratio,
                      const CancelTest& cancelled)
{
    const float correction = 1.0f / interpolatorGain (ratio);
    juce::WindowedSincInterpolator interpolator;
    // The interpolator reads one sample before it notices that none is available, so past the
    // end it is given a single zero to read instead of nothing.
    static const float silence[1] = { 0.0f };
    int used = 0;
    for (int done = 0; done < outFrames; done += blockFrames)
    {
        if (isCancelled (cancelled))
            return false;
        const int count = std::min (blockFrames, outFrames - done);
        if (used < inFrames)
            used += interpolator.process (ratio, in + used, out + done, count, inFrames - used, 0);
        else
            interpolator.process (ratio, silence, out + done, count, 1, 0);
        juce::FloatVectorOperations::multiply (out + done, correction, count);
    }
    return true;
}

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
    // Anything but a regular file (a folder, a pipe, a device) counts as no song there: the
    // user is told the song moved, never shown a format fault for it.
    const bool isFile = file.getFullPathName().isNotEmpty() && isPlainFile (file);
    const SongRead failed { nullptr, isFile ? 2 : 1 };

    auto reader = isFile ? openReader (file, formats) : nullptr;
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1)
        return failed;

    // A header may claim any rate; one that gives no frame within the limit, or more frames
    // than a buffer can index, cannot be read as a song.
    const double fileRate = reader->sampleRate;
    if (! (fileRate > 0.0 && std::isfinite (fileRate) && rate > 0.0 && std::isfinite (rate)))
        return failed;
    const double limit = std::trunc (fileRate * ReferenceSong::maxSeconds);
    const double length = std::min ((double) reader->lengthInSamples, limit);
    if (! (length >= 1.0 && length <= (double) std::numeric_limits<int>::max()))
        return failed;
    const int n = (int) length;

    juce::AudioBuffer<float> input (2, n);
    for (int done = 0; done < n; done += blockFrames)
    {
        if (isCancelled (cancelled))
            return {};
        const int count = std::min (blockFrames, n - done);
        // A reader that reports a failed read would leave silence in the song and so wrong
        // figures; the song is reported as unreadable instead.
        if (! reader->read (&input, done, count, (juce::int64) done, true, true))
            return failed;
    }
    reader.reset();

    for (int c = 0; c < 2; ++c)
    {
        auto* x = input.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }

    auto song = std::make_shared<ReferenceSong>();
    song->file = file;
    song->seconds = (double) n / fileRate;

    const double r = fileRate / rate;
    if (isUnity (r))
    {
        song->audio = std::move (input);
    }
    else
    {
        // n x rate is exact for any song length, so a whole number of output frames is never
        // lost to the rounding of the ratio.
        const double outFrames = std::trunc ((double) n * rate / fileRate);
        if (! (outFrames >= 1.0 && outFrames <= (double) std::numeric_limits<int>::max()))
            return failed;
        const int m = (int) outFrames;
        song->audio.setSize (2, m);
        for (int c = 0; c < 2; ++c)
            if (! resampleChannel (input.getReadPointer (c), n, song->audio.getWritePointer (c), m, r, cancelled))
                return {};
    }

    song->overview = overviewOf (song->audio, ReferenceSong::overviewColumns, song->peak);
    song->serial = ++serial;
    return { std::move (song), 0 };
}
} // namespace vandle
