"""The SIR improvement against voice loss as the de-bleed amount goes from
0.25 to 1.0, drawn from quelmar-bleed-eval's per-file figures (run with
--amounts): one curve per model, WebRTC noise suppression as one point; at
0 dB input voice-to-bleed ratio and over the whole held-out set.

    /usr/bin/python3 tools/train/amount_curve.py EVAL.csv OUT.png [--table OUT.md]
"""

import argparse
import collections
import csv

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def means(rows, keep):
    """method -> (mean voice loss, mean SIR improvement, files)."""
    acc = collections.defaultdict(lambda: [0.0, 0.0, 0])
    for r in rows:
        if keep(r):
            a = acc[r["method"]]
            a[0] += float(r["voice_loss_db"])
            a[1] += float(r["sir_improvement_db"])
            a[2] += 1
    return {m: (a[0] / a[2], a[1] / a[2], a[2]) for m, a in acc.items()}


def split_method(method):
    """"de-bleed 0.75" -> ("de-bleed", 0.75); None for a method without an amount."""
    head, _, tail = method.rpartition(" ")
    try:
        return head, float(tail)
    except ValueError:
        return None


def curves(m):
    out = collections.defaultdict(list)
    points = {}
    for method, (loss, sir, _) in m.items():
        s = split_method(method)
        if s is None:
            points[method] = (loss, sir)
        else:
            out[s[0]].append((s[1], loss, sir))
    return {k: sorted(v) for k, v in out.items()}, points


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("csv")
    ap.add_argument("png")
    ap.add_argument("--table", default=None)
    a = ap.parse_args()
    with open(a.csv, newline="") as f:
        rows = list(csv.DictReader(f))
    panels = [("0 dB input voice-to-bleed ratio", lambda r: float(r["vbr_db"]) == 0.0),
              ("whole held-out set (-10..+20 dB)", lambda r: True)]
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.6), sharey=False)
    lines = []
    for ax, (title, keep) in zip(axes, panels):
        m = means(rows, keep)
        cs, points = curves(m)
        for label, pts in cs.items():
            xs = [p[1] for p in pts]
            ys = [p[2] for p in pts]
            # quelmar-bleed-eval calls its --blob "de-bleed"
            ax.plot(xs, ys, marker="o", label="de-bleed (shipped blob)" if label == "de-bleed" else label)
            for amount, x, y in pts:
                ax.annotate(f"{amount:g}", (x, y), textcoords="offset points", xytext=(4, -10), fontsize=7)
            lines += [(title, label, amount, x, y) for amount, x, y in pts]
        for label, (x, y) in points.items():
            ax.plot([x], [y], marker="s", linestyle="none", label=label)
            lines.append((title, label, None, x, y))
        n = next(iter(m.values()))[2] if m else 0
        ax.set_title(f"{title}, {n} files")
        ax.set_xlabel("voice loss (dB)")
        ax.set_ylabel("SIR improvement (dB)")
        ax.grid(True, alpha=0.3)
        ax.set_xlim(left=0)
        ax.set_ylim(bottom=0)
        ax.legend(fontsize=8, loc="lower right")
    fig.suptitle("De-bleed amount 0.25 .. 1.0: SIR improvement against voice loss (held-out mixtures)")
    fig.tight_layout()
    fig.savefig(a.png, dpi=110)
    if a.table:
        with open(a.table, "w") as f:
            f.write("| set | method | amount | voice loss | SIR impr. |\n|---|---|---|---|---|\n")
            for title, label, amount, x, y in lines:
                f.write(f"| {title} | {label} | {'' if amount is None else f'{amount:g}'} | {x:.2f} | {y:.1f} |\n")


if __name__ == "__main__":
    main()
