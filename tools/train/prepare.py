"""Builds the data set: voice and bleed pools per split and sample rate, and
the held-out test mixtures that the evaluation tool runs.

Pools are long mono streams (float16 .npy) at 44.1 and 48 kHz:
  pool/<split>_voice_<rate>.npy     clips joined with pauses, each clip at an
                                    active level of -20 dBFS +- a few dB
  pool/<split>_<type>_<rate>.npy    bleed of one type through a random room,
                                    each piece at -20 dBFS
Training mixes them on the fly (train.py); the test mixtures are fixed files.
"""

import csv
import multiprocessing
import os

import numpy as np
import scipy.signal
import soundfile as sf

import render
import sources
from render import BASE_RATE

RATES = (44100, 48000)
LEVEL_DB = -20.0


def to_rate(x, rate):
    if rate == BASE_RATE:
        return x
    g = np.gcd(rate, BASE_RATE)
    return scipy.signal.resample_poly(x, rate // g, BASE_RATE // g)


def normalise(x, db=LEVEL_DB):
    return x * (10 ** (db / 20) / render.active_rms(x))


# --- jobs (run in worker processes) -------------------------------------------
def job_voice(args):
    group, split, path = args
    try:
        x = render.trim_silence(render.load_mono(path))
    except Exception:
        return None
    if len(x) < 0.15 * BASE_RATE:
        return None
    x = normalise(x[: 20 * BASE_RATE])
    return split, group, x


def job_espeak(args):
    voice, text, seed = args
    x = render.render_espeak(voice, text, seed)
    if len(x) < 0.3 * BASE_RATE:
        return None
    return "train", "espeak-" + voice, normalise(x)


def job_bleed(args):
    kind, split, what, seed = args
    rng = np.random.default_rng(seed)
    if what[0] == "kit":
        roles = render.kit_samples(what[1])
        x = render.render_drums(roles, what[2], rng)
    elif what[0] == "gm":
        x = render.render_gm(kind, what[1], what[2], seed)
    elif what[0] == "band":
        x = render.render_band(what[2], seed, what[1])
    elif what[0] == "kit-cymbals":
        x = render.render_drums(render.kit_samples(what[1]), what[2], rng, cymbals=True)
    elif what[0] == "gm-kit":
        x = render.render_gm_drums(what[1], what[2], seed)
    elif what[0] == "strum":
        x = render.render_strum(what[1], what[2], seed)
    elif what[0] == "oneshots":
        x = render.render_oneshots(kind, what[1], what[2], seed)
    else:  # a recording
        x = render.load_mono(what[1])
        if what[2] == "loop":
            x = render.trim_silence(x, -60)
            if len(x) < 0.2 * BASE_RATE:
                return None
            x = np.tile(x, int(np.ceil(20 * BASE_RATE / len(x))))[: 20 * BASE_RATE]
        else:
            start = min(int(15 * BASE_RATE), max(0, len(x) - int(what[3] * BASE_RATE)))
            x = x[start: start + int(what[3] * BASE_RATE)]
    if len(x) < BASE_RATE or render.active_rms(x) < 1e-6:
        return None
    return split, kind, normalise(render.room(x, rng))


def bleed_jobs():
    jobs = []
    seed = 1000
    for kit, split, folder in sources.drum_kits():
        for _ in range(3 if split == "train" else 2):
            jobs.append(("drums", split, ("kit", folder, 40.0 if split == "train" else 30.0), seed))
            seed += 1
    for kind, progs in sources.GM_PROGRAMS.items():
        for split, plist in progs.items():
            for p in plist:
                for _ in range(5 if split == "train" else 2):
                    jobs.append((kind, split, ("gm", p, 40.0 if split == "train" else 30.0), seed))
                    seed += 1
    rng = np.random.default_rng(7)
    for _ in range(12):
        progs = {k: int(rng.choice(v["train"])) for k, v in sources.GM_PROGRAMS.items()}
        jobs.append(("music", "train", ("band", progs, 40.0), seed))
        seed += 1
    for kind, split, path in sources.recorded_bleed_sources():
        loop = "/Music Loops/" in path or "/sonic-pi/" in path
        jobs.append((kind, split, ("file", path, "loop" if loop else "song", 60.0), seed))
        seed += 1
    return jobs


def extra_bleed_jobs():
    """Training-only bleed: cymbal-heavy grooves on the training kits, the
    soundfont's drum kits, strummed chords and pitched one-shots. Seeds of
    their own, so the original jobs keep theirs."""
    jobs = []
    seed = 50000
    for kit, split, folder in sources.drum_kits():
        if split == "train":
            for _ in range(2):
                jobs.append(("drums", "train", ("kit-cymbals", folder, 40.0), seed))
                seed += 1
    for kit in sources.GM_DRUM_KITS:
        for _ in range(3):
            jobs.append(("drums", "train", ("gm-kit", kit, 40.0), seed))
            seed += 1
    for p in sources.STRUM_PROGRAMS:
        for _ in range(5):
            jobs.append(("guitar", "train", ("strum", p, 40.0), seed))
            seed += 1
    for kind, progs in sources.ONESHOT_PROGRAMS.items():
        for p in progs:
            for _ in range(2 if kind == "keys" else 3):
                jobs.append((kind, "train", ("oneshots", p, 40.0), seed))
                seed += 1
    return jobs


def voice_jobs():
    jobs = list(sources.voice_sources())
    rng = np.random.default_rng(11)
    words = sources.ESPEAK_WORDS
    esp = []
    for i in range(96):
        n = int(rng.integers(6, 16))
        start = int(rng.integers(0, len(words) - n))
        esp.append((sources.ESPEAK_VOICES[i % len(sources.ESPEAK_VOICES)], " ".join(words[start:start + n]),
                    5000 + i))
    return jobs, esp


# --- streams ------------------------------------------------------------------
# A stream is planned first (clip order, levels and pauses, drawn from the
# generator clip by clip) and then written rate by rate straight into its
# float16 pool, so that hours of material never sit in memory at double
# precision and both rates.
def voice_plan(clips, rng):
    """Clips in random order with random pauses and levels."""
    order = rng.permutation(len(clips))
    plan = []
    for i in order:
        level = 10 ** (rng.uniform(-4, 3) / 20)
        gap = rng.choice([0.0, rng.uniform(0.05, 0.3), rng.uniform(0.3, 1.2)], p=[0.2, 0.5, 0.3])
        plan.append((clips[i], level, gap))
    return plan


def bleed_plan(chunks, rng):
    order = rng.permutation(len(chunks))
    return [(chunks[i], 1.0, 0.0) for i in order]


def _resampled_length(n, rate):
    if rate == BASE_RATE:
        return n
    g = np.gcd(rate, BASE_RATE)
    up, down = rate // g, BASE_RATE // g
    return -(-n * up // down)


def save_pool(pool_dir, name, plans):
    """Writes the plans (one after the other) as one float16 stream per rate."""
    for r in RATES:
        total = sum(_resampled_length(len(x), r) + int(gap * r) for plan in plans for x, _, gap in plan)
        out = np.zeros(total, dtype=np.float16)
        pos = 0
        for plan in plans:
            for x, level, gap in plan:
                y = to_rate(np.asarray(x, dtype=np.float64) * level if level != 1.0 else x, r)
                out[pos:pos + len(y)] = np.clip(y, -60000, 60000).astype(np.float16)
                pos += len(y) + int(gap * r)
        np.save(os.path.join(pool_dir, f"{name}_{r}.npy"), out[:pos])


# --- test mixtures --------------------------------------------------------------
TEST_TYPES = ("drums", "guitar", "keys", "bass", "music", "band")
TEST_VBR = (-10.0, 0.0, 10.0, 20.0)


def level_envelope(n, rate, rng, depth_db=4.0):
    """Slow random level changes of the bleed (players, dynamics)."""
    knots = max(2, int(n / rate / 1.5) + 2)
    g = rng.uniform(-depth_db, depth_db, size=knots)
    env = np.interp(np.arange(n), np.linspace(0, n, knots), g)
    return 10 ** (env / 20)


def pick_voice(stream, n, rng, min_active=0.45):
    """A segment in which the voice is present at least min_active of the time."""
    best = None
    for _ in range(50):
        o = int(rng.integers(0, len(stream) - n))
        seg = stream[o:o + n].astype(np.float64)
        frames = seg[: (n // 1024) * 1024].reshape(-1, 1024)
        act = np.mean(np.mean(frames ** 2, axis=1) > 10 ** (-50 / 10))
        if best is None or act > best[0]:
            best = (act, seg)
        if act >= min_active:
            break
    return best[1]


def make_bleed(pools, kind, rate, n, rng):
    if kind == "band":
        x = np.zeros(n)
        for k in ("drums", "bass", "keys", "guitar"):
            s = pools[k][rate]
            o = int(rng.integers(0, len(s) - n))
            x += s[o:o + n].astype(np.float64) * 10 ** (rng.uniform(-6, 0) / 20)
        return x
    s = pools[kind][rate]
    o = int(rng.integers(0, len(s) - n))
    return s[o:o + n].astype(np.float64)


def make_test_item(pools, voice, kind, vbr_db, rate, seconds, rng):
    n = int(seconds * rate)
    v = pick_voice(voice[rate], n, rng)
    voice_db = rng.uniform(-32, -18)
    v = v * (10 ** (voice_db / 20) / render.active_rms(v))
    b = make_bleed(pools, kind, rate, n, rng) * level_envelope(n, rate, rng)
    b = b * (render.active_rms(v) / 10 ** (vbr_db / 20) / np.sqrt(np.mean(b ** 2) + 1e-20))
    return v.astype(np.float32), b.astype(np.float32), voice_db


def write_test_set(work, pools, voice, seed=20261221, seconds=8.0, per_cell=2):
    out_dir = os.path.join(work, "test")
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(seed)
    rows = []
    for kind in TEST_TYPES:
        for vbr in TEST_VBR:
            for rate in RATES:
                for k in range(per_cell):
                    v, b, vdb = make_test_item(pools, voice, kind, vbr, rate, seconds, rng)
                    name = f"{kind}_{int(vbr):+d}dB_{rate}_{k}"
                    sf.write(os.path.join(out_dir, name + "_voice.wav"), v, rate, subtype="FLOAT")
                    sf.write(os.path.join(out_dir, name + "_bleed.wav"), b, rate, subtype="FLOAT")
                    rows.append([name, kind, vbr, rate, f"{vdb:.1f}"])
    write_manifest(out_dir, rows)
    return rows


def write_manifest(out_dir, rows):
    """manifest.csv of a test set: name, bleed type, input ratio, rate, voice level."""
    with open(os.path.join(out_dir, "manifest.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name", "bleed_type", "vbr_db", "rate", "voice_dbfs"])
        w.writerows(rows)


def write_ci_fixture(fixture_dir, pools, voice, seed=4242):
    """A few seconds of held-out voice with held-out drum bleed at 0 dB, as
    16-bit WAV files (voice and bleed apart; the test adds them)."""
    rng = np.random.default_rng(seed)
    v, b, _ = make_test_item(pools, voice, "drums", 0.0, 48000, 4.0, rng)
    peak = max(np.max(np.abs(v + b)), np.max(np.abs(v)), np.max(np.abs(b)))
    g = min(1.0, 0.9 / peak)
    os.makedirs(fixture_dir, exist_ok=True)
    sf.write(os.path.join(fixture_dir, "bleed_mix_voice.wav"), v * g, 48000, subtype="PCM_16")
    sf.write(os.path.join(fixture_dir, "bleed_mix_bleed.wav"), b * g, 48000, subtype="PCM_16")


def load_pools(work, split):
    pool_dir = os.path.join(work, "pool")
    voice = {r: np.load(os.path.join(pool_dir, f"{split}_voice_{r}.npy"), mmap_mode="r") for r in RATES}
    bleed = {k: {r: np.load(os.path.join(pool_dir, f"{split}_{k}_{r}.npy"), mmap_mode="r") for r in RATES}
             for k in sources.BLEED_TYPES}
    return voice, bleed


def build(work, processes=6):
    pool_dir = os.path.join(work, "pool")
    os.makedirs(pool_dir, exist_ok=True)
    vjobs, ejobs = voice_jobs()
    bjobs = bleed_jobs()
    xvjobs = sources.extra_voice_sources()
    xbjobs = extra_bleed_jobs()
    with multiprocessing.Pool(processes) as pool:
        voices = [r for r in pool.imap(job_voice, vjobs, chunksize=16) if r is not None]
        voices += [r for r in pool.imap(job_espeak, ejobs, chunksize=4) if r is not None]
        bleeds = [r for r in pool.imap(job_bleed, bjobs, chunksize=1) if r is not None]
        # hours of training-only material: kept in single precision
        xvoices = [(s, g, x.astype(np.float32)) for s, g, x in
                   (r for r in pool.imap(job_voice, xvjobs, chunksize=16) if r is not None)]
        xbleeds = [(s, k, x.astype(np.float32)) for s, k, x in
                   (r for r in pool.imap(job_bleed, xbjobs, chunksize=1) if r is not None)]
    stats = []
    # The original material's streams are planned first, in the same order and
    # from the same generator as before the training-only material existed,
    # so the held-out pools and test mixtures stay exactly as they were; the
    # training-only streams follow the training ones, from a generator of
    # their own.
    rng = np.random.default_rng(3)
    plans = {}
    for split in ("train", "test"):
        plans[split, "voice"] = [voice_plan([x for s, _, x in voices if s == split], rng)]
        for kind in sources.BLEED_TYPES:
            plans[split, kind] = [bleed_plan([x for s, k, x in bleeds if s == split and k == kind], rng)]
    xrng = np.random.default_rng(5)
    plans["train", "voice"].append(voice_plan([x for _, _, x in xvoices], xrng))
    for kind in sources.BLEED_TYPES:
        plans["train", kind].append(bleed_plan([x for _, k, x in xbleeds if k == kind], xrng))
    for split in ("train", "test"):
        vs = [(g, x) for s, g, x in voices + xvoices if s == split]
        save_pool(pool_dir, f"{split}_voice", plans[split, "voice"])
        stats.append((split, "voice", len(vs), sum(len(x) for _, x in vs) / BASE_RATE, len({g for g, _ in vs})))
        for kind in sources.BLEED_TYPES:
            chunks = [x for s, k, x in bleeds + xbleeds if s == split and k == kind]
            save_pool(pool_dir, f"{split}_{kind}", plans[split, kind])
            stats.append((split, kind, len(chunks), sum(len(x) for x in chunks) / BASE_RATE, 0))
    with open(os.path.join(work, "pool_stats.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["split", "material", "pieces", "seconds", "voice_groups"])
        w.writerows([[a, b, c, f"{d:.1f}", e] for a, b, c, d, e in stats])
    return stats
