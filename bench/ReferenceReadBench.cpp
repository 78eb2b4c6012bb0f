#include "analysis/ReferenceBank.h"
#include "analysis/ReferenceSong.h"
#include "platform/M4aAudioFormat.h"
#include "platform/OpusAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

// A ten-minute 44.1 kHz song as FLAC, MP3 and m4a, read into the bank at a 48 kHz host (decoded,
// resampled) and measured as a whole, against FFmpeg decoding, resampling to 48 kHz and
// measuring with its own loudness meter and true peak, on the same file.
namespace
{
constexpr double bankRate = 48000.0;
// TAVRIN_BENCH_SECONDS shortens the song for a quick run (CI); the figures scale with it.
const int songSeconds = [] {
    const char* env = std::getenv ("TAVRIN_BENCH_SECONDS");
    const int s = env != nullptr ? std::atoi (env) : 0;
    return s > 0 ? s : 600;
}();

bool run (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    return process.start (arguments, 0) && process.waitForProcessToFinish (-1) && process.getExitCode() == 0;
}

// Made once per format by ffmpeg: a tone under pink noise, so the codecs have real work.
const juce::File& songFile (const char* extension)
{
    static std::map<juce::String, juce::File> files;
    auto& file = files[extension];
    if (file == juce::File())
    {
        file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrin-bench-song", extension);
        const auto seconds = juce::String (songSeconds);
        run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
               "-f", "lavfi", "-i", "sine=frequency=110:sample_rate=44100:duration=" + seconds,
               "-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=44100:duration=" + seconds + ":amplitude=0.2",
               "-filter_complex", "[0][1]amix=inputs=2,aformat=channel_layouts=stereo",
               "-b:a", "320k", file.getFullPathName() });
        std::atexit ([] { for (auto& [_, f] : files) f.deleteFile(); });
    }
    return file;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void ReadAndMeasure (benchmark::State& state, const char* extension)
{
    const auto& file = songFile (extension);
    std::vector<std::unique_ptr<juce::AudioFormat>> platformReaders;
    platformReaders.push_back (std::make_unique<platform::OpusAudioFormat>());
    platformReaders.push_back (std::make_unique<platform::M4aAudioFormat>());
    ReferenceBank bank (std::move (platformReaders)); // for its readers, in its order
    const auto& formats = bank.formats;
    std::atomic<uint64_t> serial { 0 };
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        const auto read = vandle::readReferenceSong (file, formats, bankRate, serial, [] { return false; });
        if (read.song == nullptr)
        {
            state.SkipWithError ("the song could not be read (is ffmpeg installed?)");
            return;
        }
        const double readSeconds = secondsSince (start);
        start = std::chrono::steady_clock::now();
        const auto summary = ReferenceBank::measure (*read.song, { 0, read.song->audio.getNumSamples() }, bankRate);
        benchmark::DoNotOptimize (summary.loudness);
        const double measureSeconds = secondsSince (start);

        start = std::chrono::steady_clock::now();
        if (! run ({ "ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-i", file.getFullPathName(),
                     "-af", "aresample=48000,ebur128=peak=true", "-f", "null", "-" }))
            state.SkipWithError ("ffmpeg failed");
        const double ffmpegSeconds = secondsSince (start);

        const double ours = readSeconds + measureSeconds;
        state.counters["read_s"] = readSeconds;
        state.counters["measure_s"] = measureSeconds;
        state.counters["ours_s"] = ours;
        state.counters["ffmpeg_s"] = ffmpegSeconds;
        state.counters["ours_over_ffmpeg"] = ours / ffmpegSeconds;
        std::printf ("%s: ours %.2f s (read %.2f, measure %.2f), ffmpeg ebur128 %.2f s, ratio %.2f\n", extension,
                     ours, readSeconds, measureSeconds, ffmpegSeconds, ours / ffmpegSeconds);
    }
}
} // namespace

BENCHMARK_CAPTURE (ReadAndMeasure, flac, ".flac")->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (ReadAndMeasure, mp3, ".mp3")->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (ReadAndMeasure, m4a, ".m4a")->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
