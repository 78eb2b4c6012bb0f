#include "analysis/SongSource.h"

#include "platform/AudioFileDecoder.h"

#include <algorithm>
#include <cmath>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace vandle
{
namespace
{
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

std::pair<std::unique_ptr<juce::AudioFormatReader>, juce::AudioFormat*>
    openReader (const juce::File& file, const juce::OwnedArray<juce::AudioFormat>& formats)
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
            return { std::unique_ptr<juce::AudioFormatReader> (reader), format };
    }
    return {};
}

bool isPcm (const juce::AudioFormat* format)
{
    return dynamic_cast<const juce::WavAudioFormat*> (format) != nullptr
        || dynamic_cast<const juce::AiffAudioFormat*> (format) != nullptr;
}

void zeroNonFinite (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
}
} // namespace

SongSource::~SongSource() = default;

SongSource::Opened SongSource::open (const juce::File& file, const juce::OwnedArray<juce::AudioFormat>& formats)
{
    // Anything but a regular file (a folder, a pipe, a device) counts as no song there: the
    // user is told the song moved, never shown a format fault for it.
    if (file.getFullPathName().isEmpty() || ! isPlainFile (file))
        return { nullptr, notThere };

    auto [reader, format] = openReader (file, formats);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1)
        return { nullptr, unreadable };
    const double rate = reader->sampleRate;
    if (! (rate >= minRateHz && rate <= maxRateHz))
        return { nullptr, unreadable };

    std::unique_ptr<SongSource> source (new SongSource());
    source->sampleRate = rate;
    source->bytes = file.getSize();
    source->stated = reader->lengthInSamples;
    source->bits = (int) reader->bitsPerSample;
    source->floatingPoint = reader->usesFloatingPointData;

    if (isPcm (format))
    {
        // Whatever the header says, the file holds at most its size in whole frames; audio
        // short of the stated length by more than a tenth is a cut file.
        const auto frameBytes = (std::int64_t) std::max (1u, reader->numChannels * std::max (1u, reader->bitsPerSample / 8));
        source->readable = std::min (source->stated, source->bytes / frameBytes);
        if (tooShort (source->readable, source->stated))
            return { nullptr, unreadable };
        source->reader = std::move (reader);
        return { std::move (source), none };
    }

    reader.reset();
    auto decoder = std::make_unique<platform::AudioFileDecoder>();
    if (! decoder->open (file.getFullPathName().toStdString()) || decoder->rateHz() != (int) std::lround (rate))
        return { nullptr, unreadable };
    // The container's own length when it states one (without an encoder's priming), else the
    // reader's.
    if (decoder->statedFrames() > 0)
        source->stated = decoder->statedFrames();
    source->readable = source->stated;
    source->decoder = std::move (decoder);
    return { std::move (source), none };
}

int SongSource::read (float* left, float* right, int maxFrames)
{
    if (broken)
        return -1;
    int got = 0;
    if (decoder != nullptr)
    {
        got = decoder->read (left, right, maxFrames);
    }
    else
    {
        const auto n = (int) std::min<std::int64_t> (maxFrames, readable - position);
        if (n <= 0)
            return 0;
        float* channels[] = { left, right };
        const bool stereo = reader->numChannels > 1;
        // A reader that reports a failed read would leave silence in the song.
        got = reader->read (channels, stereo ? 2 : 1, position, n) ? n : -1;
        if (got > 0 && ! stereo)
            std::copy (left, left + n, right);
    }
    if (got < 0)
    {
        broken = true;
        return -1;
    }
    zeroNonFinite (left, got);
    zeroNonFinite (right, got);
    position += got;
    return got;
}
} // namespace vandle
