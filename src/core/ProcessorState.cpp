/*
 * Converts the settings to a tree and back, and passes that tree between the host's threads and
 * the message thread. A restore is parsed by setStateInformation, which applies only bypass and
 * leaves the rest in pendingState; takePendingState later puts it into effect through applyState.
 * A save prefers a pending restore, then the published copy or a fresh stateNow, depending on the
 * thread. Both stored trees are guarded by stateLock, which is not held while settings are
 * gathered or applied.
 */
#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"
#include "core/StateReader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Written as the root type by stateNow and required by setStateInformation: changing the text
// would make existing saved states be ignored.
const juce::Identifier stateType ("Vandle");
const juce::Identifier referenceType ("Reference");
const juce::Identifier sectionType ("Section");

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
        const double start = std::clamp (vandle::numberOr (section, "start", 0.0), 0.0, 1.0);
        // A reversed section collapses to zero length and is dropped below: start 0.6 with end 0.4
        // gives end 0.6.
        const double end = std::max (start, std::clamp (vandle::numberOr (section, "end", 0.0), 0.0, 1.0));
        if (start == end)
            continue;
        // The section accepted first wins. After 0.0 to 0.5, a section from 0.4 to 0.8 is dropped,
        // while one from 0.5 to 0.8 is kept, because touching ends do not overlap.
        const bool overlaps = std::any_of (parts.sections.begin(), parts.sections.end(), [&] (const auto& other) {
            return start < other.end && end > other.start;
        });
        if (overlaps)
            continue;
        juce::StringArray taken;
        for (const auto& other : parts.sections)
            taken.add (other.name);
        parts.sections.push_back ({ ReferenceParts::heldName (section.getProperty ("name").toString(), taken), start, end,
                                    std::clamp (vandle::numberOr (section, "trim", 0.0), -12.0, 12.0) });
    }
    std::sort (parts.sections.begin(), parts.sections.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    // Read after sorting and dropping, so the index counts the sections that remain, in order of
    // start; -1 is the sole value allowed when there are none.
    parts.active = vandle::wholeOr (child, "active", -1, -1, (int) parts.sections.size() - 1);
    parts.wholeTrim = std::clamp (vandle::numberOr (child, "wholeTrim", 0.0), -12.0, 12.0);
    const double seconds = vandle::numberOr (child, "seconds", 0.0);
    parts.seconds = seconds > 0.0 ? seconds : 0.0;
    return parts;
}

// Slots are saved from bank.wanted, not from the loaded references, so a file that did not load
// keeps its path and parts. A slot without a wish gets no child, which applyState takes as an
// order to empty it.
juce::ValueTree VandleProcessor::stateNow() const
{
    juce::ValueTree tree (stateType);
    tree.setProperty ("bypass", isBypassed(), nullptr);
    view.saveTo (tree);
    tree.setProperty ("slot", bank.selected, nullptr);
    tree.setProperty ("refStart", listening.referenceStart(), nullptr);
    tree.setProperty ("refLoop", listening.referenceLoop(), nullptr);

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
    const int g = listening.generation();
    listening.dropPlace();
    listening.ask (vandle::Source::mix, g);
    listening.ask (vandle::Band::full, g);
    listening.ask (vandle::Field::stereo, g);
    listening.ask (vandle::Device::myRoom, g);

    ++analyser.restarts; // the song analysis starts again

    view.restoreFrom (tree);

    // The presence of refStart decides both values: without it the loop is on, but with it a
    // missing refLoop means off.
    if (tree.hasProperty ("refStart"))
    {
        listening.setReferenceStart (vandle::wholeOr (tree, "refStart", 0, -1, 2) == 1 ? 1 : 0);
        listening.setReferenceLoop ((bool) tree.getProperty ("refLoop", false));
    }
    else
    {
        listening.setReferenceStart (0);
        listening.setReferenceLoop (true);
    }

    forgetEarlier();

    const int slot = vandle::wholeOr (tree, "slot", 0, 0, ReferenceBank::numSlots - 1);
    listening.dropPlace();
    releaseWanted.reset();
    againstEarlier.exchange (false);
    bank.select (slot);

    for (int n = 0; n < ReferenceBank::numSlots; ++n)
    {
        juce::ValueTree child;
        for (const auto& candidate : tree)
            if (candidate.hasProperty ("slot") && vandle::wholeOr (candidate, "slot", -1, -1, ReferenceBank::numSlots) == n)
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
        // A song already loaded from the same file stays loaded and only its parts change;
        // anything else goes through a load.
        const auto& held = bank.references[(size_t) n];
        if (held != nullptr && held->song != nullptr
            && held->song->file == file) // the same file as the file system sees it
            bank.setParts (n, std::move (parts));
        else
            bank.load (n, file, std::move (parts));
    }

    // Counted last, so a new number means the whole tree has been applied.
    ++stateRevision;
}

// A pending restore comes first, or a save made before the timer applies it would return the old
// settings. Copies are taken because a ValueTree is a shared handle: setting bypass below would
// otherwise alter the stored tree outside the lock.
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

    // Bypass is applied here rather than with the rest, and the host is notified only on a change,
    // before stateLock is taken.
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
    // This compares identity, not content: a restore that arrived during applyState is a different
    // tree and stays pending for the next call. Until this point the old one stays in
    // pendingState, so a save in the meantime still returns it.
    if (pendingState == pending)
    {
        pendingState = {};
        publishedState = snapshot;
    }
}

// Publishes nothing while a restore is pending, since the snapshot would describe the settings
// from before it. An equivalent snapshot leaves the stored tree in place.
void VandleProcessor::publishSnapshot()
{
    auto snapshot = stateNow();
    const juce::ScopedLock lock (stateLock);
    if (! pendingState.isValid() && (! publishedState.isValid() || ! publishedState.isEquivalentTo (snapshot)))
        publishedState = snapshot;
}
