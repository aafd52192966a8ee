"""Training: mixtures are drawn on the fly from the pools, so every step sees
new combinations of voice, bleed, levels and ratios."""

import csv
import dataclasses
import math
import os
import time

import numpy as np
import scipy.signal
import torch

import model
import prepare
import render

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
    # The voice as other singers and microphones give it, each applied to a
    # sequence with this probability (0: the pool's voice as it is): pitch and
    # formants shifted together by up to +-pitch_semitones, a slow level
    # ride, a microphone's colouring, close-up proximity boost, a light room.
    voice_augment: float = 0.0
    pitch_semitones: float = 3.0
    bleed_colour: float = 0.0  # probability of a wedge's or cabinet's colouring on the bleed
    # Curriculum over input ratios: the low end of vbr_db starts at
    # vbr_start_low and reaches vbr_db[0] linearly over curriculum_steps.
    curriculum_steps: int = 0
    vbr_start_low: float = 5.0
    tonal_weight: float = 0.0  # extra voice weight where tonal bleed stands out (model.outcome_loss)
    multi_source: tuple = (0.6, 0.2, 0.2)  # chance of one, two, three bleed types at once
    # >0: the output layer learns a smooth curve over this many ERB bands
    # (model.SmoothOutput); the exported layer is the full one either way
    output_bands: int = 0
    # What the outcome term of the loss divides by (model.outcome_loss):
    # "frame", each frame's own energy (every frame counts alike), or
    # "sequence", the sequence's energy (loud frames count as they do in
    # what is heard)
    loss_norm: str = "frame"
    # >0: the voice of a sequence whose voice-to-bleed ratio is below
    # low_ratio_db weighs up to 1 + low_ratio_weight times more
    # (model.low_ratio_ramp), so the low input ratios keep more voice
    low_ratio_weight: float = 0.0
    low_ratio_db: float = 0.0
    # The main term of the loss (model.loss_fn): "outcome", the energy-weighted
    # cost with a soft optimum; "ratio", the SIR improvement and voice loss
    # per sequence in dB, with voice_weight - 1 dB of SIR per dB of voice
    loss_form: str = "outcome"
    # With loss_form "ratio": the voice weight at each of model.RATIO_KNOTS_DB
    # (empty: voice_weight at every ratio)
    ratio_weights: tuple = ()

    def samples(self):
        return model.FRAME + model.HOP * (self.frames - 1) + model.TARGET_WINDOW - model.TARGET_LEAD

    def vbr_range(self, step):
        if self.curriculum_steps <= 0 or step >= self.curriculum_steps:
            return self.vbr_db
        f = step / self.curriculum_steps
        return (self.vbr_start_low + f * (self.vbr_db[0] - self.vbr_start_low), self.vbr_db[1])


