"""The whole held-out table from quelmar-bleed-eval's per-file figures: one
row per bleed type (and "all"), one column per input voice-to-bleed ratio
(and "all ratios"), each cell "SIR improvement / voice loss" (dB, mean over
the files) of each method given, in the order given, separated by "; ".

    /usr/bin/python3 tools/train/matrix_table.py EVAL.csv "de-bleed 1.0" "committed blob 1.0" \\
        "WebRTC NS very high" [--csv more.csv ...]
"""

import argparse
import collections
import csv


def cell_means(paths):
    """(method, type, ratio) -> [sum voice loss, sum SIR improvement, files],
    with "all" for every type and every ratio as well."""
    acc = collections.defaultdict(lambda: [0.0, 0.0, 0])
    for path in paths:
        with open(path) as f:
            for r in csv.DictReader(f):
                for t in (r["bleed_type"], "all"):
                    for v in (r["vbr_db"], "all"):
                        a = acc[(r["method"], t, v)]
                        a[0] += float(r["voice_loss_db"])
                        a[1] += float(r["sir_improvement_db"])
                        a[2] += 1
    return acc


def table(paths, methods):
    acc = cell_means(paths)
    types = sorted({k[1] for k in acc if k[1] != "all"}, key=lambda t: (t == "band", t)) + ["all"]
    ratios = sorted({k[2] for k in acc if k[2] != "all"}, key=float) + ["all"]
    head = ["bleed type"] + [f"{float(v):+.0f} dB" if v != "all" else "all ratios" for v in ratios]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for t in types:
        cells = [t]
        for v in ratios:
            parts = []
            for m in methods:
                a = acc.get((m, t, v))
                parts.append(f"{a[1] / a[2]:.1f} / {a[0] / a[2]:.2f}" if a else "-")
            cells.append("; ".join(parts))
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("csv")
    ap.add_argument("methods", nargs="+")
    ap.add_argument("--csv", dest="more", action="append", default=[], help="more per-file figures")
    a = ap.parse_args()
    print(table([a.csv] + a.more, a.methods))


if __name__ == "__main__":
    main()
