// The processor and its timers need the framework's message manager; make it once for the
// whole test run, on the main thread, as a host would. The run also gets its own settings
// folder: every editor a test opens saves preferences, and none may reach the user's own.
#include "support/ScopedConfigHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        settings = std::make_unique<testing_support::ScopedConfigHome>();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        settings.reset();
    }

private:
    std::unique_ptr<testing_support::ScopedConfigHome> settings;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace
