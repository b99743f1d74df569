#!/usr/bin/env python3
"""Aligns synthetic episodes (make_align_episode.py) with kivrel-cli align and
reports the error of line starts against the true times, the share of lines
placed and the time taken; where the episode knows its words' true starts,
the error of word starts too. A line is placed wrongly when less than half
of the time given it is its own sound (most of it is another line's, or
silence). The word times kept beside the episode say which lines the fit
left uncertain: how many, and how many of the wrongly placed or late ones
they catch."""
import difflib
import json
import re
import resource
import subprocess
import sys
import time

LATE_S = 0.5  # a line start off by more than this is one the learner would notice


def token(word):
    """A word compared by its letters: lower case, its first part where hyphens join parts."""
    return re.sub(r"[^a-z0-9]", "", word.lower().split("-")[0])


def word_errors(truth_words, got_words):
    """Start errors of the words both lists hold, matched in order by their letters."""
    want = [token(w["word"]) for w in truth_words]
    have = [token(w["word"]) for w in got_words]
    errors = []
    for block in difflib.SequenceMatcher(None, want, have, autojunk=False).get_matching_blocks():
        for k in range(block.size):
            w, g = truth_words[block.a + k], got_words[block.b + k]
            if want[block.a + k] and g.get("placed", True) and g.get("start") is not None:
                errors.append(abs(g["start"] - w["start"]))
    return errors


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def pick(values, q):
    return values[min(len(values) - 1, int(q * len(values)))] * 1000 if values else float("nan")


def measure(cli, episode):
    truth = json.load(open(episode + "-truth.json"))
    started = time.monotonic()
    cpu = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run([cli, "align", episode + ".wav", "--json"], capture_output=True, text=True)
    elapsed = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu_s = (after.ru_utime - cpu.ru_utime) + (after.ru_stime - cpu.ru_stime)
    if run.returncode not in (0, 1):
        sys.exit(run.stderr)
    result = json.loads(run.stdout)
    got = {l["line"]: l for l in result["lines"]}
    got_words = {}
    for w in result["words"]:
        got_words.setdefault(w["line"], []).append(w)
    try:
        kept = {l["line"]: l for l in json.load(open(episode + ".words.json"))["lines"]}
    except (OSError, ValueError):
        kept = {}
    errors, werrors, spoken, placed, wrongly, absent_placed = [], [], 0, 0, [], 0
    uncertain = late = late_uncertain = wrong_uncertain = 0
    for t in truth["lines"]:
        g = got.get(t["line"])
        if t["start"] is None:
            if g and g["placed"]:
                absent_placed += 1
            continue
        spoken += 1
        if not (g and g["placed"]):
            continue
        placed += 1
        unsure = kept.get(t["line"], {}).get("uncertain", False)
        uncertain += unsure
        errors.append(abs(g["start"] - t["start"]))
        if errors[-1] > LATE_S:
            late += 1
            late_uncertain += unsure
        if overlap(g["start"], g["end"], t["start"], t["end"]) < 0.5 * max(1e-3, g["end"] - g["start"]):
            wrongly.append(t["line"])
            wrong_uncertain += unsure
        if "words" in t:
            werrors += word_errors(t["words"], got_words.get(t["line"], []))
    errors.sort()
    werrors.sort()
    return {"errors": errors, "werrors": werrors, "episode": episode, "seconds": truth["seconds"],
            "spoken_lines": spoken, "placed": placed, "placed_absent": absent_placed, "wrongly": len(wrongly),
            "wrong_lines": wrongly, "median_ms": pick(errors, 0.5), "p95_ms": pick(errors, 0.95),
            "word_median_ms": pick(werrors, 0.5), "word_p95_ms": pick(werrors, 0.95), "words": len(werrors),
            "uncertain": uncertain, "late": late, "late_uncertain": late_uncertain,
            "wrong_uncertain": wrong_uncertain, "align_s": elapsed, "cpu_s": cpu_s}


SUMS = ("spoken_lines", "placed", "placed_absent", "wrongly", "uncertain", "late", "late_uncertain",
        "wrong_uncertain", "words")


def report(r):
    return ("%(placed)d/%(spoken_lines)d spoken lines placed, %(placed_absent)d absent lines placed, "
            "%(wrongly)d placed on other sound, line start error median %(median_ms).0f ms, 95th percentile "
            "%(p95_ms).0f ms; %(words)d words: start error median %(word_median_ms).0f ms, 95th percentile "
            "%(word_p95_ms).0f ms; %(uncertain)d lines uncertain, catching %(late_uncertain)d of %(late)d "
            "lines over 0.5 s off and %(wrong_uncertain)d of %(wrongly)d placed on other sound" % r)


if __name__ == "__main__":
    cli = sys.argv[1]
    every = []
    for ep in sys.argv[2:]:
        r = measure(cli, ep)
        every.append(r)
        print("%s: %.0f s of sound, %s, aligned in %.1f s (%.1f s of CPU)%s" % (
            ep, r["seconds"], report(r), r["align_s"], r["cpu_s"],
            " (wrongly placed: lines %s)" % r["wrong_lines"] if r["wrong_lines"] else ""))
    if len(every) > 1:
        total = {k: sum(r[k] for r in every) for k in SUMS}
        errors = sorted(e for r in every for e in r["errors"])
        werrors = sorted(e for r in every for e in r["werrors"])
        total.update(median_ms=pick(errors, 0.5), p95_ms=pick(errors, 0.95), word_median_ms=pick(werrors, 0.5),
                     word_p95_ms=pick(werrors, 0.95))
        print("all: " + report(total))
