#pragma once

#include "analysis/ReferenceBank.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// The editor's decisions about reference-song files, apart from any window or dialog.
namespace vandle::files
{
/** A drag may drop when it holds exactly one path named like a song file (any case). Whether
    the file exists or reads is the bank's to find out. */
bool acceptsDrag (juce::StringArray const& paths);

/** The file a drop loads: the first path, or none when it is missing or not absolute. */
juce::File droppedFile (juce::StringArray const& paths);

/** The parts a song starts with in a slot that wants `current` now: dropping or choosing the
    slot's own song again keeps its sections and trims; any other song starts fresh. */
ReferenceParts partsForLoad (std::optional<ReferenceBank::Wanted> const& current, juce::File const& file);

/** A LOCATE pick applies only while the slot still wants the very file it wanted when the
    chooser opened: a song loaded there meanwhile is never overwritten. */
bool locateApplies (std::optional<ReferenceBank::Wanted> const& now, juce::File const& wantedWhenOpened);

/** A chooser's result worth loading: an existing file, not a folder (cancelling gives none). */
bool isSongFile (juce::File const&);

/** Where LOAD SONG opens: at the slot's song, or the chooser's default place for an empty slot. */
juce::File chooseStart (std::shared_ptr<const Reference> const& current);

/** The LOCATE chooser's title and where it opens: the remembered file's name and folder. */
juce::String locateTitle (juce::File const& wanted);
juce::File locateStart (juce::File const& wanted);
} // namespace vandle::files
