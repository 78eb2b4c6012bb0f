/*
 * Works out scales and rectangles from sizes alone, with no state between calls. fitFullCanvas()
 * turns window pixels into a canvas in design units, layoutFull() divides such a canvas, and
 * viewChangeArea() reads the parts to repaint from the resulting layout.
 */
#include "editor/Layout.h"

#include "uikit/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vandle::layout
{
std::optional<CanvasFit> fitFullCanvas (int widthPx, int heightPx) noexcept
{
    if (widthPx < 1 || heightPx < 1)
        return std::nullopt;
    // The tighter axis sets the scale and the other gains units: 2160 x 1185 pixels allow 2.0 and
    // 1.5, so the scale is 1.5 and the canvas 1440 x 790.
    const double s = std::min ((double) widthPx / designWidth, (double) heightPx / designHeight);
    CanvasFit fit;
    fit.scale = (float) s;
    fit.width = oltrane::roundHalfEven (widthPx / s);
    fit.height = oltrane::roundHalfEven (heightPx / s);
    return fit;
}

std::optional<float> miniScale (int widthPx) noexcept
{
    if (widthPx < 1)
        return std::nullopt;
    return (float) widthPx / (float) miniWidth;
}

int rowWidth (std::vector<float> const& cellWidths) noexcept
{
    return oltrane::roundHalfEven (2.0 + std::accumulate (cellWidths.begin(), cellWidths.end(), 0.0));
}

FullLayout layoutFull (int w, int h, int miniButtonWidth, int resetButtonWidth, int modeRowWidth,
                       int deviceRowWidth) noexcept
{
    w = std::max (w, 0);
    h = std::max (h, 0);
    FullLayout l;
    const int barHeight = std::min (h, 56);
    l.bar = { 0, 0, w, barHeight };
    // rest is the height not yet given away. Each part takes at most rest, so no height goes
    // negative on a small canvas.
    int rest = h - barHeight;
    const int content = std::max (w - 32, 0);

    int gap = std::min (rest, 12);
    int y = barHeight + gap;
    rest -= gap;

    const int tabHeight = std::min (rest, 62);
    l.tabs = { 16, y, content, tabHeight };
    y += tabHeight;
    rest -= tabHeight;

    gap = std::min (rest, 12); // under the tabs: y is now the panels' top
    y += gap;
    rest -= gap;

    // The margin and the row are taken before the panels, which get what remains. At height 790, y
    // is 142 and the row's top 730, leaving the panels 576 after the gap.
    rest -= std::min (rest, 12); // bottom margin
    const int rowHeight = std::min (rest, 48);
    rest -= rowHeight;
    const int rowTop = y + rest;
    l.listenArea = juce::Rectangle<int> (16, rowTop, content, rowHeight).toFloat();
    rest -= std::min (rest, 12); // above the row
    l.panels = { 16, y, content, rest };

    l.rowCentre = rowTop + rowHeight / 2;
    // Buttons and rows keep their fixed heights around rowCentre even when the listening row has
    // shrunk.
    l.miniButton = { 36, l.rowCentre - 14, miniButtonWidth, 28 };
    l.resetButton = { l.miniButton.getRight() + 8, l.rowCentre - 14, resetButtonWidth, 28 };
    // The device row ends 36 units from the canvas's right edge, the mode row 16 before it.
    l.deviceRow = { content - 4 - deviceRowWidth, l.rowCentre - 16, deviceRowWidth, 32 };
    l.modeRow = { l.deviceRow.getX() - 16 - modeRowWidth, l.rowCentre - 16, modeRowWidth, 32 };
    return l;
}

juce::Rectangle<int> viewChangeArea (FullLayout const& l, int canvasWidth, int canvasHeight) noexcept
{
    juce::Rectangle<int> area;
    for (auto r : { l.panels, l.listenArea.toNearestInt() })
        if (! r.isEmpty())
            area = area.isEmpty() ? r : area.getUnion (r);
    return area.getIntersection ({ 0, 0, std::max (canvasWidth, 0), std::max (canvasHeight, 0) });
}
} // namespace vandle::layout
