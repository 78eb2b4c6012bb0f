#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace oltrane
{
/** Which sizes the full window may take and which it opens at: a default derived from the
    screen the user works on, a default the user saved, or the size the host restored. The
    editor fills it in and calls open whenever it shows the full window. */
struct WindowSize
{
    juce::AudioProcessorEditor* editor = nullptr; // not owned
    juce::String appName;
    int designWidth = 0;
    int designHeight = 0;
    int minWidth = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    int savedWidth = 0;  // saved default width, 0 = none
    int savedHeight = 0; // saved default height, 0 = none
    bool opened = false;

    /** Reads the saved default, makes the editor resizable with a corner handle, sets the
        limits and sizes it: to width x height when both are at least 1 (a size the host
        restored), else to the default size. */
    void open (int width, int height);

    /** The width the window opens at with no restored size. */
    int defaultWidth() const;
    /** The height the window opens at with no restored size. */
    int defaultHeight() const;
    /** Width and height of the user area of the display under the mouse. */
    std::pair<int, int> usableScreen() const;
};

// The policy as functions of the usable screen (width, height), so it can be checked without
// a display.
int minimumHeight (const WindowSize&) noexcept;
double screenScale (const WindowSize&, std::pair<int, int> usable) noexcept;
std::pair<int, int> screenDefaultSize (const WindowSize&, std::pair<int, int> usable) noexcept;
int defaultWidthFor (const WindowSize&, std::pair<int, int> usable) noexcept;
int defaultHeightFor (const WindowSize&, std::pair<int, int> usable) noexcept;
/** The size open gives for a restored width x height (0 x 0 when none was restored). */
std::pair<int, int> openingSize (const WindowSize&, int width, int height, std::pair<int, int> usable) noexcept;
} // namespace oltrane
