#!/usr/bin/env bash
# Builds the Debian package of Kivrel, checks it (lintian, the desktop entry,
# the AppStream metainfo, the MIME types), installs it on this machine with its
# dependencies, and checks the installed programs from their installed paths:
# they state their version without a display, the manual pages open,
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
# Debian's hardening flags (stack protector, fortified functions, full RELRO
# with BIND_NOW; PIE is the compiler's default), passed explicitly so that a
# build directory configured earlier takes them too.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DKIVREL_WITH_GUI=ON -DKIVREL_TESTS=OFF -DKIVREL_BENCH=OFF -DKIVREL_FUZZ=OFF -DKIVREL_SANITIZE=
[ -x "$build/app/kivrel" ] || fail "the window was not built (wxWidgets missing?)"

echo "== cpack -G DEB"
rm -f "$build"/kivrel_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/kivrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kivrel_*.deb, found: ${debs[*]}"
deb="${debs[0]}"

# Exactly the programs and what goes with them.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort > "$work/files"
{
  cat <<FILES
/usr/bin/clipfetch
/usr/bin/kivrel
/usr/bin/kivrel-cli
/usr/libexec/kivrel/kivrel-cli-tools
/usr/share/applications/io.github.kivrel.Kivrel.desktop
/usr/share/doc/kivrel/README.md.gz
/usr/share/doc/kivrel/changelog.gz
/usr/share/doc/kivrel/copyright
/usr/share/icons/hicolor/scalable/apps/kivrel.svg
/usr/share/man/man1/clipfetch.1.gz
/usr/share/man/man1/kivrel-cli.1.gz
/usr/share/man/man1/kivrel.1.gz
/usr/share/metainfo/io.github.kivrel.Kivrel.metainfo.xml
/usr/share/mime/packages/kivrel.xml
FILES
  for size in 16 22 24 32 48 64 128 256; do echo "/usr/share/icons/hicolor/${size}x${size}/apps/kivrel.png"; done
} | sort > "$work/expected"
diff -u "$work/expected" "$work/files" || fail "unexpected files in the package"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for dep in lame 'libwxgtk3\.2' libportaudio2 libsndfile1 'libcurl4' wx3\.2-i18n 'fonts-ipafont-gothic' \
  librubberband2 libpocketsphinx3 pocketsphinx-en-us; do
  grep -Eq "(^|, )$dep[^,]*( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done
# Each package once: a name listed by hand and found by dpkg-shlibdeps too is a fault.
duplicates="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort | uniq -d)"
[ -z "$duplicates" ] || fail "Depends lists twice: $duplicates"
for field in Maintainer Section Version Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field in the package"
done

echo "== lintian, desktop-file-validate, appstreamcli"
# No error and no warning; the informational tags are shown, not counted.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian reports problems"
dpkg-deb -x "$deb" "$work/root"
[ -z "$(desktop-file-validate "$work/root/usr/share/applications/io.github.kivrel.Kivrel.desktop")" ] ||
  { desktop-file-validate "$work/root/usr/share/applications/io.github.kivrel.Kivrel.desktop"; fail "the desktop entry does not validate"; }
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/io.github.kivrel.Kivrel.metainfo.xml" ||
  fail "the AppStream metainfo does not validate"
xmllint --noout "$work/root/usr/share/mime/packages/kivrel.xml" || fail "the MIME types are not well-formed XML"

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

echo "== versions, help and manual pages without a display"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/kivrel --version)" = "kivrel $version" ] || fail "kivrel --version"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/kivrel --help | grep -q "^usage: kivrel" || fail "kivrel --help"
[ "$(/usr/bin/kivrel-cli --version)" = "kivrel-cli $version" ] || fail "kivrel-cli --version"
[ "$(/usr/bin/clipfetch --version)" = "clipfetch (Kivrel) $version" ] || fail "clipfetch --version"
for page in kivrel kivrel-cli clipfetch; do
  MANWIDTH=100 man -l "/usr/share/man/man1/$page.1.gz" 2>"$work/man.err" > "$work/$page.txt" || fail "man $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man $page warns"; }
done
for command in analyze convert memos import-trn script fetch-mp3 slow compare align; do
  grep -q "^   $command\$" "$work/kivrel-cli.txt" || fail "man kivrel-cli does not describe $command"
done

echo "== /usr/bin/kivrel-cli analyze"
output="$(/usr/bin/kivrel-cli analyze "$sample" --pitch-csv "$work/pitch.csv")"
echo "$output"
[[ "$output" =~ ^"$sample: "[0-9]+" frames x 2048 bins (N 4096, hop 512, normal mode) from 0.000 s to 9.451 s in ".*"; pitch in "[1-9][0-9]*" frames"$ ]] ||
  fail "unexpected analyze output"
[ "$(wc -l < "$work/pitch.csv")" -gt 100 ] || fail "no pitch track written"
# The picture needs neither a display nor the toolkit.
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/kivrel-cli analyze "$sample" --frames 100 --png "$work/picture.png" >/dev/null ||
  fail "kivrel-cli --png without a display"
file "$work/picture.png" | grep -q "PNG image data, 1000 x 400" || fail "kivrel-cli --png wrote no picture"
for program in /usr/bin/kivrel-cli /usr/libexec/kivrel/kivrel-cli-tools; do
  ! ldd "$program" | grep -Eq "libwx|libgtk" || fail "$program links the toolkit"
done
# analyze itself loads no drawing, sound or download library.
! ldd /usr/bin/kivrel-cli | grep -Eq "libcairo|libpango|libcurl|libsndfile" || fail "kivrel-cli links more than the analysis"

echo "== /usr/bin/clipfetch"
# Kivrel judges clipfetch by its exit code: 2 and a usage on standard error
# for a wrong call, 255 (-1) for a failed download, which leaves no file behind.
status=0
output="$(/usr/bin/clipfetch 2>/dev/null)" || status=$?
[ "$status" -eq 2 ] && [ -z "$output" ] || fail "clipfetch without arguments: status $status, '$output'"
status=0
/usr/bin/clipfetch "http://127.0.0.1:9/episode.mp3" "$work/episode.mp3" >"$work/clipfetch.out" 2>&1 || status=$?
[ "$status" -eq 255 ] || fail "clipfetch from a closed port: status $status"
grep -q "^clipfetch: http://127.0.0.1:9/episode.mp3: " "$work/clipfetch.out" || fail "clipfetch did not report the failure"
[ ! -e "$work/episode.mp3" ] || fail "clipfetch left a file after a failed download"

echo "== /usr/bin/kivrel under Xvfb"
# Opens the sample, shows the time-frequency display, checks the log file and
# ends with Alt-X, exit status 0.
with_xvfb "$KIVREL_ROOT/tests/gui/window_smoke.sh" /usr/bin/kivrel "$sample"

echo "== package checked: $(basename "$deb")"
