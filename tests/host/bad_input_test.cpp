// Hosts that break the rules, and signals no microphone makes: each gets a
// defined answer, no crash, and no sample outside the ceiling or non-finite.
#include <cfloat>
#include <cmath>

#include "host_fixture.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

// Host buffers built by hand, for the calls ProcessDriver never makes.
struct RawBuffers {
    // Inputs and outputs of both precisions start at the same fill value, so an output that
    // process never writes still holds a known finite number. The copies rely on declaration
    // order: in64 before out64, in32 before out32.
    RawBuffers(int channels, int frames, double fill)
        : in64(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames), fill)),
          out64(in64),
          in32(static_cast<std::size_t>(channels),
               std::vector<float>(static_cast<std::size_t>(frames), static_cast<float>(fill))),
          out32(in32) {
        for (int c = 0; c < channels; ++c) {
            // Taken once the vectors have their final size; resizing them later, or copying the
            // struct, would leave these tables pointing at other storage.
            inPtr64.push_back(in64[static_cast<std::size_t>(c)].data());
            outPtr64.push_back(out64[static_cast<std::size_t>(c)].data());
            inPtr32.push_back(in32[static_cast<std::size_t>(c)].data());
            outPtr32.push_back(out32[static_cast<std::size_t>(c)].data());
        }
    }
    std::vector<std::vector<double>> in64, out64;
    std::vector<std::vector<float>> in32, out32;
    // Kept apart from the samples, so that a test can null an entry here without losing the buffer
    // behind it.
    std::vector<double*> inPtr64, outPtr64;
    std::vector<float*> inPtr32, outPtr32;
};

// Passes buses and counts on exactly as given, with no checks, so that a test can describe buffers
// that do not match the plug-in's setup. No process context or events are supplied.
tresult Process(Host& host, Precision p, int frames, Vst::AudioBusBuffers* in, int numIn, Vst::AudioBusBuffers* out,
                int numOut, Vst::IParameterChanges* changes = nullptr) {
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    // Has to agree with the precision given to Bus, since this field tells the plug-in how to read
    // the channel pointers.
    data.symbolicSampleSize = testhost::SymbolicSampleSize(p);
    data.numSamples = frames;
    data.numInputs = numIn;
    data.numOutputs = numOut;
    data.inputs = in;
    data.outputs = out;
    data.inputParameterChanges = changes;
    return host->Processor()->process(data);
}

// The result only points into b, so b must outlive it and later changes to b's pointer tables show
// through. The channel count is free and may differ from what b holds.
Vst::AudioBusBuffers Bus(RawBuffers& b, Precision p, bool input, int channels) {
    Vst::AudioBusBuffers bus;
    bus.numChannels = channels;
    // The 32-bit and 64-bit pointers share storage in a union, so only the one for the chosen
    // precision is set.
    if (p == Precision::Float32) bus.channelBuffers32 = input ? b.inPtr32.data() : b.outPtr32.data();
    else bus.channelBuffers64 = input ? b.inPtr64.data() : b.outPtr64.data();
    return bus;
}

// Every output sample finite and no larger than `bound`.
::testing::AssertionResult OutputsBounded(const RawBuffers& b, Precision p, double bound) {
    const std::size_t channels = b.out64.size();
    for (std::size_t c = 0; c < channels; ++c) {
        const std::size_t n = b.out64[c].size();
        for (std::size_t i = 0; i < n; ++i) {
            // Looks only at the buffers of the precision in use; the other set was never handed to
            // the plug-in.
            const double y = p == Precision::Float32 ? b.out32[c][i] : b.out64[c][i];
            // The finite check cannot be left out: comparing NaN with the bound is false, so NaN
            // would pass as small enough.
            if (!std::isfinite(y) || std::fabs(y) > bound)
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": " << y;
        }
    }
    return ::testing::AssertionSuccess();
}

// Only labels the trace, so that a failure tells which precision it came from.
const char* Name(Precision p) { return p == Precision::Float32 ? "32-bit" : "64-bit"; }

