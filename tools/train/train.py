"""Training: mixtures are drawn on the fly from the pools, so every step sees
new combinations of voice, bleed, levels and ratios."""

import csv
import math
import os
import time

import numpy as np
import torch

import model
import prepare

FRAMES = 256  # hops per training sequence (about 0.7 s)
SAMPLES = model.FRAME + model.HOP * (FRAMES - 1) + model.TARGET_WINDOW - model.TARGET_LEAD
# bleed types by how often a mixture holds them
TYPE_WEIGHTS = {"drums": 0.35, "guitar": 0.15, "keys": 0.15, "bass": 0.1, "music": 0.25}


class MixtureSampler:
    """Random mixtures: voice at an active level of -44..-10 dBFS, one to three
    bleed types through their rooms with slow level changes, at an input
    voice-to-bleed ratio of -10..+20 dB, at 44.1 or 48 kHz. A few have no
    voice (bleed alone must go) or no bleed (the voice must stay)."""

    def __init__(self, voice, bleed, seed):
        self.voice = voice
        self.bleed = bleed
        self.rng = np.random.default_rng(seed)
        self.types = list(TYPE_WEIGHTS)
        p = np.array([TYPE_WEIGHTS[t] for t in self.types])
        self.p = p / p.sum()

    def _slice(self, stream, n):
        o = int(self.rng.integers(0, len(stream) - n))
        return stream[o:o + n].astype(np.float32)

    def one(self, rate):
        rng = self.rng
        n = SAMPLES
        v = self._slice(self.voice[rate], n)
        v *= np.float32(10 ** (rng.uniform(-24, 10) / 20))  # pool is at -20 dBFS active
        b = np.zeros(n, dtype=np.float32)
        kinds = rng.choice(self.types, size=int(rng.choice([1, 1, 1, 2, 3])), replace=False, p=self.p)
        for k in kinds:
            b += self._slice(self.bleed[k][rate], n) * np.float32(10 ** (rng.uniform(-6, 0) / 20))
        b *= prepare.level_envelope(n, rate, rng).astype(np.float32)
        b_rms = np.sqrt(np.mean(b.astype(np.float64) ** 2)) + 1e-12
        vbr = rng.uniform(-10, 20)
        u = rng.random()
        if u < 0.05:
            v[:] = 0
            b *= np.float32(10 ** (rng.uniform(-45, -12) / 20) / b_rms)
        else:
            act = self._active_level(v)
            b *= np.float32(act / 10 ** (vbr / 20) / b_rms)
            if u < 0.10:
                b[:] = 0
        # a faint noise floor, as any microphone channel has
        noise = rng.standard_normal(n).astype(np.float32) * np.float32(10 ** (rng.uniform(-100, -75) / 20))
        return v, b + noise

    @staticmethod
    def _active_level(v):
        frames = v[: (len(v) // 1024) * 1024].astype(np.float64).reshape(-1, 1024)
        e = np.mean(frames ** 2, axis=1)
        if e.max() <= 0:
            return 1e-3
        m = e >= e.max() * 1e-3
        return float(np.sqrt(e[m].mean()))

    def batch(self, size):
        rate = int(self.rng.choice(prepare.RATES))
        vs, bs = zip(*(self.one(rate) for _ in range(size)))
        return torch.from_numpy(np.stack(vs)), torch.from_numpy(np.stack(bs))


def make_batch(voice, bleed, window):
    mix = voice + bleed
    feats = model.features_from_power(model.frame_power(mix[:, : model.FRAME + model.HOP * (FRAMES - 1)],
                                                        window))
    return feats, model.target_power(voice, FRAMES), model.target_power(bleed, FRAMES)


class BatchStream(torch.utils.data.IterableDataset):
    """Endless training batches; each loader worker draws from its own seed so
    the run is the same for the same seed and worker count."""

    def __init__(self, work, seed, batch_size):
        super().__init__()
        self.work, self.seed, self.batch_size = work, seed, batch_size

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        wid = info.id if info is not None else 0
        torch.set_num_threads(1)
        voice, bleed = prepare.load_pools(self.work, "train")
        sampler = MixtureSampler(voice, bleed, self.seed * 1000 + wid)
        window = torch.from_numpy(model.periodic_hann())
        while True:
            yield make_batch(*sampler.batch(self.batch_size), window)


def init_net(net, work, seed, batch_size, window):
    with torch.no_grad():
        # feature statistics from a few held-aside training batches
        stats = MixtureSampler(*prepare.load_pools(work, "train"), seed + 200)
        f = torch.cat([make_batch(*stats.batch(batch_size), window)[0] for _ in range(8)]).reshape(-1, model.BINS)
        net.feature_mean.copy_(f.mean(dim=0))
        net.feature_std.copy_(f.std(dim=0).clamp(min=1e-2))
        net.output.bias.fill_(-2.0)  # start from "cut a little everywhere"


def train(work, steps, batch_size=32, seed=1, threads=6, workers=2, log_every=250, peak_lr=2e-3, resume=False,
          log=print):
    """One cosine cycle of `steps` steps. With resume, a warm restart from the
    state the previous cycle saved (its feature statistics kept), on new
    mixtures (the caller gives it its own seed)."""
    torch.set_num_threads(threads)
    torch.manual_seed(seed)
    tvoice, tbleed = prepare.load_pools(work, "test")
    loader = iter(torch.utils.data.DataLoader(BatchStream(work, seed, batch_size), batch_size=None,
                                              num_workers=workers, prefetch_factor=4))
    window = torch.from_numpy(model.periodic_hann())
    net = model.BandGainNet()
    if resume:
        net.load_state_dict(torch.load(os.path.join(work, "band_gain.pt")))
    else:
        init_net(net, work, seed, batch_size, window)
    opt = torch.optim.Adam(net.parameters(), lr=peak_lr)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: min(1.0, (s + 1) / 200) * (0.02 + 0.98 * 0.5 * (1 + math.cos(math.pi * s / steps))))

    # a fixed held-out batch set to watch (never used to pick or stop)
    held = MixtureSampler(tvoice, tbleed, seed + 100)
    held_batches = [make_batch(*held.batch(batch_size), window) for _ in range(8)]

    def held_loss():
        net.eval()
        with torch.no_grad():
            l = sum(float(model.loss_fn(net(f)[0], vp, bp)) for f, vp, bp in held_batches) / len(held_batches)
        net.train()
        return l

    history = []
    t0 = time.time()
    running = 0.0
    for step in range(steps):
        feats, voice_power, bleed_power = next(loader)
        pred, _ = net(feats)
        loss = model.loss_fn(pred, voice_power, bleed_power)
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        sched.step()
        running += float(loss)
        if (step + 1) % log_every == 0 or step + 1 == steps:
            h = held_loss()
            k = log_every if (step + 1) % log_every == 0 else (step + 1) % log_every
            history.append((step + 1, running / k, h, time.time() - t0))
            log(f"step {step + 1}/{steps} train {running / k:.5f} held-out {h:.5f} "
                f"lr {sched.get_last_lr()[0]:.2e} {time.time() - t0:.0f}s")
            running = 0.0
            torch.save(net.state_dict(), os.path.join(work, "band_gain.pt"))
    with open(os.path.join(work, f"train_history_seed{seed}.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["step", "train_loss", "held_out_loss", "seconds"])
        w.writerows(history)
    torch.save(net.state_dict(), os.path.join(work, "band_gain.pt"))
    return net, history
