#!/usr/bin/env bash
# The layer check passes on the project's sources and fails on each kind of wrong include.
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
check="$top/scripts/check-includes"
"$check" "$top/src" >/dev/null || { echo "FAIL: the project's own sources do not pass"; exit 1; }

fails=0
while IFS='|' read -r file line; do
    t=$(mktemp -d)
    cp -r "$top/src" "$t/"
    mkdir -p "$(dirname "$t/src/$file")"
    echo "$line" >> "$t/src/$file"
    if "$check" "$t/src" >/dev/null; then
        echo "FAIL: not caught: $file: $line"
        fails=$((fails + 1))
    fi
    rm -rf "$t"
done <<'CASES'
dsp/Fft.h|#include "core/PluginProcessor.h"
dsp/Fft.h|#include "analysis/Reading.h"
analysis/Reading.h|#include "core/Comparison.h"
platform/AacEncoder.h|#include "core/RequestWord.h"
core/Comparison.h|#include "uikit/Palette.h"
analysis/Reading.h|#include <juce_gui_basics/juce_gui_basics.h>
core/PluginProcessor.cpp|  #include <juce_gui_extra/juce_gui_extra.h>
uikit/Palette.h|#include "editor/VandleEditor.h"
meters/MetersPanel.h|#include "reference/ReferencePanel.h"
checkrelease/CheckPanel.h|#include "meters/MetersPanel.h"
CASES
[ $fails -eq 0 ] || exit 1
echo "every wrong include caught"
