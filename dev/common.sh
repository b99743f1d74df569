# Shared by the dev/ scripts: where things are and what Debian packages Kivrel needs.
set -euo pipefail
KIVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIVREL_BUILD="${KIVREL_BUILD:-$KIVREL_ROOT/build}"

KIVREL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev portaudio19-dev libsndfile1-dev libcurl4-openssl-dev libglib2.0-dev
  lame
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-apps fonts-ipafont-gothic
  alsa-utils sox espeak-ng pulseaudio libasound2-plugins
  python3
  dpkg-dev file
)

# Installs whatever of KIVREL_PACKAGES is missing (needs root or sudo).
install_missing_packages() {
  local missing=()
  for p in "${KIVREL_PACKAGES[@]}"; do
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
