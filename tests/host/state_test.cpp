// The component state as a host stores and restores it with its project.
#include <cmath>
#include <cstring>
#include <random>

#include "host_fixture.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

// A value for every parameter, none of them its default.
const std::vector<std::pair<Vst::ParamID, double>> kSettings = {
    {kInput, -3.5},
    {kBleedReduction, 40},
    {kFeedbackReduction, 25},
    {kOutput, 2.5},
    {kHighPass, 80},
    {kLowPass, 12000},
    {kHighPassOn, 0},
    {kLowPassOn, 0},
    {kSoftBypass, 1},
    {kSpare, 1},
    {kAir, 30},
    {kAirFreq, 11000},
    {kRideStrength, 6},
    {kVoiceFloor, -45},
    {kSaturation, 20},
    {kSaturationFocus, 3000},
    {kSaturationDrive, 20},
    {kVocalTarget, -18},
    {kTopSaturation, 10},
    {kTopSaturationFocus, 8000},
    {kTopSaturationDrive, 25},
    {kBeefKnob, 1},
    {kHighPassSlope, 4},
    {kLowPassSlope, 2},
    {kHostBypass, 1},
};

// The bypass comes last, after the ids in ascending order. Values() keeps this order, so an index
// into its result can be named through AllIds()[i].
std::vector<Vst::ParamID> AllIds() {
    std::vector<Vst::ParamID> ids;
    for (int i = 0; i < kPluginParameterCount; ++i) ids.push_back(static_cast<Vst::ParamID>(i));
    ids.push_back(kHostBypass);
    return ids;
}

std::vector<double> Values(Host& host) {
    std::vector<double> v;
    for (Vst::ParamID id : AllIds()) v.push_back(host->Normalized(id));
    return v;
}

// Sends the values the way automation reaches the processor: in the
// change queues of a process() call.
void SendThroughProcess(Host& host, const std::vector<std::pair<Vst::ParamID, double>>& plain) {
    // A failed ASSERT leaves only this helper, not the SetUp that calls it. The block size of 64
    // must agree between Start, the driver and the buffers.
    ASSERT_TRUE(host.Start(48000, 64, Precision::Float64, 2));
    ProcessDriver driver(*host, 2, 64, Precision::Float64, 48000);
    for (const auto& [id, value] : plain) driver.Changes().Add(id, 0, host->PlainToNormalized(id, value));
    std::vector<double> l(64, 0.0), r(64, 0.0);
    const double* in[2] = {l.data(), r.data()};
    // Input and output share the same buffers, so the silent block is processed in place; only the
    // parameter changes matter here.
    double* out[2] = {l.data(), r.data()};
    ASSERT_EQ(driver.ProcessBlock(in, out, 64), kResultOk);
    host->Stop();
}

// After any restore every value is in range, processing stays finite and
// within the ceiling, and the state can be saved again.
void ExpectUsable(Host& host) {
    for (Vst::ParamID id : AllIds()) {
        // NaN fails both comparisons, so it is reported as well as a value outside the range.
        const double n = host->Normalized(id);
        EXPECT_TRUE(n >= 0.0 && n <= 1.0) << "param " << id << " holds " << n;
    }
    ASSERT_TRUE(host.Start(48000, 256, Precision::Float32, 2));
    const AudioBuffer in = Sine(2, 2048, 48000, 440, 0.9);
    const AudioBuffer out = host.Render(in, 256, Precision::Float32, BlockSizes::Fixed(256));
    host->Stop();
    EXPECT_TRUE(AllFinite(out));
    // A restored stream may have switched a bypass on, and then the 0.9 sine comes out as it went
    // in. The bound therefore allows 0.9 where the ceiling is lower.
    EXPECT_LE(Peak(out), std::max(Ceiling(), 0.9));
    tresult r = kResultFalse;
    EXPECT_FALSE(host->GetState(&r).empty());
    EXPECT_EQ(r, kResultOk);
}

std::vector<std::uint8_t> Le32(std::int32_t v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

void AppendDouble(std::vector<std::uint8_t>& b, double v) {
    std::uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    b.insert(b.end(), raw, raw + 8);
}

// The source instance gets kSettings and supplies the saved stream; the target receives streams
// under test. gtest builds a new fixture for each test, so both hosts start fresh every time.
class State : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(source && target);
        // The defaults must be read before anything is loaded into the target, since ResetTarget
        // and the truncation test measure against them.
        defaults = Values(target);
        defaultState = target->GetState();
        SendThroughProcess(source, kSettings);
        saved = source->GetState(&saveResult);
        expected = Values(source);
    }
    // Puts the target back to a fresh instance's state.
    void ResetTarget() {
        // The reset itself goes through SetState, so the values are compared with the defaults to
        // make sure that nothing of the last stream remains.
        ASSERT_EQ(target->SetState(defaultState), kResultOk);
        ASSERT_EQ(Values(target), defaults);
    }

    Host source;
    Host target;
    std::vector<double> defaults;
    std::vector<std::uint8_t> defaultState;
    std::vector<std::uint8_t> saved;
    std::vector<double> expected;
    tresult saveResult = kResultFalse;
};

