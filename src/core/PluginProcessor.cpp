/*
 * Runs the plug-in's audio and its slow upkeep. Each host block is cut into parts that fit the
 * prepared buffers, and every part is copied, offered something to compare with, played as the
 * listening state decides, and passed to the analyser unless bypassed. The audio thread gets
 * references, places, the earlier mix and cursor requests through hand-offs, and gains through
 * atomics. A 10 Hz timer rereads references after a rate change, reclaims what the hand-offs gave
 * out, follows loudness and publishes a snapshot. Until prepareToPlay has sized the buffers, audio
 * passes untouched.
 */
#include "core/PluginProcessor.h"
#include "platform/M4aAudioFormat.h"
#include "platform/OpusAudioFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

VandleProcessor::VandleProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      bank ([] {
          std::vector<std::unique_ptr<juce::AudioFormat>> readers;
          readers.push_back (std::make_unique<platform::OpusAudioFormat>());
          readers.push_back (std::make_unique<platform::M4aAudioFormat>());
          return readers;
      }()),
      lastBlockMs (juce::Time::getMillisecondCounterHiRes())
{
    // The tables do not depend on the sample rate, so they are parsed once here and prepareToPlay
    // builds the filters from them.
    for (size_t d = 0; d < deviceResponses.size(); ++d)
        deviceResponses[d] = vandle::PlaceResponse::parse (vandle::deviceTable ((int) vandle::simulatedDevices[d]));

    auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    // addParameter takes ownership of the released pointer; bypass is only a view of it, good for
    // as long as the processor lives.
    bypass = parameter.get();
    addParameter (parameter.release());

    bank.gainOf = [this] (int slot, const Summary& summary) { return referenceGain (slot, summary); };

    // Taken before the timer starts, so a state is there ahead of the first tick.
    publishedState = stateNow();
    startTimerHz (10);
}

VandleProcessor::~VandleProcessor()
{
    // Ends the ticks while the members that timerCallback uses still exist.
    stopTimer();
}

const juce::String VandleProcessor::getName() const { return "Tavrin"; }

void VandleProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that announces no usable rate or block size leaves the processor unprepared:
    // audio then passes untouched rather than through buffers sized from nonsense.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || maximumExpectedSamplesPerBlock <= 0)
        return;

    // The part size of the audio path is the length of these buffers.
    for (auto* buffer : { &mixCopy, &heardBuffer, &sourceBuffer })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != maximumExpectedSamplesPerBlock)
            buffer->setSize (2, maximumExpectedSamplesPerBlock, true, false, false);

    // Ramps and fades run 5 ms from 0 to 1.
    const auto step = (float) (1.0 / (0.005 * sampleRate));
    // At 48000 Hz the step is 1/240, so a ramp takes 240 frames.
    earlierReader.prepare (step);
    placeReader.prepare (step);

    // Band filters, limiters, the tone convolver with a neutral filter, the device convolvers
    // empty, and the engine idle.
    engine.prepare (sampleRate);
    listening.prepare();

    {
        // The timer's loudness follow and the spectrum view read the filters and curves.
        const juce::ScopedLock lock (deviceLock);
        const auto length = vandle::deviceImpulseLength (sampleRate);
        for (size_t d = 0; d < deviceFilters.size(); ++d)
        {
            // Dropped before the rebuild, so a device whose filter cannot be made at the new rate
            // has none instead of one designed for the old rate. Its convolver then stays empty,
            // as the engine's preparation left it.
            deviceFilters[d].reset();
            if (deviceResponses[d].has_value())
                deviceFilters[d] = deviceResponses[d]->filter (sampleRate, length);
            if (deviceFilters[d].has_value())
            {
                deviceCurves[d] = vandle::PlaceResponse::displayCurve (*deviceFilters[d]);
                engine.loadDevice (vandle::simulatedDevices[d], deviceFilters[d]->impulse);
            }
        }
    }

    analyser.prepare (sampleRate);
}

void VandleProcessor::releaseResources() {}

void VandleProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double gapMs = now - lastBlockMs.exchange (now);

    const int part = partSize();
    // A part size of 0 would also keep the loop below from ever advancing.
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || part == 0)
        return;

    const bool bypassed = isBypassed();
    vandle::TransportState transport;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // Bypass makes the transport count as not live, even though the host reports a
            // position.
            transport.live = ! bypassed;
            transport.playing = position->getIsPlaying();
            transport.offline = isNonRealtime();
            // -1 stands for a position the host does not give. The part loop leaves it as it is
            // instead of counting up from it.
            transport.position = position->getTimeInSamples().orFallback (-1);
            // Pauses of up to half a second count as none: 500 ms gives 0, 750 ms gives 0.75.
            transport.gapSeconds = gapMs > 500.0 ? gapMs / 1000.0 : 0.0;
        }
    }

    for (int index = 0, offset = 0; offset < buffer.getNumSamples(); ++index, offset += part)
    {
        auto partTransport = transport;
        if (index > 0)
        {
            // The pause lies before the whole block, so only the first part may carry it.
            partTransport.gapSeconds = 0.0;
            // With parts of 512 frames, the third part of a block at 10000 starts at 11024.
            // Without this, every part would claim the position of the first and the song would
            // seem to jump back.
            if (transport.position >= 0)
                partTransport.position = transport.position + (int64_t) index * part;
        }
        // The last part may be shorter: 1200 frames in parts of 512 run as 512, 512 and 176.
        const int n = std::min (buffer.getNumSamples() - offset, part);
        processPart (buffer.getWritePointer (0, offset), buffer.getWritePointer (1, offset), n, partTransport, bypassed);
    }
}

// Fills the first n frames of sourceBuffer from the place, either at the host's position or from a
// loop position that placeReader keeps between parts. progress is written only when following the
// host; a looped place leaves the caller's -1, which tells publish to give the reference cursor's
// progress. place.mix must not be null, which takeComparison checks.
void VandleProcessor::renderPlace (const PlaceToHear& place, int64_t playPosition, int n, float& progress) noexcept
{
    float* l = sourceBuffer.getWritePointer (0);
    float* r = sourceBuffer.getWritePointer (1);
    // A different place, or one that comes back after something else was heard, starts from its
    // beginning. This runs before step, so engine.source still tells what the part before played.
    if (&place != lastPlace || engine.source != (int) vandle::Source::comparison)
        placeReader.loopOffset = 0;
    lastPlace = &place;

    if (place.followHost)
    {
        // A release preview runs with the song; while the host is stopped it loops the whole mix.
        const int64_t used = placeReader.render (*place.mix, playPosition, l, r, n);
        // Frame 3000 of a stretch from 1000 to 5000 gives 0.5. The minimum length of 1 avoids a
        // division by zero on an empty stretch.
        progress = std::clamp ((float) (used - place.start) / (float) std::max<int64_t> (place.end - place.start, 1), 0.0f, 1.0f);
        return;
    }

    // A problem place loops from its start to its end, continuing across parts.
    const int64_t length = std::max<int64_t> (place.end - place.start, 1);
    int64_t offset = placeReader.loopOffset;
    // A part that ends exactly on the loop's end leaves the offset equal to the length, and the
    // wrap happens here. It also catches an offset left over from a longer stretch.
    if (offset >= length)
        offset = 0;
    const int k = (int) std::min<int64_t> (length - offset, n);
    placeReader.render (*place.mix, place.start + offset, l, r, k);
    placeReader.loopOffset = offset + k;
    // A part across the loop's end is rendered in two pieces: with a length of 1000, an offset of
    // 900 and 256 frames, 100 come from the end and 156 from the start, and the next part goes on
    // at 156.
    if (k < n)
    {
        placeReader.render (*place.mix, place.start, l + k, r + k, n - k);
        placeReader.loopOffset = n - k;
    }
}

