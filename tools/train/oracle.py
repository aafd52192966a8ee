"""Oracle cuts: the best the reducer's filter could do if the network knew the
voice and the bleed apart.

For every held-out test item and every analysis hop of the reducer (hop h runs
before sample 1024 + 128 h) this writes 513 cuts in dB, computed from the
separately known voice and bleed, to <out>/<variant>/<name>_cuts.f32 (float32,
hop after hop). quelmar-bleed-eval --cuts runs them through the reducer's own
filter path (minimum-phase design, 512 taps, cross-fade), so the figures are
the ceiling of the filter itself, not of any network.

Variants (all clamped to the -40 dB floor, 0 dB at most):
  irm       ideal ratio mask, power: 10 log10(V / (V + B)), on the stretch the
            filter plays over (the training target's window)
  wiener    Wiener gain, amplitude: 20 log10(V / (V + B)), same window
  wiener3   the training loss's optimum, 20 log10(3 V / (3 V + B))
  causal    the ideal ratio mask of the reducer's own analysis frame (the
            1024 samples before the hop): what a perfect separator of what the
            network sees would ask for, with no look at what comes
"""

import csv
import os

import numpy as np
import soundfile as sf

import model

VARIANTS = ("irm", "wiener", "wiener3", "causal")
_EPS = 1e-10


def hops_for(samples):
    """The analysis hops the reducer runs over a file of this length."""
    return max(0, (samples - model.FRAME + model.HOP - 1) // model.HOP)


def _powers(x, starts, length, window):
    """Power spectra (1024-point grid) of x[s : s + length] * window for each s;
    samples outside the file count as zero."""
    pad = model.FRAME + length
    xp = np.concatenate([np.zeros(pad), x.astype(np.float64), np.zeros(pad)])
    idx = starts[:, None] + pad + np.arange(length)[None, :]
    seg = xp[idx] * window[None, :]
    spec = np.fft.rfft(seg, n=model.FRAME, axis=1)
    return spec.real ** 2 + spec.imag ** 2


def oracle_cuts(voice, bleed, variant, floor_db=model.GAIN_FLOOR_DB):
    """(hops, 513) float32 cuts in dB for one file."""
    n = min(len(voice), len(bleed))
    hops = np.arange(hops_for(n))
    at = model.FRAME + model.HOP * hops  # the sample before which hop h runs
    if variant == "causal":
        w = model.periodic_hann(model.FRAME).astype(np.float64)
        starts, length = at - model.FRAME, model.FRAME
    else:
        w = model.periodic_hann(model.TARGET_WINDOW).astype(np.float64)
        starts, length = at - model.TARGET_LEAD, model.TARGET_WINDOW
    v = _powers(voice[:n], starts, length, w)
    b = _powers(bleed[:n], starts, length, w)
    if variant in ("irm", "causal"):
        cut = 10.0 * np.log10((v + _EPS) / (v + b + _EPS))
    elif variant == "wiener":
        cut = 20.0 * np.log10((v + _EPS) / (v + b + _EPS))
    elif variant == "wiener3":
        cut = 20.0 * np.log10((3.0 * v + _EPS) / (3.0 * v + b + _EPS))
    else:
        raise ValueError(variant)
    return np.clip(cut, floor_db, 0.0).astype("<f4")


def write_all(test_dir, out_root, variants=VARIANTS):
    with open(os.path.join(test_dir, "manifest.csv")) as f:
        names = [row["name"] for row in csv.DictReader(f)]
    for variant in variants:
        d = os.path.join(out_root, variant)
        os.makedirs(d, exist_ok=True)
        for name in names:
            v, _ = sf.read(os.path.join(test_dir, name + "_voice.wav"), dtype="float32")
            b, _ = sf.read(os.path.join(test_dir, name + "_bleed.wav"), dtype="float32")
            oracle_cuts(v, b, variant).tofile(os.path.join(d, name + "_cuts.f32"))
    return names
