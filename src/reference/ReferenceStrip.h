#pragma once

#include "analysis/ReferenceBank.h"
#include "reference/StripGeometry.h"
#include "uikit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class VandleProcessor;
struct EarlierMix;

/** The selected reference song (or the remembered earlier mix) as one row: its name and
    times, the section chips, the level picture with the excerpt and the cursor, and its
    buttons. The sections are moved, resized and added here; every change goes to the bank as
    a whole new set of parts. Message thread only. */
class ReferenceStrip : public juce::Component, public juce::TooltipClient
{
public:
    using Part = vandle::strip::Part;

    /** One pointer gesture from press to release. */
    struct Drag
    {
        Part part = Part::none;
        int section = -1;           // -1 for the whole song
        double from = 0.0, to = 0.0; // the section's span as dragged so far
        double grab = 0.0;          // pointer fraction at the press less the section's start
        bool started = false;       // the gesture has begun to change the section
    };

    /** What the strip showed at its last refresh; a change repaints it. */
    struct Shown
    {
        const Reference* reference = nullptr; // identities only, never dereferenced
        const EarlierMix* earlier = nullptr;
        ReferenceParts parts;
        double from = 0.0, to = 0.0;
        bool measuring = false;
        float cursor = -1.0f; // fraction of what is shown, -1 for none
        bool live = false;
        int problem = 0;
        bool paused = false;
    };

    /** The missing-file message and LOCATE beside it. */
    struct Lost
    {
        juce::String message, path;
        juce::Rectangle<float> text;
        juce::Rectangle<int> locate;
    };

    static inline const juce::Colour pauseVeil { 0xED0D1013 };
    static inline const juce::Colour waiting { 0xFF8B95A3 };
    static inline const juce::Colour chipGround { 0xFF15191E };
    static inline const juce::Colour otherWave { 0xFF4F9F74 };

    explicit ReferenceStrip (VandleProcessor&);
    ~ReferenceStrip() override;

    void mouseMove (juce::MouseEvent const&) override;
    void mouseDown (juce::MouseEvent const&) override;
    void mouseDrag (juce::MouseEvent const&) override;
    void mouseUp (juce::MouseEvent const&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;
    /** The strip's own tooltip at a point: a chip's menu corner or the rest of a chip. */
    juce::String tooltipAt (juce::Point<int>) const;

    /** Refreshes the buttons and the snapshot from the processor and the bank, and repaints
        only when what is shown changed. */
    void update();

    /** A copy of the selected slot's parts; none while the earlier mix is compared or the slot
        wants no song. */
    ReferenceParts parts() const;
    /** The excerpt as fractions, with a gesture in progress applied. */
    juce::Range<double> excerpt() const;
    /** The head's times of the selected reference. */
    juce::String headTimes() const;
    static juce::String clock (double seconds) { return vandle::strip::clock (seconds); }
    int addWidth() const;
    int locateWidth() const;
    void placeAddButton();
    void placeLocateButton();
    Lost lostLayout (juce::File const& file) const;
    Part partAt (juce::MouseEvent const&) const;
    void openSectionMenu (int section);

    /** Applies edit to a copy of the selected slot's parts and hands it to the bank when the
        slot wants a song; refreshes in any case. */
    template <typename Edit>
    void change (Edit&& edit)
    {
        if (auto* wanted = selectedWanted())
        {
            auto copy = wanted->parts;
            edit (copy);
            setParts (std::move (copy));
        }
        update();
    }

    /** The first line of the host-paused veil for a host type, given the framework's
        description of it: the host's short name, "Your DAW" for one it does not know. */
    static juce::String pausedTitleFor (int hostType, juce::String const& description);
    /** The second line: what to do about it, with Logic's own advice. */
    static juce::String pausedHintFor (int hostType);

    juce::String pausedTitle, pausedHint;
    std::function<void()> onLocate; // LOCATE: find a moved song again
    std::function<void (int section, juce::Rectangle<int> corner)> onSectionMenu;

    VandleProcessor& processor;
    face::Button remove, wholeSong, addSection, locate, play;
    Shown shown;
    std::optional<Drag> drag;
    bool tooltips = true;

    /** Whole-strip repaints asked for since construction; every repaint of the strip's own
        goes through repaintStrip, so a test can tell a refresh that changed nothing. */
    int repaints = 0;

private:
    void paintHead (juce::Graphics&, juce::String const& name, juce::String const& times) const;
    void paintWave (juce::Graphics&, std::vector<float> const& overview, juce::Range<double> excerpt,
                    ReferenceParts const& parts) const;
    void paintTimes (juce::Graphics&, juce::Range<double> seconds) const;
    void paintLost (juce::Graphics&, juce::File const& file) const;
    void paintChips (juce::Graphics&, ReferenceParts const& parts) const;
    void paintHandles (juce::Graphics&, juce::Range<double> excerpt) const;
    void paintVeil (juce::Graphics&) const;

    void repaintStrip();
    int slot() const noexcept;
    bool comparingEarlier() const noexcept;
    std::shared_ptr<Reference> selectedReference() const;
    const ReferenceBank::Wanted* selectedWanted() const;
    double songSeconds() const;
    bool measuring() const;
    float nameWidth (juce::String const& name, float room) const;
    ReferenceParts partsWithDrag() const;
    void setParts (ReferenceParts);
    void moveCursorToActiveStart();

    void removeClicked();
    void wholeSongClicked();
    void addSectionClicked();
    void playClicked();

    JUCE_DECLARE_NON_COPYABLE (ReferenceStrip)
};