// Plays one part of at most partSize frames in place. The order of calls matters: begin tells
// whether a place is asked for, takeComparison needs that to build the offer, step decides from
// the offer, and publish reports what came of it.
void VandleProcessor::processPart (float* left, float* right, int n, vandle::TransportState t, bool bypassed) noexcept
{
    auto& e = engine;
    // Copied before the engine is given the buffer, so the analyser sees the untouched input
    // whatever is played over it.
    mixCopy.copyFrom (0, 0, left, n);
    mixCopy.copyFrom (1, 0, right, n);

    // Take the hand-offs: a reset, the tone filter, the comparison and the device gains.
    const bool placeAsked = listening.begin (e);
    if (tonePending.load())
    {
        // The message thread writes toneResponse only while the flag is clear.
        if (toneResponse.size() == e.toneConvolver.impulseLength())
            e.toneConvolver.load (toneResponse.data(), toneResponse.size());
        // Cleared only after the load, as this hands toneResponse back to the message thread. A
        // response of the wrong length is dropped here too, so that it cannot block the next one.
        tonePending.exchange (false);
    }

    // A stopped host counts as having no position, even if it reports one.
    const int64_t playPosition = t.playing ? t.position : -1;
    float progress = -1.0f;
    vandle::ListenEngine::ComparisonSource c;
    const auto offer = takeComparison (placeAsked, playPosition, n, c, progress);

    for (size_t k = 0; k < deviceGains.size(); ++k)
        e.deviceTargets[k] = deviceGains[k].load();

    // Step the listening state, then let the engine play what it chose.
    const auto play = listening.step (e, t, n, offer, cursorHandoff.acquire());
    const bool full = play == vandle::ListeningState::Play::full;
    switch (play)
    {
        case vandle::ListeningState::Play::quiet:
            // One clearing is enough: the flag stays false until a part runs the filters again, so
            // a long quiet stretch does not clear them over and over.
            if (e.filtersUsed)
            {
                e.toneConvolver.clear();
                for (auto& convolver : e.devices)
                    convolver.clear();
                e.filtersUsed = false;
            }
            break;
        case vandle::ListeningState::Play::idle:
            e.filtersUsed = true;
            e.advanceFilters (left, right, n);
            break;
        case vandle::ListeningState::Play::full:
            e.filtersUsed = true;
            e.process (left, right, n, c, heardBuffer.getWritePointer (0), heardBuffer.getWritePointer (1));
            break;
    }

    // Write the mix and what is heard for the analysis.
    if (! bypassed)
    {
        MixAnalyser::Place record;
        record.position = playPosition;
        // Without a live transport nothing tells whether the song runs, so the part counts as
        // playing.
        record.playing = t.live ? t.playing : true;
        record.hearingMix = ! full;
        record.offline = isNonRealtime();
        const float* mix[2] = { mixCopy.getReadPointer (0), mixCopy.getReadPointer (1) };
        const float* heard[2] = { heardBuffer.getReadPointer (0), heardBuffer.getReadPointer (1) };
        // Outside full play heardBuffer holds nothing for this part, so the mix itself is passed
        // as what is heard.
        analyser.write (mix, full ? heard : mix, n, record, record.offline);
    }

    listening.publish (e, t, offer, progress);
}

