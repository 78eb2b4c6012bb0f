#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace host
{
/** Whether the path names a regular file (through links): never a folder, a pipe or a device,
    whose reading could block for ever or whose replacing would destroy what is there. */
bool isRegularFile (const juce::File& file);

/** Where an output path may be written: the path itself when nothing is there yet, or the
    regular file it names (a link's target, so the link survives). Nothing, with error set,
    when something else is there (a folder, a pipe, a device, a link to nothing). */
std::optional<juce::File> outputTarget (const juce::File& path, juce::String& error);

/** An output written beside its target and moved over it in one step once it is whole, so a
    failed run leaves the target as it was. The move never removes a folder, and the
    temporary file is removed whenever the output is not kept. */
class WholeFile
{
public:
    explicit WholeFile (const juce::File& target);
    ~WholeFile();

    /** The file to write into. */
    const juce::File& file() const { return temporary; }

    /** Moves the written file over the target; false (and the target untouched) when it fails. */
    bool keep();

private:
    juce::File target, temporary;
    bool kept = false;
};

/** Whether a written WAV file reads back as `frames` frames: its writer reports no fault once
    it is closed, so this is what shows that the file is whole. */
bool wavHolds (const juce::File& file, juce::int64 frames);

/** Writes the bytes to a temporary file beside the target and moves it over; false on a fault. */
bool replaceWithBytes (const juce::File& target, const void* data, size_t size);
} // namespace host