# The recipe the fixed held-out batches are always drawn and judged with, so
# that runs of every recipe compare on the same numbers.
WATCH = Recipe()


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
        self.step = 0  # the training step the next batch is for (curriculum)
        self.types = list(TYPE_WEIGHTS)
        p = np.array([TYPE_WEIGHTS[t] for t in self.types])
        self.p = p / p.sum()

    def _slice(self, stream, n):
        o = int(self.rng.integers(0, len(stream) - n))
        return stream[o:o + n].astype(np.float32)

    def _voice(self, rate, n):
        r = self.recipe
        rng = self.rng
        if r.voice_augment <= 0:
            return self._slice(self.voice[rate], n)
        p = r.voice_augment
        if rng.random() < p:
            # another singer: pitch and formants together, by resampling
            pad = 256
            ratio = 2 ** (rng.uniform(-r.pitch_semitones, r.pitch_semitones) / 12)
            src = self._slice(self.voice[rate], int((n + 2 * pad) * ratio)).astype(np.float64)
            v = scipy.signal.resample(src, n + 2 * pad)[pad:pad + n]
        else:
            v = self._slice(self.voice[rate], n).astype(np.float64)
        if rng.random() < p:
            v = render.colour(v, rate, rng)
        if rng.random() < p * 0.6:
            v = render.proximity(v, rate, rng)
        if rng.random() < p * 0.6:
            v = render.light_room(v, rate, rng)
        if rng.random() < p:
            knots = int(rng.integers(2, 6))
            env = np.interp(np.arange(n), np.linspace(0, n, knots), rng.uniform(-5, 5, size=knots))
            v = v * 10 ** (env / 20)
        return v.astype(np.float32)

    def one(self, rate):
        rng = self.rng
        n = self.recipe.samples()
        v = self._voice(rate, n)
        v *= np.float32(10 ** (rng.uniform(-24, 10) / 20))  # pool is at -20 dBFS active
        b = np.zeros(n, dtype=np.float32)
        ms = self.recipe.multi_source
        count = int(rng.choice([1, 1, 1, 2, 3])) if ms == (0.6, 0.2, 0.2) else int(rng.choice([1, 2, 3], p=ms))
        kinds = rng.choice(self.types, size=count, replace=False, p=self.p)
        for k in kinds:
            b += self._slice(self.bleed[k][rate], n) * np.float32(10 ** (rng.uniform(-6, 0) / 20))
        if self.recipe.bleed_colour > 0 and rng.random() < self.recipe.bleed_colour:
            b = render.colour(b.astype(np.float64), rate, rng, gain_db=8.0).astype(np.float32)
        b *= prepare.level_envelope(n, rate, rng).astype(np.float32)
        b_rms = np.sqrt(np.mean(b.astype(np.float64) ** 2)) + 1e-12
        vbr = rng.uniform(*self.recipe.vbr_range(self.step))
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
    the run is the same for the same seed and worker count. A run resumed at
    start_step draws from seeds of that step (sampler_seed), so it is as
    repeatable as an unbroken one, though not the same mixtures."""

    def __init__(self, work, seed, recipe, start_step=0, workers=1):
        super().__init__()
        self.work, self.seed, self.recipe = work, seed, recipe
        self.start_step, self.workers = start_step, max(1, workers)

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        wid = info.id if info is not None else 0
        torch.set_num_threads(1)
        voice, bleed = prepare.load_pools(self.work, "train")
        sampler = MixtureSampler(voice, bleed, sampler_seed(self.seed, self.start_step, wid), self.recipe)
        window = torch.from_numpy(model.periodic_hann())
        k = 0
        while True:
            # the loader takes the workers' batches in turn
            sampler.step = self.start_step + k * self.workers + wid
            k += 1
            yield make_batch(*sampler.batch(self.recipe.batch_size), window, self.recipe)


def sampler_seed(seed, start_step, worker):
    return seed * 1000 + worker if start_step == 0 else [seed, start_step, worker]


def init_net(net, work, seed, recipe, window):
    with torch.no_grad():
        # feature statistics from a few held-aside training batches
        stats = MixtureSampler(*prepare.load_pools(work, "train"), seed + 200, recipe)
        f = torch.cat([make_batch(*stats.batch(recipe.batch_size), window, recipe)[0] for _ in range(8)])
        f = f.reshape(-1, model.BINS)
        net.feature_mean.copy_(f.mean(dim=0))
        net.feature_std.copy_(f.std(dim=0).clamp(min=1e-2))
        # start from "cut a little everywhere"
        (net.output.band_bias if recipe.output_bands else net.output.bias).fill_(-2.0)


def lr_factor(step, steps, recipe):
    """Linear warm-up, then a cosine from the peak down to final_lr of it."""
    warm = min(1.0, (step + 1) / recipe.warmup)
    return warm * (recipe.final_lr + (1 - recipe.final_lr) * 0.5 * (1 + math.cos(math.pi * step / steps)))


def recipe_loss(net_out, voice_power, bleed_power, recipe):
    b = recipe.burn_in
    return model.loss_fn(net_out[:, b:], voice_power[:, b:], bleed_power[:, b:], recipe.voice_weight,
                         recipe.tonal_weight, recipe.loss_norm, recipe.low_ratio_weight, recipe.low_ratio_db,
                         recipe.loss_form, recipe.ratio_weights)


def optimise(net, opt, sched, loss):
    """One Adam step on `loss` with the gradient norm clipped at 1, and the
    schedule's step; returns the loss's value."""
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
    opt.step()
    sched.step()
    return float(loss)


def held_out_batches(work, window):
    """A fixed set of held-out batches (never used to pick or stop), always
    drawn and judged the same way (WATCH), so that runs of different recipes
    compare on it."""
    tvoice, tbleed = prepare.load_pools(work, "test")
    held = MixtureSampler(tvoice, tbleed, 101, WATCH)
    return [make_batch(*held.batch(32), window, WATCH) for _ in range(8)]


def held_loss(net, batches):
    net.eval()
    with torch.no_grad():
        l = sum(float(model.loss_fn(net(f)[0], vp, bp)) for f, vp, bp in batches) / len(batches)
    net.train()
    return l


def save_checkpoint(path, state):
    """One file, replaced in place (written aside, then renamed)."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".part"
    torch.save(state, tmp)
    os.replace(tmp, path)


