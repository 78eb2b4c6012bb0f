/*
 * Plays a song through an audio processor as a host would and waits for the work that playing sets
 * off. openSong wraps a decoding source as a framework reader, and play pulls blocks from it on an
 * audio thread while the calling thread turns the message loop. The waiting functions turn that
 * same loop in short slices until a result shows or a deadline passes, so they too belong on the
 * message thread. A plug-in from loadPlugin can be given to play like any other processor.
 */
#include "SongPlayer.h"

#include "platform/M4aAudioFormat.h"
#include "platform/OpusAudioFormat.h"

#include <thread>

namespace host
{
namespace
{
// A SongSource as a reader for the players and writers that take one. Reads go forwards only;
// once the audio ends the rest of a read is silence and the read reports failure.
class SourceReader final : public juce::AudioFormatReader
{
public:
    // The base class gets no input stream because the source does its own reading. The source must
    // not be null: its properties are read at once.
    explicit SourceReader (std::unique_ptr<vandle::SongSource> s)
        : juce::AudioFormatReader (nullptr, "song"), source (std::move (s))
    {
        sampleRate = source->rate();
        bitsPerSample = (unsigned int) source->bitsPerSample();
        usesFloatingPointData = true; // what readSamples writes; the file's own format is below
        fileFloatingPoint = source->isFloatingPoint();
        numChannels = 2;
        // play takes this length as the upper bound of its loop and relies on a failed read to
        // stop sooner.
        lengthInSamples = source->statedFrames();
    }

    // The framework passes float destinations as int pointers, hence the casts. dest[0] must be
    // present; the right channel may be missing.
    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
    {
        auto* left = reinterpret_cast<float*> (dest[0]) + offset;
        auto* right = numDest > 1 && dest[1] != nullptr ? reinterpret_cast<float*> (dest[1]) + offset : nullptr;
        int done = 0;
        // A read that does not start where the last one ended decodes nothing: after 1024 frames
        // only start 1024 gives audio, and any other start gives silence and false.
        if (start == source->framesRead())
        {
            // The source writes two channels, so an unwanted right one goes here. Each pass
            // overwrites it from the front, and it is large enough because no pass asks for more
            // than numSamples.
            scratch.resize ((size_t) numSamples);
            // The source may hand out fewer frames than asked, so it is asked again until the
            // block is full or it gives none.
            while (done < numSamples)
            {
                const int got = source->read (left + done, right != nullptr ? right + done : scratch.data(), numSamples - done);
                if (got <= 0)
                    break;
                done += got;
            }
        }
        std::fill (left + done, left + numSamples, 0.0f);
        if (right != nullptr)
            std::fill (right + done, right + numSamples, 0.0f);
        // If 300 of 512 frames decode, the last 212 are zeros and the result is false.
        return done == numSamples;
    }

