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
    for (int d = 0; d < 3; ++d)
        deviceResponses[(size_t) d] = vandle::PlaceResponse::parse (vandle::deviceTable (d + 1));

    auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    bypass = parameter.get();
    addParameter (parameter.release());

    bank.gainOf = [this] (int slot, const Summary& summary) { return referenceGain (slot, summary); };

    publishedState = stateNow();
    startTimerHz (10);
}

VandleProcessor::~VandleProcessor()
{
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
    earlierReader.prepare (step);
    placeReader.prepare (step);

    // Band filters, limiters, the tone convolver with a neutral filter, the device convolvers
    // empty, and the engine idle.
    engine.prepare (sampleRate);

    {
        // The timer's loudness follow and the spectrum view read the filters and curves.
        const juce::ScopedLock lock (deviceLock);
        const auto length = vandle::deviceImpulseLength (sampleRate);
        for (size_t d = 0; d < deviceFilters.size(); ++d)
        {
            deviceFilters[d].reset();
            if (deviceResponses[d].has_value())
                deviceFilters[d] = deviceResponses[d]->filter (sampleRate, length);
            if (deviceFilters[d].has_value())
            {
                deviceCurves[d] = vandle::PlaceResponse::displayCurve (*deviceFilters[d]);
                engine.loadDevice ((int) d, deviceFilters[d]->impulse);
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
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || part == 0)
        return;

    const bool bypassed = isBypassed();
    vandle::TransportState transport;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            transport.live = ! bypassed;
            transport.playing = position->getIsPlaying();
            transport.offline = isNonRealtime();
            transport.position = position->getTimeInSamples().orFallback (-1);
            transport.gapSeconds = gapMs > 500.0 ? gapMs / 1000.0 : 0.0;
        }
    }

    for (int index = 0, offset = 0; offset < buffer.getNumSamples(); ++index, offset += part)
    {
        auto partTransport = transport;
        if (index > 0)
        {
            partTransport.gapSeconds = 0.0;
            if (transport.position >= 0)
                partTransport.position = transport.position + (int64_t) index * part;
        }
        const int n = std::min (buffer.getNumSamples() - offset, part);
        processPart (buffer.getWritePointer (0, offset), buffer.getWritePointer (1, offset), n, partTransport, bypassed);
    }
}

void VandleProcessor::renderPlace (const PlaceToHear& place, int64_t playPosition, int n, float& progress) noexcept
{
    float* l = sourceBuffer.getWritePointer (0);
    float* r = sourceBuffer.getWritePointer (1);
    if (&place != lastPlace || engine.source != 2)
        placeReader.loopOffset = 0;
    lastPlace = &place;

    if (place.followHost)
    {
        // A release preview runs with the song; while the host is stopped it loops the whole mix.
        const int64_t used = placeReader.render (*place.mix, playPosition, l, r, n);
        progress = std::clamp ((float) (used - place.start) / (float) std::max<int64_t> (place.end - place.start, 1), 0.0f, 1.0f);
        return;
    }

    // A problem place loops from its start to its end, continuing across parts.
    const int64_t length = std::max<int64_t> (place.end - place.start, 1);
    int64_t offset = placeReader.loopOffset;
    if (offset >= length)
        offset = 0;
    const int k = (int) std::min<int64_t> (length - offset, n);
    placeReader.render (*place.mix, place.start + offset, l, r, k);
    placeReader.loopOffset = offset + k;
    if (k < n)
    {
        placeReader.render (*place.mix, place.start, l + k, r + k, n - k);
        placeReader.loopOffset = n - k;
    }
}

