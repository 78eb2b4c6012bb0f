#include "core/PluginProcessor.h"

// The framework's wrappers call this once per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VandleProcessor();
}
