#include "analysis/ReleaseEncoder.h"
#include "analysis/SongEncoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <numbers>

// Ten minutes of a mix at a 48 kHz host, taken through the release side's work for each codec:
// resampled to the codec's rate, encoded, decoded again and measured for its true peak.
namespace
{
constexpr int hostRate = 48000;
// TAVRIN_BENCH_SECONDS shortens the mix for a quick run (CI); the figures scale with it.
const int mixSeconds = [] {
    const char* env = std::getenv ("TAVRIN_BENCH_SECONDS");
    const int s = env != nullptr ? std::atoi (env) : 0;
    return s > 0 ? s : 600;
}();

const std::vector<float>& mix()
{
    static const std::vector<float> samples = []
    {
        std::vector<float> out (2 * (size_t) hostRate * (size_t) mixSeconds);
        juce::Random random (11);
        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            const double t = (double) i / hostRate;
            const double tones = 0.3 * std::sin (2 * std::numbers::pi * 110 * t) + 0.2 * std::sin (2 * std::numbers::pi * 1234.5 * t);
            out[2 * i] = (float) tones + 0.1f * (random.nextFloat() - 0.5f);
            out[2 * i + 1] = (float) (0.8 * tones) + 0.1f * (random.nextFloat() - 0.5f);
        }
        return out;
    }();
    return samples;
}

double oursSeconds = 0;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void ReleaseCodecs (benchmark::State& state)
{
    const auto& input = mix();
    for (auto _ : state)
    {
        // As the release thread works: Ogg Vorbis and AAC share one resampling to 44.1 kHz.
        auto start = std::chrono::steady_clock::now();
        const auto at44k = vandle::resample (input, hostRate, 44100, nullptr);
        double total = secondsSince (start);
        state.counters["resample44k_s"] = total;

        double sizesMB[3] {};
        for (const auto& [name, codec] : { std::pair { "vorbis_s", vandle::EncodedSong::vorbis },
                                           std::pair { "aac_s", vandle::EncodedSong::aac },
                                           std::pair { "opus_s", vandle::EncodedSong::opus } })
        {
            start = std::chrono::steady_clock::now();
            const int rate = vandle::codecRateHz (codec);
            std::vector<float> own;
            if (rate != 44100)
                own = vandle::resample (input, hostRate, rate, nullptr);
            const auto song = vandle::encodeSong (codec, rate == 44100 ? at44k : own, nullptr);
            // Decoded and measured together, as the release thread does.
            const auto measured = song.has_value() ? release::measureTruePeak (*song, nullptr) : std::nullopt;
            sizesMB[codec] = song.has_value() ? (double) song->bytes.size() / 1e6 : 0.0;
            if (! measured.has_value())
                state.SkipWithError ("a codec failed");
            else
                benchmark::DoNotOptimize (measured->peak);
            const double seconds = secondsSince (start);
            state.counters[name] = seconds;
            total += seconds;
        }
        oursSeconds = total;
        state.counters["realtime_x"] = mixSeconds / total;
        state.counters["vorbis_MB"] = sizesMB[vandle::EncodedSong::vorbis];
        state.counters["aac_MB"] = sizesMB[vandle::EncodedSong::aac];
        state.counters["opus_MB"] = sizesMB[vandle::EncodedSong::opus];
    }
}

// The same three encodings and decodings run by the ffmpeg program, one after another, from a
// float WAV of the mix.
void FfmpegReleaseCodecs (benchmark::State& state)
{
    const juce::TemporaryFile wavFile (".wav"), outFile (".out");
    {
        juce::WavAudioFormat wav;
        const auto& input = mix();
        juce::AudioBuffer<float> buffer (2, (int) (input.size() / 2));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, input[2 * (size_t) i + (size_t) ch]);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (wavFile.getFile()), hostRate, 2, 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        {
            state.SkipWithError ("could not write the mix");
            return;
        }
    }

    auto run = [] (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        return process.start (arguments, 0) && process.waitForProcessToFinish (-1) && process.getExitCode() == 0;
    };
    const juce::StringArray encoders[] = {
        { "-c:a", "libvorbis", "-q:a", "9", "-ar", "44100", "-f", "ogg" },
        { "-c:a", "aac", "-b:a", "256k", "-ar", "44100", "-f", "ipod" },
        // ffmpeg's "-vbr on" turns libopus's VBR constraint off; our encoder keeps libopus's
        // default, constrained VBR, which the product fixes. Asked for by name so that both sides
        // run the same encoder settings (the unconstrained one makes a smaller, cheaper stream).
        { "-c:a", "libopus", "-b:a", "160k", "-vbr", "constrained", "-compression_level", "10", "-f", "opus" },
    };
    const char* sizeNames[] = { "vorbis_MB", "aac_MB", "opus_MB" };
    const auto in = wavFile.getFile().getFullPathName(), out = outFile.getFile().getFullPathName();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        double sizesMB[3] {};
        for (size_t c = 0; c < 3; ++c)
        {
            juce::StringArray encode { "ffmpeg", "-y", "-v", "error", "-i", in };
            encode.addArray (encoders[c]);
            encode.add (out);
            // Decoded to float samples and thrown away, as ours are kept as floats; the null
            // output's default would add a conversion to 16-bit integers that we never make.
            if (! run (encode) || ! run ({ "ffmpeg", "-v", "error", "-i", out, "-c:a", "pcm_f32le", "-f", "null", "-" }))
                state.SkipWithError ("ffmpeg failed or is missing");
            sizesMB[c] = (double) outFile.getFile().getSize() / 1e6;
        }
        const double seconds = secondsSince (start);
        // Outside the timing: the stream sizes, to compare with ours as a check that both sides
        // encode alike (ffmpeg's include their container).
        for (size_t c = 0; c < 3; ++c)
            state.counters[sizeNames[c]] = sizesMB[c];
        state.counters["realtime_x"] = mixSeconds / seconds;
        if (oursSeconds > 0)
            state.counters["ffmpeg_over_ours"] = seconds / oursSeconds;
    }
}
} // namespace

BENCHMARK (ReleaseCodecs)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (FfmpegReleaseCodecs)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
