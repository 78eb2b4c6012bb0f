#pragma once

#include "meters/Instrument.h"
#include "meters/TargetMenu.h"
#include "uikit/KeptPicture.h"
#include "uikit/Segments.h"

#include <climits>

namespace meter
{
/** Loudness of the song and of now against the chosen target: five tiles, a history of the
    last minute or the whole song, and the momentary and short-term bars. */
class Loudness : public Instrument
{
public:
    /** What the instrument shows, compared on every update: a change repaints it whole. */
    struct Fingerprint
    {
        int64_t moments = 0;
        float lastTime = 0;
        int momentary = INT_MIN, compared = 0, integrated = INT_MIN;
        int aim = -2, custom = 0; // -2: no target has it, so the first update repaints
        bool stopped = false, span = false;
        juce::String label;
        int nowTenth = -1, missed = 0;

        bool operator== (Fingerprint const&) const;
    };

    explicit Loudness (VandleProcessor&);

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintFixed (juce::Graphics&) const override;
    void update (Reading const&) override;
    std::vector<Help> help() const override;

    /** Every repaint goes through here, so a test can count them. */
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

    TargetButton targetButton;
    Fingerprint shown;
    Reading reading;
    std::vector<vandle::SongLoudness::Moment> songColumns;
    int countdown = 0;
    face::Segments selector;

private:
    // What a tile and the history show: a repaint that leaves them as they were copies their
    // kept pictures instead of drawing them again.
    struct TileLook
    {
        juce::String value, unit, line, extra, header;
        juce::uint32 colour = 0;
        int verdict = 0;
        bool missed = false, lamp = false;

        bool operator== (TileLook const&) const = default;
    };
    struct HistoryLook
    {
        int64_t moments = -1;
        float lastTime = 0;
        int songVersion = 0;
        bool span = false;
        int aim = -2, custom = 0;
        bool compared = false, earlier = false;
        double comparedLoudness = 0, comparedTruePeak = 0;
        bool stopped = false;

        bool operator== (HistoryLook const&) const = default;
    };

    void paintTiles (juce::Graphics&);
    void paintHistory (juce::Graphics&);
    void drawHistory (juce::Graphics&, std::pair<double, double>* playhead);
    void paintBar (juce::Graphics&, int index, double value, double maximum) const;
    bool rebuildSong();

    std::array<TileLook, 5> tileLooks;
    std::array<face::KeptPicture, 5> tilePictures;
    HistoryLook historyLook;
    face::KeptPicture historyPicture;
    std::pair<double, double> playheadSpan; // first time and span of the SONG history, for the play line
    int songVersion = 0;                    // counts SONG histories that differed from the one before
};
} // namespace meter
