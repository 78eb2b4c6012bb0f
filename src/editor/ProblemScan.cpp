/*
 * Finds problems in a song's per-second measurements and keeps the state with which the check
 * panel shows them. findProblems() runs the detectors; those that work by place flag whole
 * seconds, which regionsOf() joins into stretches. updateCheckModel() then brings a scanned song
 * into the CheckModel, carrying the selection over and stamping the kinds whose stretches grew.
 * isLit() reads those stamps, while playLineX(), playLineColumn() and hearItState() work out what
 * to draw from the values passed to them.
 */
#include "editor/ProblemScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vandle
{
namespace
{
constexpr double truePeakCeiling = 0.891250938; // -1 dBTP
constexpr double loudEnoughShare = 0.0631;      // -12 dB of the song's mean energy per second
// A silent side has no finite ratio; counting it 60 dB below the louder one keeps a one-sided
// mix findable instead of hiding the worst case of all.
constexpr double quieterFloor = 1.0e-6;

bool isHeard (const SongSecond& s) noexcept { return s.tenths > 0; }

// Takes a power, so callers square an amplitude first: 0.5 becomes 0.25, about -6 dB. Zero,
// negative and NaN input all give minus infinity.
double dbOfPower (double power) noexcept
{
    return power > 0.0 ? 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity();
}

// Makes at most one finding of each of the two kinds in a single pass. Both sides share one set of
// peak flags, so the regions do not tell the sides apart; side names only the one with the highest
// peak.
void truePeakAndClips (const std::vector<SongSecond>& seconds, std::vector<Problem>& out)
{
    const auto n = seconds.size();
    std::vector<bool> peakFlags (n, false), clipFlags (n, false);
    double highest = 0.0, highestAt = 0.0;
    int highestSide = -1;
    double firstFlagAt = 0.0; // where a finding whose peaks are all non-finite is placed
    int firstFlagSide = -1;
    double totalClips = 0.0;
    int mostClips = 0;
    size_t mostClipsAt = 0;

    for (size_t s = 0; s < n; ++s)
    {
        const auto& second = seconds[s];
        for (int c = 0; c < 2; ++c)
        {
            const auto peak = second.truePeak[(size_t) c];
            if (! (peak <= truePeakCeiling)) // NaN counts as over
            {
                peakFlags[s] = true;
                // Remembers the first flagged place, because a NaN peak is flagged here but fails
                // the comparison below and so never becomes the highest.
                if (firstFlagSide < 0)
                {
                    firstFlagSide = c;
                    firstFlagAt = second.truePeakAt[(size_t) c];
                }
                // Strictly greater, so among equal peaks the earliest second wins, and the left
                // side within a second.
                if (peak > highest)
                {
                    highest = peak;
                    highestSide = c;
                    highestAt = second.truePeakAt[(size_t) c];
                }
            }
        }
        if (second.clips > 0)
        {
            clipFlags[s] = true;
            totalClips += second.clips;
            if (second.clips > mostClips)
            {
                mostClips = second.clips;
                mostClipsAt = s;
            }
        }
    }

    if (firstFlagSide >= 0)
    {
        Problem p;
        p.kind = ProblemKind::truePeakOver;
        p.value = dbOfPower (highest * highest);
        p.at = highestSide >= 0 ? highestAt : firstFlagAt;
        p.side = highestSide >= 0 ? highestSide : firstFlagSide;
        p.regions = regionsOf (peakFlags);
        out.push_back (std::move (p));
    }
    // The value is the total but the place is the worst second: clips of 2, 5 and 5 in the first
    // three seconds give 12 at second 1.
    if (mostClips >= 1)
    {
        Problem p;
        p.kind = ProblemKind::clippedSamples;
        p.value = totalClips;
        p.at = (double) mostClipsAt;
        p.side = -1;
        p.regions = regionsOf (clipFlags);
        out.push_back (std::move (p));
    }
}

// Slides a ten-second window over the song one second at a time and compares the energy of the two
// sides. The difference keeps its sign until the end, since the sign tells which side is louder.
std::optional<Problem> sideHeavy (const std::vector<SongSecond>& seconds)
{
    constexpr size_t window = 10;
    const auto n = seconds.size();
    if (n < window)
        return std::nullopt;

    double total = 0.0;
    int heard = 0;
    for (const auto& s : seconds)
        if (isHeard (s))
        {
            total += s.energy[0] + s.energy[1];
            ++heard;
        }
    // The least energy a window must hold, scaled from one second to the window's length: a mean
    // of 1.0 per heard second asks for 0.631 over ten seconds. This keeps quiet passages from
    // being judged.
    const double reference = (heard > 0 ? total / heard : 0.0) * loudEnoughShare * (double) window;

    std::vector<bool> flags (n, false);
    std::optional<double> largest;
    size_t largestAt = 0;
    for (size_t w = 0; w + window <= n; ++w)
    {
        double l = 0.0, r = 0.0;
        bool allHeard = true;
        for (size_t s = w; s < w + window && allHeard; ++s)
        {
            allHeard = isHeard (seconds[s]);
            l += seconds[s].energy[0];
            r += seconds[s].energy[1];
        }
        // The comparisons are negated so that NaN energies skip the window as well. Demanding a
        // sum above zero also keeps the ratio below from becoming 0/0.
        if (! allHeard || ! (l + r > 0.0) || ! (l >= 0.0 && r >= 0.0) || ! (l + r >= reference))
            continue;
        const double louder = std::max (l, r);
        // With l = 1 and r = 0, r is raised to 0.000001 and d is 60 dB instead of infinite.
        const double d = 10.0 * std::log10 (std::max (l, quieterFloor * louder) / std::max (r, quieterFloor * louder));
        if (std::abs (d) > 1.5)
        {
            // The whole window is flagged, and overlapping windows merge: hits at 0 and 3 make one
            // region from 0 to 13.
            std::fill (flags.begin() + (std::ptrdiff_t) w, flags.begin() + (std::ptrdiff_t) (w + window), true);
            if (! largest || std::abs (d) > std::abs (*largest))
            {
                largest = d;
                largestAt = w;
            }
        }
    }
    if (! largest)
        return std::nullopt;

    Problem p;
    p.kind = ProblemKind::sideHeavy;
    p.value = std::abs (*largest);
    p.at = (double) largestAt;
    p.side = *largest > 0.0 ? 0 : 1;
    p.regions = regionsOf (flags);
    return p;
}

// Measures a constant offset as the mean sample value over the song, then asks whether the single
// seconds bear it out, so that a few extreme seconds do not make a finding by themselves.
std::optional<Problem> dcOffset (const std::vector<SongSecond>& seconds)
{
    double sl = 0.0, sr = 0.0, m = 0.0;
    for (const auto& s : seconds)
    {
        sl += s.sum[0];
        sr += s.sum[1];
        m += (double) s.samples;
    }
    if (m == 0.0)
        return std::nullopt;

    // Only the side with the larger total is examined; equal totals choose the right.
    const int side = std::abs (sl) > std::abs (sr) ? 0 : 1;
    const double sum = side == 0 ? sl : sr;
    const double dc = std::abs (sum) / m;

    int counted = 0, agreeing = 0;
    for (const auto& s : seconds)
    {
        if (! isHeard (s) || s.samples == 0)
            continue;
        ++counted;
        const double own = s.sum[(size_t) side];
        // A second agrees when its own mean has the same sign as the total and is more than half
        // the song's mean.
        if (sum * own > 0.0 && std::abs (own) / (double) s.samples > 0.5 * dc)
            ++agreeing;
    }
    // The offset must exceed 0.001 of full scale, and of at least ten counted seconds nine tenths
    // must agree: 18 of 20 is enough, 17 is not.
    if (! (dc > 0.001) || counted < 10 || agreeing < 0.9 * counted)
        return std::nullopt;

    Problem p;
    p.kind = ProblemKind::dcOffset;
    p.value = dbOfPower (dc * dc);
    p.at = 0.0;
    p.side = side;
    return p;
}
} // namespace

// Joins runs of set flags into half-open stretches: flags 0, 1, 1, 0, 1 give 1 to 3 and 4 to 5.
// Since runs are taken whole, stretches never touch or overlap.
std::vector<SongRegion> regionsOf (const std::vector<bool>& flags)
{
    std::vector<SongRegion> regions;
    const auto n = flags.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (! flags[i])
            continue;
        auto j = i;
        while (j + 1 < n && flags[j + 1])
            ++j;
        regions.push_back ({ (double) i, (double) (j + 1) });
        i = j;
    }
    return regions;
}