def load_checkpoint(path):
    return torch.load(path, weights_only=False)


def train(work, cycles, recipe, checkpoint, seed=1, threads=4, workers=2, log_every=250, init_blob=None,
          resume=False, lr_halving=True, log=print):
    """Cosine cycles of the given lengths into one resumable checkpoint file.
    Every cycle after the first is a warm restart from the one before at half
    the peak learning rate (its own seed, new mixtures). The checkpoint holds
    the weights and feature statistics, Adam's state, the cycle and step
    reached, the plan and recipe, the sampler seeds and the history, and is
    replaced every log_every steps, so a stopped run continues with
    resume=True where it was (cycles then may give a longer or shorter plan
    that keeps the cycle it stopped in; empty: the stored plan). init_blob starts the first cycle from a
    shipped blob's weights (its statistics are folded into the input layer,
    so the network takes raw features) instead of from scratch."""
    torch.set_num_threads(threads)
    window = torch.from_numpy(model.periodic_hann())
    held_batches = held_out_batches(work, window)
    if resume:
        st = load_checkpoint(checkpoint)
        # the plan may be extended or shortened, not the cycles already run
        cycles = list(cycles) if cycles else st["cycles"]
        if len(cycles) <= st["cycle"] or (st["step"] and cycles[st["cycle"]] != st["cycles"][st["cycle"]]):
            raise ValueError(f"a plan of {cycles} does not continue cycle {st['cycle'] + 1} of {st['cycles']}")
        recipe, seed = Recipe(**st["recipe"]), st["seed"]
        recipe = dataclasses.replace(recipe, vbr_db=tuple(recipe.vbr_db), multi_source=tuple(recipe.multi_source))
        net = model.BandGainNet(output_bands=recipe.output_bands)
        net.load_state_dict(st["net"])
        cycle, start, history = st["cycle"], st["step"], st["history"]
        opt_state = st["optimiser"]
        log(f"resuming cycle {cycle + 1} of {len(cycles)} at step {start} ({st['total_step']} steps done)")
    else:
        if init_blob:
            net = model.read_blob(init_blob)
            if recipe.output_bands:
                net = model.with_output_bands(net, recipe.output_bands)
        else:
            torch.manual_seed(seed)
            net = model.BandGainNet(output_bands=recipe.output_bands)
            init_net(net, work, seed, recipe, window)
        cycle, start, history, opt_state = 0, 0, [], None
    total_done = sum(cycles[:cycle]) + start
    while cycle < len(cycles):
        steps = cycles[cycle]
        r = dataclasses.replace(recipe, peak_lr=recipe.peak_lr / (2 ** cycle if lr_halving else 1))
        cseed = seed + cycle
        torch.manual_seed(cseed * 7919 + start)
        log(f"cycle {cycle + 1}/{len(cycles)}, steps {start}..{steps}, seed {cseed}, {r}")
        opt = torch.optim.Adam(net.parameters(), lr=r.peak_lr)
        if opt_state is not None:
            opt.load_state_dict(opt_state)
            opt_state = None
        for g in opt.param_groups:
            g["initial_lr"] = r.peak_lr
        sched = torch.optim.lr_scheduler.LambdaLR(opt, lambda s, n=steps, rr=r: lr_factor(s, n, rr),
                                                  last_epoch=start - 1)
        loader = iter(torch.utils.data.DataLoader(BatchStream(work, cseed, r, start, workers), batch_size=None,
                                                  num_workers=workers, prefetch_factor=4))
        t0 = time.time()
        running, count = 0.0, 0
        for step in range(start, steps):
            feats, voice_power, bleed_power = next(loader)
            pred, _ = net(feats)
            running += optimise(net, opt, sched, recipe_loss(pred, voice_power, bleed_power, r))
            count += 1
            total_done += 1
            if (step + 1) % log_every == 0 or step + 1 == steps:
                h = held_loss(net, held_batches)
                history.append((cycle + 1, step + 1, total_done, running / count, h, time.time() - t0))
                log(f"cycle {cycle + 1} step {step + 1}/{steps} (total {total_done}) train {running / count:.5f} "
                    f"held-out {h:.5f} lr {sched.get_last_lr()[0]:.2e} {time.time() - t0:.0f}s")
                running, count = 0.0, 0
                last = step + 1 == steps
                save_checkpoint(checkpoint, {
                    "net": net.state_dict(), "optimiser": None if last else opt.state_dict(),
                    "cycle": cycle + 1 if last else cycle, "step": 0 if last else step + 1,
                    "total_step": total_done, "cycles": list(cycles), "recipe": dataclasses.asdict(recipe),
                    "seed": seed, "sampler_seeds": [sampler_seed(cseed, start, w) for w in range(workers)],
                    "history": history})
        del loader
        cycle, start = cycle + 1, 0
    with open(os.path.join(work, os.path.splitext(os.path.basename(checkpoint))[0] + "_history.csv"), "w",
              newline="") as f:
        w = csv.writer(f)
        w.writerow(["cycle", "step", "total_step", "train_loss", "held_out_loss", "seconds"])
        w.writerows(history)
    return net, history


