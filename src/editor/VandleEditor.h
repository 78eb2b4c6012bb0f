#pragma once

#include "analysis/Reading.h"
#include "checkrelease/CheckPanel.h"
#include "checkrelease/ReleasePanel.h"
#include "core/PluginProcessor.h"
#include "editor/Layout.h"
#include "editor/ReleaseFeed.h"
#include "editor/ScannedSong.h"
#include "editor/Tabs.h"
#include "meters/MetersPanel.h"
#include "reference/ReferencePanel.h"
#include "uikit/Button.h"
#include "uikit/OltraneLookAndFeel.h"
#include "uikit/ProTopBar.h"
#include "uikit/SRGBLayer.h"
#include "uikit/Segments.h"
#include "uikit/StaticLayer.h"
#include "uikit/WindowSize.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

/** The plug-in's window: a full window scaled to any size and a small fixed one, each drawn on
    a canvas of fixed design size. It reads the processor's published state on a 60 Hz tick and
    posts requests through the processor's functions; the processor never calls it, except
    through the reference bank's change callback, which the editor owns while it lives. */
class VandleEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** A design canvas: every control of one window is its child, so one transform scales the
        whole window. It paints through the editor's function. */
    class Canvas : public juce::Component
    {
    public:
        Canvas() { setOpaque (true); }
        void paint (juce::Graphics& g) override
        {
            if (onPaint)
                onPaint (g);
        }
        std::function<void (juce::Graphics&)> onPaint;
    };

    explicit VandleEditor (VandleProcessor&);
    ~VandleEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Lays out the full canvas for its present size and empties the cached layers. */
    void layoutFull();
    /** Shows one tab: 0 METERS, 1 CHECK, 2 REFERENCE, 3 RELEASE. */
    void setView (int tab);
    /** Shows the small fixed window (true) or the full resizable one (false). */
    void setMini (bool mini);
    /** Brings a tab's cached background up to date for g's pixel scale and draws it. */
    void paintLayer (juce::Graphics&, int tab);
    /** Turns the tooltips of every control on or off. */
    void setTooltips (bool on);

    /** A device row: the four devices with their icons. */
    static face::Segments deviceChoices (float tracking);

    VandleProcessor& proc;
    OltraneLookAndFeel look;
    Canvas fullCanvas, miniCanvas;
    oltrane::surface::ProTopBar fullBar, miniBar;
    Tabs tabs;
    MetersPanel metersPanel;
    CheckPanel checkPanel;
    ReferencePanel referencePanel;
    ReleasePanel releasePanel;
    face::Segments modeRow, deviceRow, miniDeviceRow, miniSourceRow;
    face::Button resetButton, miniButton, offButton, miniResetButton, fullButton, miniOffButton;
    std::array<oltrane::surface::StaticLayer, 4> layers;
    juce::Image miniGround;
    float miniGroundScale = 0.0f;
    juce::Rectangle<int> miniPill;
    juce::Rectangle<float> listenArea;
    juce::Rectangle<float> pill;
    juce::String pillText;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    oltrane::SRGBLayer srgb;
    oltrane::WindowSize windowSize;
    Reading reading;
    int tick = 0;
    int layersDirty = 0;
    vandle::ReleaseHandOff releaseHandOff; // the recording handed to the encoder after a stop
    vandle::ReleaseFeed releaseFeed;
    float canvasScale = 0.0f;
    int seenRevision = 0;

private:
    void paintFull (juce::Graphics&);
    void paintMini (juce::Graphics&);
    void power (bool on);
    void emptyLayer (int tab);
    void scanSong();
    void writeTabResults (const vandle::Comparison&, const vandle::Compared&);
    void placePill (bool listening, bool playing);
    void preDrawLayer();
    void releaseHiddenLayers();

    vandle::ScannedSong scanned; // reused by every scan, so a scan allocates only when the song grew

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandleEditor)
};
