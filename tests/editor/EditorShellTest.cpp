#include "editor/Layers.h"
#include "editor/VandleEditor.h"

#include "SongPlayer.h"
#include "support/Drain.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int part = 512;

// Anti-aliased edges are never probed; inside a filled area the colour is exact but for the
// 8-bit rounding of a blend, and a gradient moves a few steps across a probe's pixel.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The colour under design point (x, y) of a snapshot taken at `scale`.
juce::Colour at (juce::Image const& shot, float scale, float x, float y)
{
    return shot.getPixelAt ((int) (x * scale), (int) (y * scale));
}

// Paints the window as a display of `scale` pixels per point would, without one.
juce::Image shoot (VandleEditor& editor, float scale)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}
} // namespace

// The window's fixed landmarks where the layout puts them, at both pixel densities: the top
// bar's amber logo and lower edge, the shown tab's amber strip (and no strip on the others),
// the amber listening pill only while the audio thread reports listening.
TEST (EditorShell, SnapshotProbesOfTopBarTabRowAndPill)
{
    uitest::needGui();
    VandleProcessor p;
    host::HostPlayHead head;
    head.rate = rate;
    head.isPlaying = true;
    p.setPlayHead (&head);
    p.setNonRealtime (false);
    p.prepareToPlay (rate, part);
    auto blocks = [&] (int count) {
        juce::AudioBuffer<float> buffer (2, part);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < part; ++n)
                    buffer.setSample (c, n, 0.25f * (float) std::sin (0.06 * (double) (head.positionSamples + n)));
            p.processBlock (buffer, midi);
            head.positionSamples += part;
        }
    };

    {
        VandleEditor editor (p);
        editor.setSize (1080, 790);
        blocks (600); // over six seconds: the song screen has seconds to draw
        ASSERT_TRUE (testing_support::drainAnalysis (p.analyser));
        editor.tabs.onChange (1);
        for (int i = 0; i < 16; ++i) // past the check tab's next problem scan
            editor.timerCallback();

        const auto bar = editor.fullBar.getBounds().toFloat();
        const auto tabRow = editor.tabs.getBounds().toFloat();
        const auto shown = editor.tabs.tabs[1]->getBounds().toFloat() + tabRow.getPosition();
        const auto hidden = editor.tabs.tabs[2]->getBounds().toFloat() + tabRow.getPosition();
        const auto listen = editor.listenArea;
        for (float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            const auto shot = shoot (editor, scale);
            EXPECT_TRUE (near (at (shot, scale, bar.getX() + editor.fullBar.logoX + 14.0f, 28.0f), face::selected));
            EXPECT_FALSE (near (at (shot, scale, bar.getCentreX(), 6.0f), face::selected));
            // The bar is lighter than the ground under its lower edge.
            EXPECT_GT (at (shot, scale, bar.getCentreX(), 20.0f).getBrightness(),
                       at (shot, scale, bar.getCentreX(), bar.getBottom() + 4.0f).getBrightness());
            EXPECT_TRUE (near (at (shot, scale, shown.getCentreX(), shown.getY() + 1.0f), face::selected));
            EXPECT_FALSE (near (at (shot, scale, hidden.getCentreX(), hidden.getY() + 1.0f), face::selected));
            EXPECT_FALSE (near (at (shot, scale, listen.getX() + 30.0f, listen.getCentreY()), face::selected));
        }

        // A hidden CHECK lets its song picture go; it is drawn again when shown.
        ASSERT_FALSE (editor.checkPanel.overview.isNull());
        editor.tabs.onChange (0);
        EXPECT_TRUE (editor.checkPanel.overview.isNull());

        // MONO heard: the pill lies in the listening row, right of the MINI button. The row takes
        // clicks only while the host plays, so a block comes just before the tick that enables it.
        blocks (1);
        editor.timerCallback();
        editor.modeRow.buttons[1]->triggerClick();
        uitest::pumpMessages();
        blocks (2);
        for (int i = 0; i < 2; ++i)
            editor.timerCallback();
        ASSERT_NE (p.heardField(), 0);
        const auto pill = editor.pill;
        EXPECT_TRUE (listen.contains (pill));
        EXPECT_GT (pill.getX(), (float) editor.miniButton.getRight());
        for (float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            const auto shot = shoot (editor, scale);
            EXPECT_TRUE (near (at (shot, scale, pill.getX() + 5.0f, pill.getCentreY()), face::selected));
            EXPECT_TRUE (near (at (shot, scale, pill.getX() + 5.0f, pill.getY() + 10.0f), face::selected));
            EXPECT_FALSE (near (at (shot, scale, pill.getX() + 5.0f, pill.getY() - 4.0f), face::selected));
        }
    }
    p.setPlayHead (nullptr);
}

// Four layers of a large window on a dense display would take about 200 MB: there only the shown
// tab keeps its layer, and nothing is drawn ahead for the hidden ones.
TEST (EditorShell, LargeDenseWindowKeepsOnlyTheShownTabsLayer)
{
    struct Case
    {
        float w, h, scale;
        bool fits;
    };
    const Case cases[] = {
        { 1080.0f, 790.0f, 1.0f, true },
        { 1080.0f, 790.0f, 2.0f, true },
        { 1620.0f, 790.0f, 2.0f, true },
        { 1264.0f, 790.0f, 1600.0f / 790.0f, true },         // 2560 x 1600 at scale 1
        { 1264.0f, 790.0f, 2.0f * 1600.0f / 790.0f, false }, // and at scale 2
    };
    for (auto const& c : cases)
        EXPECT_EQ (vandle::layers::allTabsFit (c.w, c.h, c.scale), c.fits) << c.w << " x " << c.h << " @ " << c.scale;

    uitest::needGui();
    VandleProcessor p;
    VandleEditor editor (p);
    editor.setSize (2560, 1600);
    for (int tab : { 0, 1, 2, 3, 1 })
    {
        editor.tabs.onChange (tab);
        shoot (editor, 2.0f);
        for (int i = 0; i < 5; ++i)
            editor.timerCallback();
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (editor.layers[(size_t) t].image.isValid(), t == tab) << "shown " << tab << ", layer " << t;
    }
    EXPECT_EQ (editor.layers[1].image.getWidth(), 5120);

    // Back at scale 1 every tab is kept ready again.
    shoot (editor, 1.0f);
    for (int i = 0; i < 5; ++i)
        editor.timerCallback();
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE (editor.layers[(size_t) t].image.isValid()) << t;
}
