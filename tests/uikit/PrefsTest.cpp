#include "uikit/Prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>

using oltrane::surface::Prefs;

namespace
{
// Points the user's config folder at a fresh temporary folder for one test.
class PrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;
        ::setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (hadOld)
            ::setenv ("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        folder.getFile().deleteRecursively();
    }

    juce::File settings (const char* app = "Tavrin") const
    {
        return folder.getFile().getChildFile ("Oltrane DSP").getChildFile (juce::String (app) + ".settings");
    }

    juce::TemporaryFile folder;
    bool hadOld = false;
    std::string oldValue;
};
} // namespace

TEST_F (PrefsTest, OptionsAndPlace)
{
    const auto o = Prefs::options ("Tavrin");
    EXPECT_EQ (o.applicationName, "Tavrin");
    EXPECT_EQ (o.filenameSuffix, ".settings");
    EXPECT_EQ (o.folderName, "Oltrane DSP");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.processLock, nullptr);

    EXPECT_EQ (Prefs::file ("Tavrin"), settings());
    // A relative XDG_CONFIG_HOME is not to be trusted: ~/.config it is.
    ::setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (Prefs::file ("Tavrin"),
               juce::File ("~/.config").getChildFile ("Oltrane DSP").getChildFile ("Tavrin.settings"));
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (Prefs::file ("Tavrin"),
               juce::File ("~/.config").getChildFile ("Oltrane DSP").getChildFile ("Tavrin.settings"));
}

TEST_F (PrefsTest, ReadingWithNoFileGivesFallbacksAndCreatesNothing)
{
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 1), 1);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 0), 0);
    EXPECT_FALSE (settings().exists());
    EXPECT_FALSE (settings().getParentDirectory().exists());
}

TEST_F (PrefsTest, WritesAtOnceAndEveryReadSeesTheFile)
{
    Prefs::set ("Tavrin", "tooltips", 0);
    ASSERT_TRUE (settings().existsAsFile()); // folders made on the way
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 1), 0);

    Prefs::set ("Tavrin", "windowWidth", 1200);
    Prefs::set ("Tavrin", "windowHeight", 900);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 1), 0); // earlier keys kept
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 0), 1200);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowHeight", 0), 900);

    // Another instance writing in between is seen: nothing is cached.
    {
        juce::PropertiesFile other (settings(), Prefs::options ("Tavrin"));
        other.setValue ("tooltips", 1);
    }
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 0), 1);

    // The file is XML.
    EXPECT_NE (juce::parseXML (settings()), nullptr);
}

TEST_F (PrefsTest, SettingTheSameValueDoesNotRewrite)
{
    Prefs::set ("Tavrin", "tooltips", 1);
    // Mark the file so a rewrite would show.
    ASSERT_TRUE (settings().replaceWithText (settings().loadFileAsString() + "\n<!-- untouched -->\n"));
    const auto marked = settings().loadFileAsString();
    Prefs::set ("Tavrin", "tooltips", 1);
    Prefs::set ("Tavrin", "tooltips", "1");
    EXPECT_EQ (settings().loadFileAsString(), marked);
    Prefs::set ("Tavrin", "tooltips", 0);
    EXPECT_NE (settings().loadFileAsString(), marked);
}

TEST_F (PrefsTest, KeysAreCaseSensitiveAndTextReadsAsTheFrameworkDoes)
{
    Prefs::set ("Tavrin", "WindowWidth", 1500);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 7), 7);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "WindowWidth", 7), 1500);

    Prefs::set ("Tavrin", "windowWidth", "abc");
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 7), 0); // not a number reads 0, not the fallback
    Prefs::set ("Tavrin", "windowWidth", "-12px");
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 7), -12);
}

TEST_F (PrefsTest, EachApplicationHasItsOwnFile)
{
    Prefs::set ("Tavrin", "tooltips", 0);
    Prefs::set ("Other", "tooltips", 1);
    EXPECT_TRUE (settings ("Other").existsAsFile());
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 5), 0);
    EXPECT_EQ (Prefs::getInt ("Other", "tooltips", 5), 1);
}

TEST_F (PrefsTest, ACorruptOrUnreadableFileGivesTheDefaults)
{
    ASSERT_TRUE (settings().getParentDirectory().createDirectory());
    const juce::String corrupt[] = {
        "",
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"tooltips\" val=",
        "<NOTPROPERTIES><VALUE name=\"tooltips\" val=\"0\"/></NOTPROPERTIES>",
        juce::String ("PROP") + juce::String::repeatedString ("\xff", 64),
        "\x01\x02\x03 binary junk",
    };
    for (const auto& text : corrupt)
    {
        SCOPED_TRACE (text.toStdString());
        ASSERT_TRUE (settings().replaceWithText (text));
        EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 1), 1);
    }
    // A binary file claiming a vast number of entries.
    {
        juce::FileOutputStream out (settings());
        out.setPosition (0);
        out.truncate();
        out.writeInt ((int) juce::ByteOrder::littleEndianInt ("PROP"));
        out.writeInt (0x7fffffff);
    }
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 1), 1);

    // A write replaces the corrupt file with a sound one.
    Prefs::set ("Tavrin", "tooltips", 0);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 1), 0);

    // A folder where the file should be cannot be read or written: defaults, no crash.
    settings().deleteFile();
    ASSERT_TRUE (settings().createDirectory());
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 3), 3);
    Prefs::set ("Tavrin", "windowWidth", 1000);
    EXPECT_EQ (Prefs::getInt ("Tavrin", "windowWidth", 3), 3);
}

TEST_F (PrefsTest, AFailedWriteLeavesTheOldFileWhole)
{
    Prefs::set ("Tavrin", "tooltips", 0);
    const auto before = settings().loadFileAsString();
    // The file is replaced through a temporary beside it; when that cannot be made, the old
    // file stays as it was and no half-written one appears.
    const auto parent = settings().getParentDirectory();
    ASSERT_TRUE (parent.setReadOnly (true));
    const bool writable = parent.hasWriteAccess(); // root may write anyway
    Prefs::set ("Tavrin", "tooltips", 1);
    parent.setReadOnly (false);
    if (! writable)
    {
        EXPECT_EQ (settings().loadFileAsString(), before);
        EXPECT_EQ (Prefs::getInt ("Tavrin", "tooltips", 5), 0);
    }
    EXPECT_EQ (parent.findChildFiles (juce::File::findFiles, false).size(), 1);
}
