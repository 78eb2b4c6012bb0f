#include "editor/ReleaseFeed.h"

#include "analysis/MixAnalyser.h"
#include "analysis/ReleaseEncoder.h"
#include "checkrelease/ReleasePanel.h"
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vandle
{
void buildReleaseLanes (const SongLoudness::Tenth* tenths, std::size_t count, ReleaseLanes& lanes)
{
    lanes.from = lanes.to = 0.0;
    lanes.levels.clear();

    std::size_t a = 0;
    while (a < count && tenths[a].pass <= 0)
        ++a;
    if (a == count)
        return;
    std::size_t z = count - 1;
    while (tenths[z].pass <= 0)
        --z;

    const std::size_t n = z + 1 - a;
    const std::size_t c = std::min<std::size_t> (n, 1024);
    lanes.levels.assign (c, 0.0f);
    float loudest = 0.0f;
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto& t = tenths[a + k];
        if (t.pass <= 0)
            continue;
        auto& column = lanes.levels[k * c / n];
        // A NaN peak loses every comparison and leaves the column as it was.
        column = std::max ({ column, t.peak[0], t.peak[1] });
        loudest = std::max (loudest, column);
    }
    lanes.from = (double) a * 0.1;
    lanes.to = (double) (z + 1) * 0.1;
    if (loudest > 0.0f && std::isfinite (loudest))
        for (auto& v : lanes.levels)
            v /= loudest;
}

bool canSaveReport (std::uint64_t verdict) noexcept
{
    const auto state = (std::uint32_t) (verdict >> 32);
    return state != ReleasePanel::notMeasured && state != ReleasePanel::hostPlaying && state != ReleasePanel::encoding;
}

bool handOffRecording (MixAnalyser& analyser, release::Encoder& encoder, std::uint64_t& handedGeneration,
                       EncodedStretch* stretch)
{
    const auto generation = analyser.recordingGeneration();
    if (generation == handedGeneration)
        return false;
    handedGeneration = generation;
    const auto mix = analyser.snapshot();
    const double rate = analyser.hostRate.load();
    // handOver refuses a null mix or a rate that is not above 0, and a generation it holds.
    if (! encoder.handOver (mix, rate))
        return false;
    if (stretch != nullptr)
        *stretch = { mix->generation, (double) mix->first / rate, (double) mix->end / rate };
    return true;
}

bool ReleaseHandOff::due (bool playing, int n, std::int64_t put, std::int64_t taken) noexcept
{
    if (playing)
    {
        pending = true;
        waitFor = -1;
        return false;
    }
    bool run = n % 30 == 0;
    if (std::exchange (pending, false))
        waitFor = put;
    if (waitFor >= 0)
    {
        // The stop waits for the analysis, and so does the 30-tick check meanwhile.
        if (taken < waitFor)
            return false;
        waitFor = -1;
        run = true;
    }
    return run;
}

ReleaseHandOff::Step ReleaseHandOff::tick (MixAnalyser& analyser, release::Encoder& encoder, bool playing, int n)
{
    // framesPut is read first: the analysis can only have taken what was put before.
    const auto put = analyser.framesPut.load (std::memory_order_acquire);
    const auto taken = analyser.framesTaken.load (std::memory_order_acquire);
    if (! due (playing, n, put, taken))
        return Step::notDue;
    return handOffRecording (analyser, encoder, handedGeneration, &encoded) ? Step::handed : Step::unchanged;
}

void ReleaseFeed::feed (ReleasePanel& panel, VandleProcessor& processor, const Reading& reading, bool shown,
                        const EncodedStretch& encoded)
{
    panel.song = reading.song;
    panel.peakMax = reading.peakMax;
    panel.bounce = reading.bounce;
    panel.rate = reading.rate;
    panel.results = processor.encoder.read();
    // Only the stretch of the mix these results belong to; 0, 0 says it is not known.
    const bool known = encoded.generation != 0 && encoded.generation == panel.results.generation;
    panel.encodedFrom = known ? encoded.from : 0.0;
    panel.encodedTo = known ? encoded.to : 0.0;

    if (shown)
    {
        bool changed = false;
        bool any = false;
        processor.analyser.readSong ([&] (const SongMap&, const SongLoudness& loudness) {
            any = true;
            // Read under the song lock, which a restart holds while it swaps the song in.
            const Key key { processor.analyser.restartsDone.load(), loudness.pass(), loudness.last() };
            if (key == built)
                return;
            built = key;
            changed = true;
            const auto& tenths = loudness.tenths();
            buildReleaseLanes (tenths.data(), tenths.size(), lanes);
        });
        if (! any && ! (built == Key {}))
        {
            built = {};
            lanes = {};
            changed = true;
        }
        if (changed)
        {
            panel.from = lanes.from;
            panel.to = lanes.to;
            panel.levels = lanes.levels;
        }
    }

    panel.showHearing();
    panel.saveButton.setEnabled (canSaveReport (panel.verdict()));
    panel.show();
}
} // namespace vandle
