// tavrin-host: plays a song through Tavrin as a host does and prints what it measured.
#include "SongPlayer.h"
#include "DemoMix.h"
#include "HostFiles.h"
#include "HostScript.h"
#include "HostReport.h"
#include "HostShots.h"
#include "HostWindow.h"

#include "core/LoudnessTarget.h"
#include "core/PluginProcessor.h"

#include <cmath>
#include <iostream>
#include <vector>
#include <optional>

namespace
{
constexpr const char* usage =
    "usage: tavrin-host demo OUT.wav\n"
    "       tavrin-host play SONG [--out OUT.wav] [--block N] [--rate HZ] [--realtime] [--bypass]\n"
    "                            [--state-in F] [--state-out F] [--json] [--plugin PATH.lv2|PATH.vst3]\n"
    "                            [--release] [--preview PLATFORM:stream|loss --out OUT.wav] [--report FILE.pdf]\n"
    "                            [--reference FILE]... (up to four, into slots 1 to 4)\n"
    "                            [--realtime --listen WHAT]... [--remember-at SECONDS] [--hear-place FROM:TO]\n"
    "                            [--shots DIR] (pictures of the window after the song)\n"
    "                            [--realtime --window] (METERS open while the song plays; prints the CPU used)\n"
    "       WHAT: mix try comparison full sub-bass low-mid high-mid top stereo mono side left right my-room phone desk car";

struct Arguments
{
    juce::File song, out, stateIn, stateOut, plugin, report, shots;
    host::PlayOptions play;
    bool json = false;
    bool window = false;   // keep the editor open while the song plays and print the CPU used
    bool release = false;  // encode the bounce like the platforms and print the results
    std::optional<release::Encoder::Wish> preview; // write this preview to --out instead
    juce::Array<juce::File> references; // loaded into the bank's slots in order
    host::Script script; // listening actions taken while the song plays
};

int fail (const juce::String& message)
{
    std::cerr << "tavrin-host: " << message << std::endl;
    return 1;
}

// Parses the command line; on a fault, error says what is wrong.
std::optional<Arguments> parse (const juce::StringArray& args, juce::String& error)
{
    if (args.size() < 2 || args[0] != "play")
    {
        error = usage;
        return std::nullopt;
    }
    Arguments a;
    a.song = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        auto value = [&] () -> std::optional<juce::String> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto file = [&] (juce::File& into) {
            auto v = value();
            if (v)
                into = juce::File::getCurrentWorkingDirectory().getChildFile (*v);
            return v.has_value();
        };
        if (flag == "--out" || flag == "--state-in" || flag == "--state-out" || flag == "--plugin" || flag == "--report"
            || flag == "--shots")
        {
            auto& into = flag == "--out"         ? a.out
                         : flag == "--state-in"  ? a.stateIn
                         : flag == "--state-out" ? a.stateOut
                         : flag == "--report"    ? a.report
                         : flag == "--shots"     ? a.shots
                                                 : a.plugin;
            if (! file (into))
                return error = flag + " needs a file", std::nullopt;
        }
        else if (flag == "--reference")
        {
            juce::File f;
            if (! file (f) || a.references.size() == ReferenceBank::numSlots)
                return error = "--reference needs a file, at most four times", std::nullopt;
            a.references.add (f);
        }
        else if (flag == "--block")
        {
            auto v = value();
            if (! v || ! v->containsOnly ("0123456789") || v->getIntValue() < 1 || v->getIntValue() > 65536)
                return error = "--block needs a whole number of frames from 1 to 65536", std::nullopt;
            a.play.blockSize = v->getIntValue();
        }
        else if (flag == "--rate")
        {
            auto v = value();
            const double hz = v ? v->getDoubleValue() : 0.0;
            if (! v || ! v->containsOnly ("0123456789.") || ! (hz >= 8000.0 && hz <= 768000.0))
                return error = "--rate needs a sample rate in Hz from 8000 to 768000", std::nullopt;
            a.play.rate = hz;
        }
        else if (host::Script::handles (flag))
        {
            if (! a.script.take (flag, value(), error))
                return std::nullopt;
        }
        else if (flag == "--realtime")
            a.play.realtime = true;
        else if (flag == "--bypass")
            a.play.bypass = true;
        else if (flag == "--json")
            a.json = true;
        else if (flag == "--window")
            a.window = true;
        else if (flag == "--release")
            a.release = true;
        else if (flag == "--preview")
        {
            auto v = value();
            const auto name = v ? v->upToFirstOccurrenceOf (":", false, false) : juce::String();
            const auto hear = v ? v->fromFirstOccurrenceOf (":", false, false) : juce::String();
            std::optional<size_t> row;
            for (size_t p = 0; p < release::platforms.size(); ++p)
                if (name.equalsIgnoreCase (release::platforms[p].name) || name == juce::String ((int) p))
                    row = p;
            if (! row || (hear != "stream" && hear != "loss"))
                return error = "--preview needs PLATFORM:stream or PLATFORM:loss (SPOTIFY, \"APPLE MUSIC\", YOUTUBE, TIDAL)", std::nullopt;
            a.preview = release::Encoder::Wish { *row, hear == "stream" ? release::Hear::stream : release::Hear::loss };
        }
        else
            return error = "unknown option " + flag + "\n" + usage, std::nullopt;
    }
    if (a.preview && a.out == juce::File())
        return error = "--preview needs --out", std::nullopt;
    // Listening requests take effect only while a host plays in real time.
    if (! a.script.empty() && (! a.play.realtime || a.plugin != juce::File()))
        return error = "--listen, --remember-at and --hear-place need --realtime and the processor linked in, not --plugin", std::nullopt;
    // A window's CPU share means something only while the song plays at its own pace.
    if (a.window && (! a.play.realtime || a.plugin != juce::File()))
        return error = "--window needs --realtime and the processor linked in, not --plugin", std::nullopt;
    if ((a.preview || a.release || a.report != juce::File() || ! a.references.isEmpty() || a.shots != juce::File())
        && a.plugin != juce::File())
        return error = "--release, --preview, --report, --reference and --shots need the processor linked in, not --plugin", std::nullopt;
    return a;
}

