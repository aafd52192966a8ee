#include "plugin/morvelt_defeedback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "dsp/float_mode_guard.h"
#include "dsp/float_narrow.h"
#include "framework/plugin_config.h"
#include "framework/user_folder.h"
#include "plugin/configuration.h"
#include "plugin/editor_layout.h"
#include "plugin/model_resource_lookup.h"
#include "services/settings_folder.h"

namespace morvelt {

namespace {

std::atomic<std::uint64_t> gInstanceCounter{0};

std::uint64_t NextInstanceNumber() noexcept { return gInstanceCounter.fetch_add(1); }

// The output guard is on unless MORVELT_OUTPUT_GUARD is exactly "off".
bool OutputGuardFromEnvironment() noexcept {
    const char* value = std::getenv("MORVELT_OUTPUT_GUARD");
    return !(value != nullptr && std::strcmp(value, "off") == 0);
}

// The update check of one instance: this product's entry of the maker's
// feed, the running version, and the maker's per-user folder (empty, and
// then no check, when the user's data folder is unknown). Reads only the
// two small files; no network here.
std::shared_ptr<updates::UpdateCheck> MakeUpdateCheck() {
    updates::UpdateCheckConfig config;
    config.productKey = "quelmar";
    config.version = fw::VersionString(kVendorVersion);
    config.folder = MakerFolder(fw::UserAppSupportPath());
    return std::make_shared<updates::UpdateCheck>(std::move(config));
}

// 10^(dB/20) in double, stored as float.
float DbToGain(double db) noexcept { return dsp::NarrowToFloat(std::exp(db * 0.1151292546497)); }

// 20 ms in samples, at least 1.
std::int32_t RampLength(double fs) noexcept {
    const double samples = std::trunc(fs * 20.0 * 0.001);
    if (!(samples >= 1.0)) return 1;
    if (samples >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(samples);
}

// The dry term of the soft-bypass mix: a non-finite host sample counts as 0
// so that a single NaN cannot turn the whole mix (0 x NaN) into NaN.
double DryTerm(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

// At rest: the four ramps at their targets, the de-bleed amount's where
// set-up puts it, so that a parameter changed during the rest applies from
// the first sound on.
void SettleRampsAtRest(MorveltDeFeedback& p, const ChainParameters& params) noexcept {
    p.inputGainRamp.Prepare(p.inputGainRamp.length, p.inputGainRamp.target);
    p.outputGainRamp.Prepare(p.outputGainRamp.length, p.outputGainRamp.target);
    p.bypassRamp.Prepare(p.bypassRamp.length, p.bypassRamp.target);
    p.bleedAmountRamp.Prepare(p.bleedAmountRamp.length,
                              params.bypass ? 0.0f : dsp::NarrowToFloat(params.bleedReduction / 100.0));
}

// After the hold: back to the state set-up leaves (the DSP reset, the
// saturators' and air's amounts faded in from 0 again as after set-up).
void EnterRest(MorveltDeFeedback& p, const ChainParameters& params) noexcept {
    p.ResetDspState();
    p.chain.saturators[0].amount = 0.0f;
    p.chain.saturators[1].amount = 0.0f;
    p.chain.air.amount = 0.0;
    SettleRampsAtRest(p, params);
    p.inputSilence.atRest = true;
}

}  // namespace

MorveltDeFeedback::MorveltDeFeedback(const fw::InstanceInfo& info)
    : fw::PluginBase(MakePluginConfig(), info), instanceNumber(NextInstanceNumber()) {
    dryFallback.enabled = OutputGuardFromEnvironment();
    updateCheck = MakeUpdateCheck();
    updateWorker.emplace(updates::UpdateJob{updateCheck}, [check = updateCheck] { check->RequestStop(); });
    DeclareParameters(*this);
    LoadBandGainModel();
    ReadPreferences(loggingPreference, PreferencesPath());
    loggingEnabled.store(loggingPreference, std::memory_order_relaxed);
    InstallEditorHooks(*this);
}

void MorveltDeFeedback::LoadBandGainModel() {
    AdoptBandGainModel(ModuleBandGainModel());
}

void MorveltDeFeedback::AdoptBandGainModel(BandGainModel model) {
    // A model that could not be read leaves no set behind: de-bleed then
    // passes audio through, as the status says.
    modelStatus = std::move(model.status);
    bandGainWeights = std::move(model.weights);
    bandGainPanels = std::move(model.panels);
    if (bandGainWeights != nullptr && bandGainPanels == nullptr)
        bandGainPanels = MakeBandGainPanels(*bandGainWeights);
    if (bandGainWeights == nullptr) bandGainPanels.reset();
    chain.bleed.InstallWeights(bandGainWeights.get(), bandGainPanels.get());
}

MorveltDeFeedback::~MorveltDeFeedback() {
    // The wrapper has stopped the idle timer and the host has closed the
    // editor before it lets the instance go, so nothing of the UI thread
    // runs any more. The two threads of the instance go first, whatever the
    // order of the members: the update worker (stopped and joined; its job
    // then drops its reference to the update check, and a download in
    // progress is abandoned), then the diagnostic log's writer (joined after
    // it wrote what was pending). The members follow in reverse order.
    updateWorker.reset();
    diagnosticLog.StopWriter();
}

void MorveltDeFeedback::PrepareProcessing() {
    dspFailed.store(false, std::memory_order_relaxed);
    lastNotchCount = 0;
    lastStrongestNotchHz = 0.0f;
    samplesSinceStatus = 0;
    const double fs = SampleRate();
    const std::int32_t rampLength = RampLength(fs);
    const bool bypass = ParamValue(ParameterIndex::SoftBypass) >= 0.5;
    inputGainRamp.Prepare(rampLength, DbToGain(ParamValue(ParameterIndex::Input)));
    outputGainRamp.Prepare(rampLength, DbToGain(ParamValue(ParameterIndex::Output)));
    bypassRamp.Prepare(rampLength, bypass ? 1.0f : 0.0f);
    bleedAmountRamp.Prepare(
        rampLength, bypass ? 0.0f : dsp::NarrowToFloat(ParamValue(ParameterIndex::BleedReduction) / 100.0));
    inputSilence.Prepare(fs);
    try {
        chain.Prepare(fs, ChainParameters::Read(*this), instanceNumber);
        fullyBypassed = false;
        limiter.Prepare(fs);
        if (fs != meterSampleRate) {
            meterInputSender.Reset(fs);
            meterOutputSender.Reset(fs);
            meterSampleRate = fs;
        }
        // Last: the only allocation, and only when the size changed.
        dryFallback.Resize(std::max(1, MaxBlockSize()), NInChansDeclared());
    } catch (const std::exception&) {
        dspFailed.store(true, std::memory_order_relaxed);
        ResetDspState();
    }
    feedbackDetectionEnabled.store(chain.feedback.DetectionEnabled(), std::memory_order_relaxed);
}

void MorveltDeFeedback::ResetDspState() noexcept {
    chain.Reset();
    limiter.Reset();
    lastNotchCount = 0;
    lastStrongestNotchHz = 0.0f;
}

bool MorveltDeFeedback::DspChannelStatesMatch() const noexcept {
    return chain.ChannelStatesMatch();
}

void MorveltDeFeedback::ProcessAudioBlock(double** inputs, double** outputs, int nFrames) {
    const dsp::FloatModeGuard floatMode;
    const int n = std::max(0, nFrames);

    dryFallback.Capture(inputs, NInChansConnected(), n);

    const int nIn = std::max(1, NInChansConnected());
    const int nOut = std::max(1, NOutChansConnected());
    const int nCh = std::clamp(std::min(nIn, nOut), 1, 2);
    chain.SetChannelCount(nCh);

    // Mono path: two identical inputs (bit for bit) are processed once. Once
    // entered it holds while the inputs stay identical.
    const bool leftOnly = leftChannelOnly.load(std::memory_order_relaxed) ==
                          static_cast<std::int32_t>(InputMode::LeftChannelOnly);
    if (leftOnly || nCh != 2 || n <= 0 ||
        std::memcmp(inputs[0], inputs[1], static_cast<std::size_t>(n) * sizeof(double)) != 0) {
        monoPathActive = false;
    } else if (!monoPathActive) {
        monoPathActive = DspChannelStatesMatch();
    }
    const int processed = (leftOnly || monoPathActive) ? 1 : nCh;
    chain.SetProcessedChannels(processed);

    const ChannelMode mode = nCh < 2         ? ChannelMode::Mono
                             : leftOnly       ? ChannelMode::LeftChannelOnly
                             : monoPathActive ? ChannelMode::MonoPath
                                              : ChannelMode::Stereo;
    channelMode.store(static_cast<std::int32_t>(mode), std::memory_order_relaxed);

    // The chain's parameters are read once per block, the bypass with them.
    const ChainParameters params = ChainParameters::Read(*this);
    const bool bypass = params.bypass;
    inputGainRamp.Retarget(DbToGain(ParamValue(ParameterIndex::Input)));
    outputGainRamp.Retarget(DbToGain(ParamValue(ParameterIndex::Output)));
    bypassRamp.Retarget(bypass ? 1.0f : 0.0f);

    // A silent block at rest (plugin/input_silence.h) leaves the chain at its
    // set-up state: no pushes, the ramps at their targets. The right input
    // counts even when only the left one is processed: it reaches the output
    // through the bypass cross-fade.
    const int trailingSilence = InputSilence::TrailingSilentFrames(inputs, nCh, n);
    const bool rest = inputSilence.atRest && trailingSilence == n;
    inputSilence.CountBlock(trailingSilence, n);
    if (rest) {
        SettleRampsAtRest(*this, params);
    } else {
        chain.PushParameters(params, n, bleedAmountRamp);
    }

    if (bypass && bypassRamp.remaining == 0 && bypassRamp.current >= 1.0f) {
        if (!fullyBypassed) {
            fullyBypassed = true;
            ResetDspState();
        }
        RunFullyBypassedPath(inputs, outputs, nCh, nOut, n);
        if (!inputSilence.atRest && inputSilence.HoldPassed()) EnterRest(*this, params);
        return;
    }
    fullyBypassed = false;
    if (rest) {
        // What the chain gives from its set-up state on silence: exact zeros
        // on every output (with the bypass at 0, the dry terms are 0 too).
        for (int c = 0; c < nOut; ++c) std::fill(outputs[c], outputs[c] + n, 0.0);
        if (n <= MeterTraces::kFrames) {
            std::fill(chain.traces.input, chain.traces.input + n, 0.0);
            std::fill(chain.traces.output, chain.traces.output + n, 0.0);
        }
        // The meters fall, the readouts show their rest values, and the
        // log's status rows go on.
        SendMeters(inputs[0], outputs[0], n);
        const BlockOutcome restOutcome = chain.PublishReadouts(n);
        CaptureDiagnosticEvents(restOutcome.bleedReductionDb, restOutcome.deepestNotchDb, restOutcome.frames,
                                bleedAmountRamp.current);
        return;
    }
    inputSilence.atRest = false;
    chain.ApplyStageResets();

    // Longer blocks than the traces hold meter the host buffers instead.
    const bool trace = n <= MeterTraces::kFrames;
    // In pieces: input gain for the piece, the chain over it, then the
    // output stage. The four ramps are independent of each other and of the
    // chain, so advancing two before and two after the chain gives each
    // frame the values a frame-by-frame run would.
    constexpr int kPiece = SignalChain::kMaxFrames;
    for (int first = 0; first < n; first += kPiece) {
        const int frames = std::min(kPiece, n - first);
        float x[2][kPiece] = {};
        float y[2][kPiece] = {};
        float bleedAmount[kPiece];
        for (int t = 0; t < frames; ++t) {
            inputGainRamp.Advance();
            bleedAmountRamp.Advance();
            const float gIn = inputGainRamp.current;
            for (int c = 0; c < processed; ++c) {
                const float v = dsp::NarrowToFloat(inputs[c][first + t]) * gIn;
                x[c][t] = std::isfinite(v) ? v : 0.0f;
            }
            bleedAmount[t] = bleedAmountRamp.current;
        }
        const float* chainIn[2] = {x[0], x[1]};
        float* chainOut[2] = {y[0], y[1]};
        chain.ProcessBlock(chainIn, chainOut, bleedAmount, first, frames, trace);

        for (int t = 0; t < frames; ++t) {
            const int i = first + t;
            outputGainRamp.Advance();
            bypassRamp.Advance();
            const float gOut = outputGainRamp.current;
            const float b = bypassRamp.current;

            float o[2] = {0.0f, 0.0f};
            float peak = 0.0f;
            for (int c = 0; c < processed; ++c) {
                o[c] = gOut * y[c][t];
                const float a = std::fabs(o[c]);
                if (a > peak) peak = a;  // NaN never raises it
            }
            const float gain = limiter.Step(peak);

            const double dryWeight = b;
            const double wetWeight = 1.0 - dryWeight;
            double clipped0 = 0.0;
            for (int c = 0; c < processed; ++c) {
                const float v = (std::isfinite(o[c]) ? o[c] : 0.0f) * gain;
                const double clipped = limiter.Clip(v);
                if (c == 0) clipped0 = clipped;
                outputs[c][i] = dryWeight * DryTerm(inputs[c][i]) + clipped * wetWeight;
            }
            // Channels that share channel 0's result keep their own dry input.
            for (int c = processed; c < nCh; ++c) {
                outputs[c][i] = dryWeight * DryTerm(inputs[c][i]) + clipped0 * wetWeight;
            }
            if (trace) {
                double sum = 0.0;
                for (int c = 0; c < processed; ++c) sum += outputs[c][i];
                chain.traces.output[i] = sum / processed;
            }
        }
    }

    CopyChannelZeroToExtraOutputs(outputs, nCh, nOut, n);
    const bool replaced = RunOutputGuard(outputs, nOut, n);
    // A block the guard replaced shows what was sent instead of its rejected
    // trace.
    SendMeters(trace ? chain.traces.input : inputs[0], trace && !replaced ? chain.traces.output : outputs[0], n);
    const BlockOutcome outcome = chain.PublishReadouts(n);
    CaptureDiagnosticEvents(outcome.bleedReductionDb, outcome.deepestNotchDb, outcome.frames, outcome.bleedAmount);
    // The block's tails have had the hold to die away: back to rest.
    if (inputSilence.HoldPassed()) EnterRest(*this, params);
}

void MorveltDeFeedback::RunFullyBypassedPath(double** inputs, double** outputs, int nCh, int nOut,
                                             int nFrames) noexcept {
    for (int c = 0; c < nCh; ++c) {
        // Forward, element by element: input and output may be one buffer.
        const double* in = inputs[c];
        double* out = outputs[c];
        if (in != out) {
            for (int i = 0; i < nFrames; ++i) out[i] = in[i];
        }
    }
    CopyChannelZeroToExtraOutputs(outputs, nCh, nOut, nFrames);
    RunOutputGuard(outputs, nOut, nFrames);
    SendMeters(inputs[0], outputs[0], nFrames);
}

void MorveltDeFeedback::CopyChannelZeroToExtraOutputs(double** outputs, int from, int nOut,
                                                      int nFrames) noexcept {
    for (int c = from; c < nOut; ++c) {
        if (outputs[c] != outputs[0]) std::copy(outputs[0], outputs[0] + nFrames, outputs[c]);
    }
}

bool MorveltDeFeedback::RunOutputGuard(double** outputs, int nOut, int nFrames) noexcept {
    if (dryFallback.enabled && !AllSamplesFinite(outputs, nOut, nFrames)) {
        dryFallback.Restore(outputs, nOut, nFrames);
        ResetDspState();
        return true;
    }
    return false;
}

void* MorveltDeFeedback::QueryPrivateInterface(const Steinberg::TUID iid, Steinberg::FUnknown* owner) noexcept {
    if (void* readouts = readoutsExtension.Query(iid, owner)) return readouts;
    return presetsExtension.Query(iid, owner);
}

void MorveltDeFeedback::SendMeters(const double* input0, const double* output0, int nFrames) noexcept {
    meterInputSender.ProcessBlock(&input0, nFrames, 1, 0);
    meterOutputSender.ProcessBlock(&output0, nFrames, 1, 0);
}

// SaveState and LoadState: morvelt_defeedback_state.cpp.

// IdleTick: morvelt_defeedback_idle.cpp.

}  // namespace morvelt
