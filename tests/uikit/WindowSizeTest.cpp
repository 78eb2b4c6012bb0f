/*
 * Tests which size an editor window opens at and how that size is applied. The policy test passes
 * made-up screen areas to free functions, so its numbers hold on any machine. The other test
 * stores a size in the preferences and opens a real editor, which brings in the actual screen, the
 * resize limits and the corner handle. Both start from the same design size and limits.
 */
#include "uikit/WindowSize.h"

#include "support/ScopedConfigHome.h"

#include "uikit/Prefs.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using oltrane::WindowSize;

namespace
{
// Zero for a saved dimension means nothing is saved. No minimum height is given, because it is
// derived from the minimum width.
WindowSize tavrinWindow (int savedWidth = 0, int savedHeight = 0)
{
    WindowSize ws;
    ws.appName = "Tavrin";
    ws.designWidth = 1080;
    ws.designHeight = 790;
    ws.minWidth = 810;
    ws.maxWidth = 2560;
    ws.maxHeight = 1600;
    ws.savedWidth = savedWidth;
    ws.savedHeight = savedHeight;
    return ws;
}

struct NullProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "null"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct NullEditor : juce::AudioProcessorEditor
{
    // Starts below the 810 minimum width, so the size checks cannot pass unless open really
    // resizes it.
    explicit NullEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (400, 300); }
};
} // namespace

TEST (WindowSize, PolicyTable)
{
    using Size = std::pair<int, int>;
    struct Case { const char* name; Size usable; int savedW, savedH; Size restored; Size expected; };
    // A complete restored size comes first, then the saved default, then the design size scaled to
    // the screen. A restored 1200 x 0 is dropped as a whole, while a saved 1200 x 0 keeps its
    // width and takes only the height from the scaled design, giving 1200 x 790. Limits apply
    // afterwards, and the minimum beats the screen: 600 x 400 still gives 810 x 592.
    const Case cases[] = {
        // s = min(0.8, 422/790) clamps to 0.7; 756 is raised to 810; 592.5 rounds to even 592.
        { "laptop first start", { 1440, 900 }, 0, 0, { 0, 0 }, { 810, 592 } },
        // s = 731/790: 999.34 x 730.75.
        { "large screen first start", { 2560, 1415 }, 0, 0, { 0, 0 }, { 999, 731 } },
        { "very large screen reaches the design size", { 3840, 2135 }, 0, 0, { 0, 0 }, { 1080, 790 } },
        { "restored size limited by the screen", { 2560, 1415 }, 0, 0, { 3000, 2000 }, { 2560, 1297 } },
        { "restored size raised to the minimum", { 2560, 1415 }, 0, 0, { 400, 300 }, { 810, 592 } },
        { "restored width without a height is no size", { 2560, 1415 }, 0, 0, { 1200, 0 }, { 999, 731 } },
        { "saved default on a big screen", { 3840, 2135 }, 1200, 900, { 0, 0 }, { 1200, 900 } },
        { "saved default on a narrow screen", { 1100, 1400 }, 1200, 900, { 0, 0 }, { 1100, 900 } },
        { "saved width without a saved height", { 3840, 2135 }, 1200, 0, { 0, 0 }, { 1200, 790 } },
        { "restored size wins over the saved default", { 3840, 2135 }, 1200, 900, { 1000, 700 }, { 1000, 700 } },
        { "screen smaller than the minimum", { 600, 400 }, 0, 0, { 900, 900 }, { 810, 592 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ws = tavrinWindow (c.savedW, c.savedH);
        EXPECT_EQ (oltrane::openingSize (ws, c.restored.first, c.restored.second, c.usable), c.expected);
    }

    const auto ws = tavrinWindow();
    // The minimum width keeps the design's proportions: 810 * 790 / 1080 = 592.5, rounded to even.
    EXPECT_EQ (oltrane::minimumHeight (ws), 592);
    // One screen lands between the limits, at about 0.925; the next two hit the lower limit 0.7
    // and the upper limit 1.0.
    EXPECT_DOUBLE_EQ (oltrane::screenScale (ws, { 2560, 1415 }), 731.0 / 790.0);
    EXPECT_DOUBLE_EQ (oltrane::screenScale (ws, { 1440, 900 }), 0.7);
    EXPECT_DOUBLE_EQ (oltrane::screenScale (ws, { 3840, 2135 }), 1.0);
    // "Default size" ignores a saved default.
    EXPECT_EQ (oltrane::screenDefaultSize (tavrinWindow (1200, 900), { 2560, 1415 }), std::make_pair (999, 731));
    EXPECT_EQ (oltrane::defaultWidthFor (tavrinWindow (1200, 900), { 2560, 1415 }), 1200);
    EXPECT_EQ (oltrane::defaultHeightFor (tavrinWindow (1200, 900), { 2560, 1415 }), 900);
}

TEST (WindowSize, OpenReadsTheSavedSizeAndSizesTheEditor)
{
    uitest::needGui();
    const testing_support::ScopedConfigHome settings;
    // Stored under the same name as ws.appName. The struct starts with zeros, so the 1200 and 900
    // seen after open must have come from here.
    oltrane::surface::Prefs::set ("Tavrin", "windowWidth", 1200);
    oltrane::surface::Prefs::set ("Tavrin", "windowHeight", 900);

    // The editor keeps a reference to the processor, so the processor is declared outside the
    // block and outlives it.
    NullProcessor processor;
    {
        NullEditor editor (processor);
        auto ws = tavrinWindow();
        ws.editor = &editor;
        editor.setTopLeftPosition (30, 40);
        // Set so that open has something to clear: a ratio of 0 means none in JUCE, and a leftover
        // 1.5 would constrain later resizing. The position is likewise away from the origin, to
        // show that open keeps it.
        editor.getConstrainer()->setFixedAspectRatio (1.5);

        ws.open (0, 0);
        EXPECT_TRUE (ws.opened);
        EXPECT_EQ (ws.savedWidth, 1200);
        EXPECT_EQ (ws.savedHeight, 900);
        // The real screen differs between machines, so the expected size is computed from it
        // instead of written as 1200 x 900.
        const auto usable = ws.usableScreen();
        EXPECT_EQ (editor.getWidth(), oltrane::defaultWidthFor (ws, usable));
        EXPECT_EQ (editor.getHeight(), oltrane::defaultHeightFor (ws, usable));
        EXPECT_EQ (editor.getWidth(), ws.defaultWidth());
        EXPECT_EQ (editor.getPosition(), juce::Point<int> (30, 40));
        EXPECT_TRUE (editor.isResizable());
        EXPECT_EQ (editor.getConstrainer()->getFixedAspectRatio(), 0.0);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 810);
        EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 592);
        EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 2560);
        EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 1600);

        // Opening again does not add a second corner handle.
        const auto children = editor.getNumChildComponents();
        ws.open (900, 700);
        EXPECT_EQ (editor.getNumChildComponents(), children);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (30, 40, 900, 700));
    }
}