int run (const Arguments& a)
{
    // A pipe or a device as the song would block the read for ever; a folder is no song.
    if (! a.song.exists())
        return fail ("cannot find the song " + a.song.getFullPathName());
    if (! host::isRegularFile (a.song))
        return fail ("the song " + a.song.getFullPathName() + " is not a regular file (a folder, a pipe or a device)");

    // Outputs are checked before the song plays, so a wrong path costs no playing time.
    juce::String error;
    std::optional<juce::File> outTarget, stateTarget, reportTarget;
    if (a.out != juce::File() && ! (outTarget = host::outputTarget (a.out, error)))
        return fail (error);
    if (a.stateOut != juce::File() && ! (stateTarget = host::outputTarget (a.stateOut, error)))
        return fail (error);
    if (a.report != juce::File() && ! (reportTarget = host::outputTarget (a.report, error)))
        return fail (error);

    juce::String songError;
    const auto reader = host::openSong (a.song, songError);
    if (reader == nullptr)
        return fail (songError);

    std::optional<juce::MemoryBlock> stateIn;
    if (a.stateIn != juce::File())
    {
        if (a.stateIn.exists() && ! host::isRegularFile (a.stateIn))
            return fail ("the state file " + a.stateIn.getFullPathName() + " is not a regular file (a folder, a pipe or a device)");
        juce::MemoryBlock bytes;
        if (! a.stateIn.existsAsFile() || ! a.stateIn.loadFileAsData (bytes))
            return fail ("cannot read the state file " + a.stateIn.getFullPathName());
        stateIn = std::move (bytes);
    }

    const double rate = a.play.rate > 0.0 ? a.play.rate : reader->sampleRate;
    std::unique_ptr<juce::AudioProcessor> processor;
    if (a.plugin != juce::File())
    {
        processor = host::loadPlugin (a.plugin, rate, a.play.blockSize, error);
        if (processor == nullptr)
            return fail ("cannot load the plug-in: " + error);
    }
    else
        processor = std::make_unique<VandleProcessor>();

    if (a.play.bypass && ! host::setBypass (*processor, true))
        return fail ("the plug-in has no bypass parameter");
    if (stateIn)
        processor->setStateInformation (stateIn->getData(), (int) stateIn->getSize());
    // Loaded before playing: the processor's timer reads them once it knows the rate.
    if (auto* own = dynamic_cast<VandleProcessor*> (processor.get()))
        for (int slot = 0; slot < a.references.size(); ++slot)
            own->bank.load (slot, a.references[slot], {});

    // The output is written next to its destination and moved into place only when complete,
    // so a failed run leaves no half-written file.
    std::unique_ptr<host::WholeFile> outFile;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    if (outTarget)
    {
        outFile = std::make_unique<host::WholeFile> (*outTarget);
        auto stream = outFile->file().createOutputStream();
        if (stream == nullptr)
            return fail ("cannot write " + a.out.getFullPathName());
        // Same sample format as the song, so a pass-through is bit-identical.
        const int bits = host::storesFloatingPoint (*reader) ? 32 : juce::jlimit (16, 32, (int) reader->bitsPerSample);
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write " + a.out.getFullPathName());
        stream.release();
    }

    bool writeFailed = false;
    std::vector<int> fixed[2];
    auto sink = [&] (const juce::AudioBuffer<float>& block, int n) {
        if (writer == nullptr || a.preview)
            return;
        framesWritten += n;
        if (writer->isFloatingPoint())
        {
            writeFailed |= ! writer->writeFromAudioSampleBuffer (block, 0, n);
            return;
        }
        // The readers turn a b-bit sample s into exactly s / 2^(b-1); the writers' own float
        // path scales by 2^31 - 1 and truncates, which moves loud samples by one step. Undo
        // the readers' scaling exactly so an untouched mix comes out bit for bit.
        const int bits = writer->getBitsPerSample();
        const double scale = std::ldexp (1.0, bits - 1);
        for (int c = 0; c < 2; ++c)
        {
            fixed[c].resize ((size_t) n);
            const float* in = block.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                const double s = std::isfinite (in[i]) ? std::nearbyint ((double) in[i] * scale) : 0.0;
                const auto clamped = (int64_t) juce::jlimit (-scale, scale - 1.0, s);
                fixed[c][(size_t) i] = (int) (uint32_t) ((uint64_t) clamped << (32 - bits));
            }
        }
        const int* channels[] = { fixed[0].data(), fixed[1].data(), nullptr };
        writeFailed |= ! writer->write (channels, n);
    };
    auto* own = dynamic_cast<VandleProcessor*> (processor.get());
    auto script = a.script;
    auto window = a.window && own != nullptr ? std::make_unique<host::OpenWindow> (*own) : nullptr;
    const auto result = host::play (*processor, *reader, a.play, sink, [&] (juce::int64 played) {
        if (own != nullptr && ! script.empty())
            script.step (*own, played, reader->lengthInSamples, rate);
    });
    // A song whose audio ends early is played as far as it goes; one that ends well short of
    // its stated length is not the song, and the run fails.
    if (result.endedEarly)
    {
        const auto where = "the song's audio ends at frame " + juce::String (result.frames) + " of the "
                           + juce::String (reader->lengthInSamples) + " its header states";
        if (vandle::SongSource::tooShort (result.frames, reader->lengthInSamples))
            return fail ("cannot read the song " + a.song.getFullPathName() + ": " + where);
        std::cerr << where.toStdString() << std::endl;
    }
    if (window != nullptr)
    {
        // On the error stream, so the JSON report stays the only thing on the output.
        std::cerr << window->figures() << std::endl;
        window.reset();
    }
    if (const auto missed = script.unfinished(); missed.isNotEmpty())
        return fail (missed);

    if (own != nullptr)
        host::drain (own->analyser);
    if (own != nullptr && ! a.references.isEmpty() && ! host::waitForReferences (own->bank))
        return fail ("the reference songs were not measured in time");

    std::optional<release::Encoder::Results> releaseResults;
    std::optional<Report> report;
    // The report needs the platforms' results, so it measures the encodings as --release does.
    if (own != nullptr && (a.release || a.preview || reportTarget))
    {
        const auto mix = own->analyser.snapshot();
        if (mix == nullptr)
            return fail ("nothing was recorded to encode (the song played without a position?)");
        own->encoder.handOver (mix, rate);
        releaseResults = host::waitForRelease (own->encoder, mix->generation);
        if (! releaseResults)
            return fail ("the encodings did not finish");
        if (reportTarget)
            report = host::releaseReport (*own, *releaseResults, *mix, rate, juce::Time::getCurrentTime());

        if (a.preview)
        {
            const auto hearing = host::waitForPreview (own->encoder, *a.preview);
            if (hearing.kind != release::Hearing::ready || hearing.mix == nullptr)
                return fail ("that preview cannot be made");
            const auto& row = release::platforms[a.preview->platform];
            const auto song = own->analyser.read().song;
            const float gain = a.preview->hear == release::Hear::stream
                                 ? std::pow (10.0f, (float) platformGain (target::all[(size_t) row.target], song.loudness, song.truePeak) / 20.0f)
                                 : 1.0f;
            juce::AudioBuffer<float> block (2, 4096);
            for (int64_t at = hearing.mix->first; at < hearing.mix->end; at += 4096)
            {
                const int n = (int) std::min<int64_t> (4096, hearing.mix->end - at);
                hearing.mix->read (at, n, block.getWritePointer (0), block.getWritePointer (1));
                block.applyGain (0, n, gain);
                writeFailed |= ! writer->writeFromAudioSampleBuffer (block, 0, n);
                framesWritten += n;
            }
        }
    }

    if (writer != nullptr)
    {
        writer.reset();
        if (writeFailed || ! host::wavHolds (outFile->file(), framesWritten) || ! outFile->keep())
            return fail ("cannot write " + a.out.getFullPathName());
    }

    if (stateTarget)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        if (! host::replaceWithBytes (*stateTarget, state.getData(), state.getSize()))
            return fail ("cannot write the state file " + a.stateOut.getFullPathName());
    }

    if (own != nullptr && a.shots != juce::File())
    {
        const auto files = host::writeShots (*own, a.shots, error);
        if (files.isEmpty())
            return fail (error);
        // On the error stream, so the JSON report stays the only thing on the output.
        std::cerr << "pictures of the window: " << a.shots.getFullPathName() << " (" << files.size() << " PNG files)" << std::endl;
    }

    const int slots = a.references.size();
    std::cout << (a.json ? host::reportJson (own, result, releaseResults, slots) : host::reportText (own, result, releaseResults, slots)) << std::endl;

    if (report)
    {
        // The chosen name is kept as given: a name without ".pdf" gets it, as SAVE REPORT does.
        const auto saved = saveReport (*report, *reportTarget);
        if (saved.result != SaveOutcome::saved)
            return fail (saved.message);
        // Beside JSON on stdout the place goes to stderr, so the figures stay one JSON object.
        (a.json ? std::cerr : std::cout) << "report: " << saved.target.getFullPathName() << std::endl;
    }
    processor->releaseResources();
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 2 && args[0] == "demo")
    {
        const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        juce::String error;
        const auto target = host::outputTarget (out, error);
        if (! target)
            return fail (error);
        return host::writeDemoMix (*target) ? 0 : fail ("cannot write " + out.getFullPathName());
    }

    juce::String error;
    auto parsed = parse (args, error);
    if (! parsed)
        return fail (error);

    juce::ScopedJuceInitialiser_GUI juce;
    return run (*parsed);
}
