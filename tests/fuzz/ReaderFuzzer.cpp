// libFuzzer entry: hands whatever bytes it is given to one of the readers a reference song may
// go through (the first byte picks which) and reads what it accepts, as the reference bank
// would. Seed it with small files of each format.
#include "platform/M4aAudioFormat.h"
#include "platform/OpusAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static auto* formats = [] {
        auto* list = new juce::OwnedArray<juce::AudioFormat>();
        list->add (new juce::WavAudioFormat());
        list->add (new juce::AiffAudioFormat());
        list->add (new juce::FlacAudioFormat());
        list->add (new juce::OggVorbisAudioFormat());
        list->add (new platform::OpusAudioFormat());
        list->add (new platform::M4aAudioFormat());
        list->add (new juce::MP3AudioFormat());
        return list;
    }();
    auto* format = (*formats)[(int) (data[0] % (uint8_t) formats->size())];
    auto* stream = new juce::MemoryInputStream (data + 1, size - 1, false);
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream, true));
    if (reader == nullptr || reader->numChannels == 0)
        return 0;
    // Read a little from the start and from the middle, as a bounded job would.
    juce::AudioBuffer<float> buffer ((int) std::min (reader->numChannels, 8u), 4096);
    const auto length = std::max<juce::int64> (0, std::min<juce::int64> (reader->lengthInSamples, 1 << 22));
    reader->read (&buffer, 0, 4096, 0, true, true);
    reader->read (&buffer, 0, 4096, length / 2, true, true);
    return 0;
}
