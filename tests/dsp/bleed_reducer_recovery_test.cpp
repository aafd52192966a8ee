// Recovery of the shipped de-bleed model from bad input. A steady pair of
// tones is the hardest case: on a stationary input the network's recurrent
// state, once pushed by the zeroed samples, would come back only over many
// seconds, holding the output below a clean run's all that time. The bad
// samples' effect must end soon after the analysis frame no longer holds them,
// whatever the bad input was.

#include "bleed_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using morvelt::dsp::BleedReducer;
using namespace morvelt::tools::bleedeval;

constexpr std::size_t kRate = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Weights* ShippedModel() {
    static const std::unique_ptr<Weights> w = [] {
        morvelt::dsp::bandgainio::Status s{};
        return LoadBlobFile(std::string(QUELMAR_SOURCE_DIR) + "/models/band_gain_bin.bin", &s);
    }();
    return w.get();
}

// 440 and 660 Hz, each at -17 dBFS peak.
std::vector<float> SteadyTones(std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        x[i] = static_cast<float>(0.14 * std::sin(2 * M_PI * 440 * t) + 0.14 * std::sin(2 * M_PI * 660 * t));
    }
    return x;
}

// De-bleed at 100 % from the first frame, in blocks of 256.
std::vector<float> Reduce(const std::vector<float>& in) {
    auto r = std::make_unique<BleedReducer>();
    r->InstallWeights(ShippedModel());
    r->SetAmount(1.0f);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); i += 256) {
        const std::size_t n = std::min<std::size_t>(256, in.size() - i);
        const float* ins[1] = {in.data() + i};
        float* outs[1] = {out.data() + i};
        r->ProcessBlock(ins, outs, nullptr, n);
    }
    return out;
}

double LevelDb(const std::vector<float>& x, std::size_t from, std::size_t n) {
    double e = 0;
    for (std::size_t i = from; i < from + n; ++i) e += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(e / static_cast<double>(n) + 1e-30);
}

TEST(BleedReducerRecovery, SteadyTonesComeBackToTheCleanRunSoonAfterBadInput) {
    ASSERT_NE(ShippedModel(), nullptr);
    const std::size_t at = 8 * kRate, frames = 25 * kRate;
    struct Case {
        const char* name;
        std::size_t from, to;  // frames [from, to) are bad where `every` says
        std::size_t every;
        float value;
        double toleranceDb;  // the network, resumed where it was, lags the clean run by the bad stretch
    };
    const Case cases[] = {
        {"a block of NaN", at, at + 512, 1, kNaN, 0.1},
        {"three infinite samples", at, at + 400, 199, kInf, 0.1},
        {"a block of -infinity", at, at + 3000, 1, -kInf, 0.1},
        {"a long block of NaN", at, at + 8192, 1, kNaN, 0.1},
        {"a NaN every 997 frames for two seconds", at, at + 2 * kRate, 997, kNaN, 0.6},
    };
    const std::vector<float> tones = SteadyTones(frames);
    const std::vector<float> clean = Reduce(tones);
    // The clean run cuts the tones hard.
    ASSERT_LT(LevelDb(clean, at - kRate / 10, kRate / 10), LevelDb(tones, at - kRate / 10, kRate / 10) - 6.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> in = tones;
        std::size_t last = c.from;
        for (std::size_t i = c.from; i < c.to; i += c.every) in[last = i] = c.value;
        const std::vector<float> out = Reduce(in);
        for (float y : out) ASSERT_TRUE(std::isfinite(y));
        // From half a second after the last bad sample on, every 100 ms of
        // output is where the clean run's is, and in the last 5 s of the 15
        // s after it closer still.
        for (std::size_t f = last + kRate / 2; f + kRate / 10 <= frames; f += kRate / 10)
            ASSERT_NEAR(LevelDb(out, f, kRate / 10), LevelDb(clean, f, kRate / 10),
                        f < frames - 5 * kRate ? c.toleranceDb : c.toleranceDb / 2)
                << (f - last) / static_cast<double>(kRate) << " s after the last bad sample";
    }
}

}  // namespace
