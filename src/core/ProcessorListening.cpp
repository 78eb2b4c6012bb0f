/*
 * Turns listening requests from the interface into hand-offs and request words for the audio
 * thread. To play a place, the code publishes a PlaceToHear, then asks for a new placeSerial and
 * for the comparison as source, both under one generation. A platform preview has to pass the
 * encoder first: its wish waits in releaseWanted until collectRelease finds it ready, plays it as
 * a place and records it in releaseHeard. Switching to the earlier mix uses its own hand-off and
 * the againstEarlier flag.
 */
#include "core/PluginProcessor.h"

#include "core/LoudnessTarget.h"

#include <algorithm>
#include <array>
#include <cmath>

// Any place or preview ends first, even if the tone filter then cannot be offered and no source is
// asked for. Asking again while mixWithTone is already heard repeats the request without designing
// a new filter.
void VandleProcessor::listenTo (vandle::Source source)
{
    listening.dropPlace();
    releaseWanted.reset();
    releaseHeard.reset();
    // TRY plays through a filter designed from the comparison now; without a valid comparison,
    // or while the previous filter has not been taken, nothing is asked for.
    if (source == vandle::Source::mixWithTone && heardSource() != (int) vandle::Source::mixWithTone)
        if (! vandle::offerToneMatch (compare (analyser.read()), analyser.hostRate.load(),
                                      [this] (const auto& gain) { return analyser.loudnessChangeDb (gain); },
                                      tonePending, toneMatch, toneResponse))
            return;
    listening.ask (source);
}

// Clears the wish as well as the playing preview, so one still being prepared does not start
// later. The device choice is left alone.
void VandleProcessor::stopListening()
{
    listening.dropPlace();
    releaseWanted.reset();
    releaseHeard.reset();
    listening.ask (vandle::Source::mix);
    listening.ask (vandle::Band::full);
    listening.ask (vandle::Field::stereo);
}

bool VandleProcessor::offerToneResponse (std::vector<float> impulse)
{
    // The audio thread reads toneResponse while the flag is set, so it is written only while
    // the flag is clear.
    if (tonePending.load())
        return false;
    toneResponse = std::move (impulse);
    // Raised only after the impulse is in place: the atomic exchange is what makes the finished
    // vector visible to the audio thread.
    tonePending.exchange (true);
    return true;
}

bool VandleProcessor::hearPlace (double fromSeconds, double toSeconds, juce::String name)
{
    return hearPlaceIn (analyser.snapshot(), analyser.hostRate.load(), fromSeconds, toSeconds, std::move (name));
}

// Works in frames, from start up to but not including end, cut to what the mix holds: 1.5 s to 2 s
// at 48000 Hz is 72000 to 96000, and a mix ending at 80000 shortens it to 72000 to 80000. Each
// refusal comes before the first change, so after false the current listening goes on.
bool VandleProcessor::hearPlaceIn (std::shared_ptr<EarlierMix const> mix, double rate, double fromSeconds, double toSeconds, juce::String name)
{
    if (! live() || mix == nullptr || ! (rate > 0.0) || ! std::isfinite (fromSeconds) || ! std::isfinite (toSeconds))
        return false;

    // Converting a double beyond the range of int64_t is undefined, so the product is clamped well
    // inside it before the cast.
    const int64_t start = std::max ((int64_t) std::trunc (std::clamp (fromSeconds * rate, -9.0e15, 9.0e15)), mix->first);
    const int64_t end = std::min ((int64_t) std::trunc (std::clamp (toSeconds * rate, -9.0e15, 9.0e15)), mix->end);
    if (start >= end)
        return false;

    releaseWanted.reset();
    releaseHeard.reset();
    placeName = std::move (name);
    auto place = std::make_shared<PlaceToHear>();
    place->mix = std::move (mix);
    place->start = start;
    place->end = end;
    placeHandoff.publish (std::move (place));

    const int g = listening.generation();
    ++placeSerial;
    listening.askPlace (placeSerial, g);
    listening.ask (vandle::Source::comparison, g);
    return true;
}

juce::String VandleProcessor::listeningName() const
{
    return listeningNameOf (heardSource(), heardBand(), heardField());
}

