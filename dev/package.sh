#!/usr/bin/env bash
# Builds the Debian package of Kivrel, installs it on this machine with its
# dependencies, and checks the installed programs from their installed paths:
# kivrel-cli analyses the sample, clipfetch answers as Kivrel expects, and the
# window opens the sample under Xvfb and ends cleanly. Any failed step fails
# the script.
#
# The package stays installed afterwards: on the CI machine the installed
# programs are what is being checked, the next run replaces them (--reinstall
# below), and their dependencies are needed for building anyway, so removing
# them would gain nothing. `sudo apt-get remove kivrel` undoes it elsewhere.
#
# KIVREL_PKG_BUILD: the build directory (default build-pkg).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing_packages

build="${KIVREL_PKG_BUILD:-$KIVREL_ROOT/build-pkg}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== Release build for the package"
# The package's programs only: no test suites, benchmarks or fuzz targets.
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKIVREL_WITH_GUI=ON -DKIVREL_TESTS=OFF -DKIVREL_BENCH=OFF -DKIVREL_FUZZ=OFF -DKIVREL_SANITIZE=
[ -x "$build/app/kivrel" ] || fail "the window was not built (wxWidgets missing?)"

echo "== cpack -G DEB"
rm -f "$build"/kivrel_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/kivrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kivrel_*.deb, found: ${debs[*]}"
deb="${debs[0]}"

# Exactly the programs, the desktop entry and the icon.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort > "$work/files"
sort > "$work/expected" <<FILES
/usr/bin/clipfetch
/usr/bin/kivrel
/usr/bin/kivrel-cli
/usr/share/applications/kivrel.desktop
/usr/share/icons/hicolor/48x48/apps/kivrel.png
FILES
diff -u "$work/expected" "$work/files" || fail "unexpected files in the package"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for dep in lame 'libwxgtk3\.2' libportaudio2 libsndfile1 'libcurl4' pocketsphinx-en-us libpocketsphinx3; do
  grep -Eq "(^|, )$dep[^,]*( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done
for field in Maintainer Section Version Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field in the package"
done

echo "== install $(basename "$deb")"
# --reinstall: a package of the same version from an earlier run is replaced
# by this build, not kept.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb"
[ "$(dpkg-query -W -f='${Status} ${Version}' kivrel)" = "install ok installed $(dpkg-deb -f "$deb" Version)" ] ||
  fail "kivrel is not installed at the package's version"
for program in kivrel kivrel-cli clipfetch; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program missing"
  ldd "/usr/bin/$program" | grep -q "not found" && fail "/usr/bin/$program has unresolved libraries"
done

# Sound without a sound card, as in dev/test.sh: PortAudio gives up on a
# missing ALSA configuration.
use_alsa_file_device "$work"

# The sample in a folder of its own: no memo file or script beside it.
mkdir "$work/episode"
cp "$KIVREL_ROOT/data/sample.wav" "$work/episode/sample.wav"
sample="$work/episode/sample.wav"

echo "== /usr/bin/kivrel-cli analyze"
output="$(/usr/bin/kivrel-cli analyze "$sample" --pitch-csv "$work/pitch.csv")"
echo "$output"
[[ "$output" =~ ^"$sample: "[0-9]+" frames x 2048 bins (N 4096, hop 512, normal mode) from 0.000 s to 9.451 s in ".*"; pitch in "[1-9][0-9]*" frames"$ ]] ||
  fail "unexpected analyze output"
[ "$(wc -l < "$work/pitch.csv")" -gt 100 ] || fail "no pitch track written"

echo "== /usr/bin/clipfetch"
# Kivrel judges clipfetch by its exit code: 255 (-1) for a wrong call and for
# a failed download, which leaves no file behind.
status=0
output="$(/usr/bin/clipfetch)" || status=$?
[ "$status" -eq 255 ] && [ "$output" = "bad option." ] || fail "clipfetch without arguments: status $status, '$output'"
status=0
/usr/bin/clipfetch "http://127.0.0.1:9/episode.mp3" "$work/episode.mp3" >"$work/clipfetch.out" 2>&1 || status=$?
[ "$status" -eq 255 ] || fail "clipfetch from a closed port: status $status"
grep -q "mp3音源の取得ができませんでした" "$work/clipfetch.out" || fail "clipfetch did not report the failure"
[ ! -e "$work/episode.mp3" ] || fail "clipfetch left a file after a failed download"

echo "== /usr/bin/kivrel under Xvfb"
# Opens the sample, shows the time-frequency display, checks the log file and
# ends with Alt-X, exit status 0.
xvfb-run -a -s "-screen 0 1280x1024x24" "$KIVREL_ROOT/tests/gui/window_smoke.sh" /usr/bin/kivrel "$sample"

echo "== package checked: $(basename "$deb")"
