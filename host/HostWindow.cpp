// The X error handler below needs the framework's X11 declarations, which its header gives only
// when asked before its first inclusion.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostWindow.h"

#include "editor/VandleEditor.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace host
{
namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// A console program gets Xlib's default error handler, which ends the process at the first
// error, and the framework asks the window manager's WM_STATE even when none runs (as under
// xvfb-run), where that atom does not exist. A GUI program of the framework ignores X errors;
// the host does the same once it opens a window.
int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}
} // namespace

struct OpenWindow::Opened
{
    explicit Opened (VandleProcessor& p) : processor (p), room (p.view.room), mini (p.view.mini)
    {
        processor.view.mini = false;
        processor.view.room = 0;
        editor = std::make_unique<VandleEditor> (processor);
        editor->setSize (1080, 790);
        onScreen = std::getenv ("DISPLAY") != nullptr && juce::XWindowSystem::getInstance()->getDisplay() != nullptr;
        if (onScreen)
        {
            juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        cpuStart = processCpuSeconds();
        threadStart = threadCpuSeconds();
        wallStart = std::chrono::steady_clock::now();
    }

    VandleProcessor& processor;
    const int room;
    const bool mini;
    std::unique_ptr<VandleEditor> editor;
    bool onScreen = false;
    double cpuStart = 0.0, threadStart = 0.0;
    std::chrono::steady_clock::time_point wallStart;
};

OpenWindow::OpenWindow (VandleProcessor& processor) : opened (std::make_unique<Opened> (processor)) {}

OpenWindow::~OpenWindow()
{
    // The editor goes before the processor, as a host closes the window first; the saved
    // state keeps the tab and window the song was played with.
    opened->editor.reset();
    opened->processor.view.room = opened->room;
    opened->processor.view.mini = opened->mini;
}

juce::String OpenWindow::figures() const
{
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - opened->wallStart;
    const double cpu = processCpuSeconds() - opened->cpuStart;
    const double messages = threadCpuSeconds() - opened->threadStart;
    const double w = std::max (wall.count(), 1e-9);
    return "window (METERS, " + juce::String (opened->onScreen ? "on screen, painting" : "off screen, ticks only")
         + "): the process used " + juce::String (100.0 * cpu / w, 1) + "% of one core over "
         + juce::String (w, 1) + " s (audio, analysis and window together); the message thread "
         + juce::String (100.0 * messages / w, 1) + "%; " + juce::String (opened->editor->counts.ticks)
         + " editor ticks";
}
} // namespace host
