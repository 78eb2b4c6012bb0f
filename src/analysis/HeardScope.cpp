/*
 * Turns a stereo stream, piece by piece, into display figures: a held spectrum, correlations,
 * balance and goniometer points. For each piece beginPiece comes first, because it sets the song
 * pointer and the sharing flag that later steps read. The song then measures the piece, driving
 * the returned tap if there is one; spectrum follows, and publish copies the results out. Filter
 * outputs and long transforms can be shared with the song's analysers until a piece differs.
 */
#include "analysis/HeardScope.h"

#include "analysis/Decibels.h"
#include "analysis/LowestCorrelation.h"

#include <algorithm>
#include <cstring>

namespace vandle
{
HeardScope::BandCorrelation::BandCorrelation (double rateHz)
    : filters (rateHz), correlation (rateHz)
{
}

// Reached from the song's meter through the tap, or from the scope's own filters; beginPiece must
// have set song, which is null until then.
void HeardScope::BandCorrelation::take (const BandFilterBank::Chunk& filtered, int frames) noexcept
{
    // The worst values start from the tenth's: only frames lower than those change anything,
    // and the worst since the restart is never above the tenth's.
    auto worst = song->tenthCorrelation;
    if (correlation.take (filtered, frames, measuring, song->correlationWarmUp, worst))
    {
        for (size_t k = 0; k < worst.size(); ++k)
        {
            song->tenthCorrelation[k] = worst[k];
            song->correlationSince[k] = std::min (song->correlationSince[k], worst[k]);
        }
        song->hasCorrelation = true;
    }
}

HeardScope::HeardScope (double rateHz)
    : live (rateHz), bands (rateHz)
{
    liveMax.fill (noLevel);
}

BandTap* HeardScope::beginPiece (SongAnalysis& song, bool measuring, bool heardIsMeasured, const float* left, const float* right, int count)
{
    auto& bc = bands;
    bc.song = &song;
    bc.measuring = measuring;
    if (bc.shared && ! heardIsMeasured)
    {
        // Copied before the meter runs this piece, so the filters hold the state left by the
        // previous one and the correlations continue without a jump. Sharing never resumes, since
        // the two histories now differ.
        bc.filters = song.measurement.bands.filterBank();
        bc.shared = false;
    }
    if (! bc.shared)
        bc.filters.process (left, right, count, bc.chunk, [&bc] (const BandFilterBank::Chunk& filtered, int frames) {
            bc.take (filtered, frames);
        });
    return bc.shared ? &bc : nullptr;
}

bool HeardScope::spectrum (const float* left, const float* right, int count, const SongAnalysis& song, SongAnalysis& now, bool measuring)
{
    // While what is heard has been what the song's tone analyser measured since the restart,
    // the two share the transforms they both make.
    const bool completed = live.process (left, right, count, bands.shared ? &song.measurement.tone : nullptr);
    if (completed)
    {
        const auto& held = live.held();
        for (size_t i = 0; i < heldDb.size(); ++i)
            heldDb[i] = powerDecibels (held[i]);
        if (measuring)
        {
            for (size_t i = 0; i < heldDb.size(); ++i)
            {
                liveMax[i] = std::max (liveMax[i], heldDb[i]);
                now.tenthLiveMax[i] = std::max (now.tenthLiveMax[i], heldDb[i]);
            }
        }
    }
    return completed;
}

void HeardScope::publish (Reading& reading, bool changed, const SongAnalysis& song, const float* left, const float* right, int count) const
{
    // heldDb is unset until a transform completes, so changed must be what spectrum returned.
    if (changed)
    {
        reading.spectrumNow = heldDb;
        if (! reading.heard)
            reading.spectrumMax = liveMax;
    }
    const auto& correlation = bands.correlation;
    const auto correlationOfProducts = [] (const StereoCorrelation::Products& products) {
        return correlationOf (products.squares[0], products.squares[1], products.lr);
    };
    for (size_t band = 0; band < 4; ++band)
        reading.bandCorrelation[band] = correlationOfProducts (correlation.products[band + 1]);
    reading.correlation = correlationOfProducts (correlation.products[0]);
    const double ll = correlation.products[0].squares[0], rr = correlation.products[0].squares[1];
    const double sum = ll + rr;
    // Runs from -1 (left only) to 1 (right only): powers of 1 left and 3 right give 0.5. Near
    // silence reads as centred instead of dividing by almost zero.
    reading.balance = sum > 1e-12 ? (rr - ll) / sum : 0.0;
    if (! reading.heard)
    {
        reading.worstCorrelation = song.correlationSince[0];
        for (size_t band = 0; band < 4; ++band)
            reading.worstBandCorrelation[band] = song.correlationSince[band + 1];
    }

    // The goniometer keeps the last 2048 frames of what is heard.
    auto& points = reading.points;
    const int keep = std::min (count, 2048);
    // With 2000 points held and 512 new frames, 464 old points go and 2048 remain; a piece of 2048
    // or more replaces them all.
    const int drop = std::max (0, (int) points.size() + keep - 2048);
    points.erase (points.begin(), points.begin() + drop);
    for (int i = count - keep; i < count; ++i)
        points.push_back ({ (right[i] - left[i]) * 0.5f, (left[i] + right[i]) * 0.5f });
}
} // namespace vandle
