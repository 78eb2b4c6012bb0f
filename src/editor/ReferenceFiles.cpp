/*
 * Answers which song files a reference slot accepts, keeps or looks for, from the arguments alone
 * and with no state held. Only the check on a chooser's result looks at the disk; the others
 * compare or take apart paths.
 */
#include "editor/ReferenceFiles.h"

namespace vandle::files
{
bool acceptsDrag (juce::StringArray const& paths)
{
    // The size test runs first, so paths[0] is read only when it exists.
    return paths.size() == 1
        && juce::File::createFileWithoutCheckingPath (paths[0]).hasFileExtension (ReferenceBank::extensions());
}

juce::File droppedFile (juce::StringArray const& paths)
{
    // A relative path would be read against whatever folder the host runs in.
    return paths.isEmpty() || ! juce::File::isAbsolutePath (paths[0]) ? juce::File() : juce::File (paths[0]);
}

ReferenceParts partsForLoad (std::optional<ReferenceBank::Wanted> const& current, juce::File const& file)
{
    // An empty slot or a different file falls through to default parts.
    if (current.has_value() && current->file == file)
        return current->parts;
    return {};
}

bool locateApplies (std::optional<ReferenceBank::Wanted> const& now, juce::File const& wantedWhenOpened)
{
    return now.has_value() && now->file == wantedWhenOpened;
}

bool isSongFile (juce::File const& file)
{
    return file != juce::File() && file.existsAsFile();
}

juce::File chooseStart (std::shared_ptr<const Reference> const& current)
{
    // A reference can exist without a song, so both pointers are tested before the file is read.
    return current != nullptr && current->song != nullptr ? current->song->file : juce::File();
}

juce::String locateTitle (juce::File const& wanted)
{
    return "Locate " + wanted.getFileName();
}

juce::File locateStart (juce::File const& wanted)
{
    return wanted.getParentDirectory();
}
} // namespace vandle::files