    juce::int64 framesRead() const noexcept { return source->framesRead(); }
    bool fileFloatingPoint = false;

private:
    std::unique_ptr<vandle::SongSource> source;
    std::vector<float> scratch;
};

// Built on the first call and shared by later ones; the list owns its formats until the program
// exits.
const juce::OwnedArray<juce::AudioFormat>& songFormats()
{
    // The reference bank's readers, in its order.
    static const auto formats = [] {
        auto list = std::make_unique<juce::OwnedArray<juce::AudioFormat>>();
        list->add (new juce::WavAudioFormat());
        list->add (new juce::AiffAudioFormat());
        list->add (new juce::FlacAudioFormat());
        list->add (new juce::OggVorbisAudioFormat());
        list->add (new platform::OpusAudioFormat());
        list->add (new platform::M4aAudioFormat());
        list->add (new juce::MP3AudioFormat());
        return list;
    }();
    return *formats;
}
} // namespace

bool storesFloatingPoint (const juce::AudioFormatReader& reader)
{
    // A SourceReader claims float output even for an integer file, so its own flag must answer
    // instead of the framework's.
    if (const auto* source = dynamic_cast<const SourceReader*> (&reader))
        return source->fileFloatingPoint;
    return reader.usesFloatingPointData;
}

std::unique_ptr<juce::AudioFormatReader> openSong (const juce::File& file, juce::String& error)
{
    auto opened = vandle::SongSource::open (file, songFormats());
    if (opened.source == nullptr)
    {
        error = opened.problem == vandle::SongSource::notThere ? "cannot find the song " : "cannot read the song ";
        error << file.getFullPathName();
        return nullptr;
    }
    return std::make_unique<SourceReader> (std::move (opened.source));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (isPlaying);
    info.setTimeInSamples (positionSamples);
    info.setTimeInSeconds ((double) positionSamples / rate);
    return info;
}

void drain (MixAnalyser& analyser)
{
    // A piece leaves the ring only once it has been measured, so an empty ring means done.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    // Running the loop instead of sleeping lets timers and messages go on meanwhile. Nothing
    // reports a timeout; pending() is then still above zero.
    while (analyser.pending() > 0 && juce::Time::getMillisecondCounterHiRes() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

bool waitForReferences (ReferenceBank& bank)
{
    // A wanted slot is unsettled while a read is under way, or while it has neither a reference
    // nor a problem. The rate test keeps a bank from passing before its rate is set, even when no
    // slot is wanted.
    auto settled = [&bank] {
        for (int slot = 0; slot < ReferenceBank::numSlots; ++slot)
            if (bank.wanted[(size_t) slot] && (bank.busy[(size_t) slot] > 0
                                                || (bank.references[(size_t) slot] == nullptr && bank.problems[(size_t) slot] == 0)))
                return false;
        return bank.rate > 0.0;
    };
    // The processor's timer sets the rate and queues the reads; results arrive as messages.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 600000.0;
    while (! settled() && juce::Time::getMillisecondCounterHiRes() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more, so a result that came in during the last slice still counts.
    return settled();
}

std::optional<release::Encoder::Results> waitForRelease (release::Encoder& encoder, uint64_t generation)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + 600000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        const auto results = encoder.read();
        // Results of another generation belong to a different mix and do not count, however
        // complete they are. Platforms not marked as encoded are never waited for.
        bool complete = results.generation == generation;
        for (size_t p = 0; p < release::platforms.size(); ++p)
            if (release::platforms[p].encoded && results.platforms[p].state == release::Encoded::notYet)
                complete = false;
        if (complete)
            return results;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return std::nullopt;
}

release::Hearing waitForPreview (release::Encoder& encoder, release::Encoder::Wish wish)
{
    encoder.ask (wish);
    const auto until = juce::Time::getMillisecondCounterHiRes() + 600000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        // The wish is asked for once and then collected under the same value. Any kind but
        // notReady ends the wait, failures included.
        const auto hearing = encoder.collect (wish);
        if (hearing.kind != release::Hearing::notReady)
            return hearing;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return {};
}

bool setBypass (juce::AudioProcessor& processor, bool on)
{
    auto* parameter = processor.getBypassParameter();
    // The search by name ignores case, and the last match wins if there are several.
    if (parameter == nullptr)
        for (auto* p : processor.getParameters())
            if (p->getName (64).equalsIgnoreCase ("Bypass"))
                parameter = p;
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    return true;
}

// While the audio thread runs, it alone uses the reader, the play head's fields and the result;
// the caller sees only the two atomics until the join. The sink is called on the audio thread,
// onMessageThread on the calling one.
PlayResult play (juce::AudioProcessor& processor, juce::AudioFormatReader& reader, const PlayOptions& options,
                 const std::function<void (const juce::AudioBuffer<float>&, int)>& sink,
                 const std::function<void (juce::int64)>& onMessageThread)
{
    const double rate = options.rate > 0.0 ? options.rate : reader.sampleRate;
    const int blockSize = options.blockSize;
    // At least two channels, because the song is always copied into channels 0 and 1.
    const int numChannels = juce::jmax (2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    HostPlayHead playHead;
    playHead.rate = rate;
    // The play head, the realtime flag and the rate are set before prepareToPlay, so the processor
    // can consult them while it prepares.
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (! options.realtime);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    if (options.bypass)
        setBypass (processor, true);

    PlayResult result;
    std::atomic<bool> done { false };
    std::atomic<juce::int64> played { 0 };
    const auto started = juce::Time::getMillisecondCounterHiRes();

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::AudioBuffer<float> song ((int) juce::jmax (1u, reader.numChannels), blockSize);
        juce::MidiBuffer midi;
        const juce::int64 length = reader.lengthInSamples;
        playHead.isPlaying = true;

        for (juce::int64 at = 0; at < length; at += blockSize)
        {
            // The last block may be short: 1200 frames in blocks of 512 play as 512, 512 and 176.
            int n = (int) juce::jmin ((juce::int64) blockSize, length - at);
            if (! reader.read (&song, 0, n, at, true, true))
            {
                // The audio ended early: play what decoded, then stop as at the end.
                result.endedEarly = true;
                // The failed read was padded with silence, so the true count comes from the
                // source: with 1324 frames read and a block at 1024, n becomes 300. Other readers
                // keep the whole block.
                if (auto* source = dynamic_cast<SourceReader*> (&reader))
                    n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, source->framesRead() - at);
                if (n == 0)
                    break;
            }
            // Shrinks within the memory already held, so the processor sees the true frame count
            // without a new allocation.
            buffer.setSize (numChannels, n, false, false, true);
            buffer.clear();
            // A mono song is heard on both sides; channels past two are not played.
            buffer.copyFrom (0, 0, song, 0, 0, n);
            buffer.copyFrom (1, 0, song, song.getNumChannels() > 1 ? 1 : 0, 0, n);
            playHead.positionSamples = at;
            {
                // Message thread code that takes the callback lock waits until the block is
                // finished.
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            // The buffer is reused for the next block, so a sink must copy what it wants to keep.
            if (sink)
                sink (buffer, n);
            ++result.blocks;
            result.frames += n;
            played.store (at + n);
            if (result.endedEarly)
                break;

            if (options.realtime)
            {
                // Due times count from the common start, so one late block does not delay those
                // after it: 375 blocks of 512 at 48000 Hz are due 4000 ms in.
                const double due = started + 1000.0 * (double) (at + n) / rate;
                const double wait = due - juce::Time::getMillisecondCounterHiRes();
                if (wait > 1.0)
                    std::this_thread::sleep_for (std::chrono::microseconds ((int64_t) (wait * 1000.0)));
            }
        }

        // The transport stops: one block of silence, not part of the song's output.
        playHead.isPlaying = false;
        // The frames really played, which is less than the stated length when the audio ended
        // early.
        playHead.positionSamples = result.frames;
        buffer.setSize (numChannels, blockSize, false, false, true);
        buffer.clear();
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
        // Set last, since it lets the calling thread leave its loop.
        done = true;
    });

    while (! done)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // Tested again because the song may have finished during this turn of the loop.
        if (onMessageThread && ! done)
            onMessageThread (played.load());
    }
    // The thread uses locals of this function by reference, so it must end before they go, and
    // before the result is read.
    audio.join();

    result.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // The play head is a local, so the processor must not keep its address after the return.
    processor.setPlayHead (nullptr);
    return result;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& path, double rate, int blockSize,
                                                       juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> found;

    if (path.hasFileExtension ("lv2"))
    {
        // LV2 plug-ins are found by URI: search the folder that holds the bundle first.
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        for (const auto& uri : lv2->searchPathsForPlugins (juce::FileSearchPath (path.getParentDirectory().getFullPathName()), true, false))
            lv2->findAllTypesForFile (found, uri);
        // The manager takes ownership of the format, hence the release.
        formats.addFormat (lv2.release());
    }
    else if (path.hasFileExtension ("vst3"))
    {
        auto vst3 = std::make_unique<juce::VST3PluginFormat>();
        vst3->findAllTypesForFile (found, path.getFullPathName());
        formats.addFormat (vst3.release());
    }
    else
    {
        error = "not a plug-in (expected .lv2 or .vst3): " + path.getFullPathName();
        return nullptr;
    }

    // The first matching description that loads wins; after a failure the next is tried.
    for (auto* description : found)
    {
        if (description->name != "Tavrin")
            continue;
        auto instance = formats.createPluginInstance (*description, rate, blockSize, error);
        if (instance != nullptr)
            return instance;
    }
    // A reason left by a failed creation is kept, as it says more than this general message.
    if (error.isEmpty())
        error = "no Tavrin plug-in found in " + path.getFullPathName();
    return nullptr;
}
} // namespace host
