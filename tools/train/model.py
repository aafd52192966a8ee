"""The band-gain network, its features and targets, and the blob export.

The network is the one the plug-in runs: dense 513 -> 128 tanh, two GRU layers
of 128, dense 128 -> 513 sigmoid scaled by the gain floor. PyTorch's nn.GRU
computes, per layer (gates in the order reset, update, candidate):
    r = sigmoid(W_ir x + b_ir + W_hr h + b_hr)
    z = sigmoid(W_iz x + b_iz + W_hz h + b_hz)
    n = tanh(W_in x + b_in + r * (W_hn h + b_hn))
    h' = (1 - z) * n + z * h
so the recurrent candidate bias b_hn sits inside the reset product, exactly as
the reducer's GRU step does; weight_ih/weight_hh hold the three gates as row
blocks in that order, and bias_ih/bias_hh are the input and recurrent biases.
The export therefore copies the tensors as they are.
"""

import math
import struct

import numpy as np
import torch

FRAME = 1024
HOP = 128
BINS = 513
HIDDEN = 128
GAIN_FLOOR_DB = -40.0
BLOB_SIZE = 1320484


def erb_band_basis(bands, bins=BINS, rate=48000.0):
    """(bins, bands) triangles evenly spaced on the ERB-rate scale from DC to
    Nyquist, each bin's row summing to one: a smooth curve over frequency
    through `bands` knots."""
    f = np.arange(bins) * (rate / FRAME)
    erb = 21.4 * np.log10(1.0 + 0.00437 * f)
    centres = np.linspace(erb[0], erb[-1], bands)
    m = np.clip(1.0 - np.abs(erb[:, None] - centres[None, :]) / (centres[1] - centres[0]), 0.0, None)
    return m / m.sum(axis=1, keepdims=True)


class SmoothOutput(torch.nn.Module):
    """The output layer (hidden -> one pre-activation per bin) trained as a
    smooth curve over frequency: `bands` rows of weights, spread over the
    bins by a fixed ERB triangle basis. `weight` and `bias` are the full
    (bins x hidden) layer the blob holds, so the shipped network is the plain
    one; only what training may learn is smaller."""

    def __init__(self, hidden, bins, bands):
        super().__init__()
        self.register_buffer("basis", torch.from_numpy(erb_band_basis(bands, bins)).float())
        self.band_weight = torch.nn.Parameter(torch.zeros(bands, hidden))
        self.band_bias = torch.nn.Parameter(torch.zeros(bands))

    @property
    def weight(self):
        return self.basis @ self.band_weight

    @property
    def bias(self):
        return self.basis @ self.band_bias

    def forward(self, h):
        return torch.nn.functional.linear(h, self.weight, self.bias)

    def fit(self, weight, bias):
        """The bands closest (least squares) to a full layer's weights."""
        pinv = torch.linalg.pinv(self.basis.double())
        with torch.no_grad():
            self.band_weight.copy_((pinv @ weight.detach().double()).float())
            self.band_bias.copy_((pinv @ bias.detach().double()).float())


class BandGainNet(torch.nn.Module):
    def __init__(self, floor_db=GAIN_FLOOR_DB, output_bands=0):
        """output_bands > 0 trains the output layer as a smooth curve over
        that many ERB bands (SmoothOutput); 0 trains one row per bin."""
        super().__init__()
        self.floor_db = floor_db
        self.input = torch.nn.Linear(BINS, HIDDEN)
        self.gru = torch.nn.GRU(HIDDEN, HIDDEN, num_layers=2, batch_first=True)
        self.output = SmoothOutput(HIDDEN, BINS, output_bands) if output_bands else torch.nn.Linear(HIDDEN, BINS)
        # Per-bin standardisation of the features while training; the export
        # folds it into the input layer, so the shipped network takes the
        # reducer's raw features.
        self.register_buffer("feature_mean", torch.zeros(BINS))
        self.register_buffer("feature_std", torch.ones(BINS))

    def forward(self, features, state=None):
        """features (batch, frames, 513) -> cuts in dB (batch, frames, 513)."""
        x = (features - self.feature_mean) / self.feature_std
        h, state = self.gru(torch.tanh(self.input(x)), state)
        return torch.sigmoid(self.output(h)) * self.floor_db, state