void VandleProcessor::processPart (float* left, float* right, int n, vandle::TransportState t, bool bypassed) noexcept
{
    auto& e = engine;
    mixCopy.copyFrom (0, 0, left, n);
    mixCopy.copyFrom (1, 0, right, n);

    if (resetRequested.exchange (false))
        e.reset();

    e.refStart = refStart.load();
    e.refLoop = refLoop.load();

    if (tonePending.load())
    {
        // The message thread writes toneResponse only while the flag is clear.
        if (toneResponse.size() == e.toneConvolver.impulseLength())
            e.toneConvolver.load (toneResponse.data(), toneResponse.size());
        tonePending.exchange (false);
    }

    const int64_t playPosition = t.playing ? t.position : -1;

    // The comparison of this part: a place, the earlier mix or the selected reference.
    const Reference* reference = bank.handoff.acquire();
    const EarlierMix* earlierMix = earlierHandoff.acquire();
    const PlaceToHear* place = placeHandoff.acquire();
    const uint64_t placeWord = placeRequest.load();

    vandle::ListenEngine::ComparisonSource c;
    const void* object = nullptr;
    int64_t available = 0;
    float progress = -1.0f;
    int slot = -1;
    uint64_t serial = 0;
    int64_t from = 0, to = 0;
    if (placeWord != 0)
    {
        if (place != nullptr && place->mix != nullptr)
        {
            renderPlace (*place, playPosition, n, progress);
            object = place;
            c.targetGain = place->gain;
        }
    }
    else if (againstEarlier.load())
    {
        if (earlierMix != nullptr)
        {
            if (e.source != 2)
                earlierReader.loopOffset = 0;
            const int64_t used = earlierReader.render (*earlierMix, playPosition, sourceBuffer.getWritePointer (0),
                                                       sourceBuffer.getWritePointer (1), n);
            const auto length = (float) std::max<int64_t> (earlierMix->end - earlierMix->first, 1);
            progress = std::clamp ((float) (used - earlierMix->first) / length, 0.0f, 1.0f);
            object = earlierMix;
            c.targetGain = earlierGain.load();
            c.limited = true;
        }
    }
    else if (reference != nullptr && reference->song != nullptr && reference->song->audio.getNumChannels() >= 2)
    {
        const auto& song = *reference->song;
        object = reference;
        c.songLeft = song.audio.getReadPointer (0);
        c.songRight = song.audio.getReadPointer (1);
        c.length = song.audio.getNumSamples();
        c.from = from = reference->part.getStart();
        c.to = to = reference->part.getEnd();
        c.serial = serial = song.serial;
        c.targetGain = reference->gain.load();
        c.limited = true;
        slot = reference->slot >= 0 && reference->slot < 4 ? reference->slot : -1;
        available = c.length;
    }
    if (object != nullptr && (object == place || object == earlierMix))
    {
        c.rendered = true;
        c.object = object;
        c.renderedLeft = sourceBuffer.getReadPointer (0);
        c.renderedRight = sourceBuffer.getReadPointer (1);
        available = n;
    }
    const bool rendered = c.rendered;

    // Requests apply only when the previous part was live and in real time.
    const bool ready = e.ready;
    if (const auto v = vandle::takeRequest (sourceRequest, e.generation); v && ready && *v >= 0 && *v <= 2 && (*v != 2 || available > 0))
        e.source = *v;
    if (vandle::isCurrent (placeWord, e.generation) && placeWord != takenPlace && available > 0 && ready)
        e.source = 2;
    if (const auto v = vandle::takeRequest (bandRequest, e.generation); v && ready && *v >= 0 && *v <= 4)
        e.band = *v;
    if (const auto v = vandle::takeRequest (fieldRequest, e.generation); v && ready && *v >= 0 && *v <= 4)
        e.field = *v;
    if (const auto v = vandle::takeRequest (deviceRequest, e.generation); v && ready && (*v == 0 || (*v >= 1 && *v <= 3 && e.deviceLoaded[*v - 1])))
        e.device = *v;

    for (size_t k = 0; k < deviceGains.size(); ++k)
        e.deviceTargets[k] = deviceGains[k].load();

    if (const auto* request = cursorHandoff.acquire(); request != nullptr && request->sequence > e.appliedSequence)
        e.pendingCursor = *request;

    // Play the reference while stopped: a stale word is cleared, but one replaced meanwhile
    // counts as on for this part.
    uint64_t playWord = refPlay.load();
    bool playOn = false;
    if (playWord != 0)
    {
        if (vandle::isCurrent (playWord, e.generation))
        {
            playOn = true;
        }
        else
        {
            auto expected = playWord;
            if (! refPlay.compare_exchange_strong (expected, 0) && expected != 0)
            {
                playOn = true;
                playWord = expected;
            }
        }
    }
    if (playOn && ! e.refPlayOn && e.transport == 1)
        e.stoppedStart = true;
    e.refPlayOn = playOn;

    // Transport tracking.
    const int code = (! t.live || t.offline) ? 0 : (t.playing ? 2 : 1);
    const bool realtimePlaying = t.live && t.playing && ! t.offline;
    bool jumpedBack = false, gapRule = false;
    if (realtimePlaying && e.transport == 2)
    {
        jumpedBack = t.position >= 0 && t.position < e.expectedPosition;
        // After a long pause in the callbacks, a song position that moved on less than half as
        // far as the clock did means the host was paused, not that it kept playing.
        gapRule = t.gapSeconds > 0.0
               && (t.position < 0 || e.lastPosition < 0
                   || t.gapSeconds * e.rate > 2.0 * (double) (t.position - e.lastPosition));
    }
    e.expectedPosition = realtimePlaying && t.position >= 0 ? t.position + n : -1;
    e.lastPosition = realtimePlaying ? t.position : -1;

    // Reference cursor: the song's length (a rendered comparison counts as one part long), its
    // section and whether the cursor lies inside it.
    const int64_t length = rendered ? n : available;
    const bool hasPart = to > from;
    const int64_t sectionStart = hasPart ? from : 0;
    const int64_t sectionEnd = hasPart ? std::min (to, length) : length;
    const auto moveCursor = [&e] (int64_t x) {
        if (x != e.cursor)
            e.cursorMoved = true;
        e.cursor = x;
    };
    const auto inside = [&] { return ! (hasPart && from > e.cursor) && e.cursor < sectionEnd; };

    bool objectChanged = false;
    if (object != e.cursorObject)
    {
        e.cursorObject = object;
        objectChanged = true;
        if (rendered || serial == 0 || serial != e.cursorSong)
        {
            // Leaving a slot remembers where its song stood, so the resume mode can return there.
            if (e.cursorSlot >= 0)
                e.slotCursors[(size_t) e.cursorSlot] = { e.cursorSong, e.cursor };
            e.stoppedPlay = e.stoppedStart = false;
            const bool resume = slot >= 0 && e.refStart == 1 && e.slotCursors[(size_t) slot].serial == serial
                             && e.slotCursors[(size_t) slot].cursor < length;
            moveCursor (resume ? e.slotCursors[(size_t) slot].cursor : sectionStart);
            e.cursorSlot = slot;
            e.cursorSong = rendered ? 0 : serial;
        }
    }
    if (e.pendingCursor.sequence > e.appliedSequence)
    {
        const auto& request = e.pendingCursor;
        if (rendered || request.song != serial)
        {
            e.appliedSequence = request.sequence;
        }
        else if (request.from != from || request.to != to)
        {
            // Made for sections this reference does not have yet: wait for the one that has them.
            if (objectChanged)
                e.appliedSequence = request.sequence;
        }
        else
        {
            moveCursor (std::min (request.cursor, length));
            e.appliedSequence = request.sequence;
        }
    }

    const bool changed = e.changed || gapRule || code != e.transport;
    e.changed = false;
    if (changed)
    {
        // Any change of transport returns listening to the plain mix and voids every request
        // made before it. Without transport the weights fade back, so the change never clicks.
        if (! t.live && ! t.offline && ! e.plain())
        {
            e.fadingOut = e.transport == 2 || e.stoppedPlay;
            e.source = e.band = e.field = e.device = 0;
            e.stoppedPlay = false;
        }
        else
        {
            e.fadingOut = false;
            e.setPlain();
            e.stoppedPlay = false;
            if (realtimePlaying && ! (e.refStart == 1 && e.cursor < length && (! e.refLoop || inside())))
                moveCursor (sectionStart);
        }
        ++e.generation;
    }
    else if (jumpedBack && e.refLoop)
    {
        moveCursor (sectionStart);
    }

    e.transport = code;
    e.ready = t.live && ! t.offline;

    const bool startStopped = e.stoppedStart;
    e.stoppedStart = false;
    if (startStopped && t.live && ! t.offline && ! t.playing && ! rendered && length > 0)
    {
        e.stoppedPlay = true;
        if (e.cursor >= length)
            moveCursor (sectionStart);
        e.inSection = inside();
    }
    else if (e.stoppedPlay && e.cursorMoved)
    {
        e.inSection = inside();
    }

    // Places and the earlier mix play while the host is stopped; the reference only with it.
    if (e.source != 0 && ! realtimePlaying && ! (e.source == 2 && rendered))
        e.source = 0;

    if (rendered)
        e.cursor = 0;
    else if (! e.stoppedPlay && realtimePlaying && e.refLoop && ((hasPart && from > e.cursor) || e.cursor >= sectionEnd))
        moveCursor (sectionStart);

    if (t.offline && ! e.plain())
        e.setPlain(); // a bounce always renders the plain mix

    if (e.plain())
        e.fadingOut = false;
    const bool liveRealtime = t.live && ! t.offline;
    const bool idleChoices = e.source == 0 && ! e.stoppedPlay && e.band == 0 && e.field == 0 && e.device == 0;
    bool full = false;
    if (! liveRealtime && e.plain())
    {
        if (e.filtersUsed)
        {
            e.toneConvolver.clear();
            for (auto& convolver : e.devices)
                convolver.clear();
            e.filtersUsed = false;
        }
    }
    else if (liveRealtime && idleChoices && e.plain())
    {
        e.filtersUsed = true;
        e.advanceFilters (left, right, n);
        if (code == 2 && ! rendered && length > 0)
        {
            // The reference runs on with the song while it is not heard.
            if (! e.refLoop)
                e.cursor = std::min (e.cursor + n, length);
            else if (sectionEnd != sectionStart)
                e.cursor = sectionStart + ((e.cursor - sectionStart + n) % (sectionEnd - sectionStart) + (sectionEnd - sectionStart)) % (sectionEnd - sectionStart);
        }
    }
    else
    {
        full = true;
        e.filtersUsed = true;
        e.process (left, right, n, c, heardBuffer.getWritePointer (0), heardBuffer.getWritePointer (1));
    }

    if (playOn && ! e.stoppedPlay)
    {
        auto expected = playWord;
        refPlay.compare_exchange_strong (expected, 0);
    }

    if (! bypassed)
    {
        MixAnalyser::Place record;
        record.position = playPosition;
        record.playing = t.live ? t.playing : true;
        record.hearingMix = ! full;
        record.offline = isNonRealtime();
        const float* mix[2] = { mixCopy.getReadPointer (0), mixCopy.getReadPointer (1) };
        const float* heard[2] = { heardBuffer.getReadPointer (0), heardBuffer.getReadPointer (1) };
        analyser.write (mix, full ? heard : mix, n, record, record.offline);
    }

    // Publication.
    generation.exchange (e.generation);
    if (placeWord != 0)
    {
        const bool current = vandle::isCurrent (placeWord, e.generation);
        if (current && e.source == 2)
            takenPlace = placeWord;
        else if (! (current && placeWord != takenPlace))
        {
            auto expected = placeWord;
            placeRequest.compare_exchange_strong (expected, 0);
        }
    }
    heardSource.exchange (e.source);
    heardBand.exchange (e.band);
    heardField.exchange (e.field);
    heardDevice.exchange (e.device);
    heardProgress.exchange (progress >= 0.0f ? progress : (available != 0 ? (float) e.cursor / (float) available : 0.0f));
    playing.exchange (t.live && t.playing);
    live.exchange (t.live);
}

double VandleProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool VandleProcessor::acceptsMidi() const { return false; }
bool VandleProcessor::producesMidi() const { return false; }
void VandleProcessor::reset() { resetRequested.exchange (true); }
juce::AudioProcessorParameter* VandleProcessor::getBypassParameter() const { return bypass; }

juce::AudioProcessorEditor* VandleProcessor::createEditor()
{
    // Stands in until the house editor window exists.
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VandleProcessor::hasEditor() const { return true; }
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
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const double difference = std::abs (a - b);
    return difference < std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

void VandleProcessor::timerCallback()
{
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
        setPlaybackGains();
    }
    publishSnapshot();
}

void VandleProcessor::rereadAfterRateChange (double rate)
{
    if (approximatelyEqual (rate, bank.rate))
        return;
    bank.rate = rate;
    for (int slot = 0; slot < ReferenceBank::numSlots; ++slot)
    {
        if (! bank.wanted[(size_t) slot].has_value())
            continue;
        bank.references[(size_t) slot] = nullptr;
        bank.read (slot);
    }
    const int selected = std::clamp (bank.selected, 0, ReferenceBank::numSlots - 1);
    bank.handoff.publish (bank.references[(size_t) selected]);
}

float VandleProcessor::referenceGain (int slot, const Summary& summary) const
{
    return referenceGainFor (slot, summary, analyser.read().recent.loudness);
}

