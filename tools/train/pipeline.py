"""The band-gain model from sound to shipped blob.

    /usr/bin/python3 tools/train/pipeline.py [--stages data,oracle,train,export] [--steps 6000,4000]
                                             [--target future|causal] [--checkpoint NAME] [--resume [CYCLES]]

data:   builds the voice and bleed pools (tools/train/work/pool), the held-out
        test mixtures (work/test) and the CI fixture (tests/dsp/fixtures)
oracle: the cuts an ideal network would ask for, from the held-out voice and
        bleed known apart (work/oracle/<variant>, oracle.py)
train:  trains in cosine cycles with fixed seeds (work/<checkpoint>, default
        band_gain.pt, and work/<checkpoint stem>_history.csv)
export: writes models/band_gain_bin.bin from the checkpoint and the parity
        fixture (tests/dsp/fixtures/band_gain_parity_*.f32)
The evaluation with the real reducer is the C++ tool tools/bleed-eval, which
tools/train/run calls after this script.
"""

import argparse
import dataclasses
import os
import sys
import time

import numpy as np
import soundfile as sf
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import model  # noqa: E402
import prepare  # noqa: E402

WORK = os.path.join(HERE, "work")
FIXTURES = os.path.join(ROOT, "tests", "dsp", "fixtures")
BLOB = os.path.join(ROOT, "models", "band_gain_bin.bin")
PARITY_FRAMES = 48
DEFAULT_STEPS = "6000,4000"


def log(msg):
    print(time.strftime("%H:%M:%S"), msg, flush=True)


def stage_data(processes):
    log("data: rendering and collecting sources")
    stats = prepare.build(WORK, processes)
    for row in stats:
        log("data: %s %-6s %4d pieces %8.1f s" % row[:4])
    _, tbleed = prepare.load_pools(WORK, "test")
    tvoice, _ = prepare.load_pools(WORK, "test")
    rows = prepare.write_test_set(WORK, tbleed, tvoice)
    log(f"data: {len(rows)} held-out test mixtures in {os.path.join(WORK, 'test')}")
    prepare.write_ci_fixture(FIXTURES, tbleed, tvoice)
    log("data: CI fixture written")


def stage_oracle():
    import oracle
    names = oracle.write_all(os.path.join(WORK, "test"), os.path.join(WORK, "oracle"))
    log(f"oracle: cuts of {', '.join(oracle.VARIANTS)} for {len(names)} held-out mixtures in "
        f"{os.path.join(WORK, 'oracle')}")


def stage_train(cycles, threads, workers, resume, recipe, checkpoint):
    """Cosine cycles of the given lengths; every cycle after the first is a
    warm restart from the one before at half the peak learning rate."""
    import train
    for i, steps in enumerate(cycles):
        if i < resume:
            continue
        r = dataclasses.replace(recipe, peak_lr=recipe.peak_lr / 2 ** i)
        log(f"train: cycle {i + 1}, {steps} steps, {r}")
        train.train(WORK, steps, r, seed=1 + i, threads=threads, workers=workers,
                    start_from=checkpoint if i > 0 else None, out=checkpoint,
                    log=lambda m: log("train: " + m))


def stage_export(checkpoint):
    net = model.BandGainNet()
    net.load_state_dict(torch.load(os.path.join(WORK, checkpoint)))
    os.makedirs(os.path.dirname(BLOB), exist_ok=True)
    data = model.blob_bytes(net)
    with open(BLOB, "wb") as f:
        f.write(data)
    log(f"export: {BLOB} ({len(data)} bytes)")

    # Parity fixture: features of the CI mixture, as the reducer computes them,
    # and the gains PyTorch gives for them from a zero state, both from the
    # exported blob (so the float32 coefficients are exactly those shipped).
    v, _ = sf.read(os.path.join(FIXTURES, "bleed_mix_voice.wav"), dtype="float32")
    b, _ = sf.read(os.path.join(FIXTURES, "bleed_mix_bleed.wav"), dtype="float32")
    mix = (v + b).astype(np.float32)
    start = 48000 // 2
    feats = model.features_numpy(mix[start: start + model.FRAME + model.HOP * (PARITY_FRAMES - 1)])
    shipped = model.read_blob(BLOB)
    shipped.eval()
    with torch.no_grad():
        gains, _ = shipped(torch.from_numpy(feats)[None])
    gains = gains[0].numpy().astype("<f4")
    feats.astype("<f4").tofile(os.path.join(FIXTURES, "band_gain_parity_features.f32"))
    gains.tofile(os.path.join(FIXTURES, "band_gain_parity_gains.f32"))
    log(f"export: parity fixture {feats.shape[0]} frames, gains {gains.min():.2f}..{gains.max():.2f} dB")


def main():
    import train
    ap = argparse.ArgumentParser()
    ap.add_argument("--stages", default="data,oracle,train,export")
    ap.add_argument("--steps", default=DEFAULT_STEPS, help="steps of each cosine cycle, comma-separated")
    ap.add_argument("--resume", type=int, nargs="?", const=1, default=0, metavar="CYCLES",
                    help="the first CYCLES cycles (1 if not given) are in the checkpoint already: "
                         "continue from it with the next")
    ap.add_argument("--target", default=train.Recipe.target, choices=("future", "causal"),
                    help="what each hop's cut is judged on (train.Recipe)")
    ap.add_argument("--checkpoint", default="band_gain.pt", help="the trained state in tools/train/work")
    ap.add_argument("--processes", type=int, default=8, help="processes building the data set")
    ap.add_argument("--threads", type=int, default=4, help="PyTorch threads (more do not train faster here)")
    ap.add_argument("--workers", type=int, default=2, help="processes mixing training batches")
    a = ap.parse_args()
    os.makedirs(WORK, exist_ok=True)
    stages = a.stages.split(",")
    if "data" in stages:
        stage_data(a.processes)
    if "oracle" in stages:
        stage_oracle()
    if "train" in stages:
        stage_train([int(n) for n in a.steps.split(",")], a.threads, a.workers, a.resume,
                    train.Recipe(target=a.target), a.checkpoint)
    if "export" in stages:
        stage_export(a.checkpoint)


if __name__ == "__main__":
    main()
