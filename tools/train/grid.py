"""The held-out figures of quelmar-bleed-eval's per-file CSV as one grid: a
row per bleed type (and all types), a column per input voice-to-bleed ratio
(and all ratios), each cell "SIR improvement / voice loss" (dB, mean over
files) for each of the given methods.

    /usr/bin/python3 tools/train/grid.py EVAL.csv "de-bleed 1.0" "committed blob 1.0" "WebRTC NS very high"
"""

import collections
import csv
import sys


def main():
    path, methods = sys.argv[1], sys.argv[2:]
    with open(path, newline="") as f:
        rows = [r for r in csv.DictReader(f) if r["method"] in methods]
    acc = collections.defaultdict(lambda: [0.0, 0.0, 0])
    types, ratios = [], []
    for r in rows:
        t, v = r["bleed_type"], int(float(r["vbr_db"]))
        if t not in types:
            types.append(t)
        if v not in ratios:
            ratios.append(v)
        for key in ((t, v), (t, None), (None, v), (None, None)):
            a = acc[key + (r["method"],)]
            a[0] += float(r["sir_improvement_db"])
            a[1] += float(r["voice_loss_db"])
            a[2] += 1
    ratios.sort()
    cols = ratios + [None]
    print("SIR improvement / voice loss (dB), " + " | ".join(methods))
    print()
    print("| bleed type | " + " | ".join("all ratios" if v is None else f"{v:+d} dB" for v in cols) + " |")
    print("|---|" + "---|" * len(cols))
    for t in types + [None]:
        cells = []
        for v in cols:
            parts = []
            for m in methods:
                a = acc[(t, v, m)]
                parts.append(f"{a[0] / a[2]:.1f} / {a[1] / a[2]:.2f}" if a[2] else "-")
            cells.append("; ".join(parts))
        print(f"| {'all' if t is None else t} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
