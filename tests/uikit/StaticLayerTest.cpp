#include "uikit/StaticLayer.h"

#include "uikit/UiTest.h"

#include <gtest/gtest.h>

// A layer is drawn again when it is empty or the display's scale moved by more than 0.01.
TEST (StaticLayer, IsCurrentOnlyWithAnImageAtTheSameScale)
{
    uitest::needGui();
    oltrane::surface::StaticLayer layer;
    EXPECT_FALSE (layer.isCurrentFor (0.0f));
    EXPECT_FALSE (layer.isCurrentFor (1.0f));

    layer.image = juce::Image (juce::Image::ARGB, 4, 4, false);
    layer.scale = 2.0f;
    EXPECT_TRUE (layer.isCurrentFor (2.0f));
    EXPECT_TRUE (layer.isCurrentFor (2.005f));
    EXPECT_FALSE (layer.isCurrentFor (2.02f));
    EXPECT_FALSE (layer.isCurrentFor (1.0f));

    layer.image = {}; // emptied: the scale stays, the layer is drawn again
    EXPECT_FALSE (layer.isCurrentFor (2.0f));
    EXPECT_FLOAT_EQ (layer.scale, 2.0f);
}
