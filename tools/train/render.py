"""Sound material made here: drum patterns from drum-kit samples, General MIDI
parts rendered by FluidSynth, synthetic speech from espeak-ng, and the room
that bleed travels through before it reaches the vocal microphone."""

import os
import re
import struct
import subprocess
import tempfile

import numpy as np
import scipy.signal
import soundfile as sf

from sources import SOUNDFONT

BASE_RATE = 48000


def load_mono(path, rate=BASE_RATE):
    """Any sound file as mono float64 at `rate`."""
    x, sr = sf.read(path, dtype="float64", always_2d=True)
    x = x.mean(axis=1)
    if sr != rate:
        g = np.gcd(int(sr), int(rate))
        x = scipy.signal.resample_poly(x, rate // g, int(sr) // g)
    return x


def trim_silence(x, rel_db=-50.0):
    if len(x) == 0:
        return x
    peak = np.max(np.abs(x))
    if peak <= 0:
        return x[:0]
    idx = np.nonzero(np.abs(x) > peak * 10 ** (rel_db / 20))[0]
    return x[idx[0]: idx[-1] + 1]


def active_rms(x, frame=1024, rel_db=-30.0):
    """RMS over the frames within rel_db of the loudest frame."""
    n = len(x) // frame
    if n == 0:
        return float(np.sqrt(np.mean(x ** 2) + 1e-20))
    e = np.mean(x[: n * frame].reshape(n, frame) ** 2, axis=1)
    m = e >= e.max() * 10 ** (rel_db / 10)
    return float(np.sqrt(e[m].mean() + 1e-20))


# --- drums ------------------------------------------------------------------
_CATEGORIES = [
    ("kick", r"(^|[^a-z])(bd|kick|bass ?drum|bassdrum|k_|bombo)"),
    ("snare", r"(snare|^sn|sd_|rim|clap|cajonslap)"),
    ("hat", r"(hh|hat|chh|ohh|hihat|shake|tamb)"),
    ("tom", r"(tom|^ft|^ht|^mt|^lt|conga|bongo|djembe|tone|dun)"),
    ("cymbal", r"(crash|ride|cym|china|splash|^cc|cra_|bell)"),
]


def kit_samples(folder):
    """Kit samples by role, each as a list of mono arrays at BASE_RATE."""
    roles = {k: [] for k, _ in _CATEGORIES}
    roles["perc"] = []
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith((".wav", ".flac", ".aiff", ".aif")):
            continue
        low = name.lower()
        role = "perc"
        for k, pat in _CATEGORIES:
            if re.search(pat, low):
                role = k
                break
        try:
            x = trim_silence(load_mono(os.path.join(folder, name)), -70)
        except Exception:  # an unreadable sample is skipped
            continue
        if len(x) < 64:
            continue
        roles[role].append(x[: 3 * BASE_RATE])
    # a kit without a role borrows from its percussion pile
    for k in roles:
        if not roles[k] and roles["perc"]:
            roles[k] = roles["perc"]
    return roles


def render_drums(roles, seconds, rng, cymbals=False):
    """A drum groove with fills and crashes, humanised in time and velocity.
    With cymbals, the time is kept on the ride or crash (often open and
    washy) instead of the hi-hat, with crashes on most bars."""
    n = int(seconds * BASE_RATE)
    out = np.zeros(n + 3 * BASE_RATE)
    bpm = rng.uniform(75, 175)
    step = 60.0 / bpm / 4  # sixteenth notes
    swing = rng.uniform(0, 0.25) * step
    hat_every = rng.choice([1, 2, 2, 4])
    kick_prob = rng.uniform(0.05, 0.35, size=16)
    kick_prob[0] = kick_prob[8] = 0.95
    snare_prob = np.full(16, 0.03)
    snare_prob[4] = snare_prob[12] = 0.95
    ghost = rng.uniform(0, 0.2)

    def hit(role, t, vel):
        samples = roles.get(role) or []
        if not samples:
            return
        s = samples[rng.integers(len(samples))]
        i = int((t + rng.normal(0, 0.004)) * BASE_RATE)
        if 0 <= i < n:
            m = min(len(s), len(out) - i)
            out[i: i + m] += vel * s[:m]

    t = 0.0
    k = 0
    while t < seconds:
        pos = k % 16
        bar = k // 16
        tt = t + (swing if pos % 2 else 0.0)
        fill = bar % 4 == 3 and pos >= 12
        if pos == 0 and (bar % 4 == 0 or (cymbals and rng.random() < 0.6)):
            hit("cymbal", tt, rng.uniform(0.6, 1.0))
        if fill:
            hit("tom", tt, rng.uniform(0.5, 1.0))
        else:
            if rng.random() < kick_prob[pos]:
                hit("kick", tt, rng.uniform(0.7, 1.0))
            if rng.random() < snare_prob[pos]:
                hit("snare", tt, rng.uniform(0.7, 1.0))
            elif rng.random() < ghost:
                hit("snare", tt, rng.uniform(0.1, 0.3))
            if pos % hat_every == 0:
                hit("cymbal" if cymbals else "hat", tt, rng.uniform(0.3, 0.8))
            if rng.random() < 0.04:
                hit("perc", tt, rng.uniform(0.3, 0.8))
        t += step
        k += 1
    return out[:n]


# --- General MIDI through FluidSynth ----------------------------------------
def _vlq(v):
    b = [v & 0x7F]
    v >>= 7
    while v:
        b.append((v & 0x7F) | 0x80)
        v >>= 7
    return bytes(reversed(b))


def write_midi(path, tracks, ticks_per_beat=480, bpm=120.0):
    """tracks: list of (channel, program, [(start_beat, length_beats, note, velocity)])."""
    chunks = []
    tempo = int(60e6 / bpm)
    meta = b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big") + b"\x00\xff\x2f\x00"
    chunks.append(b"MTrk" + struct.pack(">I", len(meta)) + meta)
    for ch, prog, notes in tracks:
        ev = []
        for start, length, note, vel in notes:
            a = int(round(start * ticks_per_beat))
            b = max(a + 1, int(round((start + length) * ticks_per_beat)))
            ev.append((a, 1, bytes([0x90 | ch, note, vel])))
            ev.append((b, 0, bytes([0x80 | ch, note, 0])))
        ev.sort(key=lambda e: (e[0], e[1]))
        data = bytearray(_vlq(0) + bytes([0xC0 | ch, prog]))
        last = 0
        for tick, _, msg in ev:
            data += _vlq(tick - last) + msg
            last = tick
        data += b"\x00\xff\x2f\x00"
        chunks.append(b"MTrk" + struct.pack(">I", len(data)) + bytes(data))
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), ticks_per_beat))
        for c in chunks:
            f.write(c)