float VandleProcessor::referenceGainFor (int slot, const Summary& summary, double mixLoudness) const
{
    // The reference plays at the loudness of the mix's last half minute, offset by its trim.
    const bool known = slot >= 0 && slot < ReferenceBank::numSlots && bank.wanted[(size_t) slot].has_value();
    return vandle::playbackGain (mixLoudness, summary.loudness, known ? vandle::activeTrim (bank.wanted[(size_t) slot]->parts) : 0.0);
}

void VandleProcessor::followMixThroughDevices()
{
    const juce::ScopedLock lock (deviceLock);
    for (size_t d = 0; d < deviceFilters.size(); ++d)
    {
        if (! deviceFilters[d].has_value() || deviceFilters[d]->power.empty() || ! (deviceFilters[d]->binHz > 0.0))
            continue;
        const auto& filter = *deviceFilters[d];
        const auto last = filter.power.size() - 1;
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
    earlierGain.exchange (vandle::playbackGain (reading.sideMix.loudness, reading.sideEarlier.loudness, earlierTrim));
    for (int slot = 0; slot < ReferenceBank::numSlots; ++slot)
        if (const auto& reference = bank.references[(size_t) slot])
            reference->gain.exchange (referenceGainFor (slot, reference->summary, reading.recent.loudness));
}
