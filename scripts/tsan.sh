#!/usr/bin/env bash
# Builds the conformance suite's thread-safety test with ThreadSanitizer in a build directory of its
# own and runs it: the audio thread processes blocks while a UI thread sets every parameter and another
# thread saves and loads the state. Any data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phases.sh

phase "installing what is missing" scripts/install-deps.sh --tests

build=build/tsan
# The sanitizer reaches every target through the build's own flags: the plug-in's code, the framework
# compiled into it and the test alike.
sanitize="-fsanitize=thread -fno-omit-frame-pointer"
# Line tables are all a race report needs (inlined frames included); full debug information made this
# build half as long again. At -O1 the build takes a fifth less processor time than at -O2, and the tests
# ran as long on two cores (110 s against 117 s).
optimise="-O1 -g1 -DNDEBUG"
# The emulations' programs are not forced inline into their device-sample loops (emulations/program_inline.h):
# that buys the plug-in its speed, which a race test does not need, and it was most of this build's time.
programs="-DQELM_PROGRAM_INLINE="
phase "configuring" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSULVETRA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize $programs" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
phase "building" cmake --build "$build" --target sulvetra_conformance_threads -j "$(nproc)"
# This build makes no plug-in, yet configuring lays out an empty bundle for one; without it nothing
# here can be taken for a plug-in a host could load.
rm -rf "$build"/src/Sulvetra_artefacts/*/VST3

binary="$build/tests/sulvetra_conformance_threads"
# A build that lost the sanitizer would pass without looking.
# (grep reads everything: with -q it would stop early and fail the pipeline under pipefail.)
if ! nm -D "$binary" | grep __tsan_ >/dev/null; then
  echo "tsan.sh: $binary is not instrumented" >&2
  exit 1
fi
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The tests side by side: the processing test, and the instances test in two halves of 100 instances
# each, which under the sanitizer take about 90 s apiece where the processing test takes about 40.
# They are selected by their names, and each must have run: a selection that matches nothing passes
# ctest with only a "No tests were found!!!" unless it is told otherwise, and a test renamed would
# silently drop out of a selection by pattern.
instances=conformance.thread_safety_instances.made_on_a_host_thread_while_the_message_thread_runs_save_the_fresh_state
tests=(
  conformance.thread_safety.processing_while_a_ui_thread_sets_every_parameter_and_another_saves_and_loads_state
  "$instances/0"
  "$instances/1"
)
selection="^($(printf '%s\n' "${tests[@]}" | sed 's/[.^$*+?()|\\]/\\&/g' | paste -sd '|'))\$"
results="$build/thread_safety_results.xml"
rm -f "$results"
phase "running the tests" ctest --test-dir "$build" -R "$selection" --no-tests=error --output-on-failure \
  --output-junit "$PWD/$results" -j 2
for test in "${tests[@]}"; do
  if ! grep -F "<testcase name=\"$test\" " "$results" | grep -F 'status="run"' >/dev/null; then
    echo "tsan.sh: $test did not run" >&2
    exit 1
  fi
done
phase_summary "scripts/tsan.sh"
