/*
 * Finds the native window that holds a component and declares its colours sRGB, when asked and at
 * each peer change.
 */
#include "uikit/SRGBLayer.h"

#include "uikit/WindowColourSpace.h"

namespace oltrane
{
juce::ComponentPeer* windowPeerOf (juce::Component* component)
{
    while (component != nullptr && ! component->isOnDesktop())
        component = component->getParentComponent();
    if (component == nullptr)
        return nullptr;
    // Peers are matched by component identity, so a component without a listed peer ends in
    // nullptr.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); &peer->getComponent() == component)
            return peer;
    return nullptr;
}

SRGBLayer::SRGBLayer (juce::Component& watched) : juce::ComponentMovementWatcher (&watched) {}

void SRGBLayer::declare()
{
    // With no window yet nothing is declared; componentPeerChanged tries again later.
    if (auto* peer = windowPeerOf (getComponent()))
        declareWindowSRGB (peer->getNativeHandle());
}

void SRGBLayer::componentMovedOrResized (bool, bool) {}
void SRGBLayer::componentPeerChanged() { declare(); }
void SRGBLayer::componentVisibilityChanged() {}
} // namespace oltrane
