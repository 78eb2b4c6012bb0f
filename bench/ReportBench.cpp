/*
 * Times the two halves of making a report apart: gathering it from fixed, made-up inputs, then
 * writing an already gathered one to a PDF in the temporary folder.
 */
#include "checkrelease/Report.h"

#include <benchmark/benchmark.h>

// Targets: the report gathered in at most 1 ms, the PDF written in at most 100 ms, under 100 KB.
namespace
{
ReportInputs inputs()
{
    ReportInputs in;
    in.now = juce::Time::getCurrentTime();
    auto& f = in.release;
    f.loudness = -9.4;
    f.truePeak = -0.3;
    f.hostRate = f.rate = 48000;
    f.bounceValid = true;
    f.bounceLength = 200;
    f.firstSound = 0;
    f.endLevel = -20;
    f.to = 200;
    for (auto& p : f.results.platforms)
        p = { 1, 0.2, 65 };
    in.range = 5.1;
    in.shortTermMax = -7.2;
    in.momentaryMax = -5;
    in.truePeakSide = 1;
    // Matches the first place the problems below name: 65 s is 1:05.
    in.truePeakAt = 65;
    for (int i = 0; i < 6; ++i)
        in.problems.push_back ({ i, "Problem", "+0.3 dBTP", "At 1:05 and 2:10",
                                 "The limiter lets the peaks through where the song is loudest; lower its ceiling." });
    in.comparedName = "Other Song";
    in.differenceWords = "+2.1 dB at 120 Hz";
    return in;
}

void buildTheReport (benchmark::State& state)
{
    // Filled once before the loop, so the time is that of buildReport alone.
    const auto in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize (buildReport (in));
}
BENCHMARK (buildTheReport)->Unit (benchmark::kMicrosecond);

void writeThePdf (benchmark::State& state)
{
    // Gathered before the loop, which keeps buildReport out of the PDF's time.
    const auto report = buildReport (inputs());
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrin-bench-report.pdf");
    for (auto _ : state)
        if (! report.writePdf (file))
            state.SkipWithError ("write failed");
    // Must be read before the delete, since a missing file's size is 0; 51200 bytes show as 50.
    state.counters["fileKB"] = (double) file.getSize() / 1024.0;
    file.deleteFile();
}
BENCHMARK (writeThePdf)->Unit (benchmark::kMillisecond);
} // namespace