// Compares the mid energy, which is what a mono sum keeps, with mid plus side over three-second
// windows. The two member pointers choose the band, so the bass is held against the bass's own
// mean energy and not that of the whole mix.
std::optional<Problem> dropsInMono (const std::vector<SongSecond>& seconds, ProblemKind kind,
                                    double SongSecond::*mid, double SongSecond::*side)
{
    constexpr size_t window = 3;
    const auto n = seconds.size();
    if (n < window)
        return std::nullopt;

    double total = 0.0;
    int heard = 0;
    for (const auto& s : seconds)
        if (isHeard (s))
        {
            total += s.*mid + s.*side;
            ++heard;
        }
    const double reference = (heard > 0 ? total / heard : 0.0) * loudEnoughShare * (double) window;

    std::vector<bool> flags (n, false);
    std::optional<double> worst;
    size_t worstAt = 0;
    for (size_t w = 0; w + window <= n; ++w)
    {
        double a = 0.0, e = 0.0;
        bool allHeard = true;
        for (size_t s = w; s < w + window && allHeard; ++s)
        {
            allHeard = isHeard (seconds[s]);
            a += seconds[s].*mid;
            e += seconds[s].*mid + seconds[s].*side;
        }
        // A window counts when less than 0.4 of its energy is mid, a drop of about 4 dB. The test
        // for e above zero comes before the division, and NaN fails these tests.
        if (! allHeard || ! (e > 0.0) || ! (e >= reference) || ! (a / e < 0.4))
            continue;
        // Mid 1 of total 4 gives 0.25, about -6 dB. The lower limit stops the drop at -60 dB when
        // there is no mid at all.
        const double v = 10.0 * std::log10 (std::max (0.000001, a / e));
        std::fill (flags.begin() + (std::ptrdiff_t) w, flags.begin() + (std::ptrdiff_t) (w + window), true);
        if (! worst || std::abs (v) > std::abs (*worst))
        {
            worst = v;
            worstAt = w;
        }
    }
    if (! worst)
        return std::nullopt;

    Problem p;
    p.kind = kind;
    p.value = *worst;
    p.at = (double) worstAt;
    p.side = -1;
    p.regions = regionsOf (flags);
    return p;
}

