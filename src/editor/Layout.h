#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// The window's geometry as plain arithmetic: the editor's resized() and layout call these, and
// tests check them without a window. Everything is in design units unless a name says pixels.
namespace vandle::layout
{
inline constexpr int designWidth = 1080, designHeight = 790; // the full window's canvas
inline constexpr int miniWidth = 380, miniHeight = 236;      // the small window's canvas

/** How the full canvas fills a window: one scale for both axes, the canvas widened or
    heightened in design units so the window has no bars. */
struct CanvasFit
{
    float scale = 1.0f;
    int width = designWidth, height = designHeight; // the canvas in design units
};

/** The fit for a window of widthPx x heightPx; nothing for a window under one pixel either way
    (a host may report 0 x 0 before it shows the window), so no transform is ever singular. */
std::optional<CanvasFit> fitFullCanvas (int widthPx, int heightPx) noexcept;

/** The small canvas's scale in a window widthPx wide; nothing under one pixel. */
std::optional<float> miniScale (int widthPx) noexcept;

/** Width of a row of cells laid out from their preferred widths: a 1-unit border each side. */
int rowWidth (std::vector<float> const& cellWidths) noexcept;

/** The parts of the full canvas. */
struct FullLayout
{
    juce::Rectangle<int> bar, tabs, panels;
    juce::Rectangle<float> listenArea;
    int rowCentre = 0;
    juce::Rectangle<int> miniButton, resetButton, modeRow, deviceRow;
};

/** Divides a w x h canvas: top bar, tab row, the panels and the listening row, each taking what
    is left when the canvas is too small for it. The buttons and rows take the given widths. */
FullLayout layoutFull (int w, int h, int miniButtonWidth, int resetButtonWidth, int modeRowWidth,
                       int deviceRowWidth) noexcept;

/** What showing another tab repaints: the panels and the listening row, clipped to the canvas;
    the top bar and the tab row repaint themselves. */
juce::Rectangle<int> viewChangeArea (FullLayout const&, int canvasWidth, int canvasHeight) noexcept;
} // namespace vandle::layout
