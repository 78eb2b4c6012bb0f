#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oltrane
{
/** Declares the watched component's window sRGB, and again whenever it gets a new native
    window. Moving, resizing, hiding or showing the window does not repeat it. */
class SRGBLayer : private juce::ComponentMovementWatcher
{
public:
    /** Call declare once after construction: the window may already exist. */
    explicit SRGBLayer (juce::Component& watched);

    /** Applies sRGB to the watched component's window, when it has one. */
    void declare();

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
};

/** The native window a component is drawn in: the peer of its nearest ancestor (or itself)
    that is on the desktop; nullptr when it is not on screen. */
juce::ComponentPeer* windowPeerOf (juce::Component*);
} // namespace oltrane