def net_from_checkpoint(path):
    st = torch.load(path, weights_only=False)
    bands = st.get("recipe", {}).get("output_bands", 0) if "net" in st else 0
    net = model.BandGainNet(output_bands=bands)
    net.load_state_dict(st["net"] if "net" in st else st)
    return net


def retarget(work, checkpoint, amount, steps=600, peak_lr=1e-4, threads=4, workers=2, seed=77, log=print):
    """Moves the network in the checkpoint along its own amount curve: trains
    it to ask, at full amount, for `amount` times the cuts it asks for now
    (clamped to its floor), on fresh training mixtures, so that Bleed
    Reduction at 100 % does what the amount did before. The operating point
    (how much voice is given for how much bleed) is then chosen by held-out
    figures after training, not by the loss's voice weight. The checkpoint is
    replaced by the retargeted network (its training finished)."""
    torch.set_num_threads(threads)
    st = load_checkpoint(checkpoint)
    recipe = Recipe(**st["recipe"]) if "recipe" in st else Recipe()
    recipe = dataclasses.replace(recipe, vbr_db=tuple(recipe.vbr_db), multi_source=tuple(recipe.multi_source))
    net = net_from_checkpoint(checkpoint)
    teacher = net_from_checkpoint(checkpoint).eval()
    for p in teacher.parameters():
        p.requires_grad_(False)
    opt = torch.optim.Adam(net.parameters(), lr=peak_lr)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: lr_factor(s, steps, dataclasses.replace(recipe, warmup=min(50, steps))))
    loader = iter(torch.utils.data.DataLoader(BatchStream(work, seed, recipe, 0, workers), batch_size=None,
                                              num_workers=workers, prefetch_factor=4))
    t0, running, count = time.time(), 0.0, 0
    for step in range(steps):
        feats, _, _ = next(loader)
        with torch.no_grad():
            target = torch.clamp(teacher(feats)[0] * amount, min=net.floor_db)
        running += optimise(net, opt, sched, torch.mean((net(feats)[0] - target) ** 2))
        count += 1
        if (step + 1) % 100 == 0 or step + 1 == steps:
            log(f"retarget x{amount}: step {step + 1}/{steps} rms error {math.sqrt(running / count):.3f} dB "
                f"{time.time() - t0:.0f}s")
            running, count = 0.0, 0
    del loader
    st = dict(st, net=net.state_dict(), optimiser=None, step=0,
              history=list(st.get("history", [])) + [("retarget", amount, steps)])
    save_checkpoint(checkpoint, st)
    return net


def sharpen(checkpoint, scale, shift, log=print):
    """Sharpens the output curve of the network in the checkpoint in place
    (model.sharpen_output); no training, the checkpoint's network is replaced
    and the step is recorded in its history."""
    st = load_checkpoint(checkpoint)
    net = model.sharpen_output(net_from_checkpoint(checkpoint), scale, shift)
    st = dict(st, net=net.state_dict(), optimiser=None, step=0,
              history=list(st.get("history", [])) + [("sharpen", scale, shift)])
    save_checkpoint(checkpoint, st)
    log(f"sharpened: pre-activation x{scale:g} {shift:+g}")
    return net
