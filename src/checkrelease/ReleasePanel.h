#pragma once

#include "analysis/Reading.h"
#include "analysis/ReleaseEncoder.h"
#include "uikit/Button.h"
#include "uikit/Segments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class VandleProcessor;

/** The RELEASE tab: how each platform plays the song, the checks before export and the
    report. The editor's release feed writes the copies below and calls showHearing and show. */
class ReleasePanel : public juce::Component
{
public:
    /** The release state in the high half of verdict(). */
    enum State : std::uint32_t
    {
        ready = 0,
        notMeasured = 1, // the song is at or below -70 LUFS
        hostPlaying = 2,
        encoding = 3,    // an encoded platform has no result yet
        noBounce = 4,    // no offline bounce was measured
    };

    explicit ReleasePanel (VandleProcessor&);
    ~ReleasePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sets MASTER, STREAM and LOSS from the preview the processor wants or plays. */
    void showHearing();

    /** Repaints the panel when what it shows differs from the last time. */
    void show();

    /** Low 32 bits: the export checks that fail; high 32 bits: the release State. */
    std::uint64_t verdict() const;

    std::function<void()> onSave; // SAVE REPORT
    VandleProcessor& processor;
    Summary song = Summary::empty();
    std::array<double, 2> peakMax { -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    Reading::Bounce bounce { false, 0.0, -1.0, -std::numeric_limits<double>::infinity() };
    double rate = 0.0;
    release::Encoder::Results results {};
    double from = 0.0, to = 0.0; // seconds: the heard stretch of the song
    std::vector<float> levels;   // at most 1024 columns of sample peak, the largest 1.0
    std::size_t card = 0;        // the selected platform
    face::Segments hear;         // "MASTER", "STREAM", "LOSS"; index = release::Hear
    face::Button saveButton;

private:
    JUCE_DECLARE_NON_COPYABLE (ReleasePanel)
};
