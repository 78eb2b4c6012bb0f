#include "HostShots.h"

#include "core/PluginProcessor.h"
#include "editor/VandleEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace host
{
namespace
{
// A host whose transport stopped at the song's end: it keeps calling the plug-in with silence,
// so the window shows a stopped host rather than one that paused the plug-in.
struct StoppedHead final : juce::AudioPlayHead
{
    juce::int64 at = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying (false);
        position.setTimeInSamples (at);
        return position;
    }
};

// A few ticks, each after a block as a host's message thread would see them: the first scans,
// the sixth writes the tab results, the rest pre-draw layers.
void tickAWhile (VandleEditor& editor, VandleProcessor& processor)
{
    StoppedHead head;
    head.at = (juce::int64) ((double) processor.analyser.songSeconds().size() * processor.getSampleRate());
    processor.setPlayHead (&head);
    // A bounce has ended: the host is back in real time, as after any offline render.
    const bool offline = processor.isNonRealtime();
    processor.setNonRealtime (false);
    juce::AudioBuffer<float> silence (2, std::max (1, processor.getBlockSize()));
    juce::MidiBuffer midi;
    for (int i = 0; i < 12; ++i)
    {
        silence.clear();
        processor.processBlock (silence, midi);
        editor.timerCallback();
    }
    processor.setPlayHead (nullptr);
    processor.setNonRealtime (offline);
}

bool save (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}
} // namespace

juce::Array<juce::File> writeShots (VandleProcessor& processor, const juce::File& folder, juce::String& error)
{
    juce::Array<juce::File> written;
    if (! folder.createDirectory())
    {
        error = "cannot make the folder " + folder.getFullPathName();
        return {};
    }
    const int room = processor.view.room;
    const bool mini = processor.view.mini;
    const int width = processor.view.width.load(), height = processor.view.height.load();
    processor.view.mini = false;
    {
        VandleEditor editor (processor);
        editor.setSize (1080, 790);
        static constexpr const char* names[] { "meters", "check", "reference", "release" };
        for (int tab = 0; tab < 4; ++tab)
        {
            editor.tabs.onChange (tab); // as a click: shows the tab and runs one tick
            tickAWhile (editor, processor);
            for (int scale : { 1, 2 })
            {
                // The layers are drawn at the snapshot's pixel scale, as on a display of that density.
                const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, (float) scale);
                const auto file = folder.getChildFile (juce::String (names[tab]) + "@" + juce::String (scale) + "x.png");
                if (! save (image, file))
                {
                    error = "cannot write " + file.getFullPathName();
                    return {};
                }
                written.add (file);
            }
        }
        editor.setMini (true);
        tickAWhile (editor, processor);
        const auto file = folder.getChildFile ("small.png");
        if (! save (editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f), file))
        {
            error = "cannot write " + file.getFullPathName();
            return {};
        }
        written.add (file);
    }
    processor.view.room = room;
    processor.view.mini = mini;
    processor.view.width.store (width);
    processor.view.height.store (height);
    return written;
}
} // namespace host
