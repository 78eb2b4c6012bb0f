#include "meters/Instrument.h"

namespace meter
{
Instrument::Instrument (VandleProcessor& p) : processor (p)
{
    // Live parts are drawn over the editor's cached layer, which shows through.
    setOpaque (false);
}

Instrument::~Instrument() = default;

void Instrument::paintFixed (juce::Graphics&) const {}

void Instrument::update (Reading const&) {}

std::vector<Instrument::Help> Instrument::help() const { return {}; }

juce::String Instrument::getTooltip()
{
    // The desktop's mouse position in this instrument's coordinates, to the nearest unit.
    return helpAt (help(), getMouseXYRelative());
}

juce::String helpAt (std::vector<Instrument::Help> const& areas, juce::Point<int> point)
{
    const auto p = point.toFloat();
    for (auto const& h : areas)
        if (p.x >= h.area.getX() && p.y >= h.area.getY() && p.x < h.area.getRight() && p.y < h.area.getBottom())
            return h.text;
    return {};
}
} // namespace meter