def periodic_hann(n=FRAME):
    # computed in double precision and stored as float, as the reducer does
    k = np.arange(n, dtype=np.float64)
    return (0.5 - 0.5 * np.cos(2.0 * math.pi * k / n)).astype(np.float32)


_EPS = np.float32(1e-12)


def features_from_power(power):
    """(log10(P + 1e-12) + 6) / 3, in single precision."""
    return (torch.log10(power + torch.tensor(_EPS)) + 6.0) / 3.0


def frame_power(x, window):
    """Unscaled power spectra of every 1024-sample frame, hop 128.
    x: (batch, samples) float32; frame t covers samples [128 t, 128 t + 1024)."""
    frames = x.unfold(-1, FRAME, HOP) * window
    spec = torch.fft.rfft(frames, n=FRAME)
    return spec.real ** 2 + spec.imag ** 2


def features_numpy(x):
    """The reducer's features for every hop of a mono signal, computed the way
    the C++ code does (float32 window, float32 power). Frame t ends at sample
    1024 + 128 t (exclusive)."""
    w = periodic_hann()
    n = (len(x) - FRAME) // HOP + 1
    out = np.empty((n, BINS), dtype=np.float32)
    for t in range(n):
        f = x[t * HOP: t * HOP + FRAME].astype(np.float32) * w
        s = np.fft.rfft(f.astype(np.float64))
        p = (s.imag.astype(np.float32) ** 2 + s.real.astype(np.float32) ** 2).astype(np.float32)
        out[t] = ((np.log10(p + _EPS) + np.float32(6)) / np.float32(3)).astype(np.float32)
    return out


# --- target ---------------------------------------------------------------------
# The filter designed at a hop plays over the 128 samples that follow it and is
# faded out over the next 128, so the cut is judged on the spectrum of that
# stretch: a 512-sample Hann window from 128 samples before the hop to 384
# after it, zero-padded onto the same 1024-point grid.
TARGET_WINDOW = 512
TARGET_LEAD = 128


def target_window():
    w = np.zeros(FRAME, dtype=np.float32)
    w[:TARGET_WINDOW] = periodic_hann(TARGET_WINDOW)
    return w


def target_power(x, frames):
    """Power on the target window for each of `frames` hops; x must hold
    FRAME + HOP (frames - 1) + TARGET_WINDOW - TARGET_LEAD samples."""
    start = FRAME - TARGET_LEAD
    seg = x[..., start: start + HOP * (frames - 1) + TARGET_WINDOW]
    fr = seg.unfold(-1, TARGET_WINDOW, HOP)
    w = torch.from_numpy(periodic_hann(TARGET_WINDOW))
    spec = torch.fft.rfft(fr * w, n=FRAME)
    return spec.real ** 2 + spec.imag ** 2


def ideal_cut_db(voice_power, bleed_power, floor_db=GAIN_FLOOR_DB):
    """Ideal ratio mask in dB (power ratio of voice to voice plus bleed),
    clamped to the gain floor. Where neither is present nothing is cut."""
    eps = 1e-10
    r = (voice_power + eps) / (voice_power + bleed_power + eps)
    return torch.clamp(10.0 * torch.log10(r), min=floor_db, max=0.0)


VOICE_WEIGHT = 3.0
DB_TERM_WEIGHT = 0.1