_PROGRESSIONS = [[0, 7, 9, 5], [0, 5, 7, 5], [9, 5, 0, 7], [0, 3, 5, 7], [0, 10, 5, 0], [2, 7, 0, 9]]


def _chord(root, minor):
    return [root, root + (3 if minor else 4), root + 7]


def gm_part(kind, beats, rng):
    """Notes for one instrument part of the given bleed type."""
    key = int(rng.integers(40, 52))
    prog = _PROGRESSIONS[rng.integers(len(_PROGRESSIONS))]
    style = int(rng.integers(3))
    notes = []
    b = 0.0
    while b < beats:
        bar = int(b // 4)
        deg = prog[bar % len(prog)]
        minor = deg in (2, 4, 9)
        root = key + deg
        if kind == "bass":
            pattern = [(0, 1), (1, 1), (2, 1), (3, 1)] if style == 0 else [(0, 1.5), (1.5, 0.5), (2, 2)]
            for off, ln in pattern:
                n = root - 12 + (7 if style == 2 and off == 2 else 0)
                notes.append((b + off, ln * 0.9, n, int(rng.integers(70, 115))))
        elif kind == "guitar":
            ch = [n + 12 for n in _chord(root, minor)] + [root + 24]
            if style == 0:  # strums on eighths
                for e in range(8):
                    if rng.random() < 0.8:
                        for i, n in enumerate(ch):
                            notes.append((b + e * 0.5 + i * 0.012, 0.45, n, int(rng.integers(60, 110))))
            elif style == 1:  # arpeggio
                for e in range(8):
                    notes.append((b + e * 0.5, 0.9, ch[e % len(ch)], int(rng.integers(60, 110))))
            else:  # riff
                scale = [0, 3, 5, 7, 10, 12]
                for e in range(8):
                    notes.append((b + e * 0.5, 0.4, root + 12 + scale[rng.integers(len(scale))],
                                  int(rng.integers(70, 120))))
        else:  # keys
            ch = [n + 12 for n in _chord(root, minor)]
            if style == 0:
                for n in ch:
                    notes.append((b, 3.9, n, int(rng.integers(50, 95))))
            elif style == 1:
                for e in range(4):
                    for n in ch:
                        notes.append((b + e, 0.8, n, int(rng.integers(50, 100))))
            else:
                for n in ch:
                    notes.append((b, 1.9, n, int(rng.integers(50, 90))))
                    notes.append((b + 2, 1.9, n, int(rng.integers(50, 90))))
                for e in range(8):
                    if rng.random() < 0.7:
                        notes.append((b + e * 0.5, 0.45, root + 24 + [0, 2, 4, 7, 9][rng.integers(5)],
                                      int(rng.integers(60, 110))))
        b += 4
    return notes


def gm_drum_part(beats, rng):
    notes = []
    kit = {"kick": 36, "snare": 38, "hat": 42, "open": 46, "crash": 49, "ride": 51, "tom": 45}
    for e in range(int(beats * 2)):
        t = e * 0.5
        if e % 8 == 0 and rng.random() < 0.3:
            notes.append((t, 0.5, kit["crash"], 100))
        notes.append((t, 0.25, kit["hat"] if rng.random() < 0.8 else kit["ride"], int(rng.integers(50, 90))))
        if e % 4 == 0 or rng.random() < 0.15:
            notes.append((t, 0.25, kit["kick"], int(rng.integers(90, 120))))
        if e % 4 == 2:
            notes.append((t, 0.25, kit["snare"], int(rng.integers(90, 120))))
    return notes


def render_midi(tracks, seconds, bpm, seed, soundfont=SOUNDFONT):
    """Renders tracks with FluidSynth at BASE_RATE; mono float64."""
    with tempfile.TemporaryDirectory() as d:
        mid = os.path.join(d, "part.mid")
        wav = os.path.join(d, "part.wav")
        write_midi(mid, tracks, bpm=bpm)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(BASE_RATE), "-F", wav,
                        "-o", "synth.reverb.active=0", "-o", "synth.chorus.active=0",
                        "-o", "synth.cpu-cores=1", soundfont, mid],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        x = load_mono(wav)
    return x[: int(seconds * BASE_RATE)]