TEST_F(State, RoundTripRestoresEveryParameterAndTheBypass) {
    ASSERT_EQ(saveResult, kResultOk);
    // The sent values arrived.
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        // Pairs kSettings[i] with expected[i], which holds only while kSettings lists the
        // parameters in the order of AllIds(), with the bypass last.
        const auto [id, plain] = kSettings[i];
        EXPECT_NEAR(source->NormalizedToPlain(id, expected[i]), plain, 1e-9 * std::max(1.0, std::fabs(plain)))
            << "param " << id;
    }
    // The framework's bypass word closes the stream.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.end() - 4, saved.end()), Le32(1));
    EXPECT_EQ(std::vector<std::uint8_t>(defaultState.end() - 4, defaultState.end()), Le32(0));

    ASSERT_EQ(target->SetState(saved), kResultOk);
    const std::vector<double> restored = Values(target);
    for (std::size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR(restored[i], expected[i], 1e-12) << "param " << AllIds()[i];
    EXPECT_EQ(target->GetState(), saved) << "saving again changed the bytes";

    // The restored host bypass is in force.
    ASSERT_TRUE(target.Start(48000, 128, Precision::Float64, 2));
    // No parameter change is sent to the target, so only the bypass from the restored state can
    // make the output equal this loud input.
    const AudioBuffer in = ToFloatPrecision(Noise(2, 1024, 48000, 2.0, 3));
    EXPECT_TRUE(SameSamples(target.Render(in, 128, Precision::Float64, BlockSizes::Fixed(128)), in));
}

TEST_F(State, TruncatedStreamsTakeOnlyWhatIsComplete) {
    for (std::size_t length = 0; length < saved.size(); ++length) {
        SCOPED_TRACE(::testing::Message() << "first " << length << " of " << saved.size() << " bytes");
        ResetTarget();
        // The result is ignored because a cut stream may be accepted or refused; what counts is
        // which values it leaves.
        target->SetState(std::vector<std::uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(length)));
        const std::vector<double> now = Values(target);
        for (std::size_t i = 0; i < now.size(); ++i) {
            // A cut at byte 30 leaves six bytes of the first double after the 24-byte header.
            // Either the default or the saved value passes for each parameter, but not a number
            // made from half a double.
            const bool fromDefault = std::fabs(now[i] - defaults[i]) < 1e-12;
            const bool fromSaved = std::fabs(now[i] - expected[i]) < 1e-12;
            EXPECT_TRUE(fromDefault || fromSaved)
                << "param " << AllIds()[i] << " holds " << now[i] << ", neither default " << defaults[i]
                << " nor saved " << expected[i];
        }
    }
    ExpectUsable(target);
}

TEST_F(State, GarbageStreamsLeaveAUsableInstance) {
    std::mt19937_64 rng(20240521);
    std::vector<std::vector<std::uint8_t>> streams;
    // Several lengths sit on layout edges: 24 is the header, 196 is 24 doubles and a bypass word
    // without a header, 216 the chunk, 220 the chunk with the bypass word, and 221 one byte more.
    for (std::size_t length : {1u, 3u, 4u, 7u, 8u, 12u, 20u, 24u, 100u, 196u, 200u, 216u, 220u, 221u, 4096u}) {
        std::vector<std::uint8_t> b(length);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        streams.push_back(b);
    }
    // The real stream with its bytes flipped one by one at a stride.
    for (std::size_t at = 0; at < saved.size(); at += 5) {
        std::vector<std::uint8_t> b = saved;
        b[at] ^= 0xA5;
        streams.push_back(b);
    }
    // Doubles no parameter can hold, in the headerless and the headed layout.
    for (double v : {kNaN, kInf, -kInf, 1e308, -1e308, 5e-324}) {
        std::vector<std::uint8_t> bare;
        for (int i = 0; i < kPluginParameterCount; ++i) AppendDouble(bare, v);
        const std::vector<std::uint8_t> word = Le32(0);
        bare.insert(bare.end(), word.begin(), word.end());
        streams.push_back(bare);
        std::vector<std::uint8_t> headed;
        for (std::int32_t w : {0x564C5331, 5, 0, 542, 476, 0}) {
            const auto b = Le32(w);
            headed.insert(headed.end(), b.begin(), b.end());
        }
        headed.insert(headed.end(), bare.begin(), bare.end());
        streams.push_back(headed);
    }
    // With every bit set, each double reads as NaN and each header word as -1.
    streams.push_back(std::vector<std::uint8_t>(saved.size(), 0xFF));
    streams.push_back(std::vector<std::uint8_t>(3u << 20, 0x00));  // far more than a state holds

    for (std::size_t k = 0; k < streams.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "stream " << k << " of " << streams[k].size() << " bytes");
        // Without the reset, a value left by one stream could be blamed on the next.
        ResetTarget();
        target->SetState(streams[k]);
        for (Vst::ParamID id : AllIds()) {
            const double n = target->Normalized(id);
            ASSERT_TRUE(n >= 0.0 && n <= 1.0) << "param " << id << " holds " << n;
        }
    }
    ExpectUsable(target);
}

TEST_F(State, NullAndEmptyStreamsAreRefusedWithoutHarm) {
    // These calls go straight to the component, so that the null pointer itself arrives there. For
    // the empty stream below only the values are checked, not the result.
    EXPECT_NE(target->Component()->setState(nullptr), kResultOk);
    EXPECT_NE(target->Component()->getState(nullptr), kResultOk);
    EXPECT_EQ(Values(target), defaults);
    target->SetState({});
    EXPECT_EQ(Values(target), defaults);
    ExpectUsable(target);
}

}  // namespace
}  // namespace morvelt::hosttest
