/*
 * Turns parameter values into per-stage targets and idle flags once a block, then runs the audio
 * through the stages those flags leave active. The high-pass and de-bleed each cover the whole
 * block before the later stages run frame by frame. The flags in stageIdle tie the two halves
 * together: the pushes set them and the frame loops read them to skip a stage. Measurement reaches
 * control one block late, because the voice floor gate and the rider are pushed from followers
 * that earlier frames filled.
 */
#include "plugin/signal_chain.h"

#include <algorithm>
#include <cmath>

#include "dsp/finite_guard.h"
#include "dsp/float_narrow.h"
#include "plugin/configuration.h"
#include "plugin/feedback_settings.h"

namespace morvelt {

namespace {

using dsp::AtLeastOne;
using dsp::ClampOrLow;
using dsp::NarrowToFloat;

// A slope parameter's value (its list index) as dB per octave: the entry at
// trunc(v), below the table the first, beyond it the last.
std::int32_t SlopeFor(double v) noexcept {
    const double index = std::trunc(v);
    // Written as a negation so that NaN also lands on the first entry. Both range tests come
    // before the cast, which is undefined for a value size_t cannot hold. For example, 2.9
    // truncates to entry 2, and -0.5 to -0.0, which passes as entry 0.
    if (!(index >= 0.0)) return kSlopeTableDbPerOctave.front();
    if (index >= static_cast<double>(kSlopeTableDbPerOctave.size())) return kSlopeTableDbPerOctave.back();
    return kSlopeTableDbPerOctave[static_cast<std::size_t>(index)];
}

// A percentage as a fraction: divided in double, stored as float.
float Fraction(double percent) noexcept { return NarrowToFloat(percent / 100.0); }

// A cutoff parameter as a target: at least 1 Hz; a non-finite value keeps
// the old target.
void RetargetCutoff(float& target, double value) noexcept {
    const float v = NarrowToFloat(value);
    // The floor of 1 Hz keeps the target positive, as GlideCutoff takes its logarithm.
    if (std::isfinite(v)) target = v > 1.0f ? v : 1.0f;
}

// One geometric glide step of a cutoff towards its target, snapping once
// within 0.06 % of it.
float GlideCutoff(float current, float target, float g) noexcept {
    // Returning the very same value lets PushFilters see that nothing moved and skip the redesign.
    if (current == target) return current;
    const float lc = std::log(current);
    // Interpolates between the logarithms, so equal steps are equal ratios: from 100 Hz towards
    // 400 Hz with g = 0.5 gives 200 Hz, not 250.
    float next = std::exp(lc + (std::log(target) - lc) * g);
    // Without the snap the glide would only creep closer, and each block would design the filter
    // again. For a 1000 Hz target it ends within 0.6 Hz.
    if (std::fabs(next - target) < target * 0.0006f) next = target;
    return next;
}

// Needs n >= 1, which the clamp in SetProcessedChannels guarantees for processedChannels.
float Mean(const float* v, int n) noexcept {
    float sum = 0.0f;
    for (int c = 0; c < n; ++c) sum += v[c];
    return sum / static_cast<float>(n);
}

// The three followers share floor, attack and release, and differ only in averaging time, activity
// threshold and hold.
dsp::LevelFollowerConfig FollowerConfig(float fs, float averaging, float threshold, float hold) noexcept {
    dsp::LevelFollowerConfig c;
    c.sampleRate = fs;
    c.averagingSeconds = averaging;
    c.activityThreshold = threshold;
    c.holdSeconds = hold;
    c.floorDb = -96.0f;
    c.attackSeconds = 0.001f;
    c.releaseSeconds = 0.15f;
    return c;
}

}  // namespace

void SignalChain::Prepare(double sampleRate, const ChainParameters& p, std::uint64_t instanceNumber) {
    const float fs = NarrowToFloat(sampleRate);
    // The filters get the rate through AtLeastOne because PushFilters divides by their sampleRate
    // setting; the other blocks take fs as it is.
    const float f = AtLeastOne(fs);

    // A rate the detector refuses only switches feedback detection off.
    feedback.Configure(ChainFeedbackConfig(fs, instanceNumber));
    feedback.SetAmount(Fraction(p.feedbackReduction));
    readouts_.notchDepthMeter.exchange(0.0f, std::memory_order_release);
    readouts_.rideMeter.exchange(0.5f, std::memory_order_release);

    bleed.Reset();
    // One-pole coefficient for a 0.1 s time constant: at 48000 Hz it is 1 - exp(-1/4800), about
    // 0.00021. A rate that is not above zero gives 1, so the power then follows each sample
    // unsmoothed.
    bleedPowerCoefficient = sampleRate > 0.0 ? NarrowToFloat(1.0 - std::exp(-1.0 / (sampleRate * 0.1))) : 1.0f;
    bleedPowerPre = bleedPowerPost = 0.0f;

    voiceActivity.Configure(fs, 0.0f, 0.005f, 0.12f, 0.002f, 0.5f, 0.25f, 16.0f, 2.0f);

    rideLevelFollower.Configure(FollowerConfig(fs, 0.15f, 0.5f, 0.15f));
    floorLevelFollower.Configure(FollowerConfig(fs, 0.05f, -1.0f, 0.02f));
    ride.Setup(fs);

    // One configuration serves both saturators; only the mode changes between the two Configure
    // calls.
    dsp::SaturatorConfig saturation;
    saturation.sampleRate = fs;
    saturation.smoothingSeconds = 0.02f;
    saturation.dcBlockHz = 10.0f;
    saturation.mode = 0;
    saturators[0].Configure(saturation);
    saturation.mode = 1;
    saturators[1].Configure(saturation);

    const float airFreq = NarrowToFloat(p.airFreq);
    // A non-finite frequency leaves the earlier split target. PushParameters clamps to the same
    // range, so the first block does not move the split for an unchanged parameter.
    if (std::isfinite(airFreq)) air.splitTarget = ClampOrLow(airFreq, 6500.0f, 14000.0f);
    dsp::AirConfig airConfig;
    airConfig.sampleRate = fs;
    airConfig.amountRampSeconds = 0.02f;
    airConfig.enableRampSeconds = 0.02f;
    airConfig.updateSeconds = 1.0f / 6000.0f;
    airConfig.splitGlideSeconds = 0.03f;
    air.Configure(airConfig);

    inputLevelFollower.Configure(FollowerConfig(fs, 0.4f, 0.5f, 0.3f));
    readouts_.inputLevelDb.exchange(-96.0f, std::memory_order_release);

    // Both channels are set up alike, whatever the current channel count.
    for (dsp::HighLowPassChannel& ch : filters) {
        ch.highPassOn = p.highPassOn >= 0.5;
        ch.lowPassOn = p.lowPassOn >= 0.5;
        dsp::HighLowPassSettings& s = ch.settings;
        s.sampleRate = f;
        s.highPassHz = NarrowToFloat(p.highPass);
        s.lowPassHz = NarrowToFloat(p.lowPass);
        s.highPassOffHz = 20.0f;
        s.lowPassOffHz = 20000.0f;
        s.glideSeconds = 0.02f;
        s.rampSeconds = 0.01f;
        s.crossfadeSeconds = 0.02f;
        s.highPassSlope = SlopeFor(p.highPassSlope);
        s.lowPassSlope = SlopeFor(p.lowPassSlope);
        const float hp = s.highPassHz > 1.0f ? s.highPassHz : 1.0f;
        const float lp = s.lowPassHz > 1.0f ? s.lowPassHz : 1.0f;
        // Current and target start equal, so the first block has no glide to make.
        ch.currentHighPassHz = ch.targetHighPassHz = hp;
        ch.currentLowPassHz = ch.targetLowPassHz = lp;
        // The wet level starts at its end value instead of fading in. A high-pass at 20 Hz or
        // below counts as off even when switched on, as does a low-pass at 20000 Hz or above.
        ch.highPassLevel = ch.highPassOn && hp > s.highPassOffHz ? 1.0f : 0.0f;
        ch.lowPassLevel = ch.lowPassOn && s.lowPassOffHz > lp ? 1.0f : 0.0f;
        // Per-sample share of the remaining way for the 10 ms fade: at 48000 Hz it is 1 -
        // exp(-1/480), about 0.0021.
        ch.rampCoefficient = 1.0f - std::exp(-1.0f / AtLeastOne(f * s.rampSeconds));
        ch.currentHighPassSlope = ch.targetHighPassSlope = s.highPassSlope;
        ch.currentLowPassSlope = ch.targetLowPassSlope = s.lowPassSlope;
        // Linear step for a 20 ms crossfade: 1/960 per sample at 48000 Hz.
        const float step = 1.0f / AtLeastOne(f * s.crossfadeSeconds);
        ch.highPass.crossfadeStep = step;
        ch.lowPass.crossfadeStep = step;
        ch.Design();
        ch.designValid = true;
        ch.Clear();
    }

    readouts_.bleedReductionMeter.exchange(0.0f, std::memory_order_release);
}

void SignalChain::Reset() noexcept {
    bleed.Reset();
    voiceActivity.Restart();
    bleedPowerPre = bleedPowerPost = 0.0f;
    feedback.Reset();
    saturators[0].Reset();
    saturators[1].Reset();
    air.Reset();
    rideLevelFollower.Clear();
    floorLevelFollower.Clear();
    // Starting closed means that a level inside the 3 dB hysteresis band does not count as open
    // after a reset.
    voiceFloorOpen = false;
    ride.Rest();
    for (dsp::HighLowPassChannel& ch : filters) ch.Clear();
    inputLevelFollower.Clear();
    readouts_.PublishRest();
}

void SignalChain::SetChannelCount(int nCh) noexcept {
    // Out-of-range counts are pulled in: 0 becomes 1 and 6 becomes 2.
    const auto n = static_cast<std::uint64_t>(nCh < 1 ? 1 : (nCh > kMaxChannels ? kMaxChannels : nCh));
    feedback.SetChannelCount(n);
    saturators[0].SetChannels(n);
    saturators[1].SetChannels(n);
    air.SetChannels(n);
}

bool SignalChain::ChannelStatesMatch() const noexcept {
    // The followers, the rider, the voice detector and the power meters need no comparison, since
    // each runs once on a mean of the channels.
    return filters[1].MatchesBitwise(filters[0]) && air.ChannelStatesMatch() && saturators[0].ChannelsMatch() &&
           saturators[1].ChannelsMatch() && feedback.BanksMatch();
}

void SignalChain::SetProcessedChannels(int processed) noexcept {
    processedChannels = processed < 1 ? 1 : (processed > kMaxChannels ? kMaxChannels : processed);
    const auto n = static_cast<std::uint64_t>(processedChannels);
    // Going from 1 to 2 channels copies channel 0 into channel 1. Going back lowers the synced
    // count to 1, so the next return to two channels copies again instead of resuming a stale
    // state.
    for (std::uint64_t c = syncedFilterChannels; c < n; ++c) filters[c] = filters[0];
    syncedFilterChannels = n;
    // De-bleed filters and analyses the processed channels only. A channel
    // that starts being filtered takes over channel 0's history, which is
    // exactly what it would hold had it been fed channel 0's input all along
    // (so nothing unset is ever read, and leaving the mono path continues
    // without a click).
    bleed.SetChannelCounts(n, n);
    feedback.SetActiveChannels(n);
    saturators[0].SpreadChannelZero(n);
    saturators[1].SpreadChannelZero(n);
    air.SetActiveChannels(n);
}

void SignalChain::PushParameters(const ChainParameters& p, int nFrames, dsp::LinearRamp& bleedAmountRamp) noexcept {
    const bool bypass = p.bypass;

    // De-bleed: held at 0 until the analysis has warmed up after a reset.
    const float amount = bypass ? 0.0f : Fraction(p.bleedReduction);
    blockBleedAmount = amount;
    bleedAmountRamp.Retarget(bleed.HopCount() >= 16 ? amount : 0.0f);

    const float feedbackAmount = bypass ? 0.0f : Fraction(p.feedbackReduction);
    feedback.SetAmount(feedbackAmount);

    // Idle needs the ramp to have finished too, so a fade-out is still processed. The test uses
    // the amount before the warm-up hold: otherwise the held ramp would mark the stage idle, and
    // the analysis it waits for would be skipped.
    stageIdle.bleedIdle = !(amount > 0.0f) && bleedAmountRamp.remaining == 0;

    double airAmount = 0.0;
    if (!bypass) {
        airAmount = p.air / 100.0;
        // Limits the amount to 0..1 (150 % gives 1) and takes a non-finite one as 0.
        airAmount = std::isfinite(airAmount) ? (airAmount < 0.0 ? 0.0 : (airAmount > 1.0 ? 1.0 : airAmount)) : 0.0;
    }

    ride.SetStrengthAndTarget(p.rideStrength, p.vocalTarget, bypass);

    const bool feedbackIdle = !(feedbackAmount > 0.0f);
    // Compares with the previous block's flag before overwriting it, so the reset happens once, on
    // falling idle, and not on every idle block. The other stages follow the same pattern.
    if (feedbackIdle && !stageIdle.feedbackIdle) feedback.Reset();
    stageIdle.feedbackIdle = feedbackIdle;

    PushFilters(p, nFrames);

    const float airFreq = NarrowToFloat(p.airFreq);
    const float split = std::isfinite(airFreq) ? ClampOrLow(airFreq, 6500.0f, 14000.0f) : air.splitTarget;
    air.BeginBlock(airAmount, split, nFrames);
    const bool airIdle = air.IsIdle();
    if (airIdle && !stageIdle.airIdle) air.Reset();
    stageIdle.airIdle = airIdle;

    PushSaturator(0, p.saturation, p.saturationFocus, p.saturationDrive, bypass, stageIdle.saturationIdle);
    PushSaturator(1, p.topSaturation, p.topSaturationFocus, p.topSaturationDrive, bypass,
                  stageIdle.topSaturationIdle);

    // The gate and the rider read their followers as earlier frames left them; this block's audio
    // counts from the next push on.
    UpdateVoiceFloorGate(p.voiceFloor);
    const bool rideReady = rideLevelFollower.IsReady();
    const bool rideIdle = ride.BeginBlock(rideReady, rideLevelFollower.LevelDb(), rideLevelFollower.PeakDb(),
                                          feedback.ActiveNotchCount() > 0, nFrames);
    // An idle rider's follower is no longer stepped, so its level is dropped here rather than met
    // again, out of date, when the rider returns.
    if (rideIdle && !stageIdle.rideIdle) rideLevelFollower.Clear();
    stageIdle.rideIdle = rideIdle;
}

void SignalChain::PushFilters(const ChainParameters& p, int nFrames) noexcept {
    // An empty block still counts as one sample, so the glide coefficient stays above zero.
    const float n = nFrames > 1 ? static_cast<float>(nFrames) : 1.0f;
    const std::int32_t highSlope = SlopeFor(p.highPassSlope);
    const std::int32_t lowSlope = SlopeFor(p.lowPassSlope);
    for (int c = 0; c < processedChannels; ++c) {
        dsp::HighLowPassChannel& ch = filters[c];
        // Bypass only turns the filters' wet levels towards 0; cutoffs and slopes keep following
        // the parameters.
        ch.highPassOn = !p.bypass && p.highPassOn >= 0.5;
        ch.lowPassOn = !p.bypass && p.lowPassOn >= 0.5;
        RetargetCutoff(ch.targetHighPassHz, p.highPass);
        RetargetCutoff(ch.targetLowPassHz, p.lowPass);
        ch.targetHighPassSlope = highSlope;
        ch.targetLowPassSlope = lowSlope;

        const float seconds = ch.settings.glideSeconds > 1e-6f ? ch.settings.glideSeconds : 1e-6f;
        // Scales the step with the block's duration, so the glide takes the same time at any block
        // size. With 480 frames at 48000 Hz (10 ms) and a 20 ms glide, g is 1 - exp(-0.5), about
        // 0.39.
        const float g = 1.0f - std::exp(-(n / ch.settings.sampleRate) / seconds);
        const float high = GlideCutoff(ch.currentHighPassHz, ch.targetHighPassHz, g);
        const float low = GlideCutoff(ch.currentLowPassHz, ch.targetLowPassHz, g);
        bool changed = high != ch.currentHighPassHz || low != ch.currentLowPassHz;
        if (ch.targetHighPassSlope != ch.currentHighPassSlope) {
            // Begun before Design below replaces the response, so the old slope is still in place
            // to fade from.
            ch.highPass.BeginCrossfade();
            ch.currentHighPassSlope = ch.targetHighPassSlope;
            changed = true;
        }
        if (ch.targetLowPassSlope != ch.currentLowPassSlope) {
            ch.lowPass.BeginCrossfade();
            ch.currentLowPassSlope = ch.targetLowPassSlope;
            changed = true;
        }
        ch.currentHighPassHz = high;
        ch.currentLowPassHz = low;
        if (changed || !ch.designValid) {
            ch.Design();
            ch.designValid = true;
        }
    }
}

void SignalChain::PushSaturator(int index, double amount, double focus, double driveDb, bool bypass,
                                bool& idle) noexcept {
    dsp::Saturator& s = saturators[index];
    s.SetAmount(bypass ? 0.0f : Fraction(amount));
    s.SetFocus(bypass ? 20000.0f : NarrowToFloat(focus));
    // Decibels to linear gain: 20 dB gives 10, 6 dB about 2.
    s.SetDrive(std::pow(10.0f, NarrowToFloat(driveDb) / 20.0f));
    // A zero target alone is not enough: the smoothed amount must have run down as well, so
    // switching off fades out before the stage is skipped.
    const bool nowIdle = s.AmountTarget() <= 0.0f && s.SmoothedAmount() <= 1e-6f;
    if (nowIdle && !idle) s.Reset();
    idle = nowIdle;
}

void SignalChain::UpdateVoiceFloorGate(double voiceFloorDb) noexcept {
    // 3 dB of hysteresis on the microphone's raw level; a follower that has
    // not warmed up closes the gate.
    const float floorDb = NarrowToFloat(voiceFloorDb);
    if (floorLevelFollower.IsReady()) {
        const float level = floorLevelFollower.LevelDb();
        // With a floor of -40 dB the gate opens above -40, closes below -43 and keeps its state in
        // between.
        if (level > floorDb)
            voiceFloorOpen = true;
        else if (level < floorDb - 3.0f)
            voiceFloorOpen = false;
    } else {
        voiceFloorOpen = false;
    }
    voiceActivity.aboveFloor = voiceFloorOpen;
}

void SignalChain::ApplyStageResets() noexcept {
    // Only air and the rider use the voice activity, so the detector can rest when both are idle.
    const bool airAndRideIdle = stageIdle.airIdle && stageIdle.rideIdle;
    if (airAndRideIdle && !stageIdle.airAndRideIdle) voiceActivity.Restart();
    stageIdle.airAndRideIdle = airAndRideIdle;
    // Compares with the last state acted on, not the last one pushed, so a change pushed in a
    // block that did not call this method is still noticed later if it lasts.
    if (stageIdle.bleedIdle != stageIdle.bleedIdleSeen) {
        stageIdle.bleedIdleSeen = stageIdle.bleedIdle;
        if (stageIdle.bleedIdle) bleed.Reset();
    }
}

void SignalChain::ProcessBlock(const float* const* x, float* const* y, const float* bleedAmount, int first,
                               int frames, bool trace) noexcept {
    // frames must not exceed kMaxFrames, the size of the stack buffers below. The first loop reads
    // all input before the last one writes y.
    const int n = processedChannels;

    // High-pass, its wet level faded in and out; the mono sum and the
    // de-bleed amount of each frame.
    float h[kMaxChannels][kMaxFrames] = {};
    float mono[kMaxFrames];
    float amount[kMaxFrames];
    for (int t = 0; t < frames; ++t) {
        // A non-finite amount becomes 0, which means no reduction for that frame.
        amount[t] = std::isfinite(bleedAmount[t]) ? ClampOrLow(bleedAmount[t], 0.0f, 1.0f) : 0.0f;
        float frame[kMaxChannels] = {0.0f, 0.0f};
        for (int c = 0; c < n; ++c) {
            dsp::HighLowPassChannel& ch = filters[c];
            const float in = x[c][t];
            const float on = ch.highPassOn && ch.currentHighPassHz > ch.settings.highPassOffHz ? 1.0f : 0.0f;
            ch.highPassLevel += (on - ch.highPassLevel) * ch.rampCoefficient;
            // Runs even while the filter is off, so its history is current when the wet level
            // fades back in.
            const float v = ch.highPass.ProcessSample(in);
            const float out = in + (v - in) * ch.highPassLevel;
            // Falls back to the unfiltered sample when the filter's result is not finite.
            frame[c] = std::isfinite(out) ? out : in;
            h[c][t] = frame[c];
        }
        mono[t] = Mean(frame, n);
        if (trace) traces.input[first + t] = mono[t];
    }

    // De-bleed (an idle one still takes the amounts, as it does frame by
    // frame).
    float d[kMaxChannels][kMaxFrames];
    if (!stageIdle.bleedIdle) {
        const float* in[kMaxChannels] = {h[0], h[1]};
        float* out[kMaxChannels] = {d[0], d[1]};
        bleed.ProcessBlock(in, out, amount, static_cast<std::size_t>(frames));
    } else {
        // Only the last amount matters, since each would overwrite the one before; the test keeps
        // an empty block from reading before the array.
        if (frames > 0) bleed.SetAmount(amount[frames - 1]);
        for (int c = 0; c < n; ++c) std::copy(h[c], h[c] + frames, d[c]);
    }

    for (int t = 0; t < frames; ++t) {
        // In the mono path d[1] is never filled, so a zero stands in for it.
        const float frame[kMaxChannels] = {d[0][t], n > 1 ? d[1][t] : 0.0f};
        float out[kMaxChannels];
        ProcessAfterBleed(frame, mono[t], out);
        for (int c = 0; c < n; ++c) y[c][t] = out[c];
    }
}

void SignalChain::ProcessAfterBleed(const float* d, float mono, float* y) noexcept {
    const int n = processedChannels;
    inputLevelFollower.Step(mono, 1.0f);
    const float k = bleedPowerCoefficient;
    const float m = Mean(d, n);
    // Both powers use the same coefficient, so their difference shows de-bleed's effect alone.
    // With de-bleed idle both are fed the same value and draw together.
    bleedPowerPre += (mono * mono - bleedPowerPre) * k;
    bleedPowerPost += (m * m - bleedPowerPost) * k;

    // Low-pass.
    float l[kMaxChannels] = {0.0f, 0.0f};
    for (int c = 0; c < n; ++c) {
        dsp::HighLowPassChannel& ch = filters[c];
        // Zeroes a non-finite sample before it can enter the low-pass's history.
        const float u = std::isfinite(d[c]) ? d[c] : 0.0f;
        const float on = ch.lowPassOn && ch.settings.lowPassOffHz > ch.currentLowPassHz ? 1.0f : 0.0f;
        ch.lowPassLevel += (on - ch.lowPassLevel) * ch.rampCoefficient;
        const float v = ch.lowPass.ProcessSample(u);
        const float out = u + (v - u) * ch.lowPassLevel;
        l[c] = std::isfinite(out) ? out : u;
    }

    // Voice activity and add air.
    if (!stageIdle.airAndRideIdle) voiceActivity.ProcessSample(Mean(l, n));
    // Out of date while the detector is skipped, but then both stages that use it are skipped too.
    const float activity = voiceActivity.activity;
    float a[kMaxChannels] = {0.0f, 0.0f};
    if (!stageIdle.airIdle) air.ProcessFrame(l, a, activity);
    float s[kMaxChannels] = {0.0f, 0.0f};
    // Air is added to the signal rather than replacing it, so an idle stage's zeros leave l
    // unchanged.
    for (int c = 0; c < n; ++c) s[c] = l[c] + a[c];

    // The rider measures after air and before its own gain; the Voice Floor
    // compares the microphone's level before de-bleed.
    if (!stageIdle.rideIdle) rideLevelFollower.Step(Mean(s, n), activity);
    floorLevelFollower.Step(mono, 1.0f);
    // An idle rider gives exactly unity gain.
    const float rideGain = stageIdle.rideIdle ? 1.0f : ride.Step(activity);
    float r[kMaxChannels] = {0.0f, 0.0f};
    for (int c = 0; c < n; ++c) r[c] = s[c] * rideGain;

    float t[kMaxChannels] = {0.0f, 0.0f};
    if (!stageIdle.saturationIdle)
        saturators[0].ProcessFrame(r, t);
    else
        t[0] = r[0], t[1] = r[1];
    float w[kMaxChannels] = {0.0f, 0.0f};
    if (!stageIdle.topSaturationIdle)
        saturators[1].ProcessFrame(t, w);
    else
        w[0] = t[0], w[1] = t[1];

    if (!stageIdle.feedbackIdle) {
        // Sets both outputs first, because the caller's array arrives unset.
        y[0] = y[1] = 0.0f;
        feedback.ProcessFrame(w, y);
    } else {
        y[0] = w[0];
        y[1] = w[1];
    }
}

BlockOutcome SignalChain::PublishReadouts(int nFrames) noexcept {
    BlockOutcome outcome;
    outcome.bleedReductionDb = BleedReductionDb(bleedPowerPre, bleedPowerPost);
    outcome.deepestNotchDb = feedback.DeepestNotchDepthDb();
    outcome.frames = nFrames;
    outcome.bleedAmount = blockBleedAmount;

    AudioReadoutValues v;
    // Shows -96 dB, the value Prepare publishes, until the follower is ready.
    v.inputLevelDb = inputLevelFollower.IsReady() ? inputLevelFollower.LevelDb() : -96.0f;
    v.bleedReductionMeter = BleedReductionMeter(outcome.bleedReductionDb);
    v.notchDepthMeter = NotchDepthMeter(outcome.deepestNotchDb);
    v.rideMeter = RideMeter(ride.effectiveDb);
    v.activeNotchCount = static_cast<std::int32_t>(feedback.ActiveNotchCount());
    v.strongestNotchHz = feedback.DeepestNotchFrequency();
    readouts_.Publish(v);
    return outcome;
}

}  // namespace morvelt
