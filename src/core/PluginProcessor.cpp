#include "core/PluginProcessor.h"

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

    for (auto* buffer : { &mixCopy, &heardBuffer, &sourceBuffer })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != maximumExpectedSamplesPerBlock)
            buffer->setSize (2, maximumExpectedSamplesPerBlock, true, false, false);

    preparedRate.exchange (sampleRate);
}

void VandleProcessor::releaseResources() {}

void VandleProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    lastBlockMs.exchange (juce::Time::getMillisecondCounterHiRes());

    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() == 0 || partSize() == 0)
        return;

    // The mix passes through untouched, bypassed or not.
    const bool bypassed = isBypassed();
    playing.exchange (false);
    live.exchange (! bypassed && getPlayHead() != nullptr);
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
    if (preparedRate.load() > 0.0)
        takePendingState();
    publishSnapshot();
}
