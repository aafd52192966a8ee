// Bus arrangements, sample sizes and latency as a host negotiates them.
#include "host_fixture.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;
namespace Arr = Vst::SpeakerArr;

// Checks what a host learns while negotiating with the plug-in: its buses, the speaker
// arrangements it takes, and its sample sizes, latency and tail. Bus counts and bus info come from
// the component, everything else from the processor. Each test makes its own Host, and only the
// last one calls Start; the others ask their questions without it.
TEST(Buses, OneMainAudioBusEachWayAndNoEventBuses) {
    Host host;
    ASSERT_TRUE(host);
    Vst::IComponent* c = host->Component();
    EXPECT_EQ(c->getBusCount(Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ(c->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(c->getBusCount(Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ(c->getBusCount(Vst::kEvent, Vst::kOutput), 0);
    for (Vst::BusDirection dir : {Vst::kInput, Vst::kOutput}) {
        // Zeroed for each direction, so the input bus's answers can't stand in for the output
        // bus's.
        Vst::BusInfo info{};
        ASSERT_EQ(c->getBusInfo(Vst::kAudio, dir, 0, info), kResultOk);
        EXPECT_EQ(info.busType, Vst::kMain);
        // Either width may be the default; the test leaves that choice to the plug-in.
        EXPECT_TRUE(info.channelCount == 1 || info.channelCount == 2);
        // Index 1 is one past the single bus, so the query has to fail.
        EXPECT_NE(c->getBusInfo(Vst::kAudio, dir, 1, info), kResultOk);
    }
}

TEST(Buses, MonoAndStereoAreAcceptedOthersRefused) {
    struct Case {
        Vst::SpeakerArrangement in;
        Vst::SpeakerArrangement out;
        bool accepted;
    } cases[] = {
        {Arr::kMono, Arr::kMono, true},      {Arr::kStereo, Arr::kStereo, true}, {Arr::kMono, Arr::kStereo, false},
        {Arr::kStereo, Arr::kMono, false},   {Arr::k51, Arr::k51, false},        {Arr::kEmpty, Arr::kEmpty, false},
        {Arr::k30Cine, Arr::k30Cine, false}, {Arr::kStereo, Arr::k51, false},
    };
    Host host;
    ASSERT_TRUE(host);
    // The cases share one Host, so each request meets the layout the previous one left behind. The
    // refused mono to stereo request, for instance, comes right after an accepted stereo one.
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "in 0x" << std::hex << k.in << " out 0x" << k.out);
        // setBusArrangements takes pointers to non-const values, so the const table entry is
        // copied first.
        Vst::SpeakerArrangement in = k.in;
        Vst::SpeakerArrangement out = k.out;
        const tresult r = host->Processor()->setBusArrangements(&in, 1, &out, 1);
        EXPECT_EQ(r == kResultTrue, k.accepted);
        // Zero is the empty arrangement, which the layout check below rejects, so a getter that
        // returned kResultOk without writing would be caught.
        Vst::SpeakerArrangement nowIn = 0;
        Vst::SpeakerArrangement nowOut = 0;
        ASSERT_EQ(host->Processor()->getBusArrangement(Vst::kInput, 0, nowIn), kResultOk);
        ASSERT_EQ(host->Processor()->getBusArrangement(Vst::kOutput, 0, nowOut), kResultOk);
        if (k.accepted) {
            EXPECT_EQ(nowIn, k.in);
            EXPECT_EQ(nowOut, k.out);
        }
        // Whatever was asked, the buses stay on a layout the plug-in supports.
        EXPECT_TRUE((nowIn == Arr::kMono && nowOut == Arr::kMono) || (nowIn == Arr::kStereo && nowOut == Arr::kStereo));
    }
    // The wrong number of buses is refused too.
    Vst::SpeakerArrangement two[2] = {Arr::kStereo, Arr::kStereo};
    EXPECT_NE(host->Processor()->setBusArrangements(two, 2, two, 2), kResultTrue);
    EXPECT_NE(host->Processor()->setBusArrangements(nullptr, 0, nullptr, 0), kResultTrue);
}

TEST(Buses, BothSampleSizesZeroLatencyNoTail) {
    Host host;
    ASSERT_TRUE(host);
    EXPECT_EQ(host->Processor()->canProcessSampleSize(Vst::kSample32), kResultTrue);
    EXPECT_EQ(host->Processor()->canProcessSampleSize(Vst::kSample64), kResultTrue);
    // 7 is neither of the two sample size constants, so it stands for any unknown value.
    EXPECT_NE(host->Processor()->canProcessSampleSize(7), kResultTrue);
    EXPECT_EQ(host->Processor()->getLatencySamples(), 0u);
    ASSERT_TRUE(host.Start(48000, 512, Precision::Float32, 2));
    // Asked again after Start, because the setup must not change the latency already reported.
    EXPECT_EQ(host->Processor()->getLatencySamples(), 0u);
    EXPECT_EQ(host->Processor()->getTailSamples(), Vst::kNoTail);
}

}  // namespace
}  // namespace morvelt::hosttest
