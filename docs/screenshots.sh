#!/usr/bin/env bash
# Makes the README's screenshots from the real program: a copy of the bundled
# sample with three memos (imported from a small transcript, then given
# priorities and placed notes), shown on the restored time-frequency image
# with its pitch track, then the same stretch in the standard view.
#
# Usage (from the top of the repository, after building kivrel and kivrel-cli):
#   xvfb-run -a -s "-screen 0 1280x720x24" docs/screenshots.sh BUILD_DIR [OUT_DIR]
# Writes OUT_DIR/window.png and OUT_DIR/standard-view.png (OUT_DIR: docs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/dev/common.sh"
build="$(cd "${1:?usage: screenshots.sh BUILD_DIR [OUT_DIR]}" && pwd)"
out="${2:-$root/docs}"
[ -n "${DISPLAY:-}" ] || { echo "no X display: run under xvfb-run" >&2; exit 1; }
for tool in xdotool import convert python3 iconv; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Sound without a sound card, as in dev/test.sh.
use_alsa_file_device "$work"

# The episode and its memos. The transcript gives each memo a parameter block
# that fits the sound; the notes are then set as a learner would place them.
cp "$root/data/sample.wav" "$work/episode.wav"
printf '%% sample episode, three phrases\r\n1 0.2-3.0 a\r\ntitle\r\n2 3.6-6.0 b\r\ntitle\r\n3 6.2-9.2 c\r\ntitle\r\n' \
  | iconv -f UTF-8 -t CP932 > "$work/episode.trn"
"$build/cli/kivrel-cli" import-trn "$work/episode.trn" >/dev/null 2>&1
python3 - "$work/episode.wmo" <<'PY'
import sys
path = sys.argv[1]
lines = open(path, "rb").read().decode("cp932").split("\r\n")
# (marker priority, [(text, x ratio, Hz)]): the first text is the title.
memos = [
    ("0", [("文末で下がる調子：falling tune", 0.04, 7600), ("linked: fall_at_the", 0.30, 5600),
           ("pitch falls here ↓", 0.70, 3400)]),
    ("1", [("二語目に強勢：stress", 0.04, 7600), ("long vowel", 0.45, 4200)]),
    ("2", [("上がり調子の疑問文：rising tune", 0.04, 7600), ("rises ↑", 0.80, 3000)]),
]
out, i = lines[:2], 2
for priority, items in memos[: int(lines[1])]:
    param, marker = lines[i:i + 8], lines[i + 8:i + 16]
    i += 16
    i += 1 + 8 * int(lines[i])
    param[0] = param[0].replace("/////     &#xD;[SsftSize]", "/////     &#xD;[SenseMode(normal or fine)]= normal &#xD;[SsftSize]")
    marker[1] = priority
    out += param + marker + [str(len(items))]
    for text, x, hz in items:
        out += [text, "", "0", "0", "0", str(hz), "%f" % x, "0.000000"]
out.append("")
data = "\r\n".join(out).encode("cp932")
open(path, "wb").write(data)
PY

export KIVREL_LOG_FILE="$work/kivrel.log"
# A first run in folders of its own, at the size of a laptop's screen.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME/kivrel"
printf '[Window]\nX=0\nY=0\nWidth=1280\nHeight=720\n' >"$XDG_CONFIG_HOME/kivrel/kivrel.conf"
# Opened by its short name, as the file field then shows it.
(cd "$work" && exec "$build/app/kivrel" episode.wav) >"$work/output.txt" 2>&1 &
pid=$!

wait_for_line() {  # text count seconds: until the log holds the text `count` times
  local deadline=$((SECONDS + $3))
  local n
  while n="$(grep -cF -- "$1" "$KIVREL_LOG_FILE" 2>/dev/null)" || n=0; [ "$n" -lt "$2" ]; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "no log line '$1'" >&2
      cat "$KIVREL_LOG_FILE" "$work/output.txt" >&2 || true
      exit 1
    fi
    sleep 0.2
  done
}

# Centre of the pixels of one colour inside a box of the window's picture.
find_colour() {  # file r g b x0 y0 x1 y1
  python3 - "$@" <<'PY'
import subprocess, sys
path, r, g, b, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:])
ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
head = ppm.split(maxsplit=4)
w, h, pixels = int(head[1]), int(head[2]), head[4]
hits = [(x, y) for y in range(y0, min(y1, h)) for x in range(x0, min(x1, w))
        if tuple(pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]) == (r, g, b)]
if not hits:
    sys.exit("colour not found")
print(sum(x for x, _ in hits) // len(hits), sum(y for _, y in hits) // len(hits))
PY
}

# The main canvas: the longest run of rows with little of the light window
# background or the white wave canvases in them.
canvas_box() {  # file -> x y w h
  python3 - "$1" <<'PY'
import subprocess, sys
ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
head = ppm.split(maxsplit=4)
w, h, pixels = int(head[1]), int(head[2]), head[4]
def canvas_row(y):
    row = pixels[y * w * 3:(y + 1) * w * 3]
    return sum(1 for x in range(w) if row[x * 3] >= 235 and row[x * 3 + 1] >= 235) < 0.3 * w
best, run = (0, 0), 0
for y in range(h):
    run = run + 1 if canvas_row(y) else 0
    if run > best[0]: best = (run, y - run + 1)
print(0, best[1], w, best[0])
PY
}

wait_for_line "パラメータを表示します。" 1 60
sleep 1
window="$(xdotool search --sync --onlyvisible --name 'Kivrel$' | head -1)"
sleep 1

# The first memo's marker (red: priority 高) on the memo strip → "&このメモを表示".
import -window "$window" "$work/shot.png"
read -r x y < <(find_colour "$work/shot.png" 255 0 0 380 20 1280 72)
xdotool mousemove --window "$window" "$x" "$y" click 3
sleep 1
xdotool key Down Return
wait_for_line "recorded data not exist." 1 20
sleep 1

# Its title on the main canvas → "&画面内の全てのメモを表示" (the calculation).
import -window "$window" "$work/shot.png"
read -r x y < <(find_colour "$work/shot.png" 255 0 0 0 180 1280 420)
xdotool mousemove --window "$window" "$x" "$y" click 3
sleep 1
xdotool key Down Down Down Down Return
wait_for_line "時間-周波数表示処理を終了しました。" 1 120
sleep 1

# An empty spot of the image → "&ピッチ（音高）抽出" (the seventh item).
import -window "$window" "$work/shot.png"
read -r cx cy cw ch < <(canvas_box "$work/shot.png")
xdotool mousemove --window "$window" 450 $((cy + ch - 25)) click 3
sleep 1
xdotool key Down Down Down Down Down Down Down Return
sleep 3
mkdir -p "$out"
import -window "$window" "$work/window.png"
convert "$work/window.png" -strip -define png:compression-level=9 "$out/window.png"

# The same stretch in the standard view (the third item of the same menu).
xdotool mousemove --window "$window" 450 $((cy + ch - 25)) click 3
sleep 1
xdotool key Down Down Down Return
sleep 3
import -window "$window" "$work/standard.png"
convert "$work/standard.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage -strip \
  -define png:compression-level=9 "$out/standard-view.png"

xdotool windowfocus "$window" key alt+x
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
ls -l "$out/window.png" "$out/standard-view.png"