TEST(ModuleBadInput, ProcessBeforeSetupProcessing) {
    for (Precision p : {Precision::Float32, Precision::Float64})
        for (bool activate : {false, true}) {
            SCOPED_TRACE(::testing::Message() << Name(p) << (activate ? ", active" : ", inactive"));
            Host host;
            ASSERT_TRUE(host);
            ASSERT_EQ(host->SetChannels(2, 2), kResultTrue);
            // Activation without a preceding setup is the second variant; in the first, process is
            // called on an inactive plug-in.
            if (activate) host->SetActive(true);
            RawBuffers b(2, 256, 0.25);
            Vst::AudioBusBuffers in = Bus(b, p, true, 2);
            Vst::AudioBusBuffers out = Bus(b, p, false, 2);
            // The result code is left open here. What counts is that the call returns and leaves
            // bounded output.
            Process(host, p, 256, &in, 1, &out, 1);
            EXPECT_TRUE(OutputsBounded(b, p, 1.0));
            // A proper start afterwards works as usual.
            host->Stop();
            ASSERT_TRUE(host.Start(48000, 256, p, 2));
            EXPECT_EQ(Process(host, p, 256, &in, 1, &out, 1), kResultOk);
            EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));
        }
}

TEST(ModuleBadInput, MoreFramesThanAnnounced) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        SCOPED_TRACE(Name(p));
        Host host;
        // Announces a maximum of 64 frames, which the loop below then exceeds on purpose.
        ASSERT_TRUE(host && host.Start(48000, 64, p, 2));
        // The driver's buffers hold 8192 frames; the plug-in was told 64.
        ProcessDriver driver(*host, 2, 64, p, 48000, 8192);
        const AudioBuffer in = Noise(2, 8192, 48000, 4.0, 1);
        AudioBuffer out(2, 8192, 48000);
        const double* inPtr[2] = {in.channels[0].data(), in.channels[1].data()};
        double* outPtr[2] = {out.channels[0].data(), out.channels[1].data()};
        // One frame over the limit, far over it, then the largest the buffers hold. The 64
        // afterwards checks that an ordinary block still works, and 4096 goes over once more.
        for (int frames : {65, 1000, 8192, 64, 4096}) {
            SCOPED_TRACE(::testing::Message() << frames << " frames");
            // Each call starts again at the beginning of the buffers, so only the first `frames`
            // samples are checked afterwards.
            EXPECT_EQ(driver.ProcessBlock(inPtr, outPtr, frames), kResultOk);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i) {
                    const double y = out.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
                    ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= Ceiling()) << "frame " << i << ": " << y;
                }
        }
    }
}

TEST(ModuleBadInput, NullChannelPointersAndMismatchedChannelCounts) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        SCOPED_TRACE(Name(p));
        Host host;
        ASSERT_TRUE(host && host.Start(48000, 128, p, 2));
        RawBuffers b(2, 128, 0.5);
        // Arrays of channel pointers that are themselves null.
        Vst::AudioBusBuffers nullIn;
        // Claims two channels while the pointer array itself stays null, as the bus is created.
        nullIn.numChannels = 2;
        Vst::AudioBusBuffers nullOut;
        nullOut.numChannels = 2;
        Vst::AudioBusBuffers in = Bus(b, p, true, 2);
        Vst::AudioBusBuffers out = Bus(b, p, false, 2);
        // Input missing but output present: the output still has to end up finite and under the
        // ceiling.
        Process(host, p, 128, &nullIn, 1, &out, 1);
        EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));
        // With no output buffers there is nothing to inspect; the call just has to return.
        Process(host, p, 128, &in, 1, &nullOut, 1);
        Process(host, p, 128, &nullIn, 1, &nullOut, 1);

        // Null entries inside the arrays.
        RawBuffers holes(2, 128, 0.5);
        // Nulled for both precisions, so the same lines serve either pass of the loop. Channel 0
        // keeps its input.
        holes.inPtr32[1] = nullptr;
        holes.inPtr64[1] = nullptr;
        Vst::AudioBusBuffers holeIn = Bus(holes, p, true, 2);
        Vst::AudioBusBuffers holeOut = Bus(holes, p, false, 2);
        Process(host, p, 128, &holeIn, 1, &holeOut, 1);
        EXPECT_TRUE(OutputsBounded(holes, p, Ceiling()));
        // The buses made above point at these tables, so they see the new nulls without being
        // rebuilt.
        holes.outPtr32[0] = nullptr;
        holes.outPtr64[0] = nullptr;
        holes.inPtr32[0] = nullptr;
        holes.inPtr64[0] = nullptr;
        // Now both inputs are null and only the second output is left to write to.
        Process(host, p, 128, &holeIn, 1, &holeOut, 1);

        // Fewer channels than the bus has, and more.
        Vst::AudioBusBuffers oneIn = Bus(b, p, true, 1);
        // One channel each way on a plug-in started with two.
        Vst::AudioBusBuffers oneOut = Bus(b, p, false, 1);
        Process(host, p, 128, &oneIn, 1, &oneOut, 1);
        EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));
        // The channel count is zero although the pointer table is valid, so the count has to
        // decide.
        Vst::AudioBusBuffers zeroIn = Bus(b, p, true, 0);
        Process(host, p, 128, &zeroIn, 1, &out, 1);
        EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));

        // Still processing normally afterwards.
        RawBuffers clean(2, 128, 0.5);
        Vst::AudioBusBuffers cin = Bus(clean, p, true, 2);
        Vst::AudioBusBuffers cout = Bus(clean, p, false, 2);
        // Unlike the malformed calls above, this one has to report success, which shows that they
        // left no lasting error state.
        EXPECT_EQ(Process(host, p, 128, &cin, 1, &cout, 1), kResultOk);
        EXPECT_TRUE(OutputsBounded(clean, p, Ceiling()));
    }
}

