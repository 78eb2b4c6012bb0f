// libFuzzer entry: restores whatever bytes it is given as plug-in state and applies them, as a
// host's restore followed by the processor's timer would. Seed it with saved states.
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One framework and one processor for the whole run: building them per input would
    // measure construction rather than the reader. Never destroyed, since static destructors
    // at exit would run in an order the framework's shutdown does not allow.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new VandleProcessor();
    juce::ignoreUnused (framework);
    processor.setStateInformation (data, (int) std::min<size_t> (size, 1 << 24));
    processor.timerCallback();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