// Gives at most one finding per kind, in the order of ProblemKind, so a kind is enough to
// recognise a finding again after a new scan.
std::vector<Problem> findProblems (const std::vector<SongSecond>& seconds)
{
    std::vector<Problem> problems;
    truePeakAndClips (seconds, problems);
    if (auto p = dropsInMono (seconds, ProblemKind::bassDropsInMono, &SongSecond::bassMid, &SongSecond::bassSide))
        problems.push_back (std::move (*p));
    if (auto p = dropsInMono (seconds, ProblemKind::mixDropsInMono, &SongSecond::mid, &SongSecond::side))
        problems.push_back (std::move (*p));
    if (auto p = sideHeavy (seconds))
        problems.push_back (std::move (*p));
    if (auto p = dcOffset (seconds))
        problems.push_back (std::move (*p));
    return problems;
}

// The order matters: the old selection and the old spans are read before the new ones overwrite
// them.
ModelChange updateCheckModel (CheckModel& model, const ScannedSong& song, uint32_t nowMs, float panelHeight)
{
    ModelChange change;
    const auto oldCount = model.problems.size();
    // selected is 0 even when the list is empty, so the index is checked against the count before
    // it is used.
    const bool hadSelection = model.selected >= 0 && (size_t) model.selected < oldCount;
    const auto keptKind = hadSelection ? model.problems[(size_t) model.selected].kind : ProblemKind::truePeakOver;

    model.problems = song.problems;

    std::array<double, problemKinds> spans {};
    for (const auto& p : model.problems)
    {
        const auto k = (int) p.kind;
        // DC has no regions to measure, and a kind outside the range would index past the array.
        if (k < 0 || k >= problemKinds || p.kind == ProblemKind::dcOffset)
            continue;
        for (const auto& r : p.regions)
            spans[(size_t) k] += r.to - r.from;
    }
    // The first scan stamps nothing, as there are no earlier spans to compare with and every
    // finding would look newly grown.
    if (model.scanned)
    {
        // 0 means "never", so a change stamped at the counter's zero is kept as 1.
        const auto stamp = nowMs == 0 ? 1u : nowMs;
        // Only growth is stamped: a kind going from 3 to 5 seconds is, one going from 5 to 3 is
        // not.
        for (size_t k = 0; k < spans.size(); ++k)
            if (spans[k] > model.spans[k])
                model.changedAt[k] = stamp;
    }
    model.scanned = true;
    model.spans = spans;

    // Falls back to the first finding when the selected kind is gone.
    model.selected = 0;
    if (! model.problems.empty() && hadSelection)
        for (size_t i = 0; i < model.problems.size(); ++i)
            if (model.problems[i].kind == keptKind)
                model.selected = (int) i;

    model.seconds = song.seconds;
    std::vector<const SongPicture*> pictures (model.seconds.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        pictures[i] = model.seconds[i].picture.get();
    // Pictures are compared by address, not content, so a replaced picture object makes the
    // overview stale even if it looks the same. A change in the number of seconds does so too.
    change.overviewStale = pictures != model.pictures || song.olderPass != model.older;
    model.pictures = std::move (pictures);
    model.older = song.olderPass;

    model.heard.assign (model.seconds.size(), false);
    int first = -1, last = -1;
    for (size_t i = 0; i < model.seconds.size(); ++i)
        if (isHeard (model.seconds[i]))
        {
            model.heard[i] = true;
            if (first < 0)
                first = (int) i;
            last = (int) i;
        }
    model.firstSecond = std::max (first, 0);
    // The shown range is at least 60 seconds long: with 5 to 20 heard it ends at 65, not 21. An
    // end of 0 means nothing was heard, and playLineX() then shows no line.
    model.endSecond = first < 0 ? 0 : std::max (last + 1, first + 60);

    const float visible = std::max (0.0f, std::min (panelHeight, 262.0f) - 76.0f);
    // A shorter list must not leave the panel scrolled past its end. At full height 186 units are
    // visible, so five findings allow 5 * 50 - 6 - 186 = 58.
    const float largest = std::max (0.0f, 50.0f * (float) model.problems.size() - 6.0f - visible);
    model.adviceScroll = std::clamp (model.adviceScroll, 0.0f, largest);
    // NaN passes through clamp() unchanged, because its comparisons are all false.
    if (! std::isfinite (model.adviceScroll))
        model.adviceScroll = 0.0f;

    change.countChanged = model.problems.size() != oldCount;
    return change;
}

// While playing, a finding is lit inside one of its regions and for two seconds after its kind
// grew, wherever the song is then. Stopped, nothing is lit.
bool isLit (const Problem& p, const std::array<uint32_t, problemKinds>& changedAt, bool playing, double songTime,
            uint32_t nowMs) noexcept
{
    if (! playing)
        return false;
    if (std::any_of (p.regions.begin(), p.regions.end(),
                     [songTime] (const SongRegion& r) { return r.from <= songTime && songTime < r.to; }))
        return true;
    const auto k = (int) p.kind;
    if (k < 0 || k >= problemKinds)
        return false;
    const auto stamp = changedAt[(size_t) k];
    // Unsigned subtraction stays right when the millisecond counter wraps: a stamp of 0xFFFFFF00
    // read at 0x100 is 512 ms old.
    return stamp != 0 && (uint32_t) (nowMs - stamp) < 2000u;
}

std::vector<bool> litFlags (const CheckModel& model, bool playing, double songTime, uint32_t nowMs)
{
    std::vector<bool> lit (model.problems.size(), false);
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i] = isLit (model.problems[i], model.changedAt, playing, songTime, nowMs);
    return lit;
}