TEST(ModuleBadInput, UnconnectedBusesStillTakeParameterChanges) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        SCOPED_TRACE(Name(p));
        Host host;
        ASSERT_TRUE(host && host.Start(48000, 128, p, 2));
        // The SDK's parameter flush: no buses at all, only changes.
        testhost::ParameterChanges changes;
        const double sent = host->PlainToNormalized(kOutput, -6.0);
        changes.Add(kOutput, 0, sent);
        // With zero frames and no buses the only content is the change, and it has to be applied
        // all the same.
        EXPECT_EQ(Process(host, p, 0, nullptr, 0, nullptr, 0, &changes), kResultOk);
        EXPECT_NEAR(host->Normalized(kOutput), sent, 1e-12);
        changes.Clear();
        changes.Add(kOutput, 0, host->PlainToNormalized(kOutput, -3.0));
        // This time there are frames but still no buses, so the change must not depend on audio
        // being processed.
        Process(host, p, 128, nullptr, 0, nullptr, 0, &changes);
        // Compared in plain units, so the value also has to survive the conversion to normalised
        // and back.
        EXPECT_NEAR(host->NormalizedToPlain(kOutput, host->Normalized(kOutput)), -3.0, 1e-9);

        // The input bus switched off: output only.
        ASSERT_EQ(host->Component()->activateBus(Vst::kAudio, Vst::kInput, 0, false), kResultOk);
        RawBuffers b(2, 128, 0.75);
        Vst::AudioBusBuffers out = Bus(b, p, false, 2);
        Vst::AudioBusBuffers noIn;
        // A host can express a missing input in two ways: a bus entry with no channels, as here,
        // or no entry at all, as in the last call.
        noIn.numChannels = 0;
        Process(host, p, 128, &noIn, 1, &out, 1);
        EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));
        Process(host, p, 128, nullptr, 0, &out, 1);
        EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));
    }
}

TEST(ModuleBadInput, UnknownIdsAndOddQueuesAreIgnored) {
    Host host;
    ASSERT_TRUE(host && host.Start(48000, 128, Precision::Float64, 2));
    // Taken before the odd changes go in, so that the loop at the end can show which parameters
    // moved.
    const std::vector<double> before = [&] {
        std::vector<double> v;
        for (int i = 0; i < kPluginParameterCount; ++i) v.push_back(host->Normalized(static_cast<Vst::ParamID>(i)));
        return v;
    }();
    testhost::ParameterChanges changes;
    // 24 is the first id past a set of 24 parameters numbered from 0. 65537 would turn into 1 if
    // it were cut to 16 bits, and 0xFFFFFFFF into -1 if read as signed.
    for (Vst::ParamID id : {24u, 100u, 9999u, 65535u, 65537u, 0xFFFFFFFFu}) changes.Add(id, 0, 1.0);
    int32 index = 0;
    changes.addParameterData(kInput, index);  // a queue without points
    // The block has 128 frames, so one offset lies before it and the other well past its end.
    changes.Add(kAir, -5, 0.5);               // offsets outside the block
    changes.Add(kAir, 100000, 0.25);
    const double sent = host->PlainToNormalized(kOutput, -9.0);
    // A valid change among the bad ones: skipping those must not drop this one.
    changes.Add(kOutput, 17, sent);
    RawBuffers b(2, 128, 0.5);
    Vst::AudioBusBuffers in = Bus(b, Precision::Float64, true, 2);
    Vst::AudioBusBuffers out = Bus(b, Precision::Float64, false, 2);
    EXPECT_EQ(Process(host, Precision::Float64, 128, &in, 1, &out, 1, &changes), kResultOk);
    EXPECT_TRUE(OutputsBounded(b, Precision::Float64, Ceiling()));
    EXPECT_NEAR(host->Normalized(kOutput), sent, 1e-12);
    // Compared exactly, because a queue without points gives no reason to write the value at all.
    EXPECT_EQ(host->Normalized(kInput), before[kInput]);
    const double air = host->Normalized(kAir);
    // Which of the two misplaced points wins is left open; the value only has to stay in range.
    EXPECT_TRUE(air >= 0 && air <= 1);
    for (int i = 0; i < kPluginParameterCount; ++i) {
        // These two were sent real values. The rest, including the parameter with the empty queue,
        // must be untouched.
        if (i == kOutput || i == kAir) continue;
        EXPECT_EQ(host->Normalized(static_cast<Vst::ParamID>(i)), before[static_cast<std::size_t>(i)]) << "param " << i;
    }
}

