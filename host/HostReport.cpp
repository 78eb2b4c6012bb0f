/*
 * Turns one finished or running measurement into three outputs: a JSON object for scripts, a few
 * lines of text for a person, and the filled-in inputs from which buildReport makes the release
 * report. Each of the three takes its own reading from the analyser once and works from that, then
 * adds the reference slots, the song check's problems or the platforms' results as its output
 * needs. JSON and text work without a processor, while the release report requires one. The JSON
 * goes through a small streaming writer whose calls must be nested and ordered just as the output
 * is.
 */
#include "HostReport.h"

#include "analysis/Reading.h"
#include "checkrelease/ProblemTexts.h"
#include "core/PluginProcessor.h"
#include "editor/ProblemScan.h"
#include "editor/ScannedSong.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace host
{
namespace
{
// A minimal JSON writer: the reading is plain numbers, flags and arrays.
class Json
{
public:
    // The separator is settled in the enclosing container before first is reset for the new one.
    // Closing then clears first, so a sibling that follows gets its comma. Tracing open, key a,
    // number 1, key b, list, number 2, number 3, end, close gives {"a":1,"b":[2,3]}.
    Json& open() { comma(); out << '{'; first = true; return *this; }
    Json& close() { out << '}'; first = false; return *this; }
    // Setting first again after the colon keeps the value's own comma() silent, otherwise the
    // output would read "a":,1. A key must therefore be followed by exactly one value, object or
    // list.
    Json& key (const char* k) { comma(); out << '"' << k << "\":"; first = true; return *this; }
    // JSON has no notation for infinity or NaN, so both become null and readers must expect null
    // in place of a number.
    Json& number (double v)
    {
        comma();
        if (std::isfinite (v))
        {
            std::ostringstream s;
            // Seventeen significant digits let a double be read back to the same value. The price
            // is longer text: 0.1 is written as 0.10000000000000001.
            s.precision (17);
            s << v;
            out << s.str();
        }
        else
            out << "null";
        return *this;
    }
    Json& integer (long long v) { comma(); out << v; return *this; }
    Json& flag (bool v) { comma(); out << (v ? "true" : "false"); return *this; }
    Json& text (const char* v) // the platform names and labels: plain ASCII
    {
        comma();
        out << '"';
        // v must be a non-null, zero-terminated string. Quotes and backslashes get a backslash in
        // front, so C:\a is written as C:\\a; other bytes pass through as they are.
        for (const char* c = v; *c != 0; ++c)
            out << (*c == '"' || *c == '\\' ? "\\" : "") << *c;
        out << '"';
        return *this;
    }
    Json& null() { comma(); out << "null"; return *this; }
    Json& list() { comma(); out << '['; first = true; return *this; }
    Json& end() { out << ']'; first = false; return *this; }
    // Takes whatever a range-for can walk with elements that convert to double. An empty one still
    // gives [], and elements that are not finite become null, so positions in the array are kept.
    template <typename Array>
    Json& numbers (const Array& values)
    {
        list();
        for (double v : values)
            number (v);
        return end();
    }
    // Copies what has been written so far without closing anything, so call it after the last
    // close().
    std::string str() const { return out.str(); }

private:
    // Called before each value, key or opening bracket. One flag serves all depths, because
    // closing a container means its parent already holds an element.
    void comma() { if (! first) out << ','; first = false; }
    std::ostringstream out;
    bool first = true;
};
} // namespace

namespace
{
// Writes a key followed by an object, so the caller must have an object open at that point. It is
// shared by the four song summaries and the measured references, which gives them the same shape.
void summary (Json& j, const char* name, const Summary& s)
{
    j.key (name).open();
    j.key ("loudness").number (s.loudness);
    j.key ("truePeak").number (s.truePeak);
    j.key ("bands").list();
    // Bands carry no name in the output: a reader tells them apart by their position, which
    // follows the order of s.bands.
    for (const auto& b : s.bands)
    {
        j.open();
        j.key ("level").number (b.level);
        j.key ("dynamics").number (b.dynamics);
        j.key ("width").number (b.width);
        j.close();
    }
    j.end();
    j.key ("tone").numbers (s.tone);
    j.key ("hasTone").flag (s.hasTone);
    j.key ("width").number (s.width);
    j.close();
}
} // namespace

// The slot is used as an index without a range check, so callers must keep it from 0 to below
// ReferenceBank::numSlots, as both report loops do.
const char* referenceState (const ReferenceBank& bank, int slot)
{
    const auto s = (size_t) slot;
    // The order of the tests matters: a slot with nothing wanted is "empty" whatever the other
    // arrays hold, and a measured reference wins over a recorded problem. A wanted slot with
    // neither also ends as "empty".
    if (! bank.wanted[s])
        return "empty";
    if (bank.references[s] != nullptr)
        return "measured";
    return bank.problems[s] == ReferenceBank::missing      ? "moved or deleted"
         : bank.problems[s] == ReferenceBank::unreadable ? "cannot be read"
                                                          : "empty";
}

namespace
{
// Stable ASCII keys for the kinds, for scripts that read the report.
const char* problemKey (vandle::ProblemKind kind)
{
    // These words are part of the output format, so renaming one breaks scripts that match on it.
    // A new kind needs its own case, or it is reported as "unknown".
    switch (kind)
    {
        case vandle::ProblemKind::truePeakOver: return "truePeakOver";
        case vandle::ProblemKind::clippedSamples: return "clippedSamples";
        case vandle::ProblemKind::bassDropsInMono: return "bassDropsInMono";
        case vandle::ProblemKind::mixDropsInMono: return "mixDropsInMono";
        case vandle::ProblemKind::sideHeavy: return "sideHeavy";
        case vandle::ProblemKind::dcOffset: return "dcOffset";
    }
    return "unknown";
}
} // namespace

std::string reportJson (VandleProcessor* processor, const PlayResult& result,
                        const std::optional<release::Encoder::Results>& release, int referenceSlots)
{
    Json j;
    j.open();
    // Without a processor the reading, the references and the problems are left out entirely, keys
    // included, so scripts should test for the keys and not expect nulls.
    if (processor != nullptr)
    {
        // Taken once and held, so the figures below come from the same reading.
        const auto r = processor->analyser.read();
        summary (j, "song", r.song);
        summary (j, "recent", r.recent);
        summary (j, "sideMix", r.sideMix);
        summary (j, "sideEarlier", r.sideEarlier);
        j.key ("momentary").number (r.momentary);
        j.key ("shortTerm").number (r.shortTerm);
        j.key ("momentaryMax").number (r.momentaryMax);
        j.key ("shortTermMax").number (r.shortTermMax);
        j.key ("range").number (r.range);
        j.key ("hasRange").flag (r.hasRange);
        j.key ("psr").number (r.psr);
        j.key ("vu").numbers (r.vu);
        j.key ("vuMax").numbers (r.vuMax);
        j.key ("rms").numbers (r.rms);
        j.key ("peak").numbers (r.peak);
        j.key ("peakMax").numbers (r.peakMax);
        j.key ("truePeakMax").numbers (r.truePeakMax);
        j.key ("clips").integer (r.clips);
        j.key ("heard").flag (r.heard);
        j.key ("heardFrom").number (r.heardFrom);
        j.key ("heardTo").number (r.heardTo);
        j.key ("missed").integer (r.missed);
        j.key ("worstCorrelation").number (r.worstCorrelation);
        j.key ("worstBandCorrelation").numbers (r.worstBandCorrelation);
        j.key ("truePeakSide").integer (r.truePeakSide);
        j.key ("truePeakAt").number (r.truePeakAt);
        j.key ("correlation").number (r.correlation);
        j.key ("balance").number (r.balance);
        j.key ("spectrumNow").numbers (r.spectrumNow);
        j.key ("bandCorrelation").numbers (r.bandCorrelation);
        j.key ("spectrumAverage").numbers (r.spectrumAverage);
        j.key ("spectrumMax").numbers (r.spectrumMax);
        j.key ("hasAverage").flag (r.hasAverage);
        j.key ("moments").list();
        for (const auto& m : r.moments)
        {
            j.open();
            j.key ("momentary").number (m.momentary);
            j.key ("shortTerm").number (m.shortTerm);
            j.key ("time").number (m.time);
            j.close();
        }
        j.end();
        j.key ("points").list();
        for (const auto& p : r.points)
        {
            j.open();
            j.key ("x").number (p.x);
            j.key ("y").number (p.y);
            j.close();
        }
        j.end();
        j.key ("bounce").open();
        j.key ("valid").flag (r.bounce.valid);
        j.key ("length").number (r.bounce.length);
        j.key ("firstSound").number (r.bounce.firstSound);
        j.key ("endLevel").number (r.bounce.endLevel);
        j.close();
        j.key ("rate").number (r.rate);

        j.key ("references").list();
        // The smaller bound keeps the index inside the bank when more slots are asked for than
        // exist. With 2 asked for, slots 0 and 1 are written; with 0, the list is present but
        // empty.
        for (int slot = 0; slot < std::min (referenceSlots, ReferenceBank::numSlots); ++slot)
        {
            const auto& wanted = processor->bank.wanted[(size_t) slot];
            const auto& reference = processor->bank.references[(size_t) slot];
            j.open();
            j.key ("slot").integer (slot);
            j.key ("file").text (wanted ? wanted->file.getFullPathName().toRawUTF8() : "");
            j.key ("state").text (referenceState (processor->bank, slot));
            // An unmeasured slot gives 0 seconds and a null summary, so use "state" to tell it
            // from a measured one. A reference that is present is expected to have its song too.
            j.key ("seconds").number (reference != nullptr ? reference->song->seconds : 0.0);
            if (reference != nullptr)
                summary (j, "summary", reference->summary);
            else
                j.key ("summary").null();
            j.close();
        }
        j.end();

        // The song check's findings, as the editor's scan makes them from the same records.
        vandle::ScannedSong scanned;
        // The callback does no more than copy into scanned; the search for problems runs on that
        // copy after readSong has returned.
        processor->analyser.readSong ([&] (const vandle::SongMap& map, const vandle::SongLoudness& loudness) {
            vandle::copySong (scanned, map, loudness);
        });
        j.key ("problems").list();
        for (const auto& problem : vandle::findProblems (scanned.seconds))
        {
            j.open();
            j.key ("kind").text (problemKey (problem.kind));
            j.key ("side").integer (problem.side);
            j.key ("value").number (problem.value);
            j.key ("at").number (problem.at);
            j.key ("regions").list();
            for (const auto& region : problem.regions)
            {
                j.open();
                j.key ("from").number (region.from);
                j.key ("to").number (region.to);
                j.close();
            }
            j.end();
            j.close();
        }
        j.end();
    }
    // This does not depend on the processor, so the platforms' results are written even when there
    // is no reading.
    if (release)
    {
        j.key ("release").list();
        // Row and result are paired by index alone, so both arrays must keep the same order.
        // Platforms that are not encoded are listed too, marked by "encoded".
        for (size_t p = 0; p < release::platforms.size(); ++p)
        {
            const auto& row = release::platforms[p];
            const auto& r = release->platforms[p];
            j.open();
            j.key ("name").text (row.name);
            j.key ("label").text (row.label);
            j.key ("encoded").flag (row.encoded);
            // The state goes out as its number, so changing the values behind it changes what
            // scripts read.
            j.key ("state").integer (r.state);
            j.key ("truePeak").number (r.truePeak);
            j.key ("truePeakAt").number (r.truePeakAt);
            j.close();
        }
        j.end();
    }
    // Written in every case, and the only part left when there is neither a processor nor a
    // release result.
    j.key ("host").open();
    j.key ("frames").integer (result.frames);
    j.key ("blocks").integer (result.blocks);
    j.key ("wallSeconds").number (result.wallSeconds);
    j.close();
    j.close();
    return j.str();
}

std::string reportText (VandleProcessor* processor, const PlayResult& result,
                        const std::optional<release::Encoder::Results>& release, int referenceSlots)
{
    std::ostringstream s;
    s << "Played " << result.frames << " frames in " << result.blocks << " blocks (" << result.wallSeconds << " s).";
    if (processor != nullptr)
    {
        const auto r = processor->analyser.read();
        // Formats a figure with one decimal, or a dash when it is not finite or not above the
        // floor. With a floor of -70, -14.26 gives -14.3 while -70 itself gives a dash. Ranges and
        // lengths pass -1 so that a real 0 is shown as 0.0.
        auto value = [] (double v, double floor) -> std::string {
            if (! std::isfinite (v) || v <= floor)
                return "-";
            std::ostringstream o;
            o.setf (std::ios::fixed);
            o.precision (1);
            o << v;
            return o.str();
        };
        s << "\nIntegrated " << value (r.song.loudness, -70.0) << " LUFS, true peak " << value (r.song.truePeak, -100.0)
          << " dBTP, range " << (r.hasRange ? value (r.range, -1.0) : "-") << " LU, missed " << r.missed << " tenths.";
        // Platforms without an encoding are skipped here. A state other than done is worded as a
        // failure, and its peak is not printed.
        if (release)
            for (size_t p = 0; p < release::platforms.size(); ++p)
                if (release::platforms[p].encoded)
                    s << "\n" << release::platforms[p].name << " (" << release::platforms[p].label << "): "
                      << (release->platforms[p].state == release::Encoded::done ? "true peak after encoding " + value (release->platforms[p].truePeak, -100.0) + " dBTP"
                                                                                   : std::string ("could not be encoded"));
        for (int slot = 0; slot < std::min (referenceSlots, ReferenceBank::numSlots); ++slot)
        {
            const auto& wanted = processor->bank.wanted[(size_t) slot];
            const auto& reference = processor->bank.references[(size_t) slot];
            // People count from 1, so slot 0 is shown as Reference 1, whereas the JSON keeps the
            // index from 0.
            s << "\nReference " << slot + 1 << ": " << referenceState (processor->bank, slot);
            if (wanted)
                s << ", " << wanted->file.getFullPathName();
            if (reference != nullptr)
                s << ", " << value (reference->song->seconds, -1.0) << " s, " << value (reference->summary.loudness, -70.0)
                  << " LUFS, true peak " << value (reference->summary.truePeak, -100.0) << " dBTP";
        }
    }
    return s.str();
}

// Gathers the inputs and leaves the making of the report to buildReport. The time is passed in by
// the caller, so the function reads no clock itself.
Report releaseReport (VandleProcessor& processor, const release::Encoder::Results& results, const EarlierMix& mix,
                      double rateHz, juce::Time now)
{
    const auto reading = processor.analyser.read();
    ReportInputs in;
    in.now = now;
    auto& f = in.release;
    f.loudness = reading.song.loudness;
    f.truePeak = reading.song.truePeak;
    f.bounceValid = reading.bounce.valid;
    f.bounceLength = reading.bounce.length;
    f.firstSound = reading.bounce.firstSound;
    f.endLevel = reading.bounce.endLevel;
    f.rate = reading.rate;
    f.hostRate = processor.analyser.hostRate.load();
    f.results = results;
    // When nothing was heard, from and to keep the defaults of the inputs instead of taking over
    // times that mean nothing.
    if (reading.heard)
    {
        f.from = reading.heardFrom;
        f.to = reading.heardTo;
    }
    // Guards the division: with a rate of zero, below zero or NaN the encoded stretch keeps its
    // defaults. At 48000 Hz, a mix.first of 72000 becomes 1.5 s.
    if (rateHz > 0.0)
    {
        f.encodedFrom = (double) mix.first / rateHz;
        f.encodedTo = (double) mix.end / rateHz;
    }
    f.playing = false; // the song has ended: the report is made with the host stopped

    // NaN marks a range that is not there yet; a 0 would pass for a measured one.
    in.range = reading.hasRange ? reading.range : std::numeric_limits<double>::quiet_NaN();
    in.shortTermMax = reading.shortTermMax;
    in.momentaryMax = reading.momentaryMax;
    in.truePeakSide = reading.truePeakSide;
    in.truePeakAt = reading.truePeakAt;

    // The song check as the CHECK tab runs it: copy the records under the song lock, scan after.
    vandle::ScannedSong scanned;
    processor.analyser.readSong ([&] (const vandle::SongMap& map, const vandle::SongLoudness& loudness)
                                 { vandle::copySong (scanned, map, loudness); });
    // The wording is worked out here, so the report receives finished texts and the kind as a
    // plain number, in the order findProblems returned them.
    for (const auto& p : vandle::findProblems (scanned.seconds))
        in.problems.push_back ({ (int) p.kind, VandleProcessor::nameOf (p), problem::valueText (p), problem::placeText (p),
                                 problem::advice (p).why });

    // Compares using the same reading as the figures above. Without a valid comparison the name
    // stays at its default, and an earlier mix gets a fixed label in place of its own name.
    if (const auto compared = processor.against (reading); compared.valid)
        in.comparedName = compared.earlier ? juce::String ("Your earlier mix") : compared.name;
    return buildReport (in);
}
} // namespace host
