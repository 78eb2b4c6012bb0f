#include "uikit/SRGBLayer.h"

#include "uikit/UiTest.h"

#include <gtest/gtest.h>

TEST (SRGBLayer, OffScreenThereIsNoWindowToDeclare)
{
    uitest::needGui();
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    EXPECT_EQ (oltrane::windowPeerOf (&child), nullptr);
    EXPECT_EQ (oltrane::windowPeerOf (nullptr), nullptr);

    // Built before the window exists: declaring finds nothing and does nothing.
    oltrane::SRGBLayer layer (child);
    layer.declare();
    child.setBounds (0, 0, 50, 50);
    child.setVisible (false);
    child.setVisible (true);
}
