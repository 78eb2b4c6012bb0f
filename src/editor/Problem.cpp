#include "editor/Problem.h"

#include "core/PluginProcessor.h"

// The processor names problems for every view, but the finding type belongs to the window's
// side, which the processor may not include; so this one member is defined here.
juce::String VandleProcessor::nameOf (const vandle::Problem& problem)
{
    return nameOf ((int) problem.kind, problem.side);
}
