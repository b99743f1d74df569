#!/usr/bin/env python3
"""Builds a labelled set of models and takes from speech nobody recorded for it,
scores every take with `kivrel-cli compare --json` and prints how often the
scores rank the takes the way their labels say.

Synthesised sentences (espeak-ng with SSML) in several voices, registers and
rates: for one accented word of each sentence, the model gives it a high
accent (or a low one), and each take is spoken by another voice at another
rate and register with
  same       the model's melody,
  opposite   the opposite accent on that one word (low for high, high for low),
  flat       the whole sentence on a nearly level pitch.
The real recordings the alsa-utils package ships (a man's voice naming the
loudspeakers) are set against copies of themselves slowed and moved to another
register, which keep their melody.

usage: make_and_score.py KIVREL-CLI OUT-DIR
"""
import itertools
import json
import os
import statistics
import subprocess
import sys

SENTENCES = [
    ("I never said she stole my", "money", "."),
    ("We should meet at the", "station", " tomorrow."),
    ("The", "weather", " was lovely all weekend."),
    ("She bought a new", "bicycle", " for her daughter."),
    ("Could you bring the", "letters", " to my office?"),
    ("They finally finished the", "garden", " last summer."),
    ("My brother", "always", " forgets his umbrella."),
    ("Please", "listen", " to the whole recording again."),
    ("The museum opens at", "seven", " on Sundays."),
    ("He", "painted", " the kitchen a very bright yellow."),
]

# (voice, words per minute, base pitch 0-99)
MODELS = [("en-us", 165, 45), ("en-gb+m3", 150, 35), ("en-gb-x-rp+f2", 170, 60)]
TAKES = [("en-gb+f3", 125, 70), ("en-us+m7", 135, 25), ("en-gb-scotland+f4", 120, 55), ("en-029+m1", 140, 40)]

HIGH, LOW = "+60%", "-40%"


def ssml(head, word, tail, accent=None, flat=False):
    marked = f'<prosody pitch="{accent}">{word}</prosody>' if accent else word
    body = f"{head} {marked}{tail}"
    if flat:
        body = f'<prosody range="x-low">{head} {word}{tail}</prosody>'
    return f"<speak>{body}</speak>"


def speak(path, voice, text):
    if not os.path.exists(path):
        v, wpm, pitch = voice
        subprocess.run(["espeak-ng", "-m", "-v", v, "-s", str(wpm), "-p", str(pitch), "-w", path, text],
                       check=True)
    return path


def score(cli, model, take):
    out = subprocess.run([cli, "compare", model, take, "--json"], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rows = []
    for (s, (head, word, tail)), (mi, model_voice), (ti, take_voice) in itertools.product(
            enumerate(SENTENCES), enumerate(MODELS), enumerate(TAKES)):
        for accent, opposite in ((HIGH, LOW), (LOW, HIGH)):
            tag = "hi" if accent == HIGH else "lo"
            model = speak(f"{out}/s{s}-m{mi}-{tag}.wav", model_voice, ssml(head, word, tail, accent))
            same = speak(f"{out}/s{s}-t{ti}-{tag}.wav", take_voice, ssml(head, word, tail, accent))
            other = speak(f"{out}/s{s}-t{ti}-{'lo' if tag == 'hi' else 'hi'}.wav", take_voice,
                          ssml(head, word, tail, opposite))
            flat = speak(f"{out}/s{s}-t{ti}-flat-{tag}.wav", take_voice, ssml(head, word, tail, accent, flat=True))
            rows.append({"sentence": s, "model": mi, "take": ti, "accent": tag,
                         "same": score(cli, model, same), "opposite": score(cli, model, other),
                         "flat": score(cli, model, flat)})

    def report(label, a, b, key):
        gaps = [r[a][key] - r[b][key] for r in rows]
        right = sum(g > 0 for g in gaps)
        print(f"{key:10s} {a} above {b}: {right}/{len(gaps)} pairs, mean gap {statistics.mean(gaps):.1f}, "
              f"median gap {statistics.median(gaps):.1f}, smallest {min(gaps):.1f}")

    print(f"{len(rows)} models x takes ({len(SENTENCES)} sentences, {len(MODELS)} model voices, "
          f"{len(TAKES)} take voices, high and low accents)")
    for kind in ("same", "opposite", "flat"):
        values = [r[kind]["intonation"] for r in rows]
        print(f"intonation of {kind:8s} takes: mean {statistics.mean(values):.1f}, "
              f"range {min(values):.1f}-{max(values):.1f}")
    report("intonation", "same", "opposite", "intonation")
    report("intonation", "same", "flat", "intonation")
    timing = [r[k]["timing"] for r in rows for k in ("same", "opposite", "flat")]
    print(f"timing of all synthesised takes (even pace by construction): mean {statistics.mean(timing):.1f}, "
          f"lowest {min(timing):.1f}")

    # Real speech shipped by alsa-utils: each recording against a slowed copy
    # in a lower register and a faster copy in a higher one (same melody).
    real = "/usr/share/sounds/alsa"
    names = sorted(n for n in os.listdir(real) if n.endswith(".wav") and n != "Noise.wav") \
        if os.path.isdir(real) else []
    real_scores = []
    for n in names:
        src = f"{real}/{n}"
        for speed, cents in ((0.75, -400), (1.2, 300)):
            slowed = f"{out}/real-{n[:-4]}-{speed}.wav"
            shifted = f"{out}/real-{n[:-4]}-{speed}-{cents}.wav"
            subprocess.run([cli, "slow", src, slowed, "--speed", str(speed)], check=True, capture_output=True)
            subprocess.run(["sox", slowed, shifted, "pitch", str(cents)], check=True, capture_output=True)
            real_scores.append(score(cli, src, shifted))
    if real_scores:
        into = [r["intonation"] for r in real_scores]
        tim = [r["timing"] for r in real_scores]
        print(f"real recordings ({len(names)} x 2 copies at another pace and register): intonation mean "
              f"{statistics.mean(into):.1f}, lowest {min(into):.1f}; timing mean {statistics.mean(tim):.1f}, "
              f"lowest {min(tim):.1f}")
    with open(f"{out}/scores.json", "w") as f:
        json.dump({"synthesised": rows, "real": real_scores}, f, indent=1)


if __name__ == "__main__":
    main()
