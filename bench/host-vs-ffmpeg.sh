#!/usr/bin/env bash
# Times an offline bounce of a ten-minute song through tavrin-host against FFmpeg's own
# loudness meter (ebur128 with true peak) on the same file. Usage: bench/host-vs-ffmpeg.sh [SECONDS]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
host="$top/build/host/tavrin-host_artefacts/RelWithDebInfo/tavrin-host"
seconds="${1:-600}"
song="$(mktemp --suffix=.wav)"
trap 'rm -f "$song"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=110:sample_rate=48000:duration=$seconds" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=$seconds:amplitude=0.2" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a pcm_s24le "$song"

now() { date +%s.%N; }
t0=$(now); "$host" play "$song" >/dev/null; t1=$(now)
ffmpeg -hide_banner -nostats -i "$song" -af ebur128=peak=true -f null - 2>/dev/null; t2=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v s="$seconds" 'BEGIN {
    printf "tavrin-host play: %.2f s (%.0fx real time)\nffmpeg ebur128:   %.2f s (%.0fx real time)\nratio (ours / ffmpeg): %.2f\n",
           b - a, s / (b - a), c - b, s / (c - b), (b - a) / (c - b) }'
