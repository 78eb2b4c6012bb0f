#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace platform
{
class AudioFileDecoder;
}

namespace vandle
{
/** A song file opened for reading from its start, as two channels of float at its own rate (a
    mono file on both, channels past the second left out). Shared by the reference bank and the
    host's song path, so a file is judged the same way wherever it is played or measured: a rate
    the system cannot use, or a stated length the file's size cannot hold, is refused before
    anything is read, and damage ends the audio where it is found instead of turning into
    silence or noise. */
class SongSource
{
public:
    static constexpr double minRateHz = 8000.0, maxRateHz = 384000.0;
    // Less than this share of the stated length decoded: the file is cut or damaged, not a song.
    static constexpr double leastDecodedShare = 0.9;

    enum Problem { none = 0, notThere = 1, unreadable = 2 };

    struct Opened;

    /** The first of `formats` that can open the file (by extension, then by its header) decides
        what kind of song it is; compressed kinds are then decoded by FFmpeg's decoders. A path
        that is not a regular file is notThere; a file that no format reads, that states no audio,
        a rate outside minRateHz..maxRateHz, or more audio than its size can hold is unreadable. */
    static Opened open (const juce::File& file, const juce::OwnedArray<juce::AudioFormat>& formats);

    ~SongSource();

    double rate() const noexcept { return sampleRate; }
    /** Frames the header states, above 0. */
    std::int64_t statedFrames() const noexcept { return stated; }
    /** The file's size in bytes. */
    std::int64_t fileBytes() const noexcept { return bytes; }
    bool isCompressed() const noexcept { return decoder != nullptr; }
    /** The sample format the file stores: bits per sample, and whether they are floating point. */
    int bitsPerSample() const noexcept { return bits; }
    bool isFloatingPoint() const noexcept { return floatingPoint; }

    /** The next frames in order: how many were written (at most maxFrames), 0 at the end of the
        audio, -1 when the rest cannot be read. Non-finite samples come out as 0. */
    int read (float* left, float* right, int maxFrames);

    /** Frames handed out so far. */
    std::int64_t framesRead() const noexcept { return position; }
    /** True once the audio ended because the rest of the file could not be read. */
    bool failed() const noexcept { return broken; }
    /** Whether `frames` decoded frames are too few a share of `expected` to stand for the song. */
    static bool tooShort (std::int64_t frames, std::int64_t expected) noexcept
    {
        return (double) frames < leastDecodedShare * (double) expected;
    }

private:
    SongSource() = default;

    std::unique_ptr<juce::AudioFormatReader> reader;         // uncompressed kinds
    std::unique_ptr<platform::AudioFileDecoder> decoder;     // compressed kinds
    double sampleRate = 0.0;
    std::int64_t stated = 0, readable = 0, position = 0, bytes = 0;
    int bits = 16;
    bool broken = false, floatingPoint = false;
};

struct SongSource::Opened
{
    std::unique_ptr<SongSource> source; // null on failure
    int problem = none;
};
} // namespace vandle
