// The output bus's silence flags: a channel is flagged silent exactly when
// every sample the block wrote to it is zero, whatever the host left in the
// flags before the call.
#include <cmath>
#include <vector>

#include "host_fixture.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

template <typename Sample>
struct Block {
    explicit Block(int frames) : in(2, std::vector<Sample>(static_cast<std::size_t>(frames))), out(in) {
        for (int c = 0; c < 2; ++c) {
            inPtr[c] = in[static_cast<std::size_t>(c)].data();
            outPtr[c] = out[static_cast<std::size_t>(c)].data();
        }
    }
    std::vector<std::vector<Sample>> in, out;
    Sample* inPtr[2];
    Sample* outPtr[2];
};

template <typename Sample>
Sample** Buffers(Vst::AudioBusBuffers& bus);
template <>
float** Buffers<float>(Vst::AudioBusBuffers& bus) {
    return bus.channelBuffers32;
}
template <>
double** Buffers<double>(Vst::AudioBusBuffers& bus) {
    return bus.channelBuffers64;
}

template <typename Sample>
void Check(Precision precision) {
    constexpr int kFrames = 256;
    Host host;
    ASSERT_TRUE(host && host.Start(48000, kFrames, precision, 2));
    Block<Sample> b(kFrames);
    Vst::AudioBusBuffers in;
    in.numChannels = 2;
    Vst::AudioBusBuffers out;
    out.numChannels = 2;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        in.channelBuffers32 = b.inPtr;
        out.channelBuffers32 = b.outPtr;
    } else {
        in.channelBuffers64 = b.inPtr;
        out.channelBuffers64 = b.outPtr;
    }
    // Silence, then a tone on the left only, then silence again (the tail).
    int silentFlagged = 0, soundingFlagged = 0;
    for (int k = 0; k < 120; ++k) {
        const bool tone = k >= 10 && k < 30;
        for (int i = 0; i < kFrames; ++i) {
            const double t = (k * kFrames + i) / 48000.0;
            b.in[0][static_cast<std::size_t>(i)] =
                tone ? static_cast<Sample>(0.5 * std::sin(2.0 * M_PI * 440.0 * t)) : 0;
            b.in[1][static_cast<std::size_t>(i)] = 0;
        }
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = testhost::SymbolicSampleSize(precision);
        data.numSamples = kFrames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        in.silenceFlags = tone ? 0 : 3;
        out.silenceFlags = ~uint64{0};  // stale: the plug-in must set every bit it owns
        ASSERT_EQ(host->Processor()->process(data), kResultOk);
        for (int c = 0; c < 2; ++c) {
            bool zero = true;
            for (int i = 0; i < kFrames; ++i) zero = zero && Buffers<Sample>(out)[c][i] == Sample(0);
            const bool flagged = (out.silenceFlags >> c & 1u) != 0;
            ASSERT_EQ(flagged, zero) << "block " << k << ", channel " << c;
            if (c == 0 && k < 10) silentFlagged += flagged ? 1 : 0;
            if (c == 0 && tone) soundingFlagged += flagged ? 1 : 0;
        }
        EXPECT_EQ(out.silenceFlags >> 2, 0u) << "block " << k << ": flags beyond the bus's channels";
    }
    // The invariant held both ways: silent input gave flagged blocks, the tone
    // none.
    EXPECT_EQ(silentFlagged, 10);
    EXPECT_EQ(soundingFlagged, 0);
}

TEST(SilenceFlags, SetExactlyOnChannelsWhoseBlockIsAllZero) {
    {
        SCOPED_TRACE("32-bit");
        Check<float>(Precision::Float32);
    }
    {
        SCOPED_TRACE("64-bit");
        Check<double>(Precision::Float64);
    }
}

}  // namespace
}  // namespace morvelt::hosttest
