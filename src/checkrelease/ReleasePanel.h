#pragma once

#include "analysis/Reading.h"
#include "analysis/ReleaseEncoder.h"
#include "checkrelease/ReleaseCards.h"
#include "checkrelease/ReleaseChecks.h"
#include "uikit/Button.h"
#include "uikit/Segments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class VandleProcessor;
struct Reference;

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

    using Check = release::Check;

    /** What the panel last drew, compared and stored as a whole: a change in any field
        repaints the panel, anything else waits for the next repaint. */
    struct Shown
    {
        std::uint64_t generation = 0;
        std::array<int, 4> codes {}; // per platform: 0 host playing, 1 not encoded, 2 failed, 3 encoded
        std::int32_t loudness = 0, truePeak = 0; // tenths of LUFS and dBTP
        bool bounceValid = false;
        std::int32_t bounceLength = 0; // tenths of seconds
        std::int32_t slot = 0;
        bool hasReference = false;
        std::size_t card = 0, selectedCheck = 0;
        bool playing = false;
        std::int32_t from = 0, to = 0; // whole seconds

        bool operator== (const Shown&) const = default;
    };

    /** Where everything sits in a w x h panel; every size is clamped at 0. */
    struct Geometry
    {
        float cardW, listW, plateW, plateH;
        float innerX, innerW, innerH, rowX, rowW, footH, footerY;
        float laneW, laneRegion; // the lanes' width and the height they share

        juce::Rectangle<float> cardArea (std::size_t index) const noexcept;
        juce::Rectangle<float> asPlayed() const noexcept;
        juce::Rectangle<float> checkPlate() const noexcept;
        juce::Rectangle<float> row (std::size_t index) const noexcept;
        /** Lane k of n (1 or 2). */
        juce::Rectangle<float> lane (int k, int n) const noexcept;
        /** The level screen inside a lane's area, where the curve and the marker go. */
        static juce::Rectangle<float> screenOf (juce::Rectangle<float> lane) noexcept;
    };
    static Geometry geometryFor (float w, float h) noexcept;
    Geometry geometry() const noexcept { return geometryFor ((float) getWidth(), (float) getHeight()); }

    explicit ReleasePanel (VandleProcessor&);
    ~ReleasePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** A hidden panel lets its cached surfaces go: at a large window's size on a dense display
        they take tens of megabytes, and showing the tab again draws them once. */
    void visibilityChanged() override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Sets MASTER, STREAM and LOSS from the preview the processor wants or plays. */
    void showHearing();

    /** Repaints the panel when what it shows differs from the last time; true when it did. */
    bool show();

    /** What show() compares: the recorded fields of the members and the processor now. */
    Shown shownNow() const;

    /** The members as the export checks read them, with the processor's transport and rate. */
    release::Figures figures() const;

    /** The five BEFORE YOU EXPORT rows, always in the same order. */
    std::vector<Check> checks() const;

    /** Low 32 bits: the export checks to fix; high 32 bits: the release State. */
    std::uint64_t verdict() const;

    /** "Heard m:ss - m:ss", empty while nothing is heard. */
    juce::String heardText() const;

    /** Draws platform card `index` (a row of release::platforms). */
    void paintCard (juce::Graphics&, std::size_t index) const;

    /** Draws one AS PLAYED lane: levels (0..1, 1 at peakDb after the platform's gain), the play
        text and, when given, the encoding's true-peak marker. */
    void paintLane (juce::Graphics&, juce::Rectangle<float> area, const juce::String& label,
                    const std::vector<float>& columns, double peakDb, const release::Play& play, bool measured,
                    std::optional<release::Encoded> encoded) const;

    std::function<void()> onSave; // SAVE REPORT
    VandleProcessor& processor;
    Summary song = Summary::empty();
    std::array<double, 2> peakMax { -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    Reading::Bounce bounce { false, 0.0, -1.0, -std::numeric_limits<double>::infinity() };
    double rate = 0.0;
    release::Encoder::Results results {};
    double from = 0.0, to = 0.0; // seconds: the heard stretch of the song
    // Seconds of the song the encodings measured (the recording keeps at most 600 s); 0, 0
    // when not known.
    double encodedFrom = 0.0, encodedTo = 0.0;
    std::vector<float> levels;   // at most 1024 columns of sample peak, the largest 1.0
    Shown shown {};
    std::size_t card = 0;        // the selected platform
    std::size_t selectedCheck = 0;
    face::Segments hear;         // "MASTER", "STREAM", "LOSS"; index = release::Hear
    face::Button saveButton;

private:
    // The screens and plates do not change with the figures, but their shadows cost tens of
    // milliseconds at scale 2; they are kept as one image at the display's pixel scale.
    struct Surfaces
    {
        juce::Image image;
        juce::Image opaque;                      // the solid areas without alpha: a plain copy draws them
        std::vector<juce::Rectangle<int>> solid; // panel units; every pixel of image there is opaque
        std::vector<juce::Rectangle<int>> solidPx; // the same in pixels of image
        float scale = 0.0f;
        int width = 0, height = 0, lanes = 0;
        std::size_t card = 0;
    };
    // Everything the panel draws over the surfaces' solid insides, at the display's pixel scale
    // and without alpha. It is drawn again only when something it is drawn from changes, so a
    // paint that changes nothing (the window uncovered, a button above it, a tab shown again)
    // costs one copy of it and of the surfaces' rims.
    struct Content
    {
        juce::Image image;
        std::vector<std::uint64_t> key;  // the bits of everything image was drawn from
        std::shared_ptr<const Reference> reference; // held, so its address in key names only it
    };
    void buildSurfaces (float scale, int lanes);
    static void drawLaneSurface (juce::Graphics&, juce::Rectangle<float> lane);
    static void drawSelection (juce::Graphics&, juce::Rectangle<float> cardArea);
    /** The reference song whose lane is shown: the selected slot's, when measured. */
    std::shared_ptr<const Reference> shownReference() const;
    std::vector<std::uint64_t> contentKey (float scale, int lanes, const Reference*) const;
    /** The figures, texts, lanes and check list, over the surfaces. */
    void paintContent (juce::Graphics&, const Reference*) const;
    void paintTimeLabels (juce::Graphics&) const;
    void paintCardText (juce::Graphics&, std::size_t index) const;
    void paintLaneContent (juce::Graphics&, juce::Rectangle<float> area, const juce::String& label,
                           const std::vector<float>& columns, double peakDb, const release::Play& play, bool measured,
                           std::optional<release::Encoded> encoded) const;

    Surfaces surfaces;
    Content content;
    bool keepsContent (float scale) const noexcept; // small enough to keep a copy of the content

    /** The preview of the selected card that is wanted or playing, if any. */
    std::optional<release::Hear> hearingOfCard() const;
    void clickCard (std::size_t index);

    JUCE_DECLARE_NON_COPYABLE (ReleasePanel)
};
