#include "HostFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace host
{
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

std::optional<juce::File> outputTarget (const juce::File& path, juce::String& error)
{
    const auto name = path.getFullPathName();
    struct stat info {};
    if (::lstat (name.toRawUTF8(), &info) != 0)
    {
        if (errno == ENOENT)
            return path;
        error = "cannot look at " + name;
        return std::nullopt;
    }
    if (! isRegularFile (path))
    {
        error = "will not replace " + name + ": it is not a regular file (a folder, a pipe, a device or a link to nothing)";
        return std::nullopt;
    }
    // Through links to the file itself, so the temporary file lies on the same file system.
    char* real = ::realpath (name.toRawUTF8(), nullptr);
    if (real == nullptr)
    {
        error = "cannot look at " + name;
        return std::nullopt;
    }
    const juce::File resolved (juce::String::fromUTF8 (real));
    std::free (real);
    return resolved;
}

WholeFile::WholeFile (const juce::File& targetFile) : target (targetFile)
{
    // A name nothing has yet, so nothing found there is ever written into or removed.
    do
        temporary = target.getSiblingFile ("." + target.getFileName() + ".part-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    while (temporary.exists() || temporary.isSymbolicLink());
}

WholeFile::~WholeFile()
{
    // Only ever a file this run created: never a folder or anything found there.
    if (! kept && isRegularFile (temporary))
        temporary.deleteFile();
}

bool WholeFile::keep()
{
    // rename replaces a file in one step and refuses to replace a folder, unlike the
    // framework's move, which deletes what is in the way first.
    kept = ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    return kept;
}

bool wavHolds (const juce::File& file, juce::int64 frames)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    return reader != nullptr && reader->lengthInSamples == frames
        && file.getSize() >= frames * (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
}

bool replaceWithBytes (const juce::File& target, const void* data, size_t size)
{
    WholeFile whole (target);
    {
        juce::FileOutputStream out (whole.file());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return whole.file().getSize() == (juce::int64) size && whole.keep();
}
} // namespace host
