"""Training: mixtures are drawn on the fly from the pools, so every step sees
new combinations of voice, bleed, levels and ratios."""

import csv
import dataclasses
import math
import os
import time

import numpy as np
import torch

import model
import prepare

# bleed types by how often a mixture holds them
TYPE_WEIGHTS = {"drums": 0.35, "guitar": 0.15, "keys": 0.15, "bass": 0.1, "music": 0.25}


@dataclasses.dataclass
class Recipe:
    """Everything that decides what one training cycle learns."""
    frames: int = 256          # hops per training sequence (256: about 0.7 s)
    burn_in: int = 0           # leading hops of a sequence left out of the loss (state still settling)
    target: str = "future"     # "future": the stretch the filter plays over; "causal": the analysed frame
    voice_weight: float = model.VOICE_WEIGHT
    vbr_db: tuple = (-10.0, 20.0)  # input voice-to-bleed ratio, uniform
    batch_size: int = 32
    peak_lr: float = 2e-3
    warmup: int = 200
    final_lr: float = 0.02     # the cosine ends at this fraction of the peak

    def samples(self):
        return model.FRAME + model.HOP * (self.frames - 1) + model.TARGET_WINDOW - model.TARGET_LEAD


class MixtureSampler:
    """Random mixtures: voice at an active level of -44..-10 dBFS, one to three
    bleed types through their rooms with slow level changes, at an input
    voice-to-bleed ratio drawn from the recipe's range, at 44.1 or 48 kHz. A
    few have no voice (bleed alone must go) or no bleed (the voice must stay)."""

    def __init__(self, voice, bleed, seed, recipe=None):
        self.voice = voice
        self.bleed = bleed
        self.recipe = recipe or Recipe()
        self.rng = np.random.default_rng(seed)
        self.types = list(TYPE_WEIGHTS)
        p = np.array([TYPE_WEIGHTS[t] for t in self.types])
        self.p = p / p.sum()

    def _slice(self, stream, n):
        o = int(self.rng.integers(0, len(stream) - n))
        return stream[o:o + n].astype(np.float32)

    def one(self, rate):
        rng = self.rng
        n = self.recipe.samples()
        v = self._slice(self.voice[rate], n)
        v *= np.float32(10 ** (rng.uniform(-24, 10) / 20))  # pool is at -20 dBFS active
        b = np.zeros(n, dtype=np.float32)
        kinds = rng.choice(self.types, size=int(rng.choice([1, 1, 1, 2, 3])), replace=False, p=self.p)
        for k in kinds:
            b += self._slice(self.bleed[k][rate], n) * np.float32(10 ** (rng.uniform(-6, 0) / 20))
        b *= prepare.level_envelope(n, rate, rng).astype(np.float32)
        b_rms = np.sqrt(np.mean(b.astype(np.float64) ** 2)) + 1e-12
        vbr = rng.uniform(*self.recipe.vbr_db)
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


def make_batch(voice, bleed, window, recipe=None):
    """Features of the mixture and the voice and bleed powers the loss judges
    each hop's cut on."""
    recipe = recipe or Recipe()
    frames = recipe.frames
    analysed = model.FRAME + model.HOP * (frames - 1)
    feats = model.features_from_power(model.frame_power((voice + bleed)[:, :analysed], window))
    if recipe.target == "causal":
        return feats, model.frame_power(voice[:, :analysed], window), model.frame_power(bleed[:, :analysed], window)
    return feats, model.target_power(voice, frames), model.target_power(bleed, frames)


class BatchStream(torch.utils.data.IterableDataset):
    """Endless training batches; each loader worker draws from its own seed so
    the run is the same for the same seed and worker count."""

    def __init__(self, work, seed, recipe):
        super().__init__()
        self.work, self.seed, self.recipe = work, seed, recipe

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        wid = info.id if info is not None else 0
        torch.set_num_threads(1)
        voice, bleed = prepare.load_pools(self.work, "train")
        sampler = MixtureSampler(voice, bleed, self.seed * 1000 + wid, self.recipe)
        window = torch.from_numpy(model.periodic_hann())
        while True:
            yield make_batch(*sampler.batch(self.recipe.batch_size), window, self.recipe)


def init_net(net, work, seed, recipe, window):
    with torch.no_grad():
        # feature statistics from a few held-aside training batches
        stats = MixtureSampler(*prepare.load_pools(work, "train"), seed + 200, recipe)
        f = torch.cat([make_batch(*stats.batch(recipe.batch_size), window, recipe)[0] for _ in range(8)])
        f = f.reshape(-1, model.BINS)
        net.feature_mean.copy_(f.mean(dim=0))
        net.feature_std.copy_(f.std(dim=0).clamp(min=1e-2))
        net.output.bias.fill_(-2.0)  # start from "cut a little everywhere"


def lr_factor(step, steps, recipe):
    """Linear warm-up, then a cosine from the peak down to final_lr of it."""
    warm = min(1.0, (step + 1) / recipe.warmup)
    return warm * (recipe.final_lr + (1 - recipe.final_lr) * 0.5 * (1 + math.cos(math.pi * step / steps)))


def recipe_loss(net_out, voice_power, bleed_power, recipe):
    b = recipe.burn_in
    return model.loss_fn(net_out[:, b:], voice_power[:, b:], bleed_power[:, b:], recipe.voice_weight)


def train(work, steps, recipe=None, seed=1, threads=8, workers=3, log_every=250, start_from=None,
          out="band_gain.pt", log=print):
    """One cosine cycle of `steps` steps, written to work/<out> (and its
    history to work/<out stem>_history.csv). With start_from, a warm restart
    from that saved state (its feature statistics kept), on new mixtures (the
    caller gives it its own seed)."""
    recipe = recipe or Recipe()
    torch.set_num_threads(threads)
    torch.manual_seed(seed)
    tvoice, tbleed = prepare.load_pools(work, "test")
    loader = iter(torch.utils.data.DataLoader(BatchStream(work, seed, recipe), batch_size=None,
                                              num_workers=workers, prefetch_factor=4))
    window = torch.from_numpy(model.periodic_hann())
    net = model.BandGainNet()
    if start_from:
        net.load_state_dict(torch.load(os.path.join(work, start_from)))
    else:
        init_net(net, work, seed, recipe, window)
    opt = torch.optim.Adam(net.parameters(), lr=recipe.peak_lr)
    sched = torch.optim.lr_scheduler.LambdaLR(opt, lambda s: lr_factor(s, steps, recipe))

    # A fixed held-out batch set to watch (never used to pick or stop), always
    # judged the same way (256 hops, the default target and weighting), so
    # that runs of different recipes can be compared on it.
    watch = Recipe()
    held = MixtureSampler(tvoice, tbleed, 101, watch)
    held_batches = [make_batch(*held.batch(32), window, watch) for _ in range(8)]

    def held_loss():
        net.eval()
        with torch.no_grad():
            l = sum(float(model.loss_fn(net(f)[0], vp, bp)) for f, vp, bp in held_batches) / len(held_batches)
        net.train()
        return l

    path = os.path.join(work, out)
    history = []
    t0 = time.time()
    running = 0.0
    for step in range(steps):
        feats, voice_power, bleed_power = next(loader)
        pred, _ = net(feats)
        loss = recipe_loss(pred, voice_power, bleed_power, recipe)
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
            torch.save(net.state_dict(), path)
    with open(os.path.splitext(path)[0] + "_history.csv", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["step", "train_loss", "held_out_loss", "seconds"])
        w.writerows(history)
    torch.save(net.state_dict(), path)
    return net, history
