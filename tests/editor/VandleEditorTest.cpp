#include "editor/VandleEditor.h"

#include "support/LiveProcessor.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using testing_support::LiveProcessor;

bool finite (juce::AffineTransform const& t)
{
    for (float v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;
    return t.mat00 * t.mat11 - t.mat01 * t.mat10 != 0.0f;
}

class CountingListener : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0, changes = 0;
};
} // namespace

// The full canvas scales to any window with one scale and fills it; a window with no area keeps
// the last transform instead of a singular one.
TEST (VandleEditor, WindowSizesGiveCanvasTransformAndPanelsWithoutNaN)
{
    uitest::needGui();
    VandleProcessor p;
    VandleEditor editor (p);

    struct Case
    {
        int w, h;
        float scale;
        int canvasW, canvasH;
    };
    const Case cases[] = {
        { 1080, 790, 1.0f, 1080, 790 },
        { 1620, 790, 1.0f, 1620, 790 },
        { 810, 592, 592.0f / 790.0f, 1081, 790 },
        { 2560, 1600, 1600.0f / 790.0f, 1264, 790 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        editor.setSize (c.w, c.h);
        const auto t = editor.fullCanvas.getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1e-5f);
        EXPECT_NEAR (t.mat11, c.scale, 1e-5f);
        EXPECT_EQ (editor.fullCanvas.getWidth(), c.canvasW);
        EXPECT_EQ (editor.fullCanvas.getHeight(), c.canvasH);
        // The panels span the canvas less 16 each side; the device row ends 36 from the right.
        EXPECT_EQ (editor.checkPanel.getBounds(), juce::Rectangle<int> (16, 142, c.canvasW - 32, 576));
        EXPECT_EQ (editor.deviceRow.getRight(), c.canvasW - 36);
        EXPECT_EQ (editor.miniButton.getX(), 36);
        EXPECT_EQ (editor.listenArea, juce::Rectangle<float> (16.0f, 730.0f, (float) c.canvasW - 32.0f, 48.0f));
        EXPECT_TRUE (finite (t));
    }

    const auto before = editor.fullCanvas.getTransform();
    editor.setSize (0, 0);
    EXPECT_TRUE (finite (editor.fullCanvas.getTransform()));
    EXPECT_EQ (editor.fullCanvas.getTransform(), before);
    EXPECT_TRUE (std::isfinite (editor.listenArea.getWidth()));
}

// A state saved with the small window shown opens small, with only the small canvas.
TEST (VandleEditor, RestoredSmallWindowOpensAtItsSizeShowingOnlyItsParts)
{
    uitest::needGui();
    VandleProcessor p;
    p.view.mini = true;
    p.view.room = 2;
    VandleEditor editor (p);
    EXPECT_EQ (editor.getWidth(), 380);
    EXPECT_EQ (editor.getHeight(), 236);
    EXPECT_TRUE (editor.miniCanvas.isVisible());
    EXPECT_FALSE (editor.fullCanvas.isVisible());
    EXPECT_TRUE (editor.referencePanel.isVisible()); // the tab is kept for the full window
    EXPECT_FALSE (editor.metersPanel.isVisible());

    // FULL returns to the full window and MINI back, the stored size untouched.
    editor.fullButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_FALSE (p.view.mini);
    EXPECT_TRUE (editor.fullCanvas.isVisible());
    EXPECT_FALSE (editor.miniCanvas.isVisible());
    EXPECT_GE (editor.getWidth(), 810);
    editor.miniButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_TRUE (p.view.mini);
    EXPECT_EQ (editor.getWidth(), 380);
}

// A layer is drawn once per scale and redrawn when the scale moves; a panel's fixed change drops
// its own tab's layer only, and the hidden tabs are pre-drawn one per tick.
TEST (VandleEditor, LayersDrawnOncePerScaleAndDroppedOnlyForTheirTab)
{
    uitest::needGui();
    VandleProcessor p;
    VandleEditor editor (p);
    editor.setSize (1080, 790);

    auto paintAt = [&editor] (float scale, int tab) {
        juce::Image target (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintLayer (g, tab);
    };
    paintAt (1.0f, 0);
    const auto first = editor.layers[0].image;
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 1080);
    paintAt (1.005f, 0);
    EXPECT_EQ (editor.layers[0].image, first); // same image: not drawn again
    paintAt (2.0f, 0);
    EXPECT_EQ (editor.layers[0].image.getWidth(), 2160);
    paintAt (0.5f, 0); // below 1 counts as 1
    EXPECT_EQ (editor.layers[0].image.getWidth(), 1080);

    for (int t = 1; t < 4; ++t)
        paintAt (1.0f, t);
    editor.checkPanel.onFixedChange();
    EXPECT_FALSE (editor.layers[1].image.isValid());
    for (int t : { 0, 2, 3 })
        EXPECT_TRUE (editor.layers[(size_t) t].image.isValid()) << t;
    EXPECT_EQ (editor.layersDirty, 4);

    editor.referencePanel.tone.onFixedChange();
    EXPECT_FALSE (editor.layers[2].image.isValid());

    // Pre-drawing needs the scale of a real paint; then the hidden tabs come back, one per tick.
    editor.canvasScale = 1.0f;
    for (int i = 0; i < 4; ++i)
        editor.timerCallback();
    EXPECT_EQ (editor.layersDirty, 0);
    EXPECT_TRUE (editor.layers[1].image.isValid());
    EXPECT_TRUE (editor.layers[2].image.isValid());
}

