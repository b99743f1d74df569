#!/usr/bin/env bash
# Installs what is missing, builds, and opens Kivrel on the bundled sample
# (or on the sound given as the first argument).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages
configure_and_build "$KIVREL_BUILD" -DCMAKE_BUILD_TYPE=Release
sound="${1:-$KIVREL_ROOT/data/sample.wav}"
if [ -x "$KIVREL_BUILD/app/kivrel" ]; then
  exec "$KIVREL_BUILD/app/kivrel" "$sound"
fi
# Without the window: the headless analysis of the sound.
out="${KIVREL_OUT:-$KIVREL_ROOT/out}"
mkdir -p "$out"
exec "$KIVREL_BUILD/cli/kivrel-cli" analyze "$sound" --pitch-csv "$out/sample-pitch.csv" --dump "$out/sample.kvdump"
