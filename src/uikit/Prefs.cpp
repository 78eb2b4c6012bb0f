#include "uikit/Prefs.h"

#include <cstdlib>

namespace oltrane::surface
{
juce::PropertiesFile::Options Prefs::options (juce::String const& app)
{
    juce::PropertiesFile::Options o;
    o.applicationName = app;
    o.filenameSuffix = ".settings";
    o.folderName = "Oltrane DSP";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // set saves at once and closes the file, so this timer never gets to fire.
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File Prefs::file (juce::String const& app)
{
   #if JUCE_MAC
    return options (app).getDefaultFile();
   #else
    // JUCE would put the folder straight into the home folder; the freedesktop convention is
    // the user's config folder.
    const auto o = options (app);
    juce::File base;
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (xdg);
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile (o.folderName).getChildFile (app + o.filenameSuffix);
   #endif
}

int Prefs::getInt (juce::String const& app, juce::String const& key, int fallback)
{
    // A missing, unreadable or corrupt file loads as empty, so every key gives its fallback.
    juce::PropertiesFile props (file (app), options (app));
    return props.getIntValue (key, fallback);
}

void Prefs::set (juce::String const& app, juce::String const& key, juce::var const& value)
{
    juce::PropertiesFile props (file (app), options (app));
    props.setValue (key, value); // marks the file for writing only when the text changes
    props.saveIfNeeded();
}
} // namespace oltrane::surface
