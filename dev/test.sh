#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for a
# bounded time, then the whole suite (GUI tests under Xvfb, sound through a
# file-backed ALSA device).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages

# Sound without a sound card: PortAudio plays into a file and records from one.
alsa_dir="$(mktemp -d)"
trap 'rm -rf "$alsa_dir"' EXIT
use_alsa_file_device "$alsa_dir" 20000000

if [ "${KIVREL_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz targets (${KIVREL_FUZZ_SECONDS:-20} s each)"
  configure_and_build "$KIVREL_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIVREL_FUZZ=ON -DKIVREL_WITH_GUI=OFF \
    -DKIVREL_TESTS=OFF -DKIVREL_BENCH=OFF -DKIVREL_FUZZ_SECONDS="${KIVREL_FUZZ_SECONDS:-20}"
  (cd "$KIVREL_ROOT/build-fuzz" && ctest -L fuzz --output-on-failure -j1)
fi

# One X server per test run, shared by its window tests; -noreset: see below.
KIVREL_XVFB_ARGS="-screen 0 1280x1024x24 -noreset"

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
  configure_and_build "$KIVREL_ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVREL_SANITIZE=address,undefined -DKIVREL_BENCH=OFF
  # Everything runs, window tests and long runs included; tests without a
  # limit of their own get a longer one, since the checks slow them down. No
  # second run: a report that shows once is a finding.
  # NO_AT_BRIDGE: the accessibility bridge keeps its session-bus state until
  # exit, which would bury real leaks among its own.
  asan_status=0
  (cd "$KIVREL_ROOT/build-asan" && export NO_AT_BRIDGE=1 &&
    export ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$asan_reports/asan" &&
    export UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$asan_reports/ubsan" &&
    xvfb-run -a -s "$KIVREL_XVFB_ARGS" ctest --output-on-failure -j2 -LE fuzz --timeout 900) || asan_status=$?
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
  cmake -S "$KIVREL_ROOT" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVREL_SANITIZE=thread -DKIVREL_WITH_GUI=OFF -DKIVREL_BENCH=OFF >/dev/null
  cmake --build "$tsan_dir" -j"$(nproc)" \
    --target kivrel_analysis_tests kivrel_memos_tests kivrel_sound_tests
  # The calculation's frame pool, the memo tour (repeated: its races depend
  # on timing) and the sound streams' callbacks and worker threads.
  "$tsan_dir/tests/kivrel_analysis_tests" --gtest_filter='Calculation*:EngineEquivalence*' --gtest_brief=1
  "$tsan_dir/tests/kivrel_memos_tests" --gtest_filter='MemoTour*' --gtest_repeat=20 --gtest_brief=1
  "$tsan_dir/tests/kivrel_sound_tests" --gtest_brief=1
  # The window's own threads with the toolkit built in: the calculation's
  # worker, the tour's thread against the window's commands, and a long run of
  # calculations, several of them cancelled.
  tsan_gui_dir="$KIVREL_ROOT/build-tsan-gui"
  cmake -S "$KIVREL_ROOT" -B "$tsan_gui_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVREL_SANITIZE=thread -DKIVREL_BENCH=OFF >/dev/null
  cmake --build "$tsan_gui_dir" -j"$(nproc)" --target kivrel_gui_tests kivrel-cli
  (export NO_AT_BRIDGE=1 &&
    xvfb-run -a -s "$KIVREL_XVFB_ARGS" "$tsan_gui_dir/tests/kivrel_gui_tests" --gtest_brief=1 \
      --gtest_filter='Calculation.*:PracticeWindow.*:PracticeLoop.*:LongRun.HundredCalculations*')
  echo "== thread tests took $((SECONDS - tsan_start)) s"
fi

echo "== test suite"
configure_and_build "$KIVREL_BUILD" -DCMAKE_BUILD_TYPE=Release
cd "$KIVREL_BUILD"
# Without -noreset the X server resets whenever its last client leaves and
# refuses the connections that arrive meanwhile, so a window test starting as
# another one ends could not start the toolkit. The extra run stays for other
# rare start failures; a test that fails on its own merits fails both.
xvfb-run -a -s "$KIVREL_XVFB_ARGS" ctest --output-on-failure -j"$(nproc)" -LE fuzz --repeat until-pass:2 "$@"

# The Debian package: built, installed on this machine and run from /usr/bin.
if [ "${KIVREL_SKIP_PACKAGE:-0}" != 1 ]; then
  echo "== Debian package"
  "$KIVREL_ROOT/dev/package.sh"
fi
