#pragma once

#include "analysis/SongLoudness.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MixAnalyser;
class ReleasePanel;
class VandleProcessor;
struct Reading;

namespace release
{
class Encoder;
}

namespace vandle
{
/** The level lane of the heard stretch of the song: at most 1024 columns of the tenths' sample
    peaks, the loudest column 1.0; unheard tenths inside the stretch leave their column alone. */
struct ReleaseLanes
{
    double from = 0.0, to = 0.0; // seconds: start of the first and end of the last heard tenth
    std::vector<float> levels;
};

/** Builds the lanes from the song's tenths into `lanes`, reusing its storage. Nothing heard
    gives 0, 0 and no columns. */
void buildReleaseLanes (const SongLoudness::Tenth* tenths, std::size_t count, ReleaseLanes& lanes);

/** SAVE REPORT can be used unless the song is not measured, the host plays or an encoding is
    still running; a missing offline bounce alone does not stop a report. */
bool canSaveReport (std::uint64_t verdict) noexcept;

/** The seconds of the song in a mix handed to the encoder: the recording keeps at most 600 s, so
    a longer song is encoded only in part. */
struct EncodedStretch
{
    std::uint64_t generation = 0; // the mix's generation, as the encoder's results name it; 0 none
    double from = 0.0, to = 0.0;
};

/** Hands the recorded mix to the release encoder when its generation is not the one last
    looked at; `handedGeneration` moves on even when nothing could be handed (nothing recorded,
    no host rate), so the same state is not snapshotted again. Returns whether a mix went over;
    when it did and `stretch` is given, it receives the mix's seconds. */
bool handOffRecording (MixAnalyser& analyser, release::Encoder& encoder, std::uint64_t& handedGeneration,
                       EncodedStretch* stretch = nullptr);

/** When the editor's tick hands the recording to the encoder: at the first tick after the host
    stops, and every 30th tick while it stays stopped. A stop is handed over only once the
    analysis has taken every frame written up to the tick that saw it; before that the
    recording still lacks the last played part and its pending second, and handing it over
    would start an encoding that the next generation cancels at once. */
class ReleaseHandOff
{
public:
    enum class Step
    {
        notDue,    // the host plays, or neither a stop nor the 30th tick asks for it
        unchanged, // due, but the recording is the one last looked at (or none)
        handed     // a new recording went to the encoder
    };

    /** One full-window tick; n is the tick count after its increment and playing the host's
        state read once for the tick. */
    Step tick (MixAnalyser& analyser, release::Encoder& encoder, bool playing, int n);

    /** The decision alone: whether this tick should hand over, given the frames the analysis
        has taken and the frames written so far. */
    bool due (bool playing, int n, std::int64_t framesPut, std::int64_t framesTaken) noexcept;

    std::uint64_t handedGeneration = 0;
    EncodedStretch encoded; // the last mix handed over

private:
    bool pending = false;         // the host played since the last hand-off was due
    std::int64_t waitFor = -1;    // frames the analysis must have taken before a stop hands over
};

/** Feeds the release panel: the song's figures, the encoder's results with the stretch they
    measured, the lanes (only while RELEASE is shown, and rebuilt only when the song records
    changed), the preview state, SAVE REPORT, and a repaint when what it shows changed. */
class ReleaseFeed
{
public:
    void feed (ReleasePanel& panel, VandleProcessor& processor, const Reading& reading, bool shown,
               const EncodedStretch& encoded = {});

private:
    struct Key
    {
        int restarts = -1, pass = -1;
        std::int64_t last = -2;
        bool operator== (const Key&) const = default;
    } built;
    ReleaseLanes lanes;
};
} // namespace vandle
