#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

VandleProcessor::VandleProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      lastBlockMs (juce::Time::getMillisecondCounterHiRes())
{
    auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    bypass = parameter.get();
    addParameter (parameter.release());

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

    // Ramps run 5 ms from 0 to 1.
    engine.step = (float) (1.0 / (0.005 * sampleRate));
    engine.rate = sampleRate;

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

void VandleProcessor::processPart (float* left, float* right, int n, vandle::TransportState t, bool bypassed) noexcept
{
    mixCopy.copyFrom (0, 0, left, n);
    mixCopy.copyFrom (1, 0, right, n);

    if (resetRequested.exchange (false))
        engine.reset();

    const int64_t playPosition = t.playing ? t.position : -1;
    const uint64_t placeWord = placeRequest.load();

    // Requests are taken every part so a stale one never lingers. Nothing but the plain mix
    // can be played yet, so a valid one changes nothing.
    for (auto* word : { &sourceRequest, &bandRequest, &fieldRequest, &deviceRequest })
        vandle::takeRequest (*word, engine.generation);

    // Transport tracking.
    const int code = (! t.live || t.offline) ? 0 : (t.playing ? 2 : 1);
    const bool realtimePlaying = t.live && t.playing && ! t.offline;
    bool gapRule = false;
    if (realtimePlaying && engine.transport == 2)
    {
        // After a long pause in the callbacks, a song position that moved on less than half as
        // far as the clock did means the host was paused, not that it kept playing.
        gapRule = t.gapSeconds > 0.0
               && (t.position < 0 || engine.lastPosition < 0
                   || t.gapSeconds * engine.rate > 2.0 * (double) (t.position - engine.lastPosition));
    }
    engine.expectedPosition = realtimePlaying && t.position >= 0 ? t.position + n : -1;
    engine.lastPosition = realtimePlaying ? t.position : -1;

    const bool changed = engine.changed || gapRule || code != engine.transport;
    engine.changed = false;
    if (changed)
    {
        // Any change of transport returns listening to the plain mix and voids every request
        // made before it.
        engine.fadingOut = false;
        engine.source = engine.band = engine.field = engine.device = 0;
        ++engine.generation;
    }
    engine.transport = code;
    engine.ready = t.live && ! t.offline;
    if (engine.plain())
        engine.fadingOut = false;

    if (! bypassed)
    {
        MixAnalyser::Place place;
        place.position = playPosition;
        place.playing = t.live ? t.playing : true;
        place.hearingMix = true;
        place.offline = isNonRealtime();
        const float* mix[2] = { mixCopy.getReadPointer (0), mixCopy.getReadPointer (1) };
        analyser.write (mix, mix, n, place, place.offline);
    }

    // Publication.
    generation.exchange (engine.generation);
    if (placeWord != 0)
    {
        const bool current = vandle::isCurrent (placeWord, engine.generation);
        if (current && engine.source == 2)
            takenPlace = placeWord;
        else if (! (current && placeWord != takenPlace))
        {
            auto expected = placeWord;
            placeRequest.compare_exchange_strong (expected, 0);
        }
    }
    heardSource.exchange (engine.source);
    heardBand.exchange (engine.band);
    heardField.exchange (engine.field);
    heardDevice.exchange (engine.device);
    heardProgress.exchange (0.0f);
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

void VandleProcessor::timerCallback()
{
    // A restored state waits until the host has given a rate to analyse at.
    if (analyser.hostRate.load() > 0.0)
        takePendingState();
    publishSnapshot();
}
