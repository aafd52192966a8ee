"""The band-gain model from sound to shipped blob.

    /usr/bin/python3 tools/train/pipeline.py [--stages data,test2,oracle,train,export] [--steps 6000,4000]
                                             [--init-blob BLOB] [--recipe KEY=VALUE,...]
                                             [--checkpoint FILE] [--resume]

data:   builds the voice and bleed pools (tools/train/work/pool), the held-out
        test mixtures (work/test) and the CI fixture (tests/dsp/fixtures)
test2:  a second held-out set (work/test2), of bleed rendered from another
        soundfont than the training's (second_set.py)
oracle: the cuts an ideal network would ask for, from the held-out voice and
        bleed known apart (work/oracle/<variant>, oracle.py)
train:  trains in cosine cycles with fixed seeds into one resumable
        checkpoint (default models/training/band_gain_training.pt; its history
        also as work/<checkpoint stem>_history.csv); --resume continues a
        stopped run from it (its own recipe and plan, or a longer or shorter
        plan given with --steps) at the step it reached
retarget (not in the default stages): trains the checkpoint's network to ask,
        at full amount, for --amount times its cuts (train.retarget)
sharpen (not in the default stages): scales and shifts the output layer's
        pre-activation by --sharpen SCALE,SHIFT in the checkpoint's weights:
        shallow cuts shrink, deep ones deepen (train.sharpen)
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

# The BLAS under Debian's PyTorch starts a thread per core unless told, and
# on the small recurrent layers those threads fight over the cores (ten times
# slower here); tools/train/run sets these too, this covers a direct call.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "4")
os.environ.setdefault("OMP_NUM_THREADS", "4")

import numpy as np  # noqa: E402
import soundfile as sf  # noqa: E402
import torch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import model  # noqa: E402
import prepare  # noqa: E402

WORK = os.path.join(HERE, "work")
FIXTURES = os.path.join(ROOT, "tests", "dsp", "fixtures")
BLOB = os.path.join(ROOT, "models", "band_gain_bin.bin")
CHECKPOINT = os.path.join(ROOT, "models", "training", "band_gain_training.pt")
PARITY_FRAMES = 48
DEFAULT_STEPS = "6000,4000"
# What the training cycles learn from by default (train.Recipe): the recipe
# that measured best on the held-out set. The augmented recipe (voice pitch,
# microphone, proximity, room and level rides, bleed colouring, more sources
# at once, 384-hop sequences, the tonal weight and the ratio curriculum) is
# there to be tried with --recipe, e.g.
#   frames=384,batch_size=24,voice_augment=0.5,bleed_colour=0.3,multi_source=0.45/0.3/0.25,
#   tonal_weight=1.0,curriculum_steps=1500
# but from the shipped weights it scored 0.2 dB below the plain recipe after
# 2,500 steps (models/README.md).
DEFAULT_RECIPE = ""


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


def stage_test2():
    import second_set
    rows = second_set.write(WORK)
    log(f"test2: {len(rows)} mixtures of bleed from another soundfont in {os.path.join(WORK, 'test2')}")


def stage_oracle():
    import oracle
    names = oracle.write_all(os.path.join(WORK, "test"), os.path.join(WORK, "oracle"))
    log(f"oracle: cuts of {', '.join(oracle.VARIANTS)} for {len(names)} held-out mixtures in "
        f"{os.path.join(WORK, 'oracle')}")


def parse_recipe(text):
    """KEY=VALUE,... over train.Recipe's defaults (tuples as a/b/c)."""
    import train
    r = train.Recipe()
    if not text:
        return r
    fields = {f.name: f for f in dataclasses.fields(r)}
    kw = {}
    for item in text.split(","):
        k, v = item.split("=", 1)
        cur = getattr(r, k) if k in fields else None
        if k not in fields:
            raise SystemExit(f"unknown recipe field {k!r} (fields: {', '.join(fields)})")
        if isinstance(cur, tuple):
            kw[k] = tuple(float(x) for x in v.split("/"))
        elif isinstance(cur, bool):
            kw[k] = v.lower() in ("1", "true", "yes")
        elif isinstance(cur, int):
            kw[k] = int(v)
        elif isinstance(cur, float):
            kw[k] = float(v)
        else:
            kw[k] = v
    return dataclasses.replace(r, **kw)


def stage_train(cycles, threads, workers, resume, recipe, checkpoint, init_blob):
    """Cosine cycles of the given lengths; every cycle after the first is a
    warm restart from the one before at half the peak learning rate."""
    import train
    train.train(WORK, cycles, recipe, checkpoint, threads=threads, workers=workers, init_blob=init_blob,
                resume=resume, log=lambda m: log("train: " + m))


