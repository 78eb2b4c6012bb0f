#pragma once

#include "analysis/Resampler.h"
#include "analysis/SongSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** A reference song in memory at the bank's rate. Immutable once shared. */
struct ReferenceSong
{
    static constexpr int overviewColumns = 4096;
    static constexpr double maxSeconds = 600.0; // longer files are cut here

    juce::File file;
    double seconds = 0.0;          // length read, in seconds of the file's own rate
    uint64_t serial = 0;           // unique within the bank; tells songs apart during playback
    juce::AudioBuffer<float> audio; // two channels at the bank's rate, finite samples only
    std::vector<float> overview;    // largest absolute sample per column, divided by peak
    float peak = 0.0f;              // largest absolute sample of the song
};

namespace vandle
{
struct SongRead
{
    std::shared_ptr<ReferenceSong> song; // null on failure or when cancelled
    int problem = 0;                     // on failure: 1 not there, 2 there but unreadable
};

/** Reads at most 600 s of a song through SongSource, both channels (a mono file on both),
    non-finite samples as 0, resampled to `rate` block by block with the system's Kaiser-windowed
    resampler as it decodes, so only the song at the bank's rate is held. Audio that ends early
    ends the song there; less than nine tenths of the stated length is a failure (problem 2). The
    serial is taken from `serial` only once the file has been read. `cancelled` is polled once
    per block, so a pool being shut down is never kept waiting by a long song. */
SongRead readReferenceSong (const juce::File& file, const juce::OwnedArray<juce::AudioFormat>& formats,
                            double rate, std::atomic<uint64_t>& serial, const CancelTest& cancelled);

/** The overview columns of two-channel audio and its peak; columns are normalised by the peak
    when it is above 0. */
std::vector<float> overviewOf (const juce::AudioBuffer<float>& audio, int columns, float& peak);
} // namespace vandle
