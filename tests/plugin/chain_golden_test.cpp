// Golden fingerprints of the whole block routine with every stage of the
// chain active: fixed, seeded input rendered in stereo, mono, the mono path,
// the left channel only and through a soft-bypass fade, in blocks of 1, 32,
// 517, 9000 and of random sizes, while parameters move between blocks (idle
// edges of de-bleed, feedback, air and saturation, a slope cross-fade, cutoff
// glides). Every output sample's bits are hashed, and per block the readouts,
// the channel mode and the meter traces. Any change to the arithmetic, its
// order or the order of the stages shows here.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/chain_parameters.h"
#include "support/case_name.h"
#include "support/chain_fixture.h"
#include "support/golden_hash.h"

namespace morvelt {
namespace {

using testing::ChainHarness;
using P = ParameterIndex;

constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = 120000;  // 2.5 s
constexpr int kRandomBlocks = -1;

enum class Mode { Stereo, Mono, MonoPath, LeftOnly };

// A voice-like line, drum-like bursts as bleed and a howl rising at 2 kHz;
// the second channel differs by its own noise and level, except in the mono
// path, where both are identical but for one stretch in the middle.
std::vector<std::vector<double>> Input(Mode mode) {
    golden::Random rng(2024);
    std::vector<std::vector<double>> x(2, std::vector<double>(kFrames));
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double voice = 0.25 * std::sin(2.0 * M_PI * 180.0 * t) * (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t)) +
                             0.08 * std::sin(2.0 * M_PI * 540.0 * t + 0.4);
        const double beat = std::fmod(t, 0.25);
        const double drum = 0.2 * std::exp(-beat / 0.04) * std::sin(2.0 * M_PI * 70.0 * beat) +
                            0.02 * std::exp(-beat / 0.01) * rng.Uniform();
        const double howl = std::fmin(0.3, 0.003 * std::pow(10.0, 2.0 * t)) * std::sin(2.0 * M_PI * 2000.0 * t);
        const double common = voice + drum + howl;
        x[0][i] = common + 0.002 * rng.Uniform();
        const bool identical = mode == Mode::MonoPath && (i < 50000 || i >= 70000);
        x[1][i] = identical ? x[0][i] : 0.8 * common + 0.002 * rng.Uniform();
    }
    return x;
}

// Parameter moves at fixed times (applied before the first block that starts
// at or after them): a slope change and a cutoff move, saturation and air
// falling idle, de-bleed and feedback falling idle, then everything back.
void Automate(ChainHarness& h, std::size_t start, std::size_t& next, bool softBypass) {
    struct Move {
        std::size_t frame;
        P p;
        double value;
    };
    static const Move moves[] = {
        {40000, P::HighPassSlope, 3.0}, {40000, P::LowPass, 9000.0},     {55000, P::Saturation, 0.0},
        {55000, P::Air, 0.0},           {70000, P::BleedReduction, 0.0}, {70000, P::FeedbackReduction, 0.0},
        {85000, P::BleedReduction, 80.0}, {85000, P::FeedbackReduction, 100.0}, {85000, P::Saturation, 30.0},
        {85000, P::Air, 60.0},          {85000, P::HighPass, 140.0},
    };
    static const Move bypassMoves[] = {{30000, P::SoftBypass, 1.0}, {62000, P::SoftBypass, 0.0}};
    const Move* list = softBypass ? bypassMoves : moves;
    const std::size_t count = softBypass ? std::size(bypassMoves) : std::size(moves);
    while (next < count && list[next].frame <= start) {
        h.Set(list[next].p, list[next].value);
        ++next;
    }
}

