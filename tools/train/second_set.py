"""A second held-out test set, of bleed the training never heard: every
instrument is rendered from another soundfont (TimGM6mb, not the training's
FluidR3), through simple rooms, under the held-out voices.

Types: electronic and sampled drums (the soundfont's standard, electronic
and TR-808 kits), synth and sampled basses, strummed steel and nylon
guitars and a clean electric riff, keys (piano, electric piano, organ, a
synth pad) and all of them together ("band"); input voice-to-bleed ratios
-10, 0, +10, +20 dB at 44.1 and 48 kHz, two mixtures of 8 s per cell
(80 in all), in work/test2 with the manifest of work/test, so that
quelmar-bleed-eval --test-dir reads it the same way.
"""

import os

import numpy as np
import soundfile as sf

import prepare
import render

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
TYPES = ("drums", "bass", "guitar", "keys", "band")
PIECE_SECONDS = 24.0


def _piece(kind, seed):
    """One piece of a bleed type at BASE_RATE, through a simple room."""
    rng = np.random.default_rng(seed)
    bpm = float(rng.uniform(70, 160))
    beats = PIECE_SECONDS * bpm / 60.0 + 4
    if kind == "drums":
        tracks = [(9, int(rng.choice([0, 24, 25])), render.gm_drum_part(beats, rng))]
    elif kind == "bass":
        tracks = [(0, int(rng.choice([38, 39, 33, 34])), render.gm_part("bass", beats, rng))]
    elif kind == "guitar":
        program = int(rng.choice([25, 24, 27]))
        part = render.gm_part("guitar", beats, rng) if program == 27 else render.strum_part(beats, rng)
        tracks = [(0, program, part)]
    elif kind == "keys":
        tracks = [(0, int(rng.choice([0, 4, 16, 89])), render.gm_part("keys", beats, rng))]
    else:
        tracks = [(9, int(rng.choice([0, 24, 25])), render.gm_drum_part(beats, rng)),
                  (1, int(rng.choice([38, 33])), render.gm_part("bass", beats, rng)),
                  (2, int(rng.choice([0, 4, 89])), render.gm_part("keys", beats, rng)),
                  (3, int(rng.choice([25, 27])), render.strum_part(beats, rng))]
    x = render.render_midi(tracks, PIECE_SECONDS, bpm, seed, soundfont=SOUNDFONT)
    return render.room(x, rng)


def pools(seed=20270104, pieces=3):
    """{type: {rate: float32 stream}} of `pieces` pieces per type."""
    out = {}
    for t, kind in enumerate(TYPES):
        x = np.concatenate([_piece(kind, seed + 100 * t + k) for k in range(pieces)])
        x = prepare.normalise(x)
        out[kind] = {r: prepare.to_rate(x, r).astype(np.float32) for r in prepare.RATES}
    return out


def write(work, seed=20270104, seconds=8.0, per_cell=2):
    out_dir = os.path.join(work, "test2")
    os.makedirs(out_dir, exist_ok=True)
    voice, _ = prepare.load_pools(work, "test")
    bleed = pools(seed)
    rng = np.random.default_rng(seed)
    rows = []
    for kind in TYPES:
        for vbr in prepare.TEST_VBR:
            for rate in prepare.RATES:
                for k in range(per_cell):
                    n = int(seconds * rate)
                    v = prepare.pick_voice(voice[rate], n, rng)
                    voice_db = rng.uniform(-32, -18)
                    v = v * (10 ** (voice_db / 20) / render.active_rms(v))
                    s = bleed[kind][rate]
                    o = int(rng.integers(0, len(s) - n))
                    b = s[o:o + n].astype(np.float64) * prepare.level_envelope(n, rate, rng)
                    b = b * (render.active_rms(v) / 10 ** (vbr / 20) / np.sqrt(np.mean(b ** 2) + 1e-20))
                    name = f"{kind}_{int(vbr):+d}dB_{rate}_{k}"
                    sf.write(os.path.join(out_dir, name + "_voice.wav"), v.astype(np.float32), rate, subtype="FLOAT")
                    sf.write(os.path.join(out_dir, name + "_bleed.wav"), b.astype(np.float32), rate, subtype="FLOAT")
                    rows.append([name, kind, vbr, rate, f"{voice_db:.1f}"])
    prepare.write_manifest(out_dir, rows)
    return rows