def stage_retarget(checkpoint, amount, steps, threads, workers):
    import train
    train.retarget(WORK, checkpoint, amount, steps, threads=threads, workers=workers,
                   log=lambda m: log("retarget: " + m))


def stage_sharpen(checkpoint, sharpen):
    import train
    scale, shift = (float(v) for v in sharpen.split(","))
    train.sharpen(checkpoint, scale, shift, log=lambda m: log("sharpen: " + m))


def stage_export(checkpoint, blob=BLOB, fixtures=True):
    import train
    net = train.net_from_checkpoint(checkpoint)
    os.makedirs(os.path.dirname(blob), exist_ok=True)
    data = model.blob_bytes(net)
    with open(blob, "wb") as f:
        f.write(data)
    log(f"export: {blob} ({len(data)} bytes)")
    if not fixtures:
        return

    # Parity fixture: features of the CI mixture, as the reducer computes them,
    # and the gains PyTorch gives for them from a zero state, both from the
    # exported blob (so the float32 coefficients are exactly those shipped).
    v, _ = sf.read(os.path.join(FIXTURES, "bleed_mix_voice.wav"), dtype="float32")
    b, _ = sf.read(os.path.join(FIXTURES, "bleed_mix_bleed.wav"), dtype="float32")
    mix = (v + b).astype(np.float32)
    start = 48000 // 2
    feats = model.features_numpy(mix[start: start + model.FRAME + model.HOP * (PARITY_FRAMES - 1)])
    shipped = model.read_blob(blob)
    shipped.eval()
    with torch.no_grad():
        gains, _ = shipped(torch.from_numpy(feats)[None])
    gains = gains[0].numpy().astype("<f4")
    feats.astype("<f4").tofile(os.path.join(FIXTURES, "band_gain_parity_features.f32"))
    gains.tofile(os.path.join(FIXTURES, "band_gain_parity_gains.f32"))
    log(f"export: parity fixture {feats.shape[0]} frames, gains {gains.min():.2f}..{gains.max():.2f} dB")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stages", default="data,test2,oracle,train,export")
    ap.add_argument("--steps", default=None,
                    help=f"steps of each cosine cycle, comma-separated (default {DEFAULT_STEPS}; "
                         "with --resume the checkpoint's plan)")
    ap.add_argument("--resume", action="store_true",
                    help="continue the stopped run in the checkpoint (its plan and recipe) where it was")
    ap.add_argument("--recipe", default=DEFAULT_RECIPE, help="train.Recipe fields as KEY=VALUE,...")
    ap.add_argument("--init-blob", default=None,
                    help="start the first cycle from this blob's weights instead of from scratch")
    ap.add_argument("--checkpoint", default=CHECKPOINT, help="the resumable training state (one file)")
    ap.add_argument("--blob", default=BLOB, help="where export writes the blob")
    ap.add_argument("--no-fixtures", action="store_true", help="export the blob only (for evaluating a run)")
    ap.add_argument("--amount", type=float, default=1.0,
                    help="retarget: the amount whose cuts the network is to ask for at full amount")
    ap.add_argument("--retarget-steps", type=int, default=600, help="retarget: training steps")
    ap.add_argument("--sharpen", default="1,0",
                    help="sharpen: SCALE,SHIFT of the output pre-activation")
    ap.add_argument("--processes", type=int, default=8, help="processes building the data set")
    ap.add_argument("--threads", type=int, default=4, help="PyTorch threads (more do not train faster here)")
    ap.add_argument("--workers", type=int, default=2, help="processes mixing training batches")
    a = ap.parse_args()
    os.makedirs(WORK, exist_ok=True)
    stages = a.stages.split(",")
    if "data" in stages:
        stage_data(a.processes)
    if "test2" in stages:
        stage_test2()
    if "oracle" in stages:
        stage_oracle()
    if "train" in stages:
        steps = a.steps or ("" if a.resume else DEFAULT_STEPS)
        stage_train([int(n) for n in steps.split(",") if n], a.threads, a.workers, a.resume,
                    parse_recipe(a.recipe), a.checkpoint, a.init_blob)
    if "retarget" in stages:
        stage_retarget(a.checkpoint, a.amount, a.retarget_steps, a.threads, a.workers)
    if "sharpen" in stages:
        stage_sharpen(a.checkpoint, a.sharpen)
    if "export" in stages:
        stage_export(a.checkpoint, a.blob, not a.no_fixtures)


if __name__ == "__main__":
    main()