// Picks one candidate by rank: a place that is asked for, then the earlier mix if it is the chosen
// opponent, then the selected reference. There is no falling through: a place asked for but not
// yet handed over gives an empty offer, not the reference. The offer is for the listening state
// and c is for the engine. Rendered candidates share sourceBuffer, which holds one of them at a
// time.
vandle::ComparisonOffer VandleProcessor::takeComparison (bool placeAsked, int64_t playPosition, int n,
                                                         vandle::ListenEngine::ComparisonSource& c, float& progress) noexcept
{
    // The comparison of this part: a place, the earlier mix or the selected reference.
    const Reference* reference = bank.handoff.acquire();
    const EarlierMix* earlierMix = earlierHandoff.acquire();
    const PlaceToHear* place = placeHandoff.acquire();

    vandle::ComparisonOffer offer;
    if (placeAsked)
    {
        if (place != nullptr && place->mix != nullptr)
        {
            renderPlace (*place, playPosition, n, progress);
            offer.object = place;
            c.targetGain = place->gain;
        }
    }
    else if (againstEarlier.load())
    {
        if (earlierMix != nullptr)
        {
            // If the part before did not play the comparison, looping begins anew rather than
            // where it was left.
            if (engine.source != (int) vandle::Source::comparison)
                earlierReader.loopOffset = 0;
            const int64_t used = earlierReader.render (*earlierMix, playPosition, sourceBuffer.getWritePointer (0),
                                                       sourceBuffer.getWritePointer (1), n);
            const auto length = (float) std::max<int64_t> (earlierMix->end - earlierMix->first, 1);
            progress = std::clamp ((float) (used - earlierMix->first) / length, 0.0f, 1.0f);
            offer.object = earlierMix;
            c.targetGain = earlierGain.load();
            c.limited = true;
        }
    }
    else if (reference != nullptr && reference->song != nullptr && reference->song->audio.getNumChannels() >= 2)
    {
        const auto& song = *reference->song;
        offer.object = reference;
        c.songLeft = song.audio.getReadPointer (0);
        c.songRight = song.audio.getReadPointer (1);
        c.length = song.audio.getNumSamples();
        // The section, serial and length go into both structures because step moves the cursor by
        // the offer while the engine plays the song by c; the two have to agree.
        c.from = offer.from = reference->part.getStart();
        c.to = offer.to = reference->part.getEnd();
        c.serial = offer.serial = song.serial;
        c.targetGain = reference->gain.load();
        c.limited = true;
        // An index outside the bank becomes -1, the mark for an unknown slot, rather than
        // travelling on as an index.
        offer.slot = reference->slot >= 0 && reference->slot < ReferenceBank::numSlots ? reference->slot : -1;
        offer.available = c.length;
    }
    // The null test comes first because place and earlierMix may be null themselves: an empty
    // offer would otherwise match them and pass as rendered.
    if (offer.object != nullptr && (offer.object == place || offer.object == earlierMix))
    {
        offer.rendered = c.rendered = true;
        c.object = offer.object;
        c.renderedLeft = sourceBuffer.getReadPointer (0);
        c.renderedRight = sourceBuffer.getReadPointer (1);
        offer.available = n;
    }
    return offer;
}

// The reference can sound while the host is stopped, with no input to decay from, so no finite
// tail would be true.
double VandleProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool VandleProcessor::acceptsMidi() const { return false; }
bool VandleProcessor::producesMidi() const { return false; }
// Only posts a request; the next part takes it on the audio thread, so the filters are not touched
// from here.
void VandleProcessor::reset() { listening.askReset(); }
juce::AudioProcessorParameter* VandleProcessor::getBypassParameter() const { return bypass; }

// createEditor is defined beside the editor (src/editor/VandleEditor.cpp): the core never
// includes the window's headers.

bool VandleProcessor::hasEditor() const { return true; }
// One nameless program is reported because some hosts cope badly with none.
int VandleProcessor::getNumPrograms() { return 1; }
int VandleProcessor::getCurrentProgram() { return 0; }
void VandleProcessor::setCurrentProgram (int) {}
const juce::String VandleProcessor::getProgramName (int) { return {}; }
void VandleProcessor::changeProgramName (int, const juce::String&) {}

bool VandleProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

