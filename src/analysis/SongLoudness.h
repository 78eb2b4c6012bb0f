#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vandle
{
/** The song's loudness by place: one record per tenth of a second of song position, replaced
    whenever that place is heard again, so each place counts once with the last thing heard
    there. The song figures (integrated loudness, range, maxima, heard stretch) come from these
    records and are kept up to date as each tenth is written, at a cost that grows only with the
    logarithm of the song's length, so an hour-long bounce stays fast. Analysis thread writes;
    readers copy under the analyser's song lock. */
class SongLoudness
{
public:
    static constexpr int64_t maxTenths = 144000; // four hours

    /** The -70 LUFS absolute gate as a mean-square power. */
    static constexpr double absoluteGatePower = 1.1724653045822981e-7;

    /** 0.1 s of the song at one position. */
    struct Tenth
    {
        double power = 0.0;          // K-weighted mean square of the tenth's 100 ms block
        double momentaryPower = -1.0; // highest 400 ms mean power within the tenth when it and the
                                      // four tenths before it were played in one stretch; -1 otherwise
        std::array<float, 2> truePeak {}; // linear, left and right
        std::array<float, 2> peak {};     // linear sample peak
        std::array<float, 2> vu {};       // highest VU value, linear (1.0 = 0 VU)
        bool hasCorrelation = false;
        std::array<float, 5> correlation { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }; // full band, then the four bands
        int clips = 0;
        int pass = 0; // pass in which the tenth was last written; 0 = never heard
    };

    /** One column of a loudness history, made by the loudness display from the records. */
    struct Moment
    {
        float momentary;  // LUFS, minus infinity when none
        float shortTerm;  // LUFS, minus infinity when none
        float time;       // song seconds of the column's centre
        bool older;       // most of the column was last heard in an earlier pass
    };

    /** What the records say about the heard song. Loudness in LUFS and levels in dB, minus
        infinity for no value; a figure that would not be finite is given as no value. */
    struct Figures
    {
        bool heard = false;
        double heardFrom = 0.0, heardTo = 0.0; // seconds: start of the first, end of the last heard tenth
        double integrated;                     // 400 ms blocks, -70 LUFS and -10 LU gates
        double range = 0.0;                    // LU, valid when hasRange
        bool hasRange = false;
        double momentaryMax, shortTermMax;     // LUFS
        int clips = 0;                         // saturates at the largest int
        std::array<double, 5> worstCorrelation { 1.0, 1.0, 1.0, 1.0, 1.0 };
        std::array<double, 2> vuMax, peakMax, truePeakMax; // dB per channel
        int truePeakSide = -1;                 // 0 left, 1 right, -1 none
        double truePeakAt = -1.0;              // seconds: start of the tenth with the highest true peak

        Figures() noexcept;
    };

    SongLoudness();
    ~SongLoudness();
    SongLoudness (SongLoudness&&) noexcept;
    SongLoudness& operator= (SongLoudness&&) noexcept;

    /** Writes tenth t, replacing what was heard there before. Going back over a tenth already
        written in this pass, by more than one tenth, begins a new pass. The correlation fields
        are kept from before when the tenth has none. Positions outside 0 .. maxTenths - 1 are
        not stored; returns whether the tenth was stored. The given `pass` is ignored. */
    bool write (int64_t t, const Tenth& tenth);

    /** The figures of everything written so far. */
    Figures figures() const;

    const std::vector<Tenth>& tenths() const noexcept { return slots; }
    int pass() const noexcept { return currentPass; }
    int64_t last() const noexcept { return lastWritten; }

private:
    struct Index;
    void refresh (int64_t j);

    std::vector<Tenth> slots;
    int currentPass = 1;
    int64_t lastWritten = -1;
    std::unique_ptr<Index> index; // the figures' running state, kept in step with `slots`
};
} // namespace vandle