def tonal_overlap(bleed_power, width=17, knee_db=3.0, span_db=6.0):
    """How far each bin of the bleed stands out of its neighbourhood (0: not
    at all, 1: by knee + span dB or more over the mean of the `width` bins
    around it): the partials of a chord or a held note, where a cut also
    takes the voice that shares the bin."""
    b = bleed_power.reshape(-1, 1, bleed_power.shape[-1])
    local = torch.nn.functional.avg_pool1d(b, width, stride=1, padding=width // 2, count_include_pad=False)
    rise = 10.0 * torch.log10((b + 1e-12) / (local + 1e-12))
    return torch.clamp((rise - knee_db) / span_db, 0.0, 1.0).reshape(bleed_power.shape)


def sequence_ratio_db(voice_power, bleed_power):
    """Each sequence's voice-to-bleed energy ratio in dB."""
    return 10.0 * torch.log10((torch.sum(voice_power, dim=(-2, -1)) + 1e-12)
                              / (torch.sum(bleed_power, dim=(-2, -1)) + 1e-12))


def low_ratio_ramp(voice_power, bleed_power, below_db):
    """Per sequence, 0 at a voice-to-bleed energy ratio of below_db or more,
    rising linearly to 1 at 10 dB below it; shaped to broadcast over
    (sequence, frame, bin)."""
    ratio_db = sequence_ratio_db(voice_power, bleed_power)
    return torch.clamp((below_db - ratio_db) / 10.0, 0.0, 1.0)[..., None, None]


def outcome_loss(pred_db, voice_power, bleed_power, voice_weight=VOICE_WEIGHT, tonal_weight=0.0, norm="frame",
                 low_ratio_weight=0.0, low_ratio_db=0.0):
    """What the cut does, bin by bin, in energy: the voice energy it removes
    (weighed voice_weight times) plus the bleed energy it lets through, over
    the frame's total energy. Its minimum is the voice-preferring Wiener gain
    g = a V / (a V + B), and the weighting by energy puts the effort where the
    voice and the bleed actually are. With tonal_weight, the voice removed in
    a bin where a tonal bleed stands out (tonal_overlap) weighs up to
    1 + tonal_weight times more: there the bleed is easy to see, and cutting
    all of it takes the voice that shares the bin. norm "sequence" divides
    by the whole sequence's energy instead of each frame's (the mean over
    frames weighted by their energy, on the same scale), so a quiet frame
    counts as little as it does in the output. With low_ratio_weight, the
    voice of a sequence whose voice-to-bleed energy ratio lies below
    low_ratio_db weighs more, rising linearly to 1 + low_ratio_weight times
    at 10 dB below it: where the bleed is as loud as the voice or louder,
    the cut that takes the most bleed also takes the most voice."""
    g = torch.pow(10.0, pred_db / 20.0)
    w = voice_weight
    if tonal_weight:
        w = voice_weight * (1.0 + tonal_weight * tonal_overlap(bleed_power))
    if low_ratio_weight:
        w = w * (1.0 + low_ratio_weight * low_ratio_ramp(voice_power, bleed_power, low_ratio_db))
    cost = w * voice_power * (1.0 - g) ** 2 + bleed_power * g * g
    if norm == "sequence":
        total = torch.sum(voice_power + bleed_power, dim=(-2, -1)) + 1e-12
        return torch.mean(torch.sum(cost, dim=(-2, -1)) / total)
    if norm != "frame":
        raise ValueError(f"unknown loss norm {norm!r}")
    total = torch.sum(voice_power + bleed_power, dim=-1, keepdim=True) + 1e-12
    return torch.mean(torch.sum(cost / total, dim=-1))


# Input ratios (dB, the sequence's energy ratio) at which ratio_loss takes
# its per-ratio voice weights; between them it interpolates linearly, beyond
# them it holds the end values.
RATIO_KNOTS_DB = (-10.0, 0.0, 10.0, 20.0)


def ratio_voice_weight(ratio_db, weights):
    """The voice weight for each sequence's input ratio (dB), from one weight
    per RATIO_KNOTS_DB."""
    knots = torch.tensor(RATIO_KNOTS_DB, dtype=ratio_db.dtype)
    w = torch.tensor(weights, dtype=ratio_db.dtype)
    r = torch.clamp(ratio_db, knots[0], knots[-1])
    i = torch.clamp(torch.searchsorted(knots, r.detach(), right=True) - 1, 0, len(knots) - 2)
    f = (r - knots[i]) / (knots[i + 1] - knots[i])
    return w[i] + f * (w[i + 1] - w[i])


def ratio_loss(pred_db, voice_power, bleed_power, voice_weight=VOICE_WEIGHT, low_ratio_weight=0.0, low_ratio_db=0.0,
               ratio_weights=()):
    """What the evaluation counts, per sequence: the bleed energy the cut
    lets through over the bleed's, in bels (log10), minus voice_weight times the same
    for the voice; the mean over sequences. That is minus the SIR
    improvement plus (voice_weight - 1) times the voice loss, so voice_weight
    - 1 is the SIR in dB one dB of voice loss must buy. Each sequence counts
    in dB, whatever its level or input ratio, as a file does in the mean of
    the tables. The gradient in a bin is proportional to B / B_out - a V /
    V_out: a bin is cut once its bleed-to-voice ratio exceeds a times what
    is left of the whole sequence's, which makes the cut deeper where the
    output is already clean, and pushes each bin towards all or nothing
    rather than a soft gain. low_ratio_weight and low_ratio_db raise a per sequence as in
    outcome_loss; ratio_weights, one per RATIO_KNOTS_DB, set a per sequence
    from its input ratio instead of voice_weight, so each input ratio can
    be held to its own voice loss."""
    g2 = torch.pow(10.0, pred_db / 10.0)
    eps = 1e-12
    v_in = torch.sum(voice_power, dim=(-2, -1))
    b_in = torch.sum(bleed_power, dim=(-2, -1))
    v_kept = (torch.sum(voice_power * g2, dim=(-2, -1)) + eps) / (v_in + eps)
    b_kept = (torch.sum(bleed_power * g2, dim=(-2, -1)) + eps) / (b_in + eps)
    a = voice_weight
    if ratio_weights:
        a = ratio_voice_weight(sequence_ratio_db(voice_power, bleed_power), ratio_weights)
    if low_ratio_weight:
        a = a * (1.0 + low_ratio_weight * low_ratio_ramp(voice_power, bleed_power, low_ratio_db)[..., 0, 0])
    return torch.mean(torch.log10(b_kept) - a * torch.log10(v_kept))


def db_loss(pred_db, target_db, over_cut_weight=4.0, floor_db=GAIN_FLOOR_DB):
    """Squared error in dB against the ideal cut, cutting too deep weighed
    over_cut_weight times more than cutting too little. Keeps the bins with
    little energy (where the outcome loss barely looks) sensible."""
    err = pred_db - target_db
    w = torch.where(err < 0, torch.full_like(err, over_cut_weight), torch.ones_like(err))
    return torch.mean(w * err * err) / (floor_db * floor_db)


def loss_fn(pred_db, voice_power, bleed_power, voice_weight=VOICE_WEIGHT, tonal_weight=0.0, norm="frame",
            low_ratio_weight=0.0, low_ratio_db=0.0, form="outcome", ratio_weights=()):
    """form "outcome": outcome_loss, whose optimum is a soft gain; "ratio":
    ratio_loss, the evaluation's own figures (tonal_weight and norm do not
    apply to it). Either way with the small pull towards the ideal mask."""
    target = ideal_cut_db(voice_power, bleed_power)
    if form == "ratio":
        if tonal_weight:
            raise ValueError("tonal_weight does not apply to the ratio loss")
        main = ratio_loss(pred_db, voice_power, bleed_power, voice_weight, low_ratio_weight, low_ratio_db,
                          ratio_weights)
    elif form == "outcome":
        main = outcome_loss(pred_db, voice_power, bleed_power, voice_weight, tonal_weight, norm,
                            low_ratio_weight, low_ratio_db)
    else:
        raise ValueError(f"unknown loss form {form!r}")
    return (main
            + DB_TERM_WEIGHT * db_loss(pred_db, target))


# --- blob export ------------------------------------------------------------------
def folded_input_layer(net):
    """The input layer with the feature standardisation folded in:
    W (x - m) / s + b = (W / s) x + (b - (W / s) m), computed in double."""
    w = net.input.weight.detach().double() / net.feature_std.double()[None, :]
    b = net.input.bias.detach().double() - w @ net.feature_mean.double()
    return w.float(), b.float()


def blob_arrays(net):
    """The twelve coefficient arrays in blob order."""
    g = net.gru
    arrays = list(folded_input_layer(net))
    for layer in range(2):
        arrays += [getattr(g, f"weight_ih_l{layer}"), getattr(g, f"weight_hh_l{layer}"),
                   getattr(g, f"bias_ih_l{layer}"), getattr(g, f"bias_hh_l{layer}")]
    arrays += [net.output.weight, net.output.bias]
    return [a.detach().cpu().contiguous().numpy().astype("<f4") for a in arrays]


def blob_bytes(net):
    header = struct.pack("<4siiiiiif", b"MVBG", 1, FRAME, HOP, BINS, HIDDEN, 2, float(net.floor_db))
    arrays = blob_arrays(net)
    shapes = [(HIDDEN, BINS), (HIDDEN,)] + [(3 * HIDDEN, HIDDEN), (3 * HIDDEN, HIDDEN), (3 * HIDDEN,),
                                            (3 * HIDDEN,)] * 2 + [(BINS, HIDDEN), (BINS,)]
    for a, s in zip(arrays, shapes):
        assert a.shape == s, (a.shape, s)
        assert np.all(np.isfinite(a))
    data = header + b"".join(a.tobytes() for a in arrays)
    assert len(data) == BLOB_SIZE, len(data)
    return data


def read_blob(path):
    """A net from a blob written by blob_bytes (for the evaluation and checks)."""
    with open(path, "rb") as f:
        data = f.read()
    magic, version, frame, hop, bins, hidden, layers, floor_db = struct.unpack("<4siiiiiif", data[:32])
    assert (magic, version, frame, hop, bins, hidden, layers) == (b"MVBG", 1, FRAME, HOP, BINS, HIDDEN, 2)
    net = BandGainNet(floor_db)
    flat = np.frombuffer(data, dtype="<f4", offset=32, count=(BLOB_SIZE - 32) // 4)
    pos = 0
    g = net.gru
    params = [net.input.weight, net.input.bias]
    for layer in range(2):
        params += [getattr(g, f"weight_ih_l{layer}"), getattr(g, f"weight_hh_l{layer}"),
                   getattr(g, f"bias_ih_l{layer}"), getattr(g, f"bias_hh_l{layer}")]
    params += [net.output.weight, net.output.bias]
    with torch.no_grad():
        for p in params:
            n = p.numel()
            p.copy_(torch.from_numpy(flat[pos:pos + n].copy()).view_as(p))
            pos += n
    return net


def sharpen_output(net, scale, shift):
    """Reshapes the cuts the network asks for, in its own weights: the output
    layer's pre-activation a becomes scale x a + shift, so a cut c of the floor
    F becomes F sigmoid(scale logit(c / F) + shift). With scale > 1 shallow
    cuts, where the estimate is unsure whether a band holds voice or bleed,
    shrink towards 0 dB and deep ones deepen towards the floor; the shift sets
    where the two meet. The reducer is unchanged: it reads the new weights."""
    with torch.no_grad():
        if isinstance(net.output, SmoothOutput):
            # every bin's basis row sums to one, so a shift of every band's
            # bias shifts every bin's
            net.output.band_weight.mul_(scale)
            net.output.band_bias.mul_(scale).add_(shift)
        else:
            net.output.weight.mul_(scale)
            net.output.bias.mul_(scale).add_(shift)
    return net


def with_output_bands(net, bands):
    """The same network with its output layer as the nearest smooth curve
    over `bands` ERB bands (a plain net given; for training on from it)."""
    out = BandGainNet(net.floor_db, bands)
    state = {k: v for k, v in net.state_dict().items() if not k.startswith("output.")}
    out.load_state_dict(state, strict=False)
    out.output.fit(net.output.weight, net.output.bias)
    return out
