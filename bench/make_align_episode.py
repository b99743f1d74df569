#!/usr/bin/env python3
"""Builds a synthetic episode for measuring script alignment.

Sentences are taken from a text Debian ships (a licence text by default),
spoken by several espeak-ng voices at varied speeds, joined with pauses of
varied length and written as EPISODE.wav (22050 Hz, 16-bit) with the script
EPISODE-EditedScript.txt and the true line times EPISODE-truth.json, with
the true start of each word where espeak-ng's library is there to say (the
library speaks exactly the samples the command writes, and reports where
each word begins).

Options make the episode harder the way real ones are: a music bed or noise
under the speech at a given SNR, one script sentence left out of the sound
(--omit) and one spoken sentence missing from the script (--extra); or
two speakers taking turns, one reading slowly and one fast (--turns), as in
an ESL episode's dialogue.
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import wave
import array
import ctypes

VOICES = ["en-us", "en-gb", "en-us+f3", "en-gb-x-rp", "en-us+m3", "en-gb-scotland+f2", "en-029"]
RATE = 22050


def sentences(paths, limit):
    text = " ".join(open(p, encoding="utf-8", errors="replace").read() for p in paths.split(","))
    text = re.sub(r"\s+", " ", text)
    out = []
    for s in re.split(r"(?<=[.!?])\s+", text):
        s = s.strip()
        words = s.split()
        if 5 <= len(words) <= 28 and re.search(r"[a-z]", s) and not re.search(r"[<>{}|_=]", s):
            out.append(s)
        if len(out) >= limit:
            break
    return out


# Turns: a slow reader and a fast talker, each keeping a voice.
SLOW = ("en-us", (105, 125))
FAST = ("en-gb+f3", (215, 240))


class _Event(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("unique_identifier", ctypes.c_uint), ("text_position", ctypes.c_int),
                ("length", ctypes.c_int), ("audio_position", ctypes.c_int), ("sample", ctypes.c_int),
                ("user_data", ctypes.c_void_p), ("id", ctypes.c_char * 8)]


_Callback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short), ctypes.c_int, ctypes.POINTER(_Event))
_espeak = None


def word_starts(text, voice, speed):
    """[(word as written, first sample)] from libespeak-ng's word events, or None without the library."""
    global _espeak
    if _espeak is None:
        try:
            lib = ctypes.CDLL("libespeak-ng.so.1")
        except OSError:
            _espeak = False
            return None
        if lib.espeak_Initialize(2, 0, None, 0) <= 0:  # synchronous, no device
            _espeak = False
            return None
        _espeak = [lib, None, []]
        def on_synth(wav, n, events):
            i = 0
            while events[i].type != 0:
                if events[i].type == 1:  # a word
                    _espeak[2].append((events[i].text_position, events[i].length, events[i].sample))
                i += 1
            return 0
        _espeak[1] = _Callback(on_synth)
        lib.espeak_SetSynthCallback(_espeak[1])
    if not _espeak:
        return None
    lib, _, events = _espeak
    events.clear()
    lib.espeak_SetVoiceByName(voice.encode())
    lib.espeak_SetParameter(1, speed, 0)  # words a minute
    data = text.encode("utf-8")
    lib.espeak_Synth(data, len(data) + 1, 0, 1, 0, 0, None, None)
    lib.espeak_Synchronize()
    out, seen = [], set()
    for position, length, sample in events:
        if position in seen or length <= 0:
            continue  # a number read as several words: only its first is known by its text
        seen.add(position)
        out.append((data[position - 1:position - 1 + length].decode("utf-8", "replace"), sample))
    return out


def speak(text, voice, speed, path):
    raw = path + ".raw.wav"
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", raw, text], check=True)
    subprocess.run(["sox", "-R", raw, "-t", "wavpcm", "-r", str(RATE), "-c", "1", "-b", "16", path], check=True)
    os.remove(raw)
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
    peak = max(1, max(abs(v) for v in data))
    level = 0.02 * peak
    first = next((i for i, v in enumerate(data) if abs(v) > level), 0)
    last = next((i for i in range(len(data) - 1, -1, -1) if abs(data[i]) > level), len(data) - 1)
    return len(data), first, last


