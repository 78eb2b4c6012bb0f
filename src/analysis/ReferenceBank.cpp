#include "analysis/ReferenceBank.h"

#include "analysis/Measurement.h"
#include "analysis/SummaryFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

const juce::StringArray ReferenceParts::names { "INTRO", "VERSE", "PRE-CHORUS", "CHORUS", "BRIDGE", "DROP", "OUTRO" };
const juce::StringArray ReferenceParts::newNames { "VERSE", "CHORUS", "BRIDGE", "PRE-CHORUS", "INTRO", "OUTRO", "DROP" };

juce::String ReferenceParts::heldName (juce::String const& name, juce::StringArray const& taken)
{
    if (names.contains (name))
        return name;
    for (const auto& candidate : newNames)
        if (! taken.contains (candidate))
            return candidate;
    return newNames[0];
}

std::pair<double, double> ReferenceParts::activeSpan() const noexcept
{
    if (active >= 0 && active < (int) sections.size())
        return { sections[(size_t) active].start, sections[(size_t) active].end };
    return { 0.0, 1.0 };
}

juce::Range<int> framesOfPart (double startFraction, double endFraction, int frames) noexcept
{
    const int n = std::max (0, frames);
    // Fractions come from saved state too: a non-finite one must not reach an int conversion.
    const auto frameOf = [n] (double fraction) {
        const double x = std::nearbyint (fraction * (double) n); // ties to even
        if (! (x > 0.0))
            return 0;
        return x >= (double) n ? n : (int) x;
    };
    const int start = frameOf (startFraction);
    return { start, std::max (start, frameOf (endFraction)) };
}

namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr int measureBlockFrames = 1 << 16; // frames between two looks at the cancel test

bool cancelledNow (const vandle::CancelTest& cancelled)
{
    return cancelled && cancelled();
}

// An empty optional when cancelled.
std::optional<Summary> measurePart (const ReferenceSong& song, juce::Range<int> part, double rate,
                                    const vandle::CancelTest& cancelled)
{
    auto summary = Summary::empty(); // width stays -1: a reference's overall width is not measured
    const auto frames = song.audio.getNumSamples();
    part = part.getIntersectionWith ({ 0, frames });
    if (part.isEmpty() || song.audio.getNumChannels() < 2 || ! (rate > 0.0) || ! std::isfinite (rate))
        return summary;

    auto meters = std::make_unique<Measurement> (rate);
    const float* left = song.audio.getReadPointer (0);
    const float* right = song.audio.getReadPointer (1);
    for (int i = part.getStart(); i < part.getEnd(); i += measureBlockFrames)
    {
        if (cancelledNow (cancelled))
            return std::nullopt;
        meters->process (left + i, right + i, std::min (measureBlockFrames, part.getEnd() - i));
    }

    // The mix's own integrated loudness comes from the same histogram and gates, so the two
    // compare like with like.
    summary.loudness = meters->loudness.integrated();
    const double peak = std::max (meters->truePeak.maximum (0), meters->truePeak.maximum (1));
    summary.truePeak = peak > 0.0 ? 10.0 * std::log10 (peak * peak) : minusInfinity;
    vandle::setBandFigures (summary, meters->bands.sum());
    vandle::setToneFigures (summary, meters->tone.octaveMap(), meters->tone.sums(), meters->tone.frames());
    return summary;
}

// A file that changed length since its sections were made: the sections keep their place in
// seconds, those now past the end are dropped, and an end past the song is cut to its end.
void rescale (ReferenceParts& parts, double newSeconds)
{
    if (parts.seconds > 0.0 && parts.seconds != newSeconds)
    {
        const double f = parts.seconds / newSeconds;
        for (auto& s : parts.sections)
        {
            s.start *= f;
            s.end = std::max (s.start, std::min (s.end * f, 1.0));
        }
        while (! parts.sections.empty() && parts.sections.back().start >= 1.0)
            parts.sections.pop_back();
        if (parts.active >= (int) parts.sections.size())
            parts.active = -1;
    }
    parts.seconds = newSeconds;
}

vandle::CancelTest exitRequestOfThisJob()
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return [job] { return job != nullptr && job->shouldExit(); };
}
} // namespace

//==============================================================================
ReferenceBank::ReferenceBank (std::vector<std::unique_ptr<juce::AudioFormat>> platformFormats)
{
    formats.add (new juce::WavAudioFormat());
    formats.add (new juce::AiffAudioFormat());
    formats.add (new juce::FlacAudioFormat());
    formats.add (new juce::OggVorbisAudioFormat());
    // Opus and m4a/AAC have no reader in the framework here; the platform layers supply them.
    for (auto& format : platformFormats)
        if (format != nullptr)
            formats.add (format.release());
    formats.add (new juce::MP3AudioFormat());
}

ReferenceBank::~ReferenceBank()
{
    cancelPendingUpdate();
    // The jobs look at their exit flag once per block, so they end soon; they are waited for
    // without a limit, as the pool kills a thread whose job misses one.
    pool.removeAllJobs (true, -1);
    // A job that finished while being asked to stop may have triggered an update meanwhile.
    cancelPendingUpdate();
}

Summary ReferenceBank::measure (const ReferenceSong& song, juce::Range<int> part, double atRate)
{
    return *measurePart (song, part, atRate, {});
}

void ReferenceBank::load (int slot, const juce::File& file, ReferenceParts parts)
{
    if (! isSlot (slot))
        return;
    wanted[(size_t) slot] = Wanted { file, std::move (parts) };
    problems[(size_t) slot] = none;
    read (slot);
}

