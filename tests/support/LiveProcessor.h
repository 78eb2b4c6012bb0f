#pragma once

#include "core/PluginProcessor.h"

#include "SongPlayer.h"

namespace testing_support
{
// A processor played live by a test, as a host's audio thread would: blocks of `part` frames
// with the host's play head moving on.
struct LiveProcessor
{
    static constexpr double rate = 48000.0;
    static constexpr int part = 512;

    LiveProcessor()
    {
        head.rate = rate;
        head.isPlaying = true;
        p.setPlayHead (&head);
        p.setNonRealtime (false);
        p.prepareToPlay (rate, part);
        p.timerCallback(); // the rate is known from here on
    }
    ~LiveProcessor() { p.setPlayHead (nullptr); }

    // Plays the whole blocks of `song` (two channels) with the transport running.
    void play (const juce::AudioBuffer<float>& song)
    {
        head.isPlaying = true;
        juce::AudioBuffer<float> buffer (2, part);
        juce::MidiBuffer midi;
        for (int at = 0; at + part <= song.getNumSamples(); at += part)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, song, c, at, part);
            p.processBlock (buffer, midi);
            head.positionSamples += part;
        }
    }

    // Silent blocks, the transport as it stands.
    void blocks (int count)
    {
        juce::AudioBuffer<float> buffer (2, part);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            if (head.isPlaying)
                head.positionSamples += part;
        }
    }

    // One silent block with the transport stopped.
    void stop()
    {
        head.isPlaying = false;
        blocks (1);
    }

    VandleProcessor p;
    host::HostPlayHead head;
};
} // namespace testing_support
