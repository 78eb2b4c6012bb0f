#pragma once

#include "analysis/SongMap.h"
#include "editor/Problem.h"
#include "editor/ScannedSong.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vandle
{
/** One region per run of set flags, from its first flag to one past its last. */
std::vector<SongRegion> regionsOf (const std::vector<bool>& flags);

/** The mono-drop finding for one pair of energy members: three-second windows of heard
    seconds whose mid share of mid + side is below 0.4, among windows loud enough to matter. */
std::optional<Problem> dropsInMono (const std::vector<SongSecond>& seconds, ProblemKind kind,
                                    double SongSecond::*mid, double SongSecond::*side);

/** Every finding in the seconds, in kind order, at most one per kind. */
std::vector<Problem> findProblems (const std::vector<SongSecond>& seconds);

/** The check panel's model as the scan leaves it, plus what the live state keeps. The panel
    draws it and the report prints it. */
struct CheckModel
{
    std::vector<Problem> problems;
    std::vector<SongSecond> seconds;
    std::vector<const SongPicture*> pictures; // one per second, null for none
    std::vector<bool> older, heard;
    std::array<double, problemKinds> spans {};       // per kind: total length of its regions
    std::array<uint32_t, problemKinds> changedAt {}; // per kind: millisecond counter when its regions last grew; 0 never
    bool scanned = false;
    int selected = 0;
    int firstSecond = 0, endSecond = 0;
    float adviceScroll = 0.0f;
    std::vector<bool> lit;
    float playX = -1.0f;
};

/** What a scan's model update asks of the panel beyond a full repaint. */
struct ModelChange
{
    bool overviewStale = false; // pictures or older-pass flags changed: rebuild the song overview
    bool countChanged = false;  // number of problems changed: the fixed background is stale
};

/** Writes a scan's findings and seconds into the model. nowMs is the 32-bit millisecond
    counter; panelHeight the check panel's height, for the list's scroll limit. */
ModelChange updateCheckModel (CheckModel& model, const ScannedSong& song, uint32_t nowMs, float panelHeight);

/** Per problem: lit while the host plays and the song time is in one of its regions, or for
    2 s after its kind's regions last grew. The counter's unsigned difference survives its wrap. */
std::vector<bool> litFlags (const CheckModel& model, bool playing, double songTime, uint32_t nowMs);

/** The same rule for one problem, given its kinds' growth stamps. */
bool isLit (const Problem& problem, const std::array<uint32_t, problemKinds>& changedAt, bool playing,
            double songTime, uint32_t nowMs) noexcept;

/** x of the play line over the song overview, -1 for none. */
float playLineX (const CheckModel& model, bool playing, double songTime, float panelWidth);
/** The same from the shown song range alone, so the tick needs no copy of the model. */
float playLineX (int firstSecond, int endSecond, bool playing, double songTime, float panelWidth);

/** The HEAR IT button as the live state leaves it. */
struct HearIt
{
    bool on = false;      // its toggle
    bool hearing = false; // the panel's hearing flag after this tick
    bool visible = false, enabled = false;
};

/** HEAR IT: on while the place asked for is still heard and belongs to the selected problem's
    kind; a place that ended or a release preview that replaced it clears `hearing`. */
HearIt hearItState (const CheckModel& model, bool placeRequested, bool releaseHeard, bool hearing,
                    ProblemKind hearingKind, bool live);
/** The same from the problems and the selection alone, so the tick needs no copy of the model. */
HearIt hearItState (const std::vector<Problem>& problems, int selected, bool placeRequested, bool releaseHeard,
                    bool hearing, ProblemKind hearingKind, bool live);

/** The strip to repaint for a play line at x: {left, width}, width 0 when there is none. */
std::array<int, 2> playLineColumn (float x, int panelWidth);
} // namespace vandle
