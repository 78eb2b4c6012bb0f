#pragma once

#include "analysis/Reading.h"
#include "analysis/ReferenceSong.h"
#include "dsp/AudioHandoff.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** A song's named sections, which of them is active and the trims. Sections hold fractions
    of the song so that they survive a re-read at another rate; `seconds` remembers the length
    those fractions refer to, so a file that changed length can have them rescaled. */
struct ReferenceParts
{
    static const juce::StringArray names;    // the section names the user can choose from
    static const juce::StringArray newNames; // the same names in the order new sections take them

    struct Section
    {
        juce::String name;
        double start = 0.0, end = 1.0; // fractions 0..1 of the song
        double trim = 0.0;             // dB
    };

    std::vector<Section> sections; // sorted by start
    int active = -1;               // index into sections, -1 = the whole song
    double wholeTrim = 0.0;        // dB, while the whole song is active
    double seconds = 0.0;          // song length the fractions refer to; 0 until read

    /** Start and end fractions of the active part: the active section, or 0..1. An index
        that names no section counts as the whole song. */
    std::pair<double, double> activeSpan() const noexcept;

    /** A restored section's name: kept when it is one of `names`, else the first of
        `newNames` not in taken, so a huge or foreign name from a saved state never reaches
        the window. */
    static juce::String heldName (juce::String const& name, juce::StringArray const& taken);
};

/** Frames start..end of a song of `frames` frames that the fractions name: each rounded to
    nearest (ties to even) and kept inside the song, the end never before the start. */
juce::Range<int> framesOfPart (double startFraction, double endFraction, int frames) noexcept;

/** A slot's song as the audio thread plays it. Immutable once shared, except `gain`. */
struct Reference
{
    Reference (std::shared_ptr<const ReferenceSong> s, int slotIndex, juce::Range<int> p, const Summary& m)
        : song (std::move (s)), slot (slotIndex), part (p), summary (m) {}

    const std::shared_ptr<const ReferenceSong> song; // shared by every later measurement of it
    const int slot;
    const juce::Range<int> part; // frames of song->audio that were measured
    const Summary summary;
    std::atomic<float> gain { 1.0f }; // linear; written on the message thread, read by the audio thread
};

/** The four reference slots. Songs are read and measured on a one-thread pool; results come
    back on the message thread through an asynchronous update, which stores them and publishes
    the selected slot's reference through `handoff`. Every public function and every member
    below except `formats`, `serial`, `finished` and `pool` belongs to the message thread. */
class ReferenceBank : private juce::AsyncUpdater
{
public:
    static constexpr int numSlots = 4;

    enum Problem
    {
        none = 0,
        missing = 1,    // no path, no file there, or a folder
        unreadable = 2, // the file is there but no format reads it
    };

    struct Wanted
    {
        juce::File file; // full path
        ReferenceParts parts;
    };

    struct Finished
    {
        int slot = 0;
        int generation = 0;
        std::shared_ptr<Reference> reference; // null on failure
        int problem = none;
    };

    /** The song files a slot takes, by extension, separated by ";" (case is not significant). */
    static juce::String extensions();

    /** The file choosers' pattern for those files: "*.wav;*.aif;..." */
    static juce::String wildcard();

    /** Starts the pool thread. `platformFormats` are the readers of the platform layers
        (Opus, m4a/AAC); they are tried after Ogg Vorbis and before MP3. */
    explicit ReferenceBank (std::vector<std::unique_ptr<juce::AudioFormat>> platformFormats = {});

    /** Asks running jobs to stop, waits for them and stops the pool thread. */
    ~ReferenceBank() override;

    /** The slot should hold `file` with `parts`; clears its problem and reads it. */
    void load (int slot, const juce::File& file, ReferenceParts parts);

    /** Reads the slot's wanted file again at `rate`; queues nothing until the rate is known. */
    void read (int slot);

    /** Replaces the wanted slot's parts; measures again when the active part moved. */
    void setParts (int slot, ReferenceParts parts);

    /** Measures the active part of the slot's song again; the stored reference stays until
        the new one arrives. */
    void measureAgain (int slot);

    /** Makes `slot` the selected one and publishes its reference (or none) to the audio thread. */
    void select (int slot);

    /** Empties the slot; results still in flight for it are dropped when they arrive. */
    void remove (int slot);

    /** Takes the finished results: stores the current ones, publishes the selected slot and
        calls `onChange`. Runs from the message loop; tests may call it directly. */
    void handleAsyncUpdate() override;

    /** Loudness, true peak, bands and tone of frames part of the song, measured at `rate`;
        the overall width is not measured (-1). */
    static Summary measure (const ReferenceSong& song, juce::Range<int> part, double rate);

    std::function<void()> onChange;                        // set and cleared by the editor
    std::function<float (int slot, const Summary&)> gainOf; // the processor's reference gain rule

    juce::OwnedArray<juce::AudioFormat> formats; // tried in order; fixed after construction

    std::array<std::shared_ptr<Reference>, numSlots> references {};
    std::array<std::optional<Wanted>, numSlots> wanted {};
    std::array<int, numSlots> busy {};        // jobs in flight; the slot shows as measuring
    std::array<int, numSlots> generations {}; // a result of another generation is stale
    std::array<int, numSlots> problems {};    // outcome of the last failed read
    double rate = 0.0;                        // Hz the songs are resampled to; 0 until known
    int selected = 0;
    std::atomic<uint64_t> serial { 0 };       // last ReferenceSong::serial given; pool thread too

    AudioHandoff<Reference> handoff; // the selected slot's reference for the audio thread

    juce::CriticalSection finishedLock;
    std::vector<Finished> finished; // guarded by finishedLock

    juce::ThreadPool pool { 1, 0, juce::Thread::Priority::normal }; // one thread, named "Pool"

private:
    static bool isSlot (int slot) noexcept { return slot >= 0 && slot < numSlots; }
    void post (Finished result);
    void queueRead (int slot, int generation, juce::File file, double startFraction, double endFraction, double atRate);
    void queueMeasure (int slot, int generation, std::shared_ptr<const ReferenceSong> song, juce::Range<int> part, double atRate);
    void publishSelected();

    JUCE_DECLARE_NON_COPYABLE (ReferenceBank)
};
