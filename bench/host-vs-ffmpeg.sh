#!/usr/bin/env bash
# Times an offline bounce of a ten-minute song through tavrin-host against FFmpeg's own
# loudness meter (ebur128 with true peak) on the same file, in turns, and prints each run, the
# fastest runs and the medians: on a shared machine single runs swing with the neighbours, and
# one run of a pair may get a core the host slows while the other does not. The fastest run of
# each is the one least disturbed.
# Usage: bench/host-vs-ffmpeg.sh [SECONDS] [RUNS]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
host="$top/build/host/tavrin-host_artefacts/RelWithDebInfo/tavrin-host"
seconds="${1:-600}"
runs="${2:-5}"
song="$(mktemp --suffix=.wav)"
trap 'rm -f "$song"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=110:sample_rate=48000:duration=$seconds" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=$seconds:amplitude=0.2" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a pcm_s24le "$song"

now() { date +%s.%N; }
for ((run = 1; run <= runs; ++run)); do
    t0=$(now); "$host" play "$song" >/dev/null; t1=$(now)
    ffmpeg -hide_banner -nostats -i "$song" -af ebur128=peak=true -f null - 2>/dev/null; t2=$(now)
    echo "$t0 $t1 $t2"
done | awk -v s="$seconds" '
    { ours[NR] = $2 - $1; theirs[NR] = $3 - $2; ratio[NR] = ours[NR] / theirs[NR]
      printf "run %d: tavrin-host play %.2f s (%.0fx real time), ffmpeg ebur128 %.2f s (%.0fx), ratio %.2f\n",
             NR, ours[NR], s / ours[NR], theirs[NR], s / theirs[NR], ratio[NR] }
    function median(a, n,   i, j, t) {
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    function fastest(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; ++i) if (a[i] < m) m = a[i]; return m }
    END { n = NR
          printf "fastest: tavrin-host play %.2f s, ffmpeg ebur128 %.2f s, ratio %.2f\n", fastest(ours, n), fastest(theirs, n), fastest(ours, n) / fastest(theirs, n)
          printf "median: tavrin-host play %.2f s, ffmpeg ebur128 %.2f s\n", median(ours, n), median(theirs, n)
          printf "ratio (ours / ffmpeg), median of the runs: %.2f\n", median(ratio, n) }'