TEST(ModuleBadInput, OutOfRangeNormalisedValuesInTheQueues) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        SCOPED_TRACE(Name(p));
        Host host;
        ASSERT_TRUE(host && host.Start(48000, 128, p, 2));
        const std::vector<Vst::ParamID> ids = {kInput,           kOutput,        kHighPass,   kLowPass,   kAirFreq,
                                               kSaturationDrive, kHighPassSlope, kSoftBypass, kHostBypass};
        // One host takes all these values in turn, so whatever a bad value leaves behind is still
        // there when the next arrives.
        for (double v : {-1.0, 2.0, 1e300, -1e300, kNaN, kInf, -kInf}) {
            SCOPED_TRACE(::testing::Message() << "value " << v);
            testhost::ParameterChanges changes;
            for (Vst::ParamID id : ids) changes.Add(id, 0, v);
            RawBuffers b(2, 128, 0.5);
            Vst::AudioBusBuffers in = Bus(b, p, true, 2);
            Vst::AudioBusBuffers out = Bus(b, p, false, 2);
            EXPECT_EQ(Process(host, p, 128, &in, 1, &out, 1, &changes), kResultOk);
            // Bypassed or not, nothing grows beyond the input's 0.5 or the ceiling.
            EXPECT_TRUE(OutputsBounded(b, p, Ceiling()));
            for (Vst::ParamID id : ids) {
                const double n = host->Normalized(id);
                // Written as a positive range check so that NaN fails it too. The value that an
                // out-of-range input turns into is not fixed here.
                EXPECT_TRUE(n >= 0.0 && n <= 1.0) << "param " << id << " holds " << n;
            }
        }
    }
}

TEST(ModuleBadInput, NonFiniteAndHugeInputSamples) {
    // `recovers`: the clean end comes through at its level. A huge sample
    // that is still finite in single precision (FLT_MAX) is a peak the
    // limiter holds down like any other: its envelope falls back from 3.4e38
    // at the 0.15 s release, which takes longer than this signal lasts.
    // Values beyond single precision count as non-finite and are dropped.
    struct Case {
        const char* name;
        double value;
        bool softBypass;
        bool recovers;
    };
    const Case cases[] = {
        {"NaN", kNaN, false, true},
        {"+inf", kInf, false, true},
        {"-inf", -kInf, false, true},
        {"1e300", 1e300, false, true},
        {"-DBL_MAX", -DBL_MAX, false, true},
        {"10 x FLT_MAX", 10.0 * FLT_MAX, false, true},
        {"FLT_MAX", FLT_MAX, false, false},
        {"denormal", 1e-310, false, true},
        {"NaN, soft bypass", kNaN, true, true},
        {"1e300, soft bypass", 1e300, true, true},
    };
    for (Precision p : {Precision::Float32, Precision::Float64})
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << Name(p) << ", " << k.name);
            // 9600 frames at 48000 Hz are 0.2 s, with the sine peaking at 0.5.
            AudioBuffer in = Sine(2, 9600, 48000, 300, 0.5);
            // One bad sample, then a run of them in one channel, then clean audio.
            in.channels[0][1000] = k.value;
            for (std::size_t i = 3000; i < 3100; ++i) in.channels[1][i] = k.value;
            Host host;
            ASSERT_TRUE(host && host.Start(48000, 256, p, 2));
            std::vector<AutomationPoint> points;
            if (k.softBypass) points.push_back(host.Plain(kSoftBypass, 1));
            // Irregular block sizes of up to 256 frames, so the bad samples need not sit at a
            // fixed place in a block.
            const AudioBuffer out = host.Render(in, 256, p, BlockSizes::Random(256, 6), points);
            ASSERT_EQ(out.Frames(), in.Frames());
            // Bypassed audio may not exceed the sine's own peak of 0.5, so a bad sample has to be
            // dropped there too and cannot simply pass through.
            const double bound = k.softBypass ? 0.5 : Ceiling();
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < out.Frames(); ++i)
                    ASSERT_TRUE(std::isfinite(out.channels[c][i]) && std::fabs(out.channels[c][i]) <= bound)
                        << "channel " << c << " frame " << i << ": " << out.channels[c][i];
            // The clean end of the signal still comes through.
            double tail = 0;
            // Channel 1 took the longer run. Frame 8000 comes 4900 frames after its end, about 0.1
            // s.
            for (std::size_t i = 8000; i < 9600; ++i) tail = std::max(tail, std::fabs(out.channels[1][i]));
            if (k.recovers) {
                // Well below the 0.5 peak, which leaves room for processing but not for a signal
                // that stays muted.
                EXPECT_GT(tail, 0.3);
            }
        }
}