void ReferenceBank::read (int slot)
{
    if (! isSlot (slot))
        return;
    const auto s = (size_t) slot;
    ++generations[s];
    triggerAsyncUpdate();
    // Before the host rate is known nothing is read; the rate change reads every wanted slot.
    if (! (rate > 0.0) || ! wanted[s].has_value())
        return;
    const auto [start, end] = wanted[s]->parts.activeSpan();
    ++busy[s];
    queueRead (slot, generations[s], wanted[s]->file, start, end, rate);
}

void ReferenceBank::setParts (int slot, ReferenceParts parts)
{
    if (! isSlot (slot) || ! wanted[(size_t) slot].has_value())
        return;
    auto& current = wanted[(size_t) slot]->parts;
    const auto before = current.activeSpan();
    current = std::move (parts);
    if (current.activeSpan() != before)
        measureAgain (slot);
    triggerAsyncUpdate();
}

void ReferenceBank::measureAgain (int slot)
{
    if (! isSlot (slot))
        return;
    const auto s = (size_t) slot;
    if (references[s] == nullptr || ! wanted[s].has_value())
        return;
    ++busy[s];
    ++generations[s];
    auto song = references[s]->song;
    const auto [start, end] = wanted[s]->parts.activeSpan();
    const auto part = framesOfPart (start, end, song->audio.getNumSamples());
    queueMeasure (slot, generations[s], std::move (song), part, rate);
}

void ReferenceBank::select (int slot)
{
    if (! isSlot (slot))
        return;
    selected = slot;
    if (auto& r = references[(size_t) slot]; r != nullptr && gainOf)
        r->gain.store (gainOf (slot, r->summary));
    publishSelected();
    triggerAsyncUpdate();
}

void ReferenceBank::remove (int slot)
{
    if (! isSlot (slot))
        return;
    const auto s = (size_t) slot;
    ++generations[s];
    problems[s] = none;
    wanted[s].reset();
    references[s] = nullptr;
    if (slot == selected)
        publishSelected();
    triggerAsyncUpdate();
}

void ReferenceBank::handleAsyncUpdate()
{
    std::vector<Finished> taken;
    {
        const juce::ScopedLock lock (finishedLock);
        taken.swap (finished);
    }

    for (auto& result : taken)
    {
        if (! isSlot (result.slot))
            continue;
        const auto s = (size_t) result.slot;
        busy[s] = std::max (0, busy[s] - 1);
        if (result.generation != generations[s])
            continue;

        if (result.reference == nullptr)
        {
            problems[s] = result.problem;
            references[s] = nullptr;
        }
        else
        {
            const auto& song = *result.reference->song;
            if (wanted[s].has_value() && song.seconds > 0.0)
                rescale (wanted[s]->parts, song.seconds);
            if (gainOf)
                result.reference->gain.store (gainOf (result.slot, result.reference->summary));
            references[s] = result.reference;

            // The parts changed while the song was being read, or were just rescaled.
            if (wanted[s].has_value())
            {
                const auto [start, end] = wanted[s]->parts.activeSpan();
                if (framesOfPart (start, end, song.audio.getNumSamples()) != result.reference->part)
                    measureAgain (result.slot);
            }
        }

        if (result.slot == selected)
            publishSelected();
    }

    if (onChange)
        onChange();
}

void ReferenceBank::publishSelected()
{
    handoff.publish (references[(size_t) selected]);
}

void ReferenceBank::post (Finished result)
{
    {
        const juce::ScopedLock lock (finishedLock);
        finished.push_back (std::move (result));
    }
    triggerAsyncUpdate();
}

void ReferenceBank::queueRead (int slot, int generation, juce::File file, double startFraction,
                               double endFraction, double atRate)
{
    pool.addJob ([this, slot, generation, file, startFraction, endFraction, atRate] {
        const auto cancelled = exitRequestOfThisJob();
        try
        {
            auto read = vandle::readReferenceSong (file, formats, atRate, serial, cancelled);
            if (read.song == nullptr)
            {
                // No problem and no song: the bank is shutting down and wants no result.
                if (read.problem != none)
                    post ({ slot, generation, nullptr, read.problem });
                return;
            }
            std::shared_ptr<const ReferenceSong> song = std::move (read.song);
            const auto part = framesOfPart (startFraction, endFraction, song->audio.getNumSamples());
            const auto summary = measurePart (*song, part, atRate, cancelled);
            if (summary.has_value())
                post ({ slot, generation, std::make_shared<Reference> (std::move (song), slot, part, *summary), none });
        }
        catch (const std::exception&)
        {
            // A song too large for memory. Reported as unreadable: an exception left to end the
            // pool thread would leave every later job, and the slot's busy count, waiting.
            post ({ slot, generation, nullptr, unreadable });
        }
    });
}

void ReferenceBank::queueMeasure (int slot, int generation, std::shared_ptr<const ReferenceSong> song,
                                  juce::Range<int> part, double atRate)
{
    pool.addJob ([this, slot, generation, song = std::move (song), part, atRate] {
        const auto cancelled = exitRequestOfThisJob();
        try
        {
            const auto summary = measurePart (*song, part, atRate, cancelled);
            if (summary.has_value())
                post ({ slot, generation, std::make_shared<Reference> (song, slot, part, *summary), none });
        }
        catch (const std::exception&)
        {
            post ({ slot, generation, nullptr, unreadable });
        }
    });
}

juce::String ReferenceBank::extensions()
{
    return "wav;aif;aiff;flac;mp3;m4a";
}

juce::String ReferenceBank::wildcard()
{
    return "*." + extensions().replace (";", ";*.");
}