def render_gm(kind, program, seconds, seed):
    rng = np.random.default_rng(seed)
    bpm = float(rng.uniform(70, 160))
    beats = seconds * bpm / 60.0 + 4
    return render_midi([(0, program, gm_part(kind, beats, rng))], seconds, bpm, seed)


def render_band(seconds, seed, programs):
    """Drums, bass, keys and guitar together: a PA or monitor mix."""
    rng = np.random.default_rng(seed)
    bpm = float(rng.uniform(80, 150))
    beats = seconds * bpm / 60.0 + 4
    tracks = [(9, 0, gm_drum_part(beats, rng)),
              (1, programs["bass"], gm_part("bass", beats, rng)),
              (2, programs["keys"], gm_part("keys", beats, rng)),
              (3, programs["guitar"], gm_part("guitar", beats, rng))]
    return render_midi(tracks, seconds, bpm, seed)


# Open-position guitar chords (six strings, low E = 40), the voicings a
# strummed acoustic or electric plays under a singer.
_SHAPES = [[40, 47, 52, 56, 59, 64], [45, 52, 57, 61, 64], [43, 47, 50, 55, 59, 67], [50, 57, 62, 66],
           [40, 47, 52, 55, 59, 64], [45, 52, 57, 60, 64], [48, 52, 55, 60, 64], [41, 48, 53, 57, 60, 65],
           [47, 54, 59, 62, 66], [50, 57, 62, 65]]


