#!/usr/bin/env bash
# Installs what is missing, builds, and opens Kivrel on the bundled sample
# (or on the sound given as the first argument). Without a display (no
# DISPLAY or WAYLAND_DISPLAY, or one that does not answer) it runs the same
# analysis without a window and leaves its results in out/ (KIVREL_OUT).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages
sound="${1:-$KIVREL_ROOT/data/sample.wav}"

have_display() {
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] || return 1
  # A DISPLAY left over from a closed session does not count.
  if command -v xdpyinfo >/dev/null; then xdpyinfo >/dev/null 2>&1; else return 0; fi
}

if have_display; then
  configure_and_build "$KIVREL_BUILD" -DCMAKE_BUILD_TYPE=Release
  exec "$KIVREL_BUILD/app/kivrel" "$sound"
fi

echo "No display: running the analysis without a window (kivrel-cli analyze)."
configure_and_build "$KIVREL_BUILD" -DCMAKE_BUILD_TYPE=Release
out="${KIVREL_OUT:-$KIVREL_ROOT/out}"
mkdir -p "$out"
name="$(basename "${sound%.*}")"
"$KIVREL_BUILD/cli/kivrel-cli" analyze "$sound" --all --pitch-csv "$out/$name-pitch.csv"
"$KIVREL_BUILD/cli/kivrel-cli" analyze "$sound" --dump "$out/$name.kvdump"
echo "Results in $out: $name-pitch.csv (pitch track of the whole sound), $name.kvdump (first block's spectra)."