TEST(ModuleBadInput, ZeroFrameBlocksWriteNothingAndChangeNothing) {
    for (Precision p : {Precision::Float32, Precision::Float64}) {
        SCOPED_TRACE(Name(p));
        // Rounded to single precision first, so that the 32-bit pass loses nothing when its
        // samples are converted.
        const AudioBuffer in = ToFloatPrecision(VoiceLike(2, 4800, 48000, 2));
        Host plain;
        ASSERT_TRUE(plain && plain.Start(48000, 240, p, 2));
        // The reference: a second host renders the same input in the same 240-frame blocks,
        // without empty calls in between.
        const AudioBuffer expected = plain.Render(in, 240, p, BlockSizes::Fixed(240));

        Host host;
        ASSERT_TRUE(host && host.Start(48000, 240, p, 2));
        ProcessDriver driver(*host, 2, 240, p, 48000);
        AudioBuffer out(2, 4800, 48000);
        // 4800 / 240 = 20 rounds on one host, so a small effect of the empty blocks could build up
        // and show.
        for (std::size_t at = 0; at < 4800; at += 240) {
            const double* inPtr[2] = {in.channels[0].data() + at, in.channels[1].data() + at};
            double* outPtr[2] = {out.channels[0].data() + at, out.channels[1].data() + at};
            // Empty blocks around every real one, with real buffers and without.
            EXPECT_EQ(driver.ProcessBlock(inPtr, outPtr, 0), kResultOk);
            RawBuffers sentinel(2, 16, 0.125);
            Vst::AudioBusBuffers sin = Bus(sentinel, p, true, 2);
            Vst::AudioBusBuffers sout = Bus(sentinel, p, false, 2);
            // 0.375 is exact in both float and double, so the check below can ask for equality. It
            // differs from the 0.125 fill, so copying the input over would be noticed.
            sentinel.out64[0][0] = sentinel.out32[0][0] = 0.375;
            EXPECT_EQ(Process(host, p, 0, &sin, 1, &sout, 1), kResultOk);
            EXPECT_EQ(p == Precision::Float32 ? sentinel.out32[0][0] : sentinel.out64[0][0], 0.375)
                << "a 0-frame block wrote to its output";
            // The same empty call with null channel arrays: with zero frames there is no reason to
            // touch them.
            Vst::AudioBusBuffers nullIn;
            nullIn.numChannels = 2;
            Vst::AudioBusBuffers nullOut;
            nullOut.numChannels = 2;
            EXPECT_EQ(Process(host, p, 0, &nullIn, 1, &nullOut, 1), kResultOk);
            EXPECT_EQ(driver.ProcessBlock(inPtr, outPtr, 240), kResultOk);
        }
        // If an empty block moved any internal state forward, the samples after it would differ
        // from the reference.
        EXPECT_TRUE(SameSamples(out, expected));
    }
}

}  // namespace
}  // namespace morvelt::hosttest
