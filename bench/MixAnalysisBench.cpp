// The whole live analysis of a 48 kHz stereo mix (every meter, the song records, the recording)
// on its one analysis thread, against libebur128 measuring momentary, short-term, integrated
// loudness, loudness range and true peak of the same audio on one core. Both figures are
// printed as multiples of real time, with their ratio (ours over the peer's time), for each
// repetition and as their median.
#include "analysis/MixAnalyser.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#if defined(__linux__)
    #include <pthread.h>
    #include <sched.h>
#endif

namespace
{
constexpr double rate = 48000.0;

int seconds()
{
    const char* env = std::getenv ("TAVRIN_BENCH_SECONDS");
    const int s = env != nullptr ? std::atoi (env) : 0;
    return s > 0 ? std::min (s, 120) : 60;
}

const std::vector<float>& music() // interleaved
{
    static const std::vector<float> samples = [] {
        std::vector<float> out (2 * (size_t) (rate * seconds()));
        std::mt19937 random (7);
        std::normal_distribution<float> normal (0.0f, 0.1f);
        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            const float tone = 0.3f * std::sin (0.02f * (float) i);
            out[2 * i] = tone + normal (random);
            out[2 * i + 1] = 0.8f * tone + normal (random);
        }
        return out;
    }();
    return samples;
}

// libebur128 measuring the same audio on this thread: momentary and short-term read every
// 100 ms, as a meter shows them, then integrated loudness, range and true peak.
double peerSeconds (const std::vector<float>& audio)
{
    const auto start = std::chrono::steady_clock::now();
    auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    for (size_t at = 0; at < audio.size() / 2; at += 4800)
    {
        ebur128_add_frames_float (st, audio.data() + 2 * at, std::min<size_t> (4800, audio.size() / 2 - at));
        double m, s;
        ebur128_loudness_momentary (st, &m);
        ebur128_loudness_shortterm (st, &s);
        benchmark::DoNotOptimize (m + s);
    }
    double i, lra, tp;
    ebur128_loudness_global (st, &i);
    ebur128_loudness_range (st, &lra);
    ebur128_true_peak (st, 0, &tp);
    benchmark::DoNotOptimize (i + lra + tp);
    ebur128_destroy (&st);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Keeps this thread, and the threads it starts, on the core it runs on now, until destroyed.
// The targets are for one core; and on a virtual machine the cores change speed one by one with
// what the host runs beside them, so the peer and ours are only comparable on the same core.
class OnOneCore
{
public:
    OnOneCore()
    {
#if defined(__linux__)
        const int cpu = sched_getcpu();
        pinned = cpu >= 0 && pthread_getaffinity_np (pthread_self(), sizeof before, &before) == 0;
        if (pinned)
        {
            cpu_set_t one;
            CPU_ZERO (&one);
            CPU_SET ((size_t) cpu, &one);
            pinned = pthread_setaffinity_np (pthread_self(), sizeof one, &one) == 0;
        }
#endif
    }
    ~OnOneCore()
    {
#if defined(__linux__)
        if (pinned)
            pthread_setaffinity_np (pthread_self(), sizeof before, &before);
#endif
    }
    OnOneCore (const OnOneCore&) = delete;
    OnOneCore& operator= (const OnOneCore&) = delete;

private:
#if defined(__linux__)
    cpu_set_t before;
    bool pinned = false;
#endif
};

// Each repetition measures the peer and then ours, back to back on one core, so that the ratio
// compares the two in the same minutes and on the same core: this machine's speed drifts with
// its neighbours. The median of the repetitions is the typical figure. The producer shares the
// core with the analysis, as the targets ask for one core in all.
void wholeAnalysis (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const OnOneCore oneCore;
    const auto& audio = music();
    const size_t frames = audio.size() / 2;
    std::vector<float> left (frames), right (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        left[i] = audio[2 * i];
        right[i] = audio[2 * i + 1];
    }
    for (auto _ : state)
    {
        const double peer = peerSeconds (audio);
        MixAnalyser analyser;
        analyser.prepare (rate);
        while (analyser.restartsDone.load() == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // An offline bounce: the producer waits for the analysis, which sets the pace.
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < frames; at += 512)
        {
            const float* mix[2] = { left.data() + at, right.data() + at };
            MixAnalyser::Place place;
            place.position = (int64_t) at;
            place.offline = true;
            analyser.write (mix, mix, (int) std::min<size_t> (512, frames - at), place, true);
        }
        while (analyser.pending() > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        const double ours = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (ours);
        state.counters["xRealtime"] = seconds() / ours;
        state.counters["peerXRealtime"] = seconds() / peer;
        state.counters["oursOverPeer"] = ours / peer;
#if defined(__linux__)
        state.counters["core"] = sched_getcpu();
#endif
    }
}
BENCHMARK (wholeAnalysis)->Iterations (1)->Repetitions (5)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