// The rows post requests; they light only from what the audio thread reports it plays.
TEST (VandleEditor, ControlsPostRequestsAndLightOnlyWhenHeard)
{
    uitest::needGui();
    LiveProcessor live;
    auto& p = live.p;
    VandleEditor editor (p);
    live.blocks (2);
    editor.timerCallback();

    struct Case
    {
        const char* name;
        face::Segments* row;
        int cell;
        std::function<int()> heard;
    };
    const Case cases[] = {
        { "MONO", &editor.modeRow, 1, [&p] { return p.heardField(); } },
        { "PHONE", &editor.deviceRow, 1, [&p] { return p.heardDevice(); } },
        { "small DESK", &editor.miniDeviceRow, 2, [&p] { return p.heardDevice(); } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.row->buttons[c.cell]->triggerClick();
        uitest::pumpMessages();
        editor.timerCallback();
        EXPECT_FALSE (c.row->buttons[c.cell]->getToggleState()); // posted, not yet heard
        live.blocks (2);
        EXPECT_EQ (c.heard(), c.cell);
        editor.timerCallback();
        EXPECT_TRUE (c.row->buttons[c.cell]->getToggleState());
    }
    // Both device rows light from the one published device.
    EXPECT_TRUE (editor.deviceRow.buttons[2]->getToggleState());

    // Listening shows OFF instead of RESET; OFF ends it but keeps the device.
    EXPECT_TRUE (editor.offButton.isVisible());
    EXPECT_FALSE (editor.resetButton.isVisible());
    editor.offButton.triggerClick();
    uitest::pumpMessages();
    live.blocks (2);
    editor.timerCallback();
    EXPECT_EQ (p.heardField(), 0);
    EXPECT_EQ (p.heardDevice(), 2);
    EXPECT_FALSE (editor.offButton.isVisible());
    EXPECT_TRUE (editor.resetButton.isVisible());
    EXPECT_TRUE (editor.modeRow.buttons[0]->getToggleState());
}

// PWR sends the host exactly one gesture pair per click, also when nothing changes; RESET
// raises one restart.
TEST (VandleEditor, PowerIsOneGesturePairAndResetOneRestart)
{
    uitest::needGui();
    VandleProcessor p;
    VandleEditor editor (p);
    ASSERT_NE (p.bypass, nullptr);
    CountingListener listener;
    p.bypass->addListener (&listener);

    editor.fullBar.onPower (false);
    EXPECT_TRUE (p.isBypassed());
    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);
    EXPECT_EQ (listener.changes, 1);
    editor.timerCallback();
    EXPECT_FALSE (editor.miniBar.power.getToggleState()); // both bars follow the parameter

    editor.miniBar.onPower (false); // already off: no change, still one pair
    EXPECT_EQ (listener.begins, 2);
    EXPECT_EQ (listener.ends, 2);
    EXPECT_EQ (listener.changes, 1);
    editor.fullBar.onPower (true);
    EXPECT_FALSE (p.isBypassed());
    p.bypass->removeListener (&listener);

    const int before = p.analyser.restarts.load();
    editor.resetButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (p.analyser.restarts.load(), before + 1);
    editor.miniResetButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (p.analyser.restarts.load(), before + 2);
}

// Editors come and go as hosts open and close windows, sometimes overlapping; the bank's
// callback must never reach an editor that is gone.
TEST (VandleEditor, LifecycleOpenCloseOverlapAndLateBankCallback)
{
    uitest::needGui();
    VandleProcessor a, b;
    for (int i = 0; i < 5; ++i)
    {
        VandleEditor editor (a);
        editor.timerCallback();
    }
    EXPECT_FALSE ((bool) a.bank.onChange);

    // Two processors, editors interleaved.
    auto ea = std::make_unique<VandleEditor> (a);
    auto eb = std::make_unique<VandleEditor> (b);
    ea->timerCallback();
    eb->timerCallback();
    ea.reset();
    eb->timerCallback();
    EXPECT_TRUE ((bool) b.bank.onChange);
    eb.reset();

    // A host that opens the new window before deleting the old one.
    auto older = std::make_unique<VandleEditor> (a);
    auto newer = std::make_unique<VandleEditor> (a);
    older.reset();
    ASSERT_TRUE ((bool) a.bank.onChange);
    a.bank.onChange(); // reaches the newer editor
    newer.reset();
    EXPECT_FALSE ((bool) a.bank.onChange);
    a.bank.handleAsyncUpdate(); // a late bank update with nobody listening
}
