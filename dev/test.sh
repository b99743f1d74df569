#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for a
# bounded time, then the whole suite (GUI tests under Xvfb, sound through a
# file-backed ALSA device). The build configurations are CMakePresets.json's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages

# Sound without a sound card: PortAudio plays into a file and records from one.
alsa_dir="$(mktemp -d)"
trap 'rm -rf "$alsa_dir"' EXIT
use_alsa_file_device "$alsa_dir" 20000000

if [ "${KIVREL_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz targets (${KIVREL_FUZZ_SECONDS:-20} s each)"
  configure_preset_and_build fuzz -DKIVREL_FUZZ_SECONDS="${KIVREL_FUZZ_SECONDS:-20}"
  (cd "$KIVREL_ROOT/build-fuzz" && ctest -L fuzz --output-on-failure -j1)
fi

# Sanitizer reports stop the run; only third-party frames are suppressed.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$KIVREL_ROOT/dev/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$KIVREL_ROOT/dev/tsan.supp"

if [ "${KIVREL_SKIP_ASAN:-0}" != 1 ]; then
  echo "== whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
  asan_start=$SECONDS
  # Reports go to files, so that one from a child program (kivrel-cli,
  # clipfetch) is seen even where its exit status is what the test expects.
  asan_reports="$(mktemp -d)"
  configure_preset_and_build asan
  # Everything runs, window tests and long runs included; tests without a
  # limit of their own get a longer one, since the checks slow them down. No
  # second run: a report that shows once is a finding.
  # NO_AT_BRIDGE: the accessibility bridge keeps its session-bus state until
  # exit, which would bury real leaks among its own.
  asan_status=0
  (cd "$KIVREL_ROOT/build-asan" && export NO_AT_BRIDGE=1 &&
    export ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$asan_reports/asan" &&
    export UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$asan_reports/ubsan" &&
    with_xvfb ctest --output-on-failure -j2 -LE fuzz --timeout 900) || asan_status=$?
  if compgen -G "$asan_reports/*" >/dev/null; then
    cat "$asan_reports"/* >&2
    asan_status=1
  fi
  rm -rf "$asan_reports"
  [ "$asan_status" -eq 0 ] || { echo "sanitizer reports or failed tests" >&2; exit 1; }
  echo "== sanitized suite took $((SECONDS - asan_start)) s"
fi

if [ "${KIVREL_SKIP_TSAN:-0}" != 1 ]; then
  echo "== threaded tests under ThreadSanitizer"
  tsan_start=$SECONDS
  tsan_dir="$KIVREL_ROOT/build-tsan2"
  configure_preset_and_build tsan
  # The calculation's frame pool, the memo tour (repeated: its races depend
  # on timing) and the sound streams' callbacks and worker threads.
  "$tsan_dir/tests/kivrel_analysis_tests" --gtest_filter='Calculation*:EngineEquivalence*' --gtest_brief=1
  "$tsan_dir/tests/kivrel_memos_tests" --gtest_filter='MemoTour*' --gtest_repeat=20 --gtest_brief=1
  "$tsan_dir/tests/kivrel_sound_tests" --gtest_brief=1
  # The window's own threads with the toolkit built in: the calculation's
  # worker, the tour's thread against the window's commands, and a long run of
  # calculations, several of them cancelled.
  tsan_gui_dir="$KIVREL_ROOT/build-tsan-gui"
  configure_preset_and_build tsan-gui
  (export NO_AT_BRIDGE=1 &&
    with_xvfb "$tsan_gui_dir/tests/kivrel_gui_tests" --gtest_brief=1 \
      --gtest_filter='Calculation.*:PracticeWindow.*:PracticeLoop.*:LongRun.HundredCalculations*')
  echo "== thread tests took $((SECONDS - tsan_start)) s"
fi

echo "== test suite"
configure_preset_and_build release
# Every test runs once: a test that fails, fails the run.
(cd "$KIVREL_ROOT/build" && with_xvfb ctest --output-on-failure -j"$(nproc)" -LE fuzz "$@")

# The README's first command on a machine without a display: the analysis
# without a window, its results in out/.
echo "== dev/run.sh without a display"
run_out="$(mktemp -d)"
env -u DISPLAY -u WAYLAND_DISPLAY KIVREL_OUT="$run_out" KIVREL_BUILD="$KIVREL_ROOT/build" \
  "$KIVREL_ROOT/dev/run.sh" > "$run_out/run.log" 2>&1 || { cat "$run_out/run.log" >&2; exit 1; }
grep -q "^time_s,pitch_hz" "$run_out/sample-pitch.csv" && [ "$(wc -l < "$run_out/sample-pitch.csv")" -gt 100 ] &&
  head -c 8 "$run_out/sample.kvdump" | grep -q KVDUMP1 ||
  { echo "dev/run.sh without a display left no analysis in $run_out" >&2; cat "$run_out/run.log" >&2; exit 1; }
rm -rf "$run_out"

# The Debian package: built, installed on this machine and run from /usr/bin.
if [ "${KIVREL_SKIP_PACKAGE:-0}" != 1 ]; then
  echo "== Debian package"
  "$KIVREL_ROOT/dev/package.sh"
fi
