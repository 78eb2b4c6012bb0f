// The host's pictures of the window after a song with known faults and its release encodings:
// the CHECK tab shows a card for each fault and the RELEASE tab the four platforms with their
// true peaks. Probed where the panels' layouts put things, with the expected words drawn by the
// same fonts, so only the place and the colour of the text are checked, never a stored picture.
#include "HostShots.h"
#include "SongPlayer.h"

#include "checkrelease/CheckLayout.h"
#include "checkrelease/ProblemTexts.h"
#include "checkrelease/ReleaseCards.h"
#include "checkrelease/ReleasePanel.h"
#include "core/PluginProcessor.h"
#include "editor/Layout.h"
#include "editor/ProblemScan.h"
#include "editor/ScannedSong.h"
#include "support/TempFolder.h"
#include "uikit/Drawing.h"
#include "uikit/HouseFonts.h"
#include "uikit/Palette.h"
#include "uikit/UiTest.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using J = juce::Justification;
constexpr double rate = 48000.0;

// 12 s with faults the song check finds: the left side 6 dB heavier, a 55 Hz bass in anti-phase,
// a DC offset on the left and two clipped bursts (which also peak over -1 dBTP).
juce::AudioBuffer<float> faultySong()
{
    const int frames = 12 * (int) rate;
    juce::AudioBuffer<float> audio (2, frames);
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i)
    {
        const float bass = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / rate);
        audio.setSample (0, i, 0.3f * noise (random) + bass + 0.004f);
        audio.setSample (1, i, 0.15f * noise (random) - bass);
    }
    for (const int at : { 3 * (int) rate, 8 * (int) rate })
        for (int i = at; i < at + 100; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 1.0f);
    return audio;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 12 && std::abs (a.getGreen() - b.getGreen()) <= 12
        && std::abs (a.getBlue() - b.getBlue()) <= 12;
}

// Share of the pixels that the font fills solidly for `text` at (x, baseline) of the panel that
// have `colour` in the shot, within a pixel. Well below 1 when the text is another, sits
// elsewhere or has another colour.
double textShows (const juce::Image& shot, float scale, juce::Point<float> panel, const juce::String& text, float x,
                  float baseline, juce::Colour colour, const juce::Font& font, J justification, float tracking)
{
    const float left = face::textStart (font, text, x, justification, tracking);
    const auto box = juce::Rectangle<float> (left - 2.0f, baseline - font.getAscent() - 2.0f,
                                             face::trackedExtent (font, text, tracking) + 4.0f, font.getHeight() + 4.0f)
                         .translated (panel.x, panel.y)
                         .transformedBy (juce::AffineTransform::scale (scale))
                         .getSmallestIntegerContainer()
                         .getIntersection (shot.getBounds());
    if (box.isEmpty())
        return 0.0;
    juce::Image mask (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (mask);
        g.addTransform (juce::AffineTransform::translation (panel.x, panel.y)
                            .scaled (scale)
                            .translated ((float) -box.getX(), (float) -box.getY()));
        face::textAt (g, text, x, baseline, juce::Colours::white, font, justification, tracking);
    }
    // The window's own scaling may place a glyph one pixel off from this drawing of it.
    double best = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            int solid = 0, matched = 0;
            for (int y = 0; y < box.getHeight(); ++y)
                for (int xx = 0; xx < box.getWidth(); ++xx)
                    if (mask.getPixelAt (xx, y).getAlpha() == 0xff)
                    {
                        ++solid;
                        matched += near (shot.getPixelAt (box.getX() + xx + dx, box.getY() + y + dy), colour) ? 1 : 0;
                    }
            best = std::max (best, solid > 0 ? (double) matched / solid : 0.0);
        }
    return best;
}

