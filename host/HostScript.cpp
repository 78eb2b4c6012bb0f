#include "HostScript.h"

#include <array>
#include <cmath>

namespace host
{
namespace
{
struct Named
{
    const char* name;
    int kind; // Script::Kind
    int value;
};

// Each word names one request and the value it asks for.
constexpr std::array<Named, 17> names { {
    { "mix", 0, 0 }, { "try", 0, 1 }, { "comparison", 0, 2 },
    { "full", 1, 0 }, { "sub-bass", 1, 1 }, { "low-mid", 1, 2 }, { "high-mid", 1, 3 }, { "top", 1, 4 },
    { "stereo", 2, 0 }, { "mono", 2, 1 }, { "side", 2, 2 }, { "left", 2, 3 }, { "right", 2, 4 },
    { "my-room", 3, 0 }, { "phone", 3, 1 }, { "desk", 3, 2 }, { "car", 3, 3 },
} };

std::optional<double> seconds (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return std::nullopt;
    const double x = t.getDoubleValue();
    return std::isfinite (x) ? std::optional<double> (x) : std::nullopt;
}
} // namespace

bool Script::handles (const juce::String& flag)
{
    return flag == "--listen" || flag == "--remember-at" || flag == "--hear-place";
}

bool Script::take (const juce::String& flag, const std::optional<juce::String>& value, juce::String& error)
{
    if (flag == "--listen")
    {
        for (const auto& n : names)
            if (value && *value == n.name)
            {
                listens.push_back ({ (Kind) n.kind, n.value, n.name });
                return true;
            }
        error = "--listen needs one of mix, try, comparison, full, sub-bass, low-mid, high-mid, top, stereo, mono, side, left, right, my-room, phone, desk, car";
        return false;
    }
    if (flag == "--remember-at")
    {
        rememberAt = value ? seconds (*value) : std::nullopt;
        if (! rememberAt)
            error = "--remember-at needs a song time in seconds";
        return rememberAt.has_value();
    }
    const auto from = value ? seconds (value->upToFirstOccurrenceOf (":", false, false)) : std::nullopt;
    const auto to = value && value->contains (":") ? seconds (value->fromFirstOccurrenceOf (":", false, false)) : std::nullopt;
    if (! from || ! to || ! (*from < *to))
    {
        error = "--hear-place needs FROM:TO in song seconds, FROM before TO";
        return false;
    }
    place = std::pair { *from, *to };
    return true;
}

bool Script::listen (VandleProcessor& p, const Listen& what)
{
    switch (what.kind)
    {
        case Kind::source:
            // TRY needs a comparison to take the tone from; asked beforehand, since the audio
            // thread may take the word before it could be looked at afterwards.
            if (what.value == (int) vandle::Source::mixWithTone && ! p.compare (p.analyser.read()).valid)
                return false;
            p.listenTo ((vandle::Source) what.value);
            break;
        case Kind::band: p.listenTo ((vandle::Band) what.value); break;
        case Kind::field: p.listenTo ((vandle::Field) what.value); break;
        case Kind::device: p.listenTo ((vandle::Device) what.value); break;
    }
    return true;
}

void Script::step (VandleProcessor& p, juce::int64 playedFrames, juce::int64 lengthFrames, double rate)
{
    bypassed = bypassed || p.isBypassed();
    // Requests count only once the transport is live: the audio thread has played a part.
    if (! p.live() || playedFrames <= 0 || ! (rate > 0.0))
        return;
    wasLive = true;
    const double now = (double) playedFrames / rate;

    if (rememberAt && ! remembered && now >= *rememberAt)
    {
        remembered = true;
        if (! p.rememberMix())
            faults.add ("nothing was recorded to remember at " + juce::String (*rememberAt) + " s");
    }

    // With a remembered mix asked for, listening waits for it, so the comparison is that mix.
    // TRY, and what follows it, waits until the comparison has been measured; an earlier mix
    // is measured only where it is heard again at the same song times.
    if (! rememberAt || remembered)
        while (listened < listens.size() && listen (p, listens[listened]))
            ++listened;

    // The recording holds whole seconds once they are measured: ask again each turn until it
    // takes, from the time the song has passed the stretch (or its own end).
    if (place && ! placed && (now >= place->second || playedFrames >= lengthFrames))
        placed = p.hearPlace (place->first, place->second, "PLACE " + VandleProcessor::clockOf (place->first));
}

juce::String Script::unfinished() const
{
    auto all = faults;
    // A bypassed processor is never live and takes no request at all: say that, not what the
    // first request would have needed.
    if (! wasLive && ! empty())
    {
        juce::StringArray asked;
        for (const auto& l : listens)
            asked.add (juce::String ("--listen ") + l.name);
        if (rememberAt)
            asked.add ("--remember-at");
        if (place)
            asked.add ("--hear-place");
        all.add (juce::String (bypassed ? "the processor was bypassed" : "the processor never played live")
                 + ", so it took none of " + asked.joinIntoString (", "));
        return all.joinIntoString ("; ");
    }
    if (listened < listens.size())
    {
        if (listens[listened].kind == Kind::source && listens[listened].value == (int) vandle::Source::mixWithTone)
            all.add ("TRY never had a measured comparison to take the tone from (a reference slot, or an earlier mix heard again at the same song times)");
        else
            all.add (juce::String ("--listen ") + listens[listened].name + " was never taken");
    }
    if (rememberAt && ! remembered)
        all.add ("the song ended before --remember-at " + juce::String (*rememberAt));
    if (place && ! placed)
        all.add ("--hear-place: the recording never held " + juce::String (place->first) + " to " + juce::String (place->second) + " s");
    return all.joinIntoString ("; ");
}
} // namespace host
