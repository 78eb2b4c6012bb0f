#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace oltrane::surface
{
/** The per-user settings of a product, apart from the plug-in state the host saves: what the
    user chose once and expects in every project. No object and no cache: each call opens the
    file, reads or writes one key and closes it, so every instance sees the latest value.
    Message thread only. */
struct Prefs
{
    /** The file's options: XML, case-sensitive keys, the user's own "Oltrane DSP" folder. */
    static juce::PropertiesFile::Options options (juce::String const& app);

    /** Where app's file lives: on macOS in Application Support, elsewhere in the user's
        settings folder ($XDG_CONFIG_HOME, else ~/.config), each under "Oltrane DSP". */
    static juce::File file (juce::String const& app);

    /** The integer under key, or fallback when the key is absent or the file cannot be read. */
    static int getInt (juce::String const& app, juce::String const& key, int fallback);

    /** Stores value under key and writes the file at once, only when the text changes. The
        file is replaced whole through a temporary, so a failed write leaves the old one. A
        failure is not reported: the setting simply does not survive. */
    static void set (juce::String const& app, juce::String const& key, juce::var const& value);
};
} // namespace oltrane::surface
