#include "uikit/LabelPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace face
{
namespace
{
// The curve's lowest and highest y between l and r, counting where it crosses l and r; the
// nearer end point when the curve has nothing there.
std::pair<float, float> extentNear (std::vector<juce::Point<float>> const& curve, float l, float r)
{
    float top = std::numeric_limits<float>::infinity();
    float bottom = -top;
    auto take = [&] (float y)
    {
        top = std::min (top, y);
        bottom = std::max (bottom, y);
    };
    auto crossing = [&] (float x)
    {
        for (size_t i = 0; i + 1 < curve.size(); ++i)
        {
            const auto a = curve[i], b = curve[i + 1];
            if (a.x <= x && x <= b.x && b.x > a.x)
            {
                take (a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x));
                return;
            }
        }
    };

    for (auto p : curve)
        if (l <= p.x && p.x <= r)
            take (p.y);
    crossing (l);
    crossing (r);

    if (top > bottom) // nothing near: the end point nearer in x, the last on a tie
    {
        const auto first = curve.front(), last = curve.back();
        take (std::abs (first.x - l) < std::abs (last.x - r) ? first.y : last.y);
    }
    return { top, bottom };
}

bool overlapsGrown (juce::Rectangle<float> box, juce::Rectangle<float> taken)
{
    const auto grown = taken.expanded (6.0f);
    if (! (grown.getWidth() > 0.0f && grown.getHeight() > 0.0f))
        return false;
    return box.getRight() > grown.getX() && grown.getRight() > box.getX() && box.getBottom() > grown.getY()
        && grown.getBottom() > box.getY();
}
} // namespace

std::optional<LabelPlace> placeLabel (juce::Rectangle<float> area, float x0, float x1, float preferredX, bool above,
                                      LabelMetrics m, std::vector<juce::Point<float>> const& curve,
                                      std::vector<juce::Rectangle<float>> const& taken)
{
    if (curve.empty())
        return std::nullopt;
    for (float v : { x0, x1, preferredX, m.width, m.ascent, m.height })
        if (! std::isfinite (v))
            return std::nullopt;

    const auto inner = area.reduced (4.0f);
    const float half = m.width / 2.0f;
    const float lo = x0 + 8.0f + half, hi = x1 - 8.0f - half;
    const float c = lo <= hi ? std::clamp (preferredX, lo, hi) : (x0 + x1) / 2.0f;

    // Every whole-unit centre of the column, then the preferred one, nearest to it first; the
    // stable sort keeps the left one first on a tie.
    std::vector<float> candidates;
    const float start = std::min (lo, hi);
    const auto steps = (size_t) std::clamp (std::floor (hi - start), 0.0f, 100000.0f);
    candidates.reserve (steps + 2);
    for (size_t k = 0; k <= steps; ++k)
        candidates.push_back (start + (float) k);
    candidates.push_back (c);
    std::stable_sort (candidates.begin(), candidates.end(),
                      [c] (float a, float b) { return std::abs (a - c) < std::abs (b - c); });

    for (float x : candidates)
    {
        const auto [top, bottom] = extentNear (curve, x - half - 6.0f, x + half + 6.0f);
        const float baseline = above ? top - 9.0f : bottom + 19.0f;
        const juce::Rectangle<float> box (x - half, baseline - m.ascent, m.width, m.height);

        if (box.getX() < inner.getX() || box.getX() < x0 || box.getRight() > inner.getRight() || box.getRight() > x1
            || box.getY() < inner.getY() || box.getBottom() > inner.getBottom())
            continue;
        const bool solid = box.getWidth() > 0.0f && box.getHeight() > 0.0f;
        if (solid && std::any_of (taken.begin(), taken.end(), [box] (auto t) { return overlapsGrown (box, t); }))
            continue;
        return LabelPlace { { x, baseline }, box };
    }
    return std::nullopt;
}
} // namespace face
