#!/usr/bin/env python3
"""Aligns synthetic episodes (make_align_episode.py) with kivrel-cli align and
reports the error of line starts against the true times, the share of lines
placed and the time taken."""
import json
import resource
import subprocess
import sys
import time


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
    return {"errors": errors, "episode": episode, "seconds": truth["seconds"], "spoken_lines": spoken, "placed": placed,
            "placed_absent": wrongly, "median_ms": pick(0.5), "p95_ms": pick(0.95), "align_s": elapsed, "cpu_s": cpu_s}


if __name__ == "__main__":
    cli = sys.argv[1]
    every = []
    for ep in sys.argv[2:]:
        r = measure(cli, ep)
        every.append(r)
        print("%(episode)s: %(seconds).0f s of sound, %(placed)d/%(spoken_lines)d spoken lines placed, "
              "%(placed_absent)d absent lines placed, start error median %(median_ms).0f ms, "
              "95th percentile %(p95_ms).0f ms, aligned in %(align_s).1f s (%(cpu_s).1f s of CPU)" % r)
    if len(every) > 1:
        errors = sorted(e for r in every for e in r["errors"])
        spoken = sum(r["spoken_lines"] for r in every)
        placed = sum(r["placed"] for r in every)
        print("all: %d/%d spoken lines placed, start error median %.0f ms, 95th percentile %.0f ms" % (
            placed, spoken, errors[len(errors) // 2] * 1000, errors[min(len(errors) - 1, int(0.95 * len(errors)))] * 1000))
