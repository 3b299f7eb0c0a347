#!/usr/bin/env bash
# Pictures of the desktop application as the GUI tests drive it: the main window
# (empty and with a recording loaded), the stream chooser (also with a row selected from
# the keyboard), the stream setup dialog, the conversion dialog at the end of a run, and
# that dialog showing a quality record's lock timelines, as PNG files.
#
#   tools/screenshots.sh [OUTPUT_DIR]      (default: build/screenshots)
#
# Runs under Xvfb with Qt's xcb platform when xvfb-run is there (installed on demand),
# else on the offscreen platform. Each picture is the window's own rendering.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
TESSEL_WITH_SCREENSHOTS=1 tools/setup-deps.sh

cmake --preset dev -DTESSEL_BUILD_GUI=ON >/dev/null
cmake --build build/dev --target tessel_gui_tests -j 2

mkdir -p "$out"
rm -f "$out"/*.png
test_binary=build/dev/tests/gui/tessel_gui_tests
filter='GuiTest.TheWholeRoadWritesWhatTheCommandLineWrites:GuiInputTest.TheChoosersGridWorksFromTheKeyboard:TimelineView.TheConversionDialogShowsTheTimelinesOfAQualityRecord'
if command -v xvfb-run >/dev/null; then
  TESSEL_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$test_binary" --gtest_filter="$filter"
else
  TESSEL_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen "$test_binary" --gtest_filter="$filter"
fi
ls -1 "$out"/*.png