std::uint64_t Render(Mode mode, int block, bool softBypass, bool inPlace = false) {
    const int channels = mode == Mode::Mono ? 1 : 2;
    ChainHarness h(channels, 16384);
    h.InstallRandomModel(5);
    h.ActivateEveryStage();
    if (mode == Mode::LeftOnly)
        h.plugin->leftChannelOnly.store(static_cast<std::int32_t>(InputMode::LeftChannelOnly));
    h.plugin->PrepareProcessing();
    // The instance number staggers the howl detector's analyses between
    // instances; a fixed one keeps each case's fingerprint independent of how
    // many instances the process made before it.
    h.plugin->chain.Prepare(kRate, ChainParameters::Read(*h.plugin), 7);

    const std::vector<std::vector<double>> in = Input(mode);
    std::vector<std::vector<double>> out(static_cast<std::size_t>(channels), std::vector<double>(kFrames, 0.0));
    std::vector<double> scratch[2] = {std::vector<double>(16384), std::vector<double>(16384)};
    golden::Random sizes(99);
    golden::Hash hash;
    std::size_t nextMove = 0;
    bool notched = false;
    bool sawMode[4] = {false, false, false, false};
    for (std::size_t start = 0; start < kFrames;) {
        const std::size_t want = block == kRandomBlocks ? 1 + sizes.Below(1100) : static_cast<std::size_t>(block);
        const int n = static_cast<int>(std::min(want, kFrames - start));
        Automate(h, start, nextMove, softBypass);
        std::vector<double*> ip(2), op(static_cast<std::size_t>(channels));
        for (std::size_t c = 0; c < 2; ++c) {
            std::copy(in[c].begin() + static_cast<std::ptrdiff_t>(start),
                      in[c].begin() + static_cast<std::ptrdiff_t>(start) + n, scratch[c].begin());
            ip[c] = scratch[c].data();
        }
        for (std::size_t c = 0; c < op.size(); ++c) op[c] = out[c].data() + start;
        if (inPlace) {
            // The host's input buffers are its output buffers.
            for (std::size_t c = 0; c < op.size(); ++c) {
                std::copy(scratch[c].begin(), scratch[c].begin() + n, op[c]);
                ip[c] = op[c];
            }
        }
        h.Process(ip, op, n);

        const AudioReadoutValues r = h.plugin->readouts.Snapshot();
        hash.Add(r.inputLevelDb);
        hash.Add(r.bleedReductionMeter);
        hash.Add(r.notchDepthMeter);
        hash.Add(r.rideMeter);
        hash.Add(r.strongestNotchHz);
        hash.Add(r.activeNotchCount);
        const std::int32_t channelMode = h.plugin->channelMode.load();
        hash.Add(channelMode);
        sawMode[channelMode & 3] = true;
        notched = notched || r.activeNotchCount > 0;
        if (n <= MeterTraces::kFrames) {
            hash.Add(h.plugin->chain.traces.input, static_cast<std::size_t>(n));
            hash.Add(h.plugin->chain.traces.output, static_cast<std::size_t>(n));
        }
        start += static_cast<std::size_t>(n);
    }
    for (const std::vector<double>& c : out) hash.Add(c.data(), c.size());
    // The fingerprint only means something if the howl was caught and the
    // channel modes were the ones meant.
    EXPECT_TRUE(notched);
    const auto saw = [&sawMode](ChannelMode m) { return sawMode[static_cast<int>(m)]; };
    switch (mode) {
        case Mode::Stereo: EXPECT_TRUE(saw(ChannelMode::Stereo) && !saw(ChannelMode::MonoPath)); break;
        case Mode::Mono: EXPECT_TRUE(saw(ChannelMode::Mono)); break;
        case Mode::MonoPath: EXPECT_TRUE(saw(ChannelMode::MonoPath) && saw(ChannelMode::Stereo)); break;
        case Mode::LeftOnly: EXPECT_TRUE(saw(ChannelMode::LeftChannelOnly)); break;
    }
    return hash.Value();
}

struct Case {
    const char* name;
    Mode mode;
    int block;
    bool softBypass;
    std::uint64_t hash;
    bool inPlace = false;
};

const Case kCases[] = {
    {"stereo, blocks of 32", Mode::Stereo, 32, false, 0x6614c09dd615f3b6ull},
    {"stereo, blocks of 1", Mode::Stereo, 1, false, 0x22c14419992acafdull},
    {"stereo, blocks of 517", Mode::Stereo, 517, false, 0x79643c788c6d2709ull},
    {"stereo, blocks of 517, in place", Mode::Stereo, 517, false, 0x79643c788c6d2709ull, true},
    {"stereo, blocks of 9000", Mode::Stereo, 9000, false, 0xd5b6afe6e9618d26ull},
    {"stereo, random blocks", Mode::Stereo, kRandomBlocks, false, 0x7952c41f5af11d2eull},
    {"mono, blocks of 32", Mode::Mono, 32, false, 0xdfe6467175a4984full},
    {"mono, random blocks", Mode::Mono, kRandomBlocks, false, 0x4fac0c65d92b5712ull},
    {"mono path, blocks of 32", Mode::MonoPath, 32, false, 0x116f8c4170b0e5e2ull},
    {"mono path, random blocks", Mode::MonoPath, kRandomBlocks, false, 0xd73fed69a6e6085aull},
    {"left channel only, blocks of 517", Mode::LeftOnly, 517, false, 0x50c088db72274191ull},
    {"soft bypass, stereo, blocks of 32", Mode::Stereo, 32, true, 0xa62aa3de5fbc7983ull},
    {"soft bypass, mono path, random blocks", Mode::MonoPath, kRandomBlocks, true, 0x261ca13c2d050b97ull},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return testing::CaseName(info.param.name); }

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ChainGolden : public ::testing::TestWithParam<Case> {};

TEST_P(ChainGolden, EveryOutputBitIsUnchanged) {
    GOLDEN_FINGERPRINTS_OF_THIS_PLATFORM();
    const Case& c = GetParam();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(golden::Hex(Render(c.mode, c.block, c.softBypass, c.inPlace)), golden::Hex(c.hash));
}

INSTANTIATE_TEST_SUITE_P(Chain, ChainGolden, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace morvelt