def strum_part(beats, rng):
    """Strummed chords: down and up strokes spread over 8-35 ms, ringing,
    with accents, the odd muted stroke and chord changes every bar or two,
    sometimes capoed up to the voice's middle."""
    capo = int(rng.choice([0, 0, 2, 3, 5, 7]))
    spread = rng.uniform(0.008, 0.035)
    pattern = rng.choice(["eighths", "folk", "quarters", "sixteenths"])
    change = int(rng.choice([4, 4, 8]))
    hits = {"eighths": [i * 0.5 for i in range(8)], "folk": [0, 1, 1.5, 2.5, 3, 3.5],
            "quarters": [0, 1, 2, 3], "sixteenths": [i * 0.25 for i in range(16)]}[pattern]
    notes = []
    b = 0.0
    shape = _SHAPES[rng.integers(len(_SHAPES))]
    while b < beats:
        if int(b) % change == 0:
            shape = _SHAPES[rng.integers(len(_SHAPES))]
        for h in hits:
            if rng.random() < 0.1:
                continue
            down = (h * 2) % 2 == 0
            strings = shape if down else shape[::-1][: int(rng.integers(2, len(shape) + 1))]
            vel = int(np.clip(rng.normal(100 if h % 1 == 0 else 75, 12), 30, 127))
            ring = 0.08 if rng.random() < 0.07 else rng.uniform(0.4, 1.6)
            for i, n in enumerate(strings):
                notes.append((b + h + i * spread * rng.uniform(0.6, 1.4) * 2, ring, n + capo,
                              int(np.clip(vel - 4 * i + rng.integers(-6, 7), 20, 127))))
        b += 4
    return notes


def oneshot_part(kind, beats, rng):
    """Pitched one-shots and held notes: single notes, pairs and short chords
    at random places, lengths and levels, over the voice's range (bass: an
    octave or two below it)."""
    lo, hi = (28, 52) if kind == "bass" else (48, 84)
    notes = []
    b = float(rng.uniform(0, 1))
    while b < beats:
        root = int(rng.integers(lo, hi))
        chord = [root] + ([root + int(rng.choice([3, 4, 7, 12]))] if rng.random() < 0.4 else [])
        length = float(rng.choice([0.25, 0.5, 1.0, 2.0, 4.0]))
        vel = int(rng.integers(45, 120))
        for n in chord:
            notes.append((b, length, n, vel))
        b += float(rng.choice([0.25, 0.5, 1.0, 1.5, 2.0, 3.0])) + length * rng.uniform(0, 0.5)
    return notes


def render_strum(program, seconds, seed):
    rng = np.random.default_rng(seed)
    bpm = float(rng.uniform(65, 150))
    beats = seconds * bpm / 60.0 + 4
    return render_midi([(0, program, strum_part(beats, rng))], seconds, bpm, seed)


def render_oneshots(kind, program, seconds, seed):
    rng = np.random.default_rng(seed)
    bpm = float(rng.uniform(70, 150))
    beats = seconds * bpm / 60.0 + 4
    return render_midi([(0, program, oneshot_part(kind, beats, rng))], seconds, bpm, seed)


def render_gm_drums(kit, seconds, seed):
    """A groove on one of the soundfont's drum kits (electronic, 808, brush ...)."""
    rng = np.random.default_rng(seed)
    bpm = float(rng.uniform(75, 170))
    beats = seconds * bpm / 60.0 + 4
    return render_midi([(9, kit, gm_drum_part(beats, rng))], seconds, bpm, seed)


# --- the voice as different microphones and singers give it --------------------
def _biquad_peak(f0, gain_db, q, rate):
    a = 10 ** (gain_db / 40)
    w = 2 * np.pi * f0 / rate
    al = np.sin(w) / (2 * q)
    b = np.array([1 + al * a, -2 * np.cos(w), 1 - al * a])
    d = np.array([1 + al / a, -2 * np.cos(w), 1 - al / a])
    return b / d[0], d / d[0]


