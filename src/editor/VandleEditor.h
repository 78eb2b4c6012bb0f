#pragma once

#include "analysis/Reading.h"
#include "checkrelease/CheckPanel.h"
#include "checkrelease/ReleasePanel.h"
#include "core/PluginProcessor.h"
#include "editor/HelpMenu.h"
#include "editor/Layout.h"
#include "editor/ReleaseFeed.h"
#include "editor/ReportSaving.h"
#include "editor/ScannedSong.h"
#include "editor/Tabs.h"
#include "editor/TickCounts.h"
#include "editor/Tooltips.h"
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
#include <utility>
#include <vector>

/** The plug-in's window: a full window scaled to any size and a small fixed one, each drawn on
    a canvas of fixed design size. It reads the processor's published state on a 60 Hz tick and
    posts requests through the processor's functions; the processor never calls it, except
    through the reference bank's change callback, which the editor owns while it lives. */
class VandleEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, public juce::Timer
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
    /** Turns the tooltips of every control on or off and keeps the choice for every window. */
    void setTooltips (bool on);
    /** The controls whose tooltip the editor sets, each with its text's entry. */
    std::vector<std::pair<juce::SettableTooltipClient*, vandle::tooltips::Control>> tooltipTargets();

    /** Opens the help menu at the shown window's "?" button. */
    void showHelp();
    /** What the help menu shows now. */
    vandle::help::Situation helpSituation() const;
    /** Carries out a help menu result; 0 and unknown results do nothing. */
    void helpChosen (int result);

    /** One song file with a song extension may be dropped. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** Loads the first dropped file into the selected slot. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** Loads a song into the selected slot and compares with it; the slot's own song again keeps
        its sections and trims. */
    void loadReference (juce::File const& file);
    /** LOAD SONG: a chooser for a song for the selected slot. */
    void chooseReference();
    /** LOCATE: a chooser for the selected slot's moved song. */
    void locateReference();

    // Seams for what opens outside the window, so tests can answer in place of a user. Each
    // callback may arrive after the editor is gone.
    std::function<void (juce::PopupMenu, juce::PopupMenu::Options const&, std::function<void (int)>)> showMenu;
    std::function<void (juce::FileChooser&, int mode, std::function<void (juce::File)>)> launchChooser;
    std::function<bool (juce::String const&)> openDocument;
    juce::File manual = vandle::help::localManual(); // where the installer puts the manual

    /** The release report from the window's own copies: its reading, the release panel's
        figures and the check panel's problems, with what the mix is compared with. */
    Report report() const;
    /** SAVE REPORT: gathers the report, proposes a dated file on the Desktop and, when the user
        picks a place, writes it there safely; a failure shows an alert. */
    void saveReport();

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
    std::unique_ptr<juce::FileChooser> chooser; // the one open chooser; deleted with the editor
    vandle::ReportSaving saving;                // the save chooser, alert and writer SAVE REPORT uses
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
    vandle::TickCounts counts; // what each step of the tick has done

private:
    void paintFull (juce::Graphics&);
    void paintMini (juce::Graphics&);
    void power (bool on);
    void emptyLayer (int tab);
    void scanSong();
    void writeTabResults (const vandle::Comparison&, const vandle::Compared&);
    void placePill (bool listening, bool playing);
    void preDrawLayer();
    void relink (int slot, juce::File const& wantedWhenOpened, juce::File const& found);
    void showCheckLive();
    void releaseHiddenLayers();

    vandle::ScannedSong scanned; // reused by every scan, so a scan allocates only when the song grew

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandleEditor)
};
