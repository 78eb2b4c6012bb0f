#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace testing_support
{
/** Points the per-user settings folder at a fresh temporary folder while it lives, so a test
    that writes preferences never touches the user's own and starts from none. */
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
        {
            hadOld = true;
            oldValue = old;
        }
        folder.getFile().createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (hadOld)
            ::setenv ("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        folder.getFile().deleteRecursively();
    }

    ScopedConfigHome (const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator= (const ScopedConfigHome&) = delete;

private:
    juce::TemporaryFile folder;
    bool hadOld = false;
    std::string oldValue;
};
} // namespace testing_support
