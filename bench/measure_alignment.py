#!/usr/bin/env python3
"""Aligns synthetic episodes (make_align_episode.py) with kivrel-cli align and
reports the error of line starts against the true times, the share of lines
placed and the time taken."""
import json
import subprocess
import sys
import time


def measure(cli, episode):
    truth = json.load(open(episode + "-truth.json"))
    started = time.monotonic()
    run = subprocess.run([cli, "align", episode + ".wav", "--json"], capture_output=True, text=True)
    elapsed = time.monotonic() - started
    if run.returncode not in (0, 1):
        sys.exit(run.stderr)
    got = {l["line"]: l for l in json.loads(run.stdout)["lines"]}
    errors, spoken, placed, wrongly = [], 0, 0, 0
    for t in truth["lines"]:
        g = got.get(t["line"])
        if t["start"] is None:
            if g and g["placed"]:
                wrongly += 1
            continue
        spoken += 1
        if g and g["placed"]:
            placed += 1
            errors.append(abs(g["start"] - t["start"]))
    errors.sort()
    pick = lambda q: errors[min(len(errors) - 1, int(q * len(errors)))] * 1000 if errors else float("nan")
    return {"episode": episode, "seconds": truth["seconds"], "spoken_lines": spoken, "placed": placed,
            "placed_absent": wrongly, "median_ms": pick(0.5), "p95_ms": pick(0.95), "align_s": elapsed}


if __name__ == "__main__":
    cli = sys.argv[1]
    for ep in sys.argv[2:]:
        r = measure(cli, ep)
        print("%(episode)s: %(seconds).0f s of sound, %(placed)d/%(spoken_lines)d spoken lines placed, "
              "%(placed_absent)d absent lines placed, start error median %(median_ms).0f ms, "
              "95th percentile %(p95_ms).0f ms, aligned in %(align_s).1f s" % r)