// A band or field of 0, or outside its table, adds nothing. Choices 2, 1, 2 with a comparison
// named Demo and no place asked for give "DEMO, SUB + BASS, SIDE". An empty Reading is enough
// because only the comparison's name is used.
juce::String VandleProcessor::listeningNameOf (int source, int band, int field) const
{
    static constexpr std::array<const char*, 5> bandNames { "", "SUB + BASS", "LOW MID", "HIGH MID", "TOP" };
    static constexpr std::array<const char*, 5> fieldNames { "", "MONO", "SIDE", "LEFT", "RIGHT" };
    const auto name = against (Reading {}).name.toUpperCase();
    juce::StringArray parts;
    if (source == (int) vandle::Source::mixWithTone)
        parts.add ("YOUR MIX, TONE OF " + name);
    else if (source == (int) vandle::Source::comparison)
        // A place or preview keeps the name it was asked for, exactly as given.
        parts.add (listening.placeAsked() ? placeName : name);
    if (band > 0 && band < (int) bandNames.size())
        parts.add (bandNames[(size_t) band]);
    if (field > 0 && field < (int) fieldNames.size())
        parts.add (fieldNames[(size_t) field]);
    return parts.joinIntoString (", ");
}

bool VandleProcessor::rememberMix()
{
    const auto song = analyser.read().song;
    auto kept = analyser.rememberMix (song.loudness, song.truePeak); // measured side by side from the next piece on
    if (kept == nullptr)
        return false;
    earlier = kept;
    earlierTrim = 0.0;
    // The mix is published before againstEarlier is raised; forgetEarlier goes the other way,
    // lowering the flag before publishing null. Keep both orders, so the flag is not set ahead of
    // its mix.
    earlierHandoff.publish (std::move (kept));
    listening.dropPlace();
    releaseWanted.reset();
    againstEarlier.exchange (true);
    return true;
}

void VandleProcessor::forgetEarlier()
{
    againstEarlier.exchange (false);
    analyser.forgetEarlier(); // no longer measured side by side
    earlier = nullptr;
    earlierTrim = 0.0;
    earlierHandoff.publish (nullptr);
}

// Sends the cursor and the active span as frames of the loaded song. With 1000 frames, a span of
// 0.2 to 0.6 and a fraction of 0.25, the request holds cursor 250, from 200 and to 600. The cursor
// is limited to the song, not to the span.
void VandleProcessor::moveReferenceCursor (double fraction)
{
    if (againstEarlier.load())
        return;
    const int slot = bank.selected;
    if (slot < 0 || slot >= ReferenceBank::numSlots)
        return;
    const auto& reference = bank.references[(size_t) slot];
    const auto& wanted = bank.wanted[(size_t) slot];
    if (reference == nullptr || reference->song == nullptr || ! wanted.has_value())
        return;

    auto [a, b] = wanted->parts.activeSpan();
    const auto n = (int64_t) reference->song->audio.getNumSamples();
    const auto frameAt = [n] (double x) {
        // rint: nearest, ties to even; a fraction that is not a number counts as the start.
        const double frames = std::nearbyint ((double) n * (std::isfinite (x) ? x : 0.0));
        return (int64_t) std::clamp (frames, 0.0, (double) n);
    };

    auto request = std::make_shared<vandle::CursorRequest>();
    request->sequence = ++cursorSerial;
    request->song = reference->song->serial;
    request->cursor = frameAt (std::clamp (std::isfinite (fraction) ? fraction : 0.0, 0.0, 1.0));
    request->from = frameAt (a);
    request->to = std::max (request->from, frameAt (b));
    cursorHandoff.publish (std::move (request));
}

juce::String VandleProcessor::clockOf (double seconds)
{
    // Truncated toward zero; a time that is not a number, or beyond an int, reads as 0:00.
    const int t = std::isfinite (seconds) && std::abs (seconds) < 2.0e9 ? (int) seconds : 0;
    const int m = t / 60;
    const int s = t - 60 * m;
    return juce::String (m) + ":" + juce::String (s).paddedLeft ('0', 2);
}