namespace
{
// Equal within rounding: both finite and no further apart than the double epsilon scaled by
// the larger magnitude (or than the smallest normal double near zero).
bool approximatelyEqual (double a, double b) noexcept
{
    // Equal infinities still count as equal, while NaN equals nothing, not even itself.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const double difference = std::abs (a - b);
    return difference < std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

void VandleProcessor::timerCallback()
{
    // Until the analyser has a rate, a tick does nothing but publish the snapshot.
    const double rate = analyser.hostRate.load();
    if (rate > 0.0)
    {
        rereadAfterRateChange (rate);
        bank.handoff.reclaim();
        followMixThroughDevices();
        earlierHandoff.reclaim();
        placeHandoff.reclaim();
        cursorHandoff.reclaim();
        if (earlier != nullptr && (double) earlier->samplesPerSecond != std::nearbyint (rate))
            forgetEarlier(); // recorded at another rate, it would play at the wrong speed
        // A restored state waits until the host has given a rate to analyse at.
        takePendingState();
        collectRelease();
        // Runs after the steps above, so the gains take in what this tick has changed.
        setPlaybackGains();
    }
    publishSnapshot();
}

// bank.rate remembers the rate the references were read for, so the work is done once for each
// change and other ticks return at once.
void VandleProcessor::rereadAfterRateChange (double rate)
{
    if (approximatelyEqual (rate, bank.rate))
        return;
    bank.rate = rate;
    for (int slot = 0; slot < ReferenceBank::numSlots; ++slot)
    {
        if (! bank.wanted[(size_t) slot].has_value())
            continue;
        // Emptied before the new read, so a read that brings no result cannot leave audio of the
        // old rate in the slot.
        bank.references[(size_t) slot] = nullptr;
        bank.read (slot);
    }
    const int selected = std::clamp (bank.selected, 0, ReferenceBank::numSlots - 1);
    // Replaces the reference the audio thread was given before, which belongs to the old rate. An
    // empty slot publishes null, and takeComparison then offers no reference.
    bank.handoff.publish (bank.references[(size_t) selected]);
}

// Takes the mix loudness afresh for the bank's callback; setPlaybackGains reads it once and calls
// referenceGainFor for each slot itself.
float VandleProcessor::referenceGain (int slot, const Summary& summary) const
{
    return referenceGainFor (slot, summary, analyser.read().recent.loudness);
}

float VandleProcessor::referenceGainFor (int slot, const Summary& summary, double mixLoudness) const
{
    // The reference plays at the loudness of the mix's last half minute, offset by its trim.
    const bool known = slot >= 0 && slot < ReferenceBank::numSlots && bank.wanted[(size_t) slot].has_value();
    // known also guards the index: a slot out of range or with nothing wanted gets a trim of 0
    // without being looked up.
    return vandle::playbackGain (mixLoudness, summary.loudness, known ? vandle::activeTrim (bank.wanted[(size_t) slot]->parts) : 0.0);
}

// Sets for each device the gain that undoes the loudness change its filter makes to this mix. The
// filters are level for pink noise only, so a mix with another balance still comes out louder or
// quieter. A change of +6 dB gives a gain of about 0.5.
void VandleProcessor::followMixThroughDevices()
{
    const juce::ScopedLock lock (deviceLock);
    for (size_t d = 0; d < deviceFilters.size(); ++d)
    {
        if (! deviceFilters[d].has_value() || deviceFilters[d]->power.empty() || ! (deviceFilters[d]->binHz > 0.0))
            continue;
        // The reference holds for the whole pass because prepareToPlay replaces the filters under
        // the same lock.
        const auto& filter = *deviceFilters[d];
        const auto last = filter.power.size() - 1;
        // Reads the power linearly between bins and holds the last one beyond the end, as
        // displayCurve does.
        const double change = analyser.loudnessChangeDb ([&filter, last] (double hz) {
            const double x = std::clamp (hz / filter.binHz, 0.0, (double) last);
            const auto i = (size_t) x;
            const auto j = std::min (i + 1, last);
            return filter.power[i] + (x - (double) i) * (filter.power[j] - filter.power[i]);
        });
        // Nothing measured yet, or a response that gives no usable power: keep the last gain
        // rather than let an infinite or NaN one reach the device's output.
        const auto gain = (float) std::pow (10.0, -change / 20.0);
        if (std::isfinite (change) && std::isfinite (gain))
            deviceGains[d].exchange (gain);
    }
}

void VandleProcessor::setPlaybackGains()
{
    const auto reading = analyser.read();
    // The earlier mix is matched by the pair of side readings, whereas the references below are
    // matched to the recent loudness of the mix.
    earlierGain.exchange (vandle::playbackGain (reading.sideMix.loudness, reading.sideEarlier.loudness, earlierTrim));
    for (int slot = 0; slot < ReferenceBank::numSlots; ++slot)
        if (const auto& reference = bank.references[(size_t) slot])
            reference->gain.exchange (referenceGainFor (slot, reference->summary, reading.recent.loudness));
}
