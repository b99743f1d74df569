#!/usr/bin/env bash
# End to end: the real kivrel binary opens a sound named on its command line,
# the time-frequency display is chosen from the main canvas's popup menu, the
# log file and a screenshot show the result, and Alt-X ends the program.
# Usage: window_smoke.sh KIVREL SOUND.wav   (needs an X display: xvfb-run)
# KIVREL_SMOKE_SHOT=FILE.png keeps the final screenshot.
set -euo pipefail
kivrel="$1"
sound="$2"
if [ -z "${DISPLAY:-}" ]; then
  echo "no X display: run under xvfb-run" >&2
  exit 77
fi
for tool in xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 77; }
done

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

export KIVREL_LOG_FILE="$work/kivrel.log"
"$kivrel" "$sound" >"$work/output.txt" 2>&1 &
pid=$!

wait_for_line() {  # text seconds
  local deadline=$((SECONDS + $2))
  while ! grep -qF -- "$1" "$KIVREL_LOG_FILE" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "FAIL: no log line '$1'" >&2
      cat "$KIVREL_LOG_FILE" "$work/output.txt" >&2 || true
      exit 1
    fi
    sleep 0.2
  done
}

# Binary PPM with 8-bit samples, as import writes it with -depth 8.
read_ppm='
def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        fields.append(data[pos:end]); pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]
'

wait_for_line "パラメータを表示します。" 60
sleep 1
window="$(xdotool search --sync --onlyvisible --name 'Kivrel$' | head -1)"
xdotool windowfocus "$window"

# The main canvas shows the single-frame spectrum: the tallest run of black
# pixels in a column of the window.
import -window "$window" -depth 8 "$work/spectrum.ppm"
read -r x y < <(python3 - "$work/spectrum.ppm" <<PY
import sys
$read_ppm
w, h, pixels = read_ppm(sys.argv[1])
def px(x, y):
    i = (y * w + x) * 3
    return pixels[i:i + 3]
x = 300
best, run, start = (0, 0), 0, 0
for y in range(h):
    if px(x, y) == b'\0\0\0':
        if run == 0: start = y
        run += 1
        if run > best[0]: best = (run, start)
    else:
        run = 0
if best[0] < 40: sys.exit("no spectrum canvas found")
print(x, best[1] + best[0] // 2)
PY
)
xdotool mousemove --window "$window" "$x" "$y" click 3
sleep 1
# The spectrum menu: 再生, 停止, the two script items, the last memo, save,
# then "&時間-周波数表示" (the seventh item; separators are skipped).
xdotool key Down Down Down Down Down Down Down Return
wait_for_line "時間-周波数表示処理を終了しました。" 60
sleep 1
import -window "$window" -depth 8 "$work/image.ppm"

# The canvas now holds a grey-scale image: many shades of grey where the black
# spectrum was.
python3 - "$work/image.ppm" "$y" <<PY
import sys
$read_ppm
w, h, pixels = read_ppm(sys.argv[1])
row = int(sys.argv[2])
shades = set()
for x in range(20, 900):
    i = (row * w + x) * 3
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    if r == g == b and 0 < r < 255:
        shades.add(r)
if len(shades) < 20:
    sys.exit("FAIL: only %d grey shades in the canvas row %d" % (len(shades), row))
print("canvas row %d: %d grey shades" % (row, len(shades)))
PY

if [ -n "${KIVREL_SMOKE_SHOT:-}" ]; then
  import -window "$window" "$KIVREL_SMOKE_SHOT"
fi

# Alt-X is the menu shortcut of "&終了".
xdotool windowfocus "$window" key alt+x
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: Alt-X did not end the program" >&2
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status" >&2; exit 1; }

# The log file holds the time-stamped lines of the run, in order.
expected=("command line param = $sound" "wav file, exist" "$sound を読み込みます。" "メモ を読めません。"
          "パラメータを表示します。" "not exist, url file for script"
          "時間-周波数表示処理を開始しました。" "時間-周波数表示処理を終了しました。")
mapfile -t lines < "$KIVREL_LOG_FILE"
if [ "${#lines[@]}" -ne "${#expected[@]}" ]; then
  echo "FAIL: log has ${#lines[@]} lines:" >&2
  printf '%s\n' "${lines[@]}" >&2
  exit 1
fi
for i in "${!expected[@]}"; do
  if [[ ! "${lines[$i]}" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ [-+][0-9]{4}\ (.*)$ ]] || [ "${BASH_REMATCH[1]}" != "${expected[$i]}" ]; then
    echo "FAIL: log line $i is '${lines[$i]}', expected '${expected[$i]}'" >&2
    exit 1
  fi
done
echo "PASS"