def _biquad_low_shelf(f0, gain_db, rate):
    a = 10 ** (gain_db / 40)
    w = 2 * np.pi * f0 / rate
    al = np.sin(w) / 2 * np.sqrt(2)
    c = np.cos(w)
    b = np.array([a * ((a + 1) - (a - 1) * c + 2 * np.sqrt(a) * al), 2 * a * ((a - 1) - (a + 1) * c),
                  a * ((a + 1) - (a - 1) * c - 2 * np.sqrt(a) * al)])
    d = np.array([(a + 1) + (a - 1) * c + 2 * np.sqrt(a) * al, -2 * ((a - 1) + (a + 1) * c),
                  (a + 1) + (a - 1) * c - 2 * np.sqrt(a) * al])
    return b / d[0], d / d[0]


def colour(x, rate, rng, peaks=(1, 3), gain_db=6.0):
    """A microphone's or a wedge's colouring: a few broad peaks and dips."""
    y = x
    for _ in range(int(rng.integers(peaks[0], peaks[1] + 1))):
        b, a = _biquad_peak(float(np.exp(rng.uniform(np.log(150), np.log(9000)))),
                            float(rng.uniform(-gain_db, gain_db)), float(rng.uniform(0.5, 2.0)), rate)
        y = scipy.signal.lfilter(b, a, y)
    return y


def proximity(x, rate, rng):
    """The bass boost of a directional microphone sung into up close."""
    b, a = _biquad_low_shelf(float(rng.uniform(120, 350)), float(rng.uniform(3, 10)), rate)
    return scipy.signal.lfilter(b, a, x)


def light_room(x, rate, rng):
    """A small, well-damped room around the voice: short tail, mostly direct."""
    rt60 = rng.uniform(0.08, 0.35)
    n = int(rt60 * rate)
    t = np.arange(n) / rate
    tail = rng.standard_normal(n) * np.exp(-6.9 * t / rt60)
    tail[: int(rng.uniform(0.001, 0.008) * rate)] = 0
    tail *= 10 ** (-rng.uniform(8, 18) / 20) / (np.sqrt(np.sum(tail ** 2)) + 1e-12)
    tail[0] += 1.0
    return scipy.signal.fftconvolve(x, tail)[: len(x)]


# --- synthetic speech ---------------------------------------------------------
def render_espeak(voice, text, seed):
    rng = np.random.default_rng(seed)
    with tempfile.TemporaryDirectory() as d:
        wav = os.path.join(d, "s.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(int(rng.integers(120, 190))),
                        "-p", str(int(rng.integers(25, 75))), "-w", wav, text],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return trim_silence(load_mono(wav))


# --- the room -----------------------------------------------------------------
def room(x, rng):
    """Bleed as the vocal microphone hears it: the direct sound with some
    colouring, then a diffuse tail of random length and level."""
    rt60 = rng.uniform(0.15, 1.2)
    n = int(rt60 * BASE_RATE)
    t = np.arange(n) / BASE_RATE
    tail = rng.standard_normal(n) * np.exp(-6.9 * t / rt60)
    # the tail darkens: a one-pole low-pass of random corner
    fc = rng.uniform(2000, 9000)
    a = np.exp(-2 * np.pi * fc / BASE_RATE)
    tail = scipy.signal.lfilter([1 - a], [1, -a], tail)
    pre = int(rng.uniform(0.002, 0.02) * BASE_RATE)
    tail[:pre] = 0
    tail /= np.sqrt(np.sum(tail ** 2)) + 1e-12
    drr_db = rng.uniform(-9, 6)
    ir = tail * 10 ** (-drr_db / 20)
    ir[0] += 1.0
    y = scipy.signal.fftconvolve(x, ir)[: len(x)]
    if rng.random() < 0.5:  # off-axis pick-up loses some top end
        fc = rng.uniform(3000, 12000)
        a = np.exp(-2 * np.pi * fc / BASE_RATE)
        y = scipy.signal.lfilter([1 - a], [1, -a], y)
    if rng.random() < 0.3:  # and a proximity-free mic loses some bottom
        b, a = scipy.signal.butter(1, rng.uniform(60, 200) / (BASE_RATE / 2), "high")
        y = scipy.signal.lfilter(b, a, y)
    return y
