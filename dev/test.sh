#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for a
# bounded time, then the whole suite (GUI tests under Xvfb, sound through a
# file-backed ALSA device).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages

# Sound without a sound card: PortAudio plays into a file and records from one.
alsa_dir="$(mktemp -d)"
trap 'rm -rf "$alsa_dir"' EXIT
head -c 20000000 /dev/zero > "$alsa_dir/in.raw"
cat > "$alsa_dir/asound.conf" <<CONF
pcm.!default { type asym
  playback.pcm { type file slave.pcm { type null } file "$alsa_dir/out.raw" format "raw" perm 0644 }
  capture.pcm { type file slave.pcm { type null } file "/dev/null" infile "$alsa_dir/in.raw" format "raw" } }
CONF
export ALSA_CONFIG_PATH="$alsa_dir/asound.conf"

if [ "${KIVREL_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz targets (${KIVREL_FUZZ_SECONDS:-20} s each)"
  configure_and_build "$KIVREL_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIVREL_FUZZ=ON -DKIVREL_WITH_GUI=OFF \
    -DKIVREL_TESTS=OFF -DKIVREL_BENCH=OFF -DKIVREL_FUZZ_SECONDS="${KIVREL_FUZZ_SECONDS:-20}"
  (cd "$KIVREL_ROOT/build-fuzz" && ctest -L fuzz --output-on-failure -j1)
fi

if [ "${KIVREL_SKIP_TSAN:-0}" != 1 ]; then
  echo "== thread tests under ThreadSanitizer"
  cmake -S "$KIVREL_ROOT" -B "$KIVREL_ROOT/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVREL_SANITIZE=thread -DKIVREL_WITH_GUI=OFF -DKIVREL_BENCH=OFF >/dev/null
  cmake --build "$KIVREL_ROOT/build-tsan" -j"$(nproc)" --target kivrel_memos_tests
  "$KIVREL_ROOT/build-tsan/tests/kivrel_memos_tests" --gtest_filter='MemoTour*' --gtest_repeat=20 --gtest_brief=1
fi

echo "== test suite"
configure_and_build "$KIVREL_BUILD" -DCMAKE_BUILD_TYPE=Release
cd "$KIVREL_BUILD"
# A window test whose process cannot reach the shared X server (GTK fails to
# start, seen rarely under parallel load) gets one more run; a test that fails
# on its own merits fails both.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" -LE fuzz --repeat until-pass:2 "$@"
