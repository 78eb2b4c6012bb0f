#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <stdlib.h>
#endif

namespace testing_support
{
/** A new, empty folder in the temporary directory that no other test process can also be given:
    ctest runs tests side by side, and two of them picking the same "nonexistent" name would
    delete each other's files. Returns an invalid File if none could be made. */
inline juce::File freshTempFolder (const juce::String& prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
#if ! JUCE_WINDOWS
    auto pattern = temp.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
#else
    auto folder = juce::File::createTempFile (prefix);
    return folder.createDirectory().wasOk() ? folder : juce::File();
#endif
}
} // namespace testing_support
