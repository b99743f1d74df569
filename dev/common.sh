# Shared by the dev/ scripts: where things are and what Debian packages Kivrel needs.
set -euo pipefail
KIVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIVREL_BUILD="${KIVREL_BUILD:-$KIVREL_ROOT/build}"

KIVREL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev libgtk-3-dev portaudio19-dev libsndfile1-dev libcurl4-openssl-dev libglib2.0-dev libcairo2-dev libpango1.0-dev
  lame
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-apps x11-utils fonts-ipafont-gothic wx3.2-i18n
  librubberband-dev
  libxml2-dev nlohmann-json3-dev
  alsa-utils sox espeak-ng pulseaudio libasound2-plugins
  python3
  dpkg-dev file lintian desktop-file-utils appstream man-db libxml2-utils shared-mime-info
)

# For the benchmarks only (bench_process compares with Praat; perf for profiles),
# never needed to build, test or run Kivrel: installed too when KIVREL_BENCH_TOOLS=1.
KIVREL_BENCH_PACKAGES=(praat linux-perf)

# Installs whatever of KIVREL_PACKAGES is missing (needs root or sudo).
install_missing_packages() {
  local missing=() wanted=("${KIVREL_PACKAGES[@]}")
  [ "${KIVREL_BENCH_TOOLS:-0}" = 1 ] && wanted+=("${KIVREL_BENCH_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local dir="$1"; shift
  cmake -S "$KIVREL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# Sound without a sound card: PortAudio plays into DIR/out.raw and records
# silence from DIR/in.raw (it gives up when ALSA has no configuration at all).
use_alsa_file_device() {
  local dir="$1" bytes="${2:-2000000}"
  head -c "$bytes" /dev/zero > "$dir/in.raw"
  cat > "$dir/asound.conf" <<CONF
pcm.!default { type asym
  playback.pcm { type file slave.pcm { type null } file "$dir/out.raw" format "raw" perm 0644 }
  capture.pcm { type file slave.pcm { type null } file "/dev/null" infile "$dir/in.raw" format "raw" } }
CONF
  export ALSA_CONFIG_PATH="$dir/asound.conf"
}

# Runs a command with its own X server (Xvfb, 1280x1024, 24 bits), which it
# shares with every window its children open: with_xvfb COMMAND...
#
# Xvfb chooses a free display number itself (-displayfd) and writes it only
# once it accepts connections, so runs that start at the same moment on one
# machine never pick the same number, and no client connects too early. (The
# free-number search of xvfb-run -a happens before its server exists, and two
# runs starting together can race on it.) -noreset keeps the server as it is
# when its last client leaves: otherwise a window test starting as another
# ends could be refused during the reset.
with_xvfb() {
  local args=(-screen 0 1280x1024x24 -noreset -nolisten tcp)
  local dir
  dir="$(mktemp -d -t kivrel-xvfb.XXXXXX)"
  local auth="$dir/Xauthority" server_auth="$dir/server-auth" fifo="$dir/display"
  mkfifo "$fifo"
  # The server takes every cookie of its file whatever display it names; the
  # clients' file gets the cookie under the number the server chose.
  local cookie
  cookie="$(mcookie)"
  XAUTHORITY="$server_auth" xauth -q add ":0" . "$cookie" 2>/dev/null
  Xvfb -displayfd 3 -auth "$server_auth" "${args[@]}" 3>"$fifo" 2>"$dir/Xvfb.log" &
  local xvfb_pid=$!
  local number=""
  read -r -t 60 number <"$fifo" || true
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/Xvfb.log" >&2
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$dir"
    return 1
  fi
  touch "$auth"
  XAUTHORITY="$auth" xauth -q add ":$number" . "$cookie"
  local status=0
  DISPLAY=":$number" XAUTHORITY="$auth" "$@" || status=$?
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
  return "$status"
}

# Configures the build of a CMakePresets.json preset (extra -D options after
# its name) and builds its targets.
configure_preset_and_build() {
  local preset="$1"; shift
  (cd "$KIVREL_ROOT" && cmake --preset "$preset" "$@" >/dev/null && cmake --build --preset "$preset" -j"$(nproc)")
}