class HostShots : public ::testing::Test
{
protected:
    juce::File dir = testing_support::freshTempFolder ("tavrin-shots-test");
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace

TEST_F (HostShots, CheckAndReleasePicturesShowTheFaultsAndTheTruePeaks)
{
    uitest::needGui();
    const auto songFile = dir.getChildFile ("faults.wav");
    ASSERT_TRUE (writeFloatWav (songFile, faultySong()));

    // As `tavrin-host play SONG --release --shots DIR` runs it.
    VandleProcessor processor;
    juce::String error;
    auto reader = host::openSong (songFile, error);
    ASSERT_NE (reader, nullptr) << error;
    host::play (processor, *reader, {}, {});
    host::drain (processor.analyser);
    const auto mix = processor.analyser.snapshot();
    ASSERT_NE (mix, nullptr);
    processor.encoder.handOver (mix, rate);
    const auto results = host::waitForRelease (processor.encoder, mix->generation);
    ASSERT_TRUE (results.has_value());
    const auto shots = dir.getChildFile ("shots");
    ASSERT_FALSE (host::writeShots (processor, shots, error).isEmpty()) << error;

    // What the tabs should show: the song check's findings and each platform's card.
    vandle::ScannedSong scanned;
    processor.analyser.readSong ([&] (const vandle::SongMap& map, const vandle::SongLoudness& loudness)
                                 { vandle::copySong (scanned, map, loudness); });
    const auto problems = vandle::findProblems (scanned.seconds);
    juce::Array<int> kinds;
    for (const auto& p : problems)
        kinds.add ((int) p.kind);
    for (const auto kind : { vandle::ProblemKind::clippedSamples, vandle::ProblemKind::dcOffset, vandle::ProblemKind::sideHeavy, vandle::ProblemKind::bassDropsInMono })
        EXPECT_TRUE (kinds.contains ((int) kind)) << "kind " << (int) kind << " not found in the song";

    release::Figures figures;
    const auto reading = processor.analyser.read();
    figures.loudness = reading.song.loudness;
    figures.truePeak = reading.song.truePeak;
    figures.results = *results;

    const auto panel = vandle::layout::layoutFull (vandle::layout::designWidth, vandle::layout::designHeight, 0, 0, 0, 0)
                           .panels.getPosition()
                           .toFloat();
    const auto mono12 = oltrane::ui::monoFont (12.0f), mono13 = oltrane::ui::monoFont (13.0f);
    const auto sans12 = oltrane::ui::sansFont (12.0f), sans13 = oltrane::ui::sansFont (13.0f);
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        const auto s = (float) scale;
        const auto check = juce::ImageFileFormat::loadFrom (shots.getChildFile ("check@" + juce::String (scale) + "x.png"));
        const auto release = juce::ImageFileFormat::loadFrom (shots.getChildFile ("release@" + juce::String (scale) + "x.png"));
        ASSERT_EQ (check.getWidth(), vandle::layout::designWidth * scale);
        ASSERT_EQ (release.getWidth(), vandle::layout::designWidth * scale);

        // Each card in the list window: its dot, its name and its value in the fault's colour.
        const auto l = check::layoutFor (1048.0f, 576.0f, (int) problems.size());
        const auto window = l.listWindow();
        int shown = 0;
        for (size_t i = 0; i < problems.size(); ++i)
        {
            const auto& p = problems[i];
            const auto card = l.card ((int) i, 0.0f);
            if (card.getBottom() > window.getBottom())
                break;
            ++shown;
            SCOPED_TRACE (VandleProcessor::nameOf (p));
            const auto accent = p.kind == vandle::ProblemKind::sideHeavy ? juce::Colours::white : face::over;
            const auto dot = (juce::Point<float> (26.0f, card.getY() + 13.0f) + panel) * s;
            EXPECT_TRUE (near (check.getPixelAt ((int) dot.x, (int) dot.y), accent));
            EXPECT_GT (textShows (check, s, panel, VandleProcessor::nameOf (p), 43.0f, card.getY() + 17.5f, face::ink, sans13, J::left, 0.0f), 0.9);
            EXPECT_GT (textShows (check, s, panel, problem::valueText (p), 351.0f, card.getY() + 17.5f, accent, mono13, J::right, 0.0f), 0.9);
        }
        EXPECT_GE (shown, 3); // the list window holds three whole cards and a part of the fourth

        // The four cards with their names and their true peaks, red above the platform's limit.
        const auto geo = ReleasePanel::geometryFor (1048.0f, 576.0f);
        for (size_t i = 0; i < release::platformCount; ++i)
        {
            SCOPED_TRACE (release::platforms[i].name);
            const auto area = geo.cardArea (i);
            const auto text = release::cardText (i, figures);
            ASSERT_TRUE (text.truePeak.endsWith (" dBTP")) << text.truePeak;
            EXPECT_GT (textShows (release, s, panel, release::platforms[i].name, area.getX() + 16.0f, 24.5f, face::ink, sans12, J::left, 1.6f), 0.9);
            EXPECT_GT (textShows (release, s, panel, text.truePeak, area.getX() + area.getWidth() - 16.0f, 80.5f,
                                  text.over ? face::over : face::dim, mono12, J::right, 0.0f),
                       0.9);
        }
    }
}
