#!/usr/bin/env bash
# Installs the build dependencies, then builds and runs every test three times: an
# optimised build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a Release
# build with a second compiler (clang++), all with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh

# The core library must stay free of any GUI toolkit.
if grep -rnE '#include\s*[<"](Q[A-Za-z]+|qt[A-Za-z/]*)' src/; then
  echo "error: src/ includes Qt headers" >&2
  exit 1
fi
# The core below the app layer returns what the operator is to be told (support/notes.h);
# only the front end (src/run, src/dialogs, src/app, gui/, cli/) writes the log, sounds tones and shows boxes.
core_dirs=(src/ch10 src/tmats src/setup src/pcm src/pdbase)
if grep -rnE '#include\s*"support/(log|ui|operator)\.h"|\b(Log(Message|MessageSpaced|Warning|Error|Notes|Start|End)|Beep(Warning|Error|Done)|CurrentUserInterface|MessageBox)\s*\(' \
    "${core_dirs[@]}"; then
  echo "error: the core logs, beeps or shows boxes itself; return notes instead" >&2
  exit 1
fi
jobs=$(nproc)
for preset in dev asan clang; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: tests"
  ctest --preset "$preset" -j "$jobs"
done

# CI also fuzzes every target briefly (tools/fuzz; corpora kept in build/fuzz).
if [[ "${CI:-}" == true ]]; then
  tools/fuzz "${TESSEL_FUZZ_SECONDS:-30}"
fi
