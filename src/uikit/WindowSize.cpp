/*
 * Works out the limits and the opening size of a plug-in window. open reads the saved size, then
 * openingSize takes the requested size, the saved one or one scaled from the screen, in that
 * order, and clamps the first two to limits that depend on the screen. The free functions take the
 * usable area as an argument; the WindowSize members fetch it from the desktop.
 */
#include "uikit/WindowSize.h"

#include "uikit/Prefs.h"
#include "uikit/Rounding.h"

namespace oltrane
{
namespace
{
// Room kept below the window for the host's own title bar and controls.
constexpr double hostChrome = 118.0;

int clampTo (int value, int low, int high) noexcept { return value < low ? low : (value > high ? high : value); }

int widthLimit (const WindowSize& ws, std::pair<int, int> usable) noexcept
{
    // The outer max lets minWidth win on a screen narrower than it, which also keeps low <= high
    // for clampTo.
    return std::max (ws.minWidth, std::min (ws.maxWidth, usable.first));
}

int heightLimit (const WindowSize& ws, std::pair<int, int> usable) noexcept
{
    // A usable height of 900 leaves 782 for the window; minimumHeight wins when it is larger.
    return std::max (minimumHeight (ws), std::min (ws.maxHeight, roundHalfEven (usable.second - hostChrome)));
}
} // namespace

int minimumHeight (const WindowSize& ws) noexcept
{
    return ws.designWidth > 0 ? roundHalfEven ((double) ws.minWidth * ws.designHeight / ws.designWidth) : 0;
}

double screenScale (const WindowSize& ws, std::pair<int, int> usable) noexcept
{
    if (ws.designWidth <= 0 || ws.designHeight <= 0)
        return 1.0;
    // With a 1000 x 600 design on a 1440 x 900 area, the width allows 0.864 and the height (540 -
    // 118) / 600 = 0.703, so 0.703 is used. On small screens the lower bound of 0.7 may exceed
    // what this share of the screen allows.
    const auto s = std::min (0.6 * usable.first / ws.designWidth, (0.6 * usable.second - hostChrome) / ws.designHeight);
    return std::clamp (s, 0.7, 1.0);
}

std::pair<int, int> screenDefaultSize (const WindowSize& ws, std::pair<int, int> usable) noexcept
{
    const auto width = std::max (ws.minWidth, roundHalfEven (screenScale (ws, usable) * ws.designWidth));
    // The height follows the final width, not the scale, so the design's proportion holds: 703
    // wide gives 422.
    const auto height = ws.designWidth > 0 ? roundHalfEven ((double) ws.designHeight * width / ws.designWidth) : 0;
    return { width, height };
}

int defaultWidthFor (const WindowSize& ws, std::pair<int, int> usable) noexcept
{
    if (ws.savedWidth <= 0)
        return screenDefaultSize (ws, usable).first;
    return clampTo (ws.savedWidth, ws.minWidth, widthLimit (ws, usable));
}

int defaultHeightFor (const WindowSize& ws, std::pair<int, int> usable) noexcept
{
    // Judged apart from savedWidth: one may be saved while the other comes from the screen.
    if (ws.savedHeight <= 0)
        return screenDefaultSize (ws, usable).second;
    return clampTo (ws.savedHeight, minimumHeight (ws), heightLimit (ws, usable));
}

std::pair<int, int> openingSize (const WindowSize& ws, int width, int height, std::pair<int, int> usable) noexcept
{
    // One missing dimension discards both: 800 x 0 opens at the default size.
    if (width < 1 || height < 1)
        return { defaultWidthFor (ws, usable), defaultHeightFor (ws, usable) };
    return { clampTo (width, ws.minWidth, widthLimit (ws, usable)),
             clampTo (height, minimumHeight (ws), heightLimit (ws, usable)) };
}

std::pair<int, int> WindowSize::usableScreen() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Without a display, the largest width and its design-proportional height take the place of
    // the screen.
    if (displays.displays.isEmpty())
        return { maxWidth, designWidth > 0 ? roundHalfEven ((double) maxWidth * designHeight / designWidth) : 0 };

    auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (scale != 1.0f)
        mouse /= scale;
    // Falls back to the nearest display, and to the main one when there is none.
    const auto* display = displays.getDisplayForPoint (mouse.roundToInt());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return { maxWidth, designWidth > 0 ? roundHalfEven ((double) maxWidth * designHeight / designWidth) : 0 };
    return { roundHalfEven (display->userArea.getWidth()), roundHalfEven (display->userArea.getHeight()) };
}

int WindowSize::defaultWidth() const { return defaultWidthFor (*this, usableScreen()); }
int WindowSize::defaultHeight() const { return defaultHeightFor (*this, usableScreen()); }

void WindowSize::open (int width, int height)
{
    // Read before openingSize, which falls back on these when no size is passed in.
    savedWidth = surface::Prefs::getInt (appName, "windowWidth", 0);
    savedHeight = surface::Prefs::getInt (appName, "windowHeight", 0);

    if (editor != nullptr)
    {
        editor->setResizable (true, true); // adds the corner handle only when it is missing
        // Any proportion within the limits: the editor scales its canvas by the smaller ratio.
        if (auto* constrainer = editor->getConstrainer())
            constrainer->setFixedAspectRatio (0.0);
        editor->setResizeLimits (minWidth, minimumHeight (*this), maxWidth, maxHeight);
        const auto [w, h] = openingSize (*this, width, height, usableScreen());
        editor->setSize (w, h);
    }
    opened = true;
}
} // namespace oltrane
