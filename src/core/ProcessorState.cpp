#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "core/StateReader.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier stateType ("Vandle");
const juce::Identifier referenceType ("Reference");
const juce::Identifier sectionType ("Section");

// A number from a tree that is not finite (or not a number at all) counts as missing.
double numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    const double x = tree.getProperty (key, fallback);
    return std::isfinite (x) ? x : fallback;
}

// A whole number from a tree, clamped before the conversion: a stored double that is not
// finite or out of int's range would make the plain cast undefined.
int wholeOr (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int lowest, int highest)
{
    const double x = tree.getProperty (key, fallback);
    return std::isfinite (x) ? (int) std::clamp (std::trunc (x), (double) lowest, (double) highest) : fallback;
}
} // namespace

ReferenceParts partsFrom (const juce::ValueTree& child)
{
    ReferenceParts parts;
    for (const auto& section : child)
    {
        if (parts.sections.size() >= 4)
            break;
        if (! section.hasType (sectionType))
            continue;
        const double start = std::clamp (numberOr (section, "start", 0.0), 0.0, 1.0);
        const double end = std::max (start, std::clamp (numberOr (section, "end", 0.0), 0.0, 1.0));
        if (start == end)
            continue;
        const bool overlaps = std::any_of (parts.sections.begin(), parts.sections.end(), [&] (const auto& other) {
            return start < other.end && end > other.start;
        });
        if (overlaps)
            continue;
        parts.sections.push_back ({ section.getProperty ("name").toString(), start, end,
                                    std::clamp (numberOr (section, "trim", 0.0), -12.0, 12.0) });
    }
    std::sort (parts.sections.begin(), parts.sections.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    parts.active = wholeOr (child, "active", -1, -1, (int) parts.sections.size() - 1);
    parts.wholeTrim = std::clamp (numberOr (child, "wholeTrim", 0.0), -12.0, 12.0);
    const double seconds = numberOr (child, "seconds", 0.0);
    parts.seconds = seconds > 0.0 ? seconds : 0.0;
    return parts;
}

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
    tree.setProperty ("slot", bank.selected, nullptr);
    tree.setProperty ("refStart", refStart.load(), nullptr);
    tree.setProperty ("refLoop", refLoop.load(), nullptr);

    for (int slot = 0; slot < ReferenceBank::numSlots; ++slot)
    {
        if (! bank.wanted[(size_t) slot].has_value())
            continue;
        const auto wanted = *bank.wanted[(size_t) slot];
        juce::ValueTree child (referenceType);
        child.setProperty ("slot", slot, nullptr);
        child.setProperty ("file", wanted.file.getFullPathName(), nullptr);
        child.setProperty ("active", wanted.parts.active, nullptr);
        child.setProperty ("wholeTrim", wanted.parts.wholeTrim, nullptr);
        child.setProperty ("seconds", wanted.parts.seconds, nullptr);
        for (const auto& section : wanted.parts.sections)
        {
            juce::ValueTree grandchild (sectionType);
            grandchild.setProperty ("name", section.name, nullptr);
            grandchild.setProperty ("start", section.start, nullptr);
            grandchild.setProperty ("end", section.end, nullptr);
            grandchild.setProperty ("trim", section.trim, nullptr);
            child.appendChild (grandchild, nullptr);
        }
        tree.appendChild (child, nullptr);
    }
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
    custom = wholeOr (tree, "custom", -9, -30, -5);
    span = (bool) tree.getProperty ("span", false);
    tilt = (bool) tree.getProperty ("tilt", true);

    hidden.reset();
    for (const auto& piece : juce::StringArray::fromTokens (tree.getProperty ("hidden").toString(), ",", ""))
        for (size_t bit = 0; bit < hiddenNames.size(); ++bit)
            if (piece == hiddenNames[bit])
                hidden.set (bit);

    mini = (bool) tree.getProperty ("mini", false);
    width.exchange (wholeOr (tree, "width", 0, 0, 1 << 20));
    height.exchange (wholeOr (tree, "height", 0, 0, 1 << 20));

    if (tree.hasProperty ("refStart"))
    {
        refStart.exchange (wholeOr (tree, "refStart", 0, -1, 2) == 1 ? 1 : 0);
        refLoop.exchange ((bool) tree.getProperty ("refLoop", false));
    }
    else
    {
        refStart.exchange (0);
        refLoop.exchange (true);
    }

    forgetEarlier();

    const int slot = wholeOr (tree, "slot", 0, 0, ReferenceBank::numSlots - 1);
    placeRequest.exchange (0);
    releaseWanted.reset();
    againstEarlier.exchange (false);
    bank.select (slot);

    for (int n = 0; n < ReferenceBank::numSlots; ++n)
    {
        juce::ValueTree child;
        for (const auto& candidate : tree)
            if (candidate.hasProperty ("slot") && wholeOr (candidate, "slot", -1, -1, ReferenceBank::numSlots) == n)
            {
                child = candidate;
                break;
            }
        if (! child.isValid())
        {
            bank.remove (n);
            continue;
        }

        // A saved path is only ever used as a file to read; one that is not absolute names no
        // file (rather than one relative to whatever folder the host runs in), and the bank
        // reports it missing, as it does an absolute path to anything but a regular file.
        const auto path = child.getProperty ("file").toString();
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        auto parts = partsFrom (child);
        const auto& held = bank.references[(size_t) n];
        if (held != nullptr && held->song != nullptr
            && held->song->file == file) // the same file as the file system sees it
            bank.setParts (n, std::move (parts));
        else
            bank.load (n, file, std::move (parts));
    }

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
    if (sizeInBytes <= 0 || data == nullptr)
        return;
    // The bytes are checked as they are read, but a state within its own counts can still ask
    // for more memory than there is; such a state changes nothing.
    std::optional<juce::ValueTree> tree;
    try
    {
        tree = vandle::readStateTree (data, (size_t) sizeInBytes);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }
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
