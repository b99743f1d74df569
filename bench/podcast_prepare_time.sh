#!/bin/bash
# The time from "prepare" to the memos for a 10-minute episode served on
# 127.0.0.1: once with a WebVTT transcript (cues become memos), once with an
# HTML transcript (aligned to the sound). The episode is made here: each
# sentence spoken by espeak-ng, joined with sox, encoded with lame; the cue
# times are where each sentence was put.
#
# usage: [KINDS=vtt|html] bench/podcast_prepare_time.sh BUILD_DIR [MINUTES]
# Prints one line per transcript kind: wall-clock seconds of
# `kivrel-cli feed URL --prepare 1`, which runs the same preparation as the
# podcast window's "練習の準備" button (download, decode, transcript or
# alignment, memo file).
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR [MINUTES]}" && pwd)"
minutes="${2:-10}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

web="$work/web"
mkdir -p "$web" "$work/parts"
python3 - "$work" "$minutes" <<'PY'
import os, subprocess, sys
work, minutes = sys.argv[1], float(sys.argv[2])
subjects = ["The morning train", "My sister", "The old library", "Our teacher", "A small dog", "The city council",
            "Every summer the river", "The new bakery", "His grandfather", "The weather report"]
verbs = ["was late again because of the snow", "likes to read history books in the evening",
         "opens at nine and closes at five", "asked us to practise the dialogue twice",
         "waited patiently near the station", "decided to build a new park downtown",
         "rises after the heavy rain in the hills", "sells fresh bread and sweet rolls",
         "told a long story about his travels", "promised a sunny weekend for everyone"]
t, n, cues, sentences = 0.0, 0, [], []
while t < minutes * 60:
    s = f"{subjects[n % 10]} {verbs[(n * 3 + n // 10) % 10]}."
    part = os.path.join(work, "parts", f"{n:04d}.wav")
    subprocess.run(["espeak-ng", "-v", "en-us", "-w", part, s], check=True)
    out = subprocess.run(["soxi", "-D", part], check=True, capture_output=True, text=True).stdout
    d = float(out)
    cues.append((t + 0.05, t + d - 0.05, s))
    sentences.append(s)
    t += d
    n += 1
def stamp(x):
    return "%02d:%02d:%06.3f" % (x // 3600, x // 60 % 60, x % 60)
with open(os.path.join(work, "web", "ep.vtt"), "w") as f:
    f.write("WEBVTT\n\n")
    for a, b, s in cues:
        f.write(f"{stamp(a)} --> {stamp(b)}\n{s}\n\n")
with open(os.path.join(work, "web", "ep.html"), "w") as f:
    f.write("<html><body>" + "".join(f"<p>{s}</p>" for s in sentences) + "</body></html>")
with open(os.path.join(work, "list.txt"), "w") as f:
    f.write("\n".join(os.path.join(work, "parts", f"{i:04d}.wav") for i in range(n)))
print(f"{n} sentences, {t:.1f} s", file=sys.stderr)
PY
sox $(cat "$work/list.txt") -t wavpcm "$work/episode.wav"
lame --quiet "$work/episode.wav" "$web/ep.mp3"
for kind in vtt html; do
  type=$([ "$kind" = vtt ] && echo text/vtt || echo text/html)
  cat > "$web/feed-$kind.xml" <<XML
<?xml version="1.0"?><rss version="2.0" xmlns:podcast="https://podcastindex.org/namespace/1.0">
<channel><title>Timing $kind</title><item><title>Ten minutes $kind</title>
<enclosure url="ep.mp3" type="audio/mpeg"/><guid>$kind</guid>
<podcast:transcript url="ep.$kind" type="$type" language="en"/></item></channel></rss>
XML
done
python3 -u "$root/tests/support/loopback_http_server.py" "$web" "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"
for kind in ${KINDS:-vtt html}; do
  out="$work/out-$kind"
  # Wall clock and the child's CPU time (user + system): the machine may be
  # busy with other work, which stretches the first but not the second.
  TIMEFORMAT='%R %U %S'
  times=$( { time "$build/cli/kivrel-cli" feed "http://127.0.0.1:$port/feed-$kind.xml" --prepare 1 --dir "$out" \
             >/dev/null 2>"$work/log-$kind"; } 2>&1 )
  read -r real user sys <<<"$times"
  memos=$(grep -o '^[0-9]* memos ([a-z]*)' "$work/log-$kind" || echo "no memos")
  printf '%s: %.1f s wall clock, %.1f s CPU, to %s\n' "$kind" "$real" "$(echo "$user + $sys" | bc)" "$memos"
done