def rms(path):
    out = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True).stderr
    return float(re.search(r"RMS\s+amplitude:\s+([0-9.eE+-]+)", out).group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out", help="episode path without .wav")
    ap.add_argument("--minutes", type=float, default=3)
    ap.add_argument("--text", default="/usr/share/common-licenses/GPL-3,/usr/share/common-licenses/Apache-2.0,"
                    "/usr/share/common-licenses/MPL-2.0,/usr/share/common-licenses/GFDL-1.3",
                    help="comma-separated text files the sentences come from")
    ap.add_argument("--bed", choices=["none", "music", "noise"], default="none")
    ap.add_argument("--snr", type=float, default=10)
    ap.add_argument("--omit", action="store_true", help="leave one script sentence out of the sound")
    ap.add_argument("--extra", action="store_true", help="speak one sentence the script lacks")
    ap.add_argument("--turns", action="store_true", help="two speakers taking turns, one slow and one fast")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    pool = sentences(a.text, 2000)
    if not pool:
        sys.exit("no sentences in " + a.text)
    tmp = tempfile.mkdtemp(prefix="kivrel-episode-")
    pieces, truth, script = [], [], []
    t = 0
    target = a.minutes * 60 * RATE
    omit_at = extra_at = -1
    n_est = int(a.minutes * 60 / 6)
    if a.omit:
        omit_at = max(2, n_est // 3)
    if a.extra:
        extra_at = max(3, 2 * n_est // 3)
    i = 0
    while t < target:
        text = pool[(i + a.seed * 7) % len(pool)]
        spoken = text != "" and i != omit_at
        if i == extra_at:
            # A sentence in the sound that the script lacks, before line i.
            extra = pool[(i + 997) % len(pool)]
            path = os.path.join(tmp, "x%04d.wav" % i)
            n, first, last = speak(extra, rnd.choice(VOICES), rnd.randint(140, 190), path)
            pieces.append(path)
            t += n
            pad = os.path.join(tmp, "xp%04d.wav" % i)
            subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", pad, "trim", "0", "0.6"], check=True)
            pieces.append(pad)
            t += int(0.6 * RATE)
        script.append(text)
        if spoken:
            path = os.path.join(tmp, "s%04d.wav" % i)
            if a.turns:
                voice, speeds = SLOW if i % 2 == 0 else FAST
                speed = rnd.randint(*speeds)
            else:
                voice, speed = rnd.choice(VOICES), rnd.randint(140, 190)
            n, first, last = speak(text, voice, speed, path)
            truth.append({"line": len(script), "start": (t + first) / RATE, "end": (t + last) / RATE})
            words = word_starts(text, voice, speed)
            if words is not None:
                truth[-1]["words"] = [{"word": w, "start": (t + max(sample, first)) / RATE} for w, sample in words]
            pieces.append(path)
            t += n
            pause = rnd.choice([0.15, 0.3, 0.5] if a.turns else [0.15, 0.3, 0.5, 0.8, 1.2, 2.0])
            pad = os.path.join(tmp, "p%04d.wav" % i)
            subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", pad, "trim", "0", str(pause)],
                           check=True)
            pieces.append(pad)
            t += int(pause * RATE)
        else:
            truth.append({"line": len(script), "start": None, "end": None})
        i += 1
    speech = os.path.join(tmp, "speech.wav")
    # sox opens every input at once: join in groups.
    groups = []
    for g in range(0, len(pieces), 200):
        gp = os.path.join(tmp, "g%04d.wav" % g)
        subprocess.run(["sox"] + pieces[g:g + 200] + [gp], check=True)
        groups.append(gp)
    subprocess.run(["sox"] + groups + [speech], check=True)
    seconds = t / RATE
    final = a.out + ".wav"
    if a.bed == "none":
        subprocess.run(["sox", "-R", speech, "-t", "wavpcm", final], check=True)
    else:
        bed = os.path.join(tmp, "bed.wav")
        if a.bed == "noise":
            subprocess.run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", bed, "synth", str(seconds),
                            "pinknoise"], check=True)
        else:
            chord = os.path.join(tmp, "chord.wav")
            subprocess.run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", chord, "synth", "2",
                            "pluck", "C3", "pluck", "E3", "pluck", "G3", "pluck", "C4", "remix", "-"], check=True)
            subprocess.run(["sox", chord, bed, "repeat", str(int(seconds / 2) + 1), "trim", "0", str(seconds)],
                           check=True)
        gain = rms(speech) / max(1e-9, rms(bed)) / (10 ** (a.snr / 20))
        subprocess.run(["sox", "-R", "-m", "-v", "0.7", speech, "-v", str(0.7 * gain), bed, "-t", "wavpcm",
                        "-b", "16", final], check=True)
    with open(a.out + "-EditedScript.txt", "w", encoding="ascii", errors="replace") as f:
        f.write("\n".join(script) + "\n")
    with open(a.out + "-truth.json", "w") as f:
        json.dump({"seconds": seconds, "lines": truth}, f, indent=0)
    subprocess.run(["rm", "-rf", tmp])
    print("%s: %.1f s, %d lines" % (final, seconds, len(script)))


if __name__ == "__main__":
    main()
