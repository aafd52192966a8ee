"""The band-gain model from sound to shipped blob.

    /usr/bin/python3 tools/train/pipeline.py [--stages data,train,export] [--steps 3000,2000] [--resume]

data:   builds the voice and bleed pools (tools/train/work/pool), the held-out
        test mixtures (work/test) and the CI fixture (tests/dsp/fixtures)
train:  trains in cosine cycles with fixed seeds (work/band_gain.pt,
        work/train_history_seed*.csv)
export: writes models/band_gain_bin.bin and the parity fixture
        (tests/dsp/fixtures/band_gain_parity_*.f32)
The evaluation with the real reducer is the C++ tool tools/bleed-eval, which
tools/train/run calls after this script.
"""

import argparse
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


def stage_train(cycles, threads, resume):
    """Cosine cycles of the given lengths; every cycle after the first is a
    warm restart from the one before at half the peak learning rate."""
    import train
    for i, steps in enumerate(cycles):
        if i == 0 and resume:
            continue
        log(f"train: cycle {i + 1}, {steps} steps")
        train.train(WORK, steps, seed=1 + i, threads=threads, peak_lr=2e-3 if i == 0 else 1e-3, resume=i > 0,
                    log=lambda m: log("train: " + m))


def stage_export():
    net = model.BandGainNet()
    net.load_state_dict(torch.load(os.path.join(WORK, "band_gain.pt")))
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
    ap = argparse.ArgumentParser()
    ap.add_argument("--stages", default="data,train,export")
    ap.add_argument("--steps", default="3000,2000", help="steps of each cosine cycle, comma-separated")
    ap.add_argument("--resume", action="store_true", help="skip the first cycle: continue from work/band_gain.pt")
    ap.add_argument("--processes", type=int, default=6)
    ap.add_argument("--threads", type=int, default=6)
    a = ap.parse_args()
    os.makedirs(WORK, exist_ok=True)
    stages = a.stages.split(",")
    if "data" in stages:
        stage_data(a.processes)
    if "train" in stages:
        stage_train([int(n) for n in a.steps.split(",")], a.threads, a.resume)
    if "export" in stages:
        stage_export()


if __name__ == "__main__":
    main()
