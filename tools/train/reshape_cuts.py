"""A blob's cuts on a held-out set, reshaped after the network, as cut files
for `quelmar-bleed-eval --cuts`: how much a different shape of the same
estimate would give, without training.

    /usr/bin/python3 tools/train/reshape_cuts.py BLOB TEST_DIR OUT_DIR SHAPE...

Each SHAPE writes OUT_DIR/<SHAPE>/<mixture>_cuts.f32:
    dT:A     min(0, A c + T): cuts shallower than T / A dropped, the rest A times deeper
    sS:B     floor sigmoid(S logit(c / floor) + B): what `--stages sharpen --sharpen S,B` bakes in
    net      the cuts as the network asks for them
"""

import csv
import os
import sys

import numpy as np
import soundfile as sf
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402


def reshape(cuts, shape, floor=model.GAIN_FLOOR_DB):
    if shape == "net":
        return cuts
    a, b = (float(v) for v in shape[1:].split(":"))
    if shape[0] == "d":
        return np.minimum(0.0, b * cuts + a)
    if shape[0] == "s":
        p = np.clip(cuts / floor, 1e-7, 1 - 1e-7)
        return floor / (1 + np.exp(-(a * (np.log(p) - np.log1p(-p)) + b)))
    raise SystemExit(f"unknown shape {shape}")


def main():
    blob, test, out, shapes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    torch.set_num_threads(1)
    net = model.read_blob(blob).eval()
    with open(os.path.join(test, "manifest.csv")) as f:
        names = [r["name"] for r in csv.DictReader(f)]
    for name in names:
        voice, _ = sf.read(os.path.join(test, name + "_voice.wav"), dtype="float32")
        bleed, _ = sf.read(os.path.join(test, name + "_bleed.wav"), dtype="float32")
        x = voice + bleed
        if x.ndim > 1:
            x = x[:, 0]
        with torch.no_grad():
            cuts = net(torch.from_numpy(model.features_numpy(x))[None])[0][0].numpy().astype(np.float64)
        for shape in shapes:
            c = np.clip(reshape(cuts, shape), model.GAIN_FLOOR_DB, 0).astype("<f4")
            c = np.concatenate([c, c[-1:]], axis=0)  # the reducer may run one hop more
            d = os.path.join(out, shape)
            os.makedirs(d, exist_ok=True)
            c.tofile(os.path.join(d, name + "_cuts.f32"))
    print(f"wrote {len(names)} mixtures x {len(shapes)} shapes to {out}")


if __name__ == "__main__":
    main()
