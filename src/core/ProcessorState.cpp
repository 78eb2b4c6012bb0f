#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "core/StateReader.h"

#include <algorithm>

namespace
{
const juce::Identifier stateType ("Vandle");
[[maybe_unused]] const juce::Identifier referenceType ("Reference");
[[maybe_unused]] const juce::Identifier sectionType ("Section");
} // namespace

juce::ValueTree VandleProcessor::stateNow() const
{
    juce::ValueTree tree (stateType);
    tree.setProperty ("bypass", isBypassed(), nullptr);
    tree.setProperty ("room", viewIds[(size_t) std::clamp (room, 0, 3)], nullptr);
    tree.setProperty ("aim", aim < 0 ? "off" : target::all[(size_t) std::min (aim, 9)].key, nullptr);
    tree.setProperty ("custom", custom, nullptr);
    tree.setProperty ("span", span, nullptr);
    tree.setProperty ("tilt", tilt, nullptr);
    juce::StringArray names;
    for (size_t bit = 0; bit < hiddenNames.size(); ++bit)
        if (hidden.test (bit))
            names.add (hiddenNames[bit]);
    tree.setProperty ("hidden", names.joinIntoString (","), nullptr);
    tree.setProperty ("mini", mini, nullptr);
    tree.setProperty ("width", width.load(), nullptr);
    tree.setProperty ("height", height.load(), nullptr);
    tree.setProperty ("slot", 0, nullptr);
    tree.setProperty ("refStart", refStart.load(), nullptr);
    tree.setProperty ("refLoop", refLoop.load(), nullptr);
    return tree;
}

void VandleProcessor::applyState (const juce::ValueTree& tree)
{
    // Whatever was being heard stops: the plain mix, full band, stereo, no device.
    const int g = generation.load();
    placeRequest.exchange (0);
    sourceRequest.exchange (vandle::requestWord (g, 0));
    bandRequest.exchange (vandle::requestWord (g, 0));
    fieldRequest.exchange (vandle::requestWord (g, 0));
    deviceRequest.exchange (vandle::requestWord (g, 0));

    ++analyser.restarts; // the song analysis starts again

    const auto roomText = tree.getProperty ("room").toString();
    room = 0;
    for (size_t i = 0; i < viewIds.size(); ++i)
        if (roomText == viewIds[i])
            room = (int) i;

    aim = tree.hasProperty ("aim") ? target::indexOfKey (tree.getProperty ("aim").toString().toRawUTF8()) : 0;
    custom = std::clamp ((int) tree.getProperty ("custom", -9), -30, -5);
    span = (bool) tree.getProperty ("span", false);
    tilt = (bool) tree.getProperty ("tilt", true);

    hidden.reset();
    for (const auto& piece : juce::StringArray::fromTokens (tree.getProperty ("hidden").toString(), ",", ""))
        for (size_t bit = 0; bit < hiddenNames.size(); ++bit)
            if (piece == hiddenNames[bit])
                hidden.set (bit);

    mini = (bool) tree.getProperty ("mini", false);
    width.exchange ((int) tree.getProperty ("width", 0));
    height.exchange ((int) tree.getProperty ("height", 0));

    if (tree.hasProperty ("refStart"))
    {
        refStart.exchange ((int) tree.getProperty ("refStart") == 1 ? 1 : 0);
        refLoop.exchange ((bool) tree.getProperty ("refLoop", false));
    }
    else
    {
        refStart.exchange (0);
        refLoop.exchange (true);
    }

    againstEarlier.exchange (false);
    ++stateRevision;
}

void VandleProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree tree;
    {
        const juce::ScopedLock lock (stateLock);
        if (pendingState.isValid())
            tree = pendingState.createCopy();
        else if (! juce::MessageManager::existsAndIsCurrentThread() && publishedState.isValid())
            tree = publishedState.createCopy();
    }
    if (! tree.isValid())
        tree = stateNow();
    // A stored tree can be a tick old, but bypass takes effect at once: a save right after the
    // host toggled it must not bring the old value back on the next restore.
    tree.setProperty ("bypass", isBypassed(), nullptr);

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    tree.writeToStream (out);
}

void VandleProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    auto tree = vandle::readStateTree (data, (size_t) sizeInBytes);
    if (! tree.has_value() || ! tree->hasType (stateType))
        return;

    const bool wantBypass = (bool) tree->getProperty ("bypass", false);
    if (bypass != nullptr && wantBypass != isBypassed())
        bypass->setValueNotifyingHost (wantBypass ? 1.0f : 0.0f);

    const juce::ScopedLock lock (stateLock);
    pendingState = *tree;
}

void VandleProcessor::takePendingState()
{
    juce::ValueTree pending;
    {
        const juce::ScopedLock lock (stateLock);
        pending = pendingState;
    }
    if (! pending.isValid())
        return;

    applyState (pending);
    auto snapshot = stateNow();
    const juce::ScopedLock lock (stateLock);
    if (pendingState == pending)
    {
        pendingState = {};
        publishedState = snapshot;
    }
}

void VandleProcessor::publishSnapshot()
{
    auto snapshot = stateNow();
    const juce::ScopedLock lock (stateLock);
    if (! pendingState.isValid() && (! publishedState.isValid() || ! publishedState.isEquivalentTo (snapshot)))
        publishedState = snapshot;
}