float playLineX (const CheckModel& model, bool playing, double songTime, float panelWidth)
{
    return playLineX (model.firstSecond, model.endSecond, playing, songTime, panelWidth);
}

// Returns -1 for no line, which playLineColumn() turns into an empty column. A NaN time fails the
// range test and ends there too.
float playLineX (int firstSecond, int endSecond, bool playing, double songTime, float panelWidth)
{
    const auto first = (double) firstSecond;
    const auto end = (double) endSecond;
    if (! (endSecond > 0 && playing && first <= songTime && songTime <= end))
        return -1.0f;
    const double screen = std::max (0.0, (double) std::max (panelWidth - 2.0f, 0.0f) - 176.0);
    // At panel width 978 the screen is 800 wide, so second 25 of a range from 0 to 100 lies at 161
    // + 200 = 361. The divisor is at least 1, so an empty range cannot divide by zero.
    return (float) (161.0 + screen * (songTime - first) / std::max (end - first, 1.0));
}

HearIt hearItState (const CheckModel& model, bool placeRequested, bool releaseHeard, bool hearing,
                    ProblemKind hearingKind, bool live)
{
    return hearItState (model.problems, model.selected, placeRequested, releaseHeard, hearing, hearingKind, live);
}

// hearing tells that a place is being played, on that it belongs to the selected finding's kind. A
// release being heard switches both off; enabled follows live alone, even with no findings.
HearIt hearItState (const std::vector<Problem>& problems, int selected, bool placeRequested, bool releaseHeard,
                    bool hearing, ProblemKind hearingKind, bool live)
{
    HearIt h;
    h.hearing = hearing && placeRequested && ! releaseHeard;
    const bool validSelection = selected >= 0 && (size_t) selected < problems.size();
    h.on = h.hearing && validSelection && problems[(size_t) selected].kind == hearingKind;
    h.visible = ! problems.empty();
    h.enabled = live;
    return h;
}

// Gives the left edge and width of the pixels the line covers, five wide from two left of x: 161
// gives 159 and 5. At the panel's right edge the width shrinks: x = 300 in a panel of 300 gives
// 298 and 2.
std::array<int, 2> playLineColumn (float x, int panelWidth)
{
    // Written as a negation so that NaN gives the empty column as well as -1.
    if (! (x >= 0.0f))
        return { 0, 0 };
    const int left = std::max (0, (int) std::nearbyint (x - 2.0f)); // halves to even
    const int right = std::min (left + 5, panelWidth);
    return { left, std::max (0, right - left) };
}
} // namespace vandle
