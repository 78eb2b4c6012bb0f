#pragma once

#include "analysis/SongMap.h"
#include "checkrelease/CheckLayout.h"
#include "editor/Problem.h"
#include "checkrelease/ProblemTexts.h"
#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class VandleProcessor;

/** The CHECK tab: the heard song as an overview with one lane per problem, the problem list
    and the advice. The editor's problem scan and live state write the model below; the panel
    paints it and turns its clicks into places to hear. */
class CheckPanel : public juce::Component
{
public:
    explicit CheckPanel (VandleProcessor&);
    ~CheckPanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** A hidden panel lets its cached overview go: showing the tab again draws it once. */
    void visibilityChanged() override;

    /** Draws the advice pane of the selected problem, or the all-clear; paint calls it last. */
    void paintAdvice (juce::Graphics&);

    /** Moves the hover line over the overview to x (-1 for none), repainting both strips. */
    void hover (float x);

    /** The problem whose lane or list card lies under a point, or -1. */
    int problemAt (juce::Point<float>) const noexcept;

    /** HEAR IT: stops the place it started, or hears the selected problem's worst stretch. */
    void hearItClicked();

    /** The panel's geometry at its current size and problem count. */
    check::Layout layout() const noexcept;

    /** The overview screen of a w x h panel holding `problemCount` problems: from x 161 to 16
        units inside the SONG plate, from y 49 down to the lane block, which takes 30 units
        without problems and 26 per problem plus 38 with them. No extent goes below 0. */
    static juce::Rectangle<float> screenFor (float w, float h, int problemCount) noexcept;
    juce::Rectangle<float> screen() const noexcept;

    /** Height of the problem list's window in a panel h high. */
    static float listHeight (float h) noexcept;

    /** x of song time t on a screen `screenWidth` wide that shows seconds first to end; a span
        under one second counts as one, so an empty song never divides by zero. */
    static float xOfTime (double t, float screenWidth, int first, int end) noexcept;

    VandleProcessor& processor;
    std::vector<vandle::Problem> problems;
    std::vector<vandle::SongSecond> seconds;          // the song map's seconds at the last scan
    std::vector<vandle::SongPicture const*> pictures; // one per second, null for none
    std::vector<bool> older;                          // heard mostly in an earlier pass
    std::vector<bool> heard;                          // the second has measured tenths
    juce::Image overview;                             // cached song overview; null = draw again
    float overviewScale = 0.0f;                       // display scale the overview was built at
    std::array<double, vandle::problemKinds> spans {};     // per kind, seconds covered at the last scan
    std::array<uint32_t, vandle::problemKinds> changedAt {}; // per kind, ms counter when its regions grew; 0 never
    bool scanned = false;
    int selected = 0;
    int firstSecond = 0, endSecond = 0; // the shown song range; 0, 0 while nothing was heard
    float adviceScroll = 0.0f;          // the problem list's scroll, 0 or more
    float hoverX = -1.0f;               // x of the hover line, -1 none
    std::vector<bool> lit;              // per problem: highlighted now
    float playX = -1.0f;                // x of the play line, -1 none
    bool hearing = false;               // a HEAR IT hearing runs
    int hearingKind = 0;
    face::Button hearIt;
    std::function<void()> onFixedChange; // the number of problems changed: redraw the cached layer

private:
    void paintSong (juce::Graphics&, const check::Layout&, bool playingNow, double songTime, uint32_t nowMs);
    void paintProblems (juce::Graphics&, const check::Layout&, bool playingNow, double songTime, uint32_t nowMs);

    JUCE_DECLARE_NON_COPYABLE (CheckPanel)
};
