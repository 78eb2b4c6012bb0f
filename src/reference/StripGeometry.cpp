/*
 * Converts between song fractions (0..1) and strip units, tells what a point hits, and edits the
 * list of sections. Drawing and hit tests go through the same margin, so what is seen is what is
 * grabbed. The edits keep the sections in order of their starts and keep the active index on the
 * right section; an index of -1 stands for the whole song. During a drag, fitEdge or dragSpan
 * gives a provisional span that excerptOf can show, and dropSection settles a moved section.
 */
#include "reference/StripGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vandle::strip
{
namespace
{
// A stretch of the song that no section covers.
struct Stretch
{
    double from = 0.0, to = 0.0;
    double length() const noexcept { return to - from; }
};

// The free stretches between sections kept in order of their starts.
std::vector<Stretch> freeStretches (const std::vector<ReferenceParts::Section>& sections)
{
    // f is the furthest end met so far. Sections 0.1..0.5, 0.2..0.3 and 0.6..1 give the free
    // stretches 0..0.1 and 0.5..0.6; the max below keeps the short inner section from pulling f
    // back to 0.3.
    std::vector<Stretch> out;
    double f = 0.0;
    for (const auto& s : sections)
    {
        if (s.start > f)
            out.push_back ({ f, s.start });
        f = std::max (f, s.end);
    }
    if (f < 1.0)
        out.push_back ({ f, 1.0 });
    return out;
}

// Puts a section back in order of the starts and makes it the active one.
void insertActive (ReferenceParts& parts, ReferenceParts::Section section)
{
    // The first section that starts later marks the place, so a section with an equal start goes
    // in after the one already there. The index is taken before the insert, which invalidates the
    // iterator.
    const auto at = std::find_if (parts.sections.begin(), parts.sections.end(),
                                  [&] (const auto& s) { return s.start > section.start; });
    parts.active = (int) std::distance (parts.sections.begin(), at);
    parts.sections.insert (at, std::move (section));
}

bool isIndex (const ReferenceParts& parts, int k) noexcept
{
    return k >= 0 && k < (int) parts.sections.size();
}
} // namespace

double xOf (double t, double w) noexcept
{
    // In a strip 428 wide the picture is 400 wide, so fraction 0.5 lies at 14 + 200 = 214.
    return margin + t * (w - 2.0 * margin);
}

double fractionAt (double x, double w) noexcept
{
    const double width = w - 2.0 * margin;
    // Written as a negated test so that a NaN width is turned away along with zero and negative
    // ones.
    if (! (width > 0.0) || ! std::isfinite (x))
        return 0.0;
    return std::clamp ((x - margin) / width, 0.0, 1.0);
}

juce::String clock (double seconds)
{
    if (! std::isfinite (seconds))
        return "0:00";
    const auto n = (long long) std::max (0.0, seconds + 0.5);
    return juce::String (n / 60) + ":" + juce::String (n % 60).paddedLeft ('0', 2);
}

juce::String headTimes (double a, double b, double seconds, bool measuring)
{
    // The length is rounded on its own, not taken from the two rounded times: 10.4 s to 20.6 s
    // reads "0:10 - 0:21" but "(10 s)".
    const auto length = (long long) std::llround ((b - a) * seconds);
    auto text = clock (a * seconds) + " - " + clock (b * seconds) + "  (" + juce::String (length) + " s)";
    if (measuring)
        text << "   Measuring";
    return text;
}

double songSeconds (int frames, double hostRateHz) noexcept
{
    const double rate = std::isfinite (hostRateHz) ? std::max (hostRateHz, 1.0) : 1.0;
    // The floor of 0.001 s keeps later divisions by the song's length finite, even with no frames
    // at all.
    return std::max ((double) std::max (frames, 0) / rate, 0.001);
}

bool Chip::contains (double x, double y) const noexcept
{
    // Half-open on both axes: where two chips touch, the shared x belongs to the right one only.
    return left <= x && x < right && chipTop <= y && y < chipTop + chipHeight;
}

bool Chip::inCorner (double x, double y) const noexcept
{
    return corner <= x && x < right && chipTop <= y && y < chipTop + chipHeight;
}

Chip chipOf (const ReferenceParts::Section& s, double w) noexcept
{
    const double width = w - 2.0 * margin;
    Chip c;
    c.left = s.start * width + margin;
    c.right = c.left + (s.end - s.start) * width;
    // Narrow chips are all corner, so the menu can still be opened.
    c.corner = std::max (c.right - 21.0, c.left);
    return c;
}

int sectionAt (const ReferenceParts& parts, double x, double y, double w) noexcept
{
    if (! (chipTop <= y && y < chipTop + chipHeight))
        return -1;
    // The index test comes first because active is -1 for the whole song, which must not reach the
    // vector.
    if (isIndex (parts, parts.active) && chipOf (parts.sections[(size_t) parts.active], w).contains (x, y))
        return parts.active;
    for (size_t k = 0; k < parts.sections.size(); ++k)
        if (chipOf (parts.sections[k], w).contains (x, y))
            return (int) k;
    return -1;
}

juce::Rectangle<int> cornerRect (const Chip& c) noexcept
{
    // The left edge and the width are rounded separately, so the right edge can differ by a unit
    // from the rounded right end of the chip.
    return { (int) std::lround (c.corner), (int) chipTop, (int) std::lround (std::max (c.right - c.corner, 0.0)),
             (int) chipHeight };
}

Part partAt (double x, double y, double w, std::pair<double, double> excerpt, bool editable) noexcept
{
    // The picture with 2 units of slack on each side: y from 51 - 2 to 51 + 46 + 2, and x from 2
    // to w - 2.
    if (x < 2.0 || y < 49.0 || y >= 99.0 || x >= std::max (w - 4.0, 0.0) + 2.0)
        return Part::none;
    if (! editable)
        return Part::elsewhere;
    const double dA = std::abs (x - xOf (excerpt.first, w));
    const double dB = std::abs (x - xOf (excerpt.second, w));
    // The edges win over the inside, so an excerpt narrower than 24 units can only be grabbed by
    // an edge when pressed between them.
    if (std::min (dA, dB) <= 12.0)
        return dA < dB ? Part::startEdge : Part::endEdge;
    const double t = fractionAt (x, w);
    return excerpt.first <= t && t < excerpt.second ? Part::inside : Part::elsewhere;
}

std::pair<double, double> fitEdge (const ReferenceParts& parts, int k, double p, double q, double seconds) noexcept
{
    if (! isIndex (parts, k))
        return { p, q };
    const auto& self = parts.sections[(size_t) k];
    // Neighbours are judged by the section's stored span, not by the dragged p and q, so a fast
    // drag that jumps past a neighbour is still stopped by it. A section that overlaps the stored
    // span bounds neither side.
    double lower = 0.0, upper = 1.0;
    for (int j = 0; j < (int) parts.sections.size(); ++j)
    {
        if (j == k)
            continue;
        const auto& other = parts.sections[(size_t) j];
        if (other.end <= self.start)
            lower = std::max (lower, other.end);
        if (other.start >= self.end)
            upper = std::min (upper, other.start);
    }
    const double top = std::max (upper, lower);
    // In a 200 s song three seconds are 0.015. In a 2 s song the quotient is 3 / 3 = 1, the whole
    // song, and the room between the neighbours then caps it.
    const double minimum = std::min (minimumSeconds / std::max (minimumSeconds, seconds), top - lower);
    // The start is settled first and the end follows it. With room 0.2..0.5 in a 100 s song the
    // minimum is 0.03: p = 0.49 is held at 0.47 and the end goes to 0.5, while p = 0.4 with q =
    // 0.3 gives 0.4..0.43.
    const double start = p < lower ? lower : std::min (p, top - minimum);
    double end = q < start + minimum ? start + minimum : std::min (q, top);
    end = std::max (end, start);
    return { start, end };
}

std::pair<double, double> dragSpan (double t, double grab, double length) noexcept
{
    // length must be at most 1, or the upper limit falls below 0. A length of 0.2 grabbed 0.1 in,
    // with the pointer at 0.95, gives 0.8..1.
    const double from = t - grab < 0.0 ? 0.0 : std::min (t - grab, 1.0 - length);
    return { from, from + length };
}

void dropSection (ReferenceParts& parts, int k, double c, double d, std::pair<double, double> before, double seconds)
{
    if (! isIndex (parts, k))
        return;
    // Copied before the erase, which would leave a reference dangling. With the section gone from
    // the list, it cannot collide with itself below.
    auto section = parts.sections[(size_t) k];
    parts.sections.erase (parts.sections.begin() + k);
    const double length = d - c;

    // Strict comparisons, so sections that merely touch do not count as overlapping.
    const bool overlaps = std::any_of (parts.sections.begin(), parts.sections.end(),
                                       [&] (const auto& s) { return s.end > c && d > s.start; });
    std::pair<double, double> span { c, d };
    if (overlaps)
    {
        // Stays in force when neither search below finds a stretch.
        span = before;
        const auto stretches = freeStretches (parts.sections);
        // A negative shift means nothing found yet. With another section at 0.3..0.5, a drop at
        // 0.4..0.6 would shift by 0.3 to fit before it but by 0.1 to fit after it, so it lands at
        // 0.5..0.7.
        double bestShift = -1.0;
        for (const auto& s : stretches)
        {
            // clamp needs its lower bound not above its upper one, which a stretch shorter than
            // the section would break.
            if (s.length() < length)
                continue;
            const double start = std::clamp (c, s.from, s.to - length);
            const double shift = std::abs (start - c);
            if (bestShift < 0.0 || shift < bestShift)
            {
                bestShift = shift;
                span = { start, start + length };
            }
        }
        if (bestShift < 0.0)
        {
            // Too long for every gap: fill the usable gap nearest to where it was dropped.
            const double middle = (c + d) * 0.5;
            double bestDistance = -1.0;
            for (const auto& s : stretches)
            {
                if (s.length() * seconds < minimumSeconds)
                    continue;
                const double distance = std::abs ((s.from + s.to) * 0.5 - middle);
                if (bestDistance < 0.0 || distance < bestDistance)
                {
                    bestDistance = distance;
                    span = { s.from, s.to };
                }
            }
        }
    }
    section.start = span.first;
    section.end = span.second;
    insertActive (parts, std::move (section));
}

bool addSection (ReferenceParts& parts, double seconds)
{
    if ((int) parts.sections.size() >= maxSections)
        return false;
    Stretch best;
    double e = 0.0;
    const auto consider = [&] (Stretch candidate) {
        // Strictly longer, so the earlier of two equal stretches wins and the empty stretch
        // between touching sections is never chosen.
        if (candidate.length() > best.length())
            best = candidate;
    };
    for (const auto& s : parts.sections)
    {
        consider ({ e, s.start });
        e = s.end;
    }
    consider ({ e, 1.0 });
    if (best.length() * seconds < minimumSeconds)
        return false;

    juce::StringArray taken;
    for (const auto& s : parts.sections)
        taken.add (s.name);
    // Stays the name when every candidate is taken, so names can repeat.
    juce::String name = ReferenceParts::newNames[0];
    for (const auto& candidate : ReferenceParts::newNames)
        if (! taken.contains (candidate))
        {
            name = candidate;
            break;
        }

    // The three-second test above has turned a song length of zero away, so this does not divide
    // by zero. In a 200 s song with 0.4..1 free, the length is 0.15 and the section lies at
    // 0.625..0.775.
    const double length = std::min (newSeconds / seconds, best.length());
    const double start = best.from + (best.length() - length) * 0.5;
    // The new section starts with the whole song's trim.
    insertActive (parts, { name, start, start + length, parts.wholeTrim });
    return true;
}

bool renameSection (ReferenceParts& parts, int k, juce::String const& name)
{
    if (! isIndex (parts, k))
        return false;
    parts.sections[(size_t) k].name = name;
    return true;
}

bool removeSection (ReferenceParts& parts, int k)
{
    if (! isIndex (parts, k))
        return false;
    parts.sections.erase (parts.sections.begin() + k);
    // Sections after the erased one move down a place, so an active index beyond k must follow. An
    // index before k, or -1, stays as it is.
    if (parts.active == k)
        parts.active = -1;
    else if (parts.active > k)
        --parts.active;
    return true;
}

std::pair<double, double> excerptOf (const ReferenceParts& parts, int dragged, double from, double to) noexcept
{
    if (isIndex (parts, dragged))
        return { from, to };
    if (isIndex (parts, parts.active))
        return { parts.sections[(size_t) parts.active].start, parts.sections[(size_t) parts.active].end };
    return { 0.0, 1.0 };
}

double timeStep (double spanSeconds, double widthPx) noexcept
{
    // Negated so that a NaN span ends here too, with a step of 60, instead of running through the
    // table.
    if (! (spanSeconds > 20.0 * 60.0))
        return spanSeconds <= 60.0 ? 10.0 : spanSeconds <= 300.0 ? 20.0 : 60.0;
    // An earlier mix can span hours: a minute apart, labels would pile onto each other.
    static constexpr double steps[] = { 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 14400.0, 28800.0 };
    // Two hours across 600 units: 300 s would put labels 25 units apart, 600 s puts them 50 apart,
    // so 600 is taken. For 110 hours across 400 units even 28800 s gives only 29, and the formula
    // below rounds 13.2 hours up to 14.
    for (double step : steps)
        if (step / spanSeconds * widthPx >= 48.0)
            return step;
    // Wider apart than the longest step: a step that keeps the labels 48 units apart.
    return std::ceil (48.0 / std::max (widthPx, 1.0) * spanSeconds / 3600.0) * 3600.0;
}
std::vector<TimeLabel> timeLabels (double from, double to, double w, std::function<float (juce::String const&)> const& widthOf)
{
    std::vector<TimeLabel> out;
    // An endless range would keep the loop below from finishing.
    if (! std::isfinite (from) || ! std::isfinite (to))
        return out;
    const double W = w - 2.0 * margin;
    const double span = std::max (to - from, 0.001);
    const double step = timeStep (span, W);
    // Labels sit on multiples of the step, not on the start of the range: from 95 s with a step of
    // 20 the first is at 100 s.
    for (double t = std::ceil (from / step) * step; t <= to; t += step)
    {
        TimeLabel label;
        label.text = clock (t);
        const float width = widthOf (label.text);
        const double x = (t - from) / span * W + margin;
        if (x < 2.0 * margin)
        {
            label.justification = juce::Justification::left;
            label.x = (float) margin;
            label.left = label.x;
        }
        else if (x > W)
        {
            label.justification = juce::Justification::right;
            label.x = (float) (w - margin);
            label.left = label.x - width;
        }
        else
        {
            label.x = (float) x;
            label.left = label.x - width * 0.5f;
        }
        label.right = label.left + width;
        // The end labels are pulled inside the picture and can run into a neighbour.
        if (! out.empty() && label.left < out.back().right + 6.0f)
        {
            // Only a right-justified label may displace its neighbour, and only when two are
            // already placed, so the first label is never removed.
            if (label.justification != juce::Justification::right || out.size() < 2)
                continue;
            out.pop_back();
        }
        out.push_back (std::move (label));
    }
    return out;
}
} // namespace vandle::strip