juce::String VandleProcessor::nameOf (int problemKind, int side)
{
    switch (problemKind)
    {
        case 0: return juce::String ("True peak over ") + juce::String::fromUTF8 ("\xe2\x88\x92") + "1 dBTP";
        case 1: return "Clipped samples";
        case 2: return "Bass drops in mono";
        case 3: return "Mix drops in mono";
        case 4: return side == 0 ? "Left side heavy" : "Right side heavy";
        case 5: return "DC offset";
        default: return {};
    }
}

// The clamp keeps the lookups inside the bank when bank.selected is out of range. The parts
// pointer leads into bank.wanted itself, not to a copy.
VandleProcessor::Compared VandleProcessor::against (const Reading& reading) const
{
    const auto slot = (size_t) std::clamp (bank.selected, 0, ReferenceBank::numSlots - 1);
    return vandle::comparedWith (reading, againstEarlier.load(), earlier.get(), bank.references[slot].get(),
                                 bank.wanted[slot].has_value() ? &bank.wanted[slot]->parts : nullptr);
}

VandleProcessor::Comparison VandleProcessor::compare (const Reading& reading) const
{
    return vandle::compare (against (reading), reading);
}

void VandleProcessor::nudgeMatch (double stepDb)
{
    vandle::nudgeMatch (stepDb, againstEarlier.load(), earlierTrim, bank);
}

// Records the wish with the current generation and tries to collect it at once; if the encoder is
// not ready, later calls of collectRelease from the timer finish the job.
void VandleProcessor::hearRelease (size_t platform, release::Hear hear)
{
    const int g = listening.generation();
    if (platform >= release::platforms.size() || hear == release::Hear::master)
    {
        listening.dropPlace();
        releaseWanted.reset();
        releaseHeard.reset();
        listening.ask (vandle::Source::mix, g);
        return;
    }
    if (hear == release::Hear::loss && release::platforms[platform].lossless)
        return; // a lossless platform removes nothing

    const release::Encoder::Wish wish { platform, hear };
    // A different preview still playing gives way to the plain mix while the new one is prepared;
    // asking for the same one leaves it running.
    if (releaseHeard.has_value() && listening.placeAsked() && ! (*releaseHeard == wish))
    {
        listening.dropPlace();
        releaseHeard.reset();
        listening.ask (vandle::Source::mix, g);
    }
    releaseWanted = wish;
    releaseGeneration = g;
    encoder.ask (wish);
    collectRelease();
}

void VandleProcessor::collectRelease()
{
    if (! listening.placeAsked() && releaseHeard.has_value())
        releaseHeard.reset(); // the preview ended
    if (! releaseWanted.has_value())
        return;
    const int g = listening.generation();
    if (g != releaseGeneration)
    {
        releaseWanted.reset(); // listening was turned off since the wish
        return;
    }

    const auto wish = *releaseWanted;
    const auto hearing = encoder.collect (wish);
    // Not ready keeps the wish for the next call; any other result without a usable mix drops it,
    // so a failure is not polled again.
    if (hearing.kind == release::Hearing::notReady)
        return;
    if (hearing.kind != release::Hearing::ready || hearing.mix == nullptr)
    {
        releaseWanted.reset();
        return;
    }

    const auto& row = release::platforms[wish.platform];
    float gain = 1.0f;
    if (wish.hear == release::Hear::stream)
    {
        // As the platform plays the song: its loudness normalisation, in single precision.
        const auto song = analyser.read().song;
        // Decibels become a linear factor: a platform gain of -6 dB gives about 0.5. A preview of
        // what the encoding removes keeps the factor 1.
        gain = std::pow (10.0f, (float) platformGain (target::all[(size_t) row.target], song.loudness, song.truePeak) / 20.0f);
    }
    placeName = wish.hear == release::Hear::stream ? juce::String (row.name)
                                                    : "WHAT " + juce::String (row.name) + " REMOVES";
    auto place = std::make_shared<PlaceToHear>();
    place->mix = hearing.mix;
    place->start = hearing.mix->first;
    place->end = hearing.mix->end;
    place->followHost = true;
    place->gain = gain;
    placeHandoff.publish (std::move (place));

    ++placeSerial;
    listening.askPlace (placeSerial, g);
    listening.ask (vandle::Source::comparison, g);
    releaseHeard = wish;
    releaseWanted.reset();
}
