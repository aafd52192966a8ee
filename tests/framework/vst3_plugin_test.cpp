/*
 * Drives a Vst3Plugin through its VST3 interfaces, with fakes in the role of the host and a
 * RecordingPlugin behind the wrapper that notes what reaches it. The fixture makes a new pair for
 * each test; the wrapper owns the plugin, and the tests look into it through a raw pointer. An
 * audio test normally calls Setup, fills a ProcessBuffers, hands its Block to process, then checks
 * the recorded calls and the output samples. Fakes live on the stack of a test body while the
 * fixture releases the wrapper later, so a test has to end the wrapper's use of them before it
 * returns.
 */
#include "framework/vst3/vst3_plugin.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/vst3/utf16.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "framework/vst3/vst3_factory.h"
#include "support/recording_plugin.h"
#include "support/vst3_fakes.h"

namespace morvelt::fw {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using testing::FakeAttributeList;
using testing::FakeComponentHandler;
using testing::FakeHostContext;
using testing::FakeParameterChanges;
#if SMTG_OS_LINUX
using testing::FakeRunLoop;
#endif
using testing::FakeStream;
using testing::ProcessBuffers;
using testing::RecordingPlugin;

// Holds one reference to the wrapper and a borrowed pointer to the plugin inside it. The borrowed
// pointer is valid just as long as that wrapper lives, so a test that replaces or releases the
// wrapper must stop using it.
class Vst3PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<RecordingPlugin>();
        // The address has to be taken before the move, because the unique_ptr is null afterwards.
        plugin = owned.get();
        wrapper = new Vst3Plugin(std::move(owned));
    }
    void TearDown() override {
        // A new wrapper starts with a count of one, and this gives that reference back. A test
        // that has already released the wrapper sets the pointer to null to skip this second
        // release.
        if (wrapper != nullptr) wrapper->release();
    }

    tresult Setup(int32 sampleSize, int32 maxBlock, double rate = 48000.0) {
        ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
        return wrapper->setupProcessing(setup);
    }
    // IComponent and IEditController both declare getState and setState with the same signature,
    // and the wrapper answers them differently. The cast names the interface a call goes through,
    // as a host would by holding one pointer or the other.
    IComponent* Component() { return static_cast<IComponent*>(wrapper); }
    IEditController* Controller() { return static_cast<IEditController*>(wrapper); }

    RecordingPlugin* plugin = nullptr;
    Vst3Plugin* wrapper = nullptr;
};

std::string Text(const String128 s) { return Utf16ToUtf8(s, 128); }

// Runs all cases on one wrapper, so accepted and refused layouts follow each other without a fresh
// start. An accepted layout must show up in three places: the bus arrangement, the channel count
// in the bus info and the channels the plugin sees as connected, such as 1 for mono and 2 for
// stereo.
TEST_F(Vst3PluginTest, AcceptsMonoToMonoAndStereoToStereoOnly) {
    struct Case {
        SpeakerArrangement in, out;
        bool accepted;
    };
    for (const Case& c : {Case{SpeakerArr::kMono, SpeakerArr::kMono, true},
                          Case{SpeakerArr::kStereo, SpeakerArr::kStereo, true},
                          Case{SpeakerArr::kMono, SpeakerArr::kStereo, false},
                          Case{SpeakerArr::kStereo, SpeakerArr::kMono, false},
                          Case{SpeakerArr::kStereoSurround, SpeakerArr::kStereoSurround, false},
                          Case{SpeakerArr::k51, SpeakerArr::k51, false},
                          Case{SpeakerArr::kEmpty, SpeakerArr::kEmpty, false}}) {
        // setBusArrangements takes pointers to non-const values, so the const case is copied into
        // locals first.
        SpeakerArrangement in = c.in, out = c.out;
        const tresult r = wrapper->setBusArrangements(&in, 1, &out, 1);
        EXPECT_EQ(r == kResultOk, c.accepted) << std::hex << c.in << "->" << c.out;
        if (c.accepted) {
            SpeakerArrangement got = 0;
            wrapper->getBusArrangement(kOutput, 0, got);
            EXPECT_EQ(got, c.out);
            BusInfo info{};
            ASSERT_EQ(Component()->getBusInfo(kAudio, kInput, 0, info), kResultOk);
            EXPECT_EQ(info.channelCount, SpeakerArr::getChannelCount(c.in));
            EXPECT_EQ(plugin->NInChansConnected(), SpeakerArr::getChannelCount(c.in));
        }
    }
    SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    // The wrapper has one input and one output bus. A count of two is refused, and so is a null
    // array, even when its count of one would fit.
    EXPECT_EQ(wrapper->setBusArrangements(two, 2, two, 1), kResultFalse);
    EXPECT_EQ(wrapper->setBusArrangements(nullptr, 1, two, 1), kResultFalse);
    EXPECT_EQ(Component()->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(Component()->getBusCount(kEvent, kInput), 0);
    BusInfo info{};
    EXPECT_EQ(Component()->getBusInfo(kAudio, kInput, 1, info), kInvalidArgument);
}

// Both buses start out active and stereo, which gives 2 and 2. Switching the input off takes its
// count to 0 and leaves the output at 2; switching it on again restores 2, so the arrangement
// outlives the inactive spell.
TEST_F(Vst3PluginTest, InactiveBusesCountAsUnconnected) {
    EXPECT_EQ(plugin->NInChansConnected(), 2);
    Component()->activateBus(kAudio, kInput, 0, false);
    EXPECT_EQ(plugin->NInChansConnected(), 0);
    EXPECT_EQ(plugin->NOutChansConnected(), 2);
    Component()->activateBus(kAudio, kOutput, 0, false);
    EXPECT_EQ(plugin->NOutChansConnected(), 0);
    Component()->activateBus(kAudio, kInput, 0, true);
    EXPECT_EQ(plugin->NInChansConnected(), 2);
    EXPECT_EQ(Component()->activateBus(kAudio, kInput, 3, true), kInvalidArgument);
}

TEST_F(Vst3PluginTest, ProcessingCapabilities) {
    EXPECT_EQ(wrapper->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(wrapper->canProcessSampleSize(kSample64), kResultTrue);
    // 7 is neither of the two sample size constants, so it stands for a format the wrapper does
    // not know.
    EXPECT_EQ(wrapper->canProcessSampleSize(7), kResultFalse);
    EXPECT_EQ(wrapper->getLatencySamples(), 0u);
    EXPECT_EQ(wrapper->getTailSamples(), kNoTail);
    EXPECT_EQ(Setup(7, 64), kResultFalse);
    EXPECT_EQ(Setup(kSample32, 0), kInvalidArgument);
    EXPECT_EQ(Setup(kSample32, 64, 0.0), kInvalidArgument);
    // NaN needs a case of its own because each ordered comparison with it is false, so a test such
    // as rate <= 0 would let it through.
    EXPECT_EQ(Setup(kSample32, 64, std::numeric_limits<double>::quiet_NaN()), kInvalidArgument);
    // The four refused setups must fail before the plugin is prepared; otherwise it would have
    // been reset for a format or rate that is not in force.
    EXPECT_EQ(plugin->prepareCount, 0);
    EXPECT_EQ(Setup(kSample64, 64, 96000.0), kResultOk);
    EXPECT_EQ(plugin->SampleRate(), 96000.0);
    EXPECT_EQ(plugin->MaxBlockSize(), 64);
    EXPECT_EQ(plugin->prepareCount, 1);
    wrapper->setProcessing(true);
    EXPECT_EQ(plugin->prepareCount, 1);
    wrapper->setProcessing(false);  // switching off resets
    EXPECT_EQ(plugin->prepareCount, 2);
}

TEST_F(Vst3PluginTest, ParameterInfoIncludesTheHostBypass) {
    // Three parameters of the plugin plus the bypass that the wrapper adds behind them. Index and
    // id part ways there: the bypass sits at index 3 but is addressed by kBypassParamId.
    ASSERT_EQ(Controller()->getParameterCount(), 4);
    ParameterInfo info{};
    ASSERT_EQ(Controller()->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(Text(info.title), "Gain");
    EXPECT_EQ(Text(info.units), "dB");
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(info.unitId, kRootUnitId);

    ASSERT_EQ(Controller()->getParameterInfo(1, info), kResultOk);
    EXPECT_EQ(info.flags, 0);  // not automatable, not a list
    EXPECT_EQ(info.stepCount, 1);
    ASSERT_EQ(Controller()->getParameterInfo(2, info), kResultOk);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    // stepCount is the number of steps between values, so a list of three entries reports 2 and a
    // switch reports 1.
    EXPECT_EQ(info.stepCount, 2);

    ASSERT_EQ(Controller()->getParameterInfo(3, info), kResultOk);
    EXPECT_EQ(info.id, Vst3Plugin::kBypassParamId);
    EXPECT_EQ(Text(info.title), "Bypass");
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.flags, ParameterInfo::kIsBypass | ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    EXPECT_EQ(Controller()->getParameterInfo(4, info), kInvalidArgument);
    EXPECT_EQ(Controller()->getParameterInfo(-1, info), kInvalidArgument);
}

TEST_F(Vst3PluginTest, ParameterTextsAndConversionsForTheHost) {
    String128 s;
    // Gain runs linearly from -24 to 24 dB, so 0.25 gives -24 + 0.25 * 48 = -12.
    ASSERT_EQ(Controller()->getParamStringByValue(0, 0.25, s), kResultOk);
    EXPECT_EQ(Text(s), "-12.0");
    ASSERT_EQ(Controller()->getParamStringByValue(2, 1.0, s), kResultOk);
    EXPECT_EQ(Text(s), "C");
    ASSERT_EQ(Controller()->getParamStringByValue(Vst3Plugin::kBypassParamId, 1.0, s), kResultOk);
    EXPECT_EQ(Text(s), "on");
    // 3 is the index of the bypass and not a parameter id, so the lookup by id refuses it.
    EXPECT_EQ(Controller()->getParamStringByValue(3, 0.5, s), kInvalidArgument);
    EXPECT_EQ(Controller()->getParamStringByValue(0, std::numeric_limits<double>::quiet_NaN(), s), kInvalidArgument);
    // A finite value outside 0..1 is limited, here 7.0 to 1.0 and so to 24 dB, while the NaN above
    // is an error because it has no nearest valid value.
    ASSERT_EQ(Controller()->getParamStringByValue(0, 7.0, s), kResultOk);  // limited
    EXPECT_EQ(Text(s), "24.0");

    TChar text[128];
    // Starts outside the normalized range, so a call that reports success without writing a result
    // would be noticed.
    ParamValue n = -1.0;
    CopyToUtf16("-12.0 dB", text, 128);
    ASSERT_EQ(Controller()->getParamValueByString(0, text, n), kResultOk);
    EXPECT_DOUBLE_EQ(n, 0.25);
    CopyToUtf16("B", text, 128);
    ASSERT_EQ(Controller()->getParamValueByString(2, text, n), kResultOk);
    // B is the middle of three entries: plain value 1 of 0..2, hence 0.5.
    EXPECT_EQ(n, 0.5);
    CopyToUtf16("on", text, 128);
    ASSERT_EQ(Controller()->getParamValueByString(Vst3Plugin::kBypassParamId, text, n), kResultOk);
    EXPECT_EQ(n, 1.0);
    CopyToUtf16("loud", text, 128);
    EXPECT_EQ(Controller()->getParamValueByString(0, text, n), kResultFalse);
    EXPECT_EQ(Controller()->getParamValueByString(99, text, n), kInvalidArgument);

    EXPECT_EQ(Controller()->normalizedParamToPlain(0, 0.75), 12.0);
    EXPECT_EQ(Controller()->plainParamToNormalized(0, 12.0), 0.75);
    // This call returns a plain number and has no error code, so an unknown id is answered with 0.
    EXPECT_EQ(Controller()->normalizedParamToPlain(12345, 0.75), 0.0);
    EXPECT_EQ(Controller()->plainParamToNormalized(Vst3Plugin::kBypassParamId, 1.0), 1.0);

    EXPECT_EQ(Controller()->setParamNormalized(0, 1.0), kResultOk);
    EXPECT_EQ(plugin->GetParam(0)->Value(), 24.0);
    EXPECT_EQ(Controller()->getParamNormalized(0), 1.0);
    // Infinity is refused here and not limited to 1.0, so the parameter keeps the value set
    // before.
    EXPECT_EQ(Controller()->setParamNormalized(0, std::numeric_limits<double>::infinity()), kInvalidArgument);
    EXPECT_EQ(Controller()->setParamNormalized(77, 0.5), kInvalidArgument);
    EXPECT_EQ(Controller()->setParamNormalized(Vst3Plugin::kBypassParamId, 1.0), kResultOk);
    EXPECT_TRUE(plugin->HostBypassed());
    EXPECT_EQ(Controller()->getParamNormalized(Vst3Plugin::kBypassParamId), 1.0);
    // The newest entry still belongs to parameter 0: neither the refused writes nor the bypass,
    // which has no index among the plugin's own parameters, added one after it.
    EXPECT_EQ(plugin->uiChanges.back(), std::make_pair(0, ParamSource::Host));
}

TEST_F(Vst3PluginTest, ProcessBeforeSetupWritesSilenceAndDoesNotCallThePlugin) {
    ProcessBuffers<float> b(2, 32);
    // The output starts at a nonzero value so that zeros afterwards prove the wrapper wrote them.
    // The input is nonzero as well, which would expose a copy from input to output.
    for (auto& c : b.out) std::fill(c.begin(), c.end(), 0.7f);
    for (auto& c : b.in) std::fill(c.begin(), c.end(), 0.3f);
    EXPECT_EQ(wrapper->process(b.Block(32)), kNotInitialized);
    for (auto& c : b.out) for (float x : c) EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(plugin->calls.empty());
}

// With 64-bit samples the plugin works on the host's own memory, so the test compares addresses as
// well as values. The recording plugin halves its input: 0.8 comes out as 0.4 and -0.4 as -0.2.
TEST_F(Vst3PluginTest, SixtyFourBitBlocksPassTheHostBuffersThrough) {
    ASSERT_EQ(Setup(kSample64, 64), kResultOk);
    ProcessBuffers<double> b(2, 64);
    b.in[0][3] = 0.8;
    b.in[1][5] = -0.4;
    ASSERT_EQ(wrapper->process(b.Block(48)), kResultOk);
    ASSERT_EQ(plugin->calls.size(), 1u);
    const auto& call = plugin->calls[0];
    EXPECT_EQ(call.nFrames, 48);
    EXPECT_EQ(call.in[0], b.in[0].data());
    EXPECT_EQ(call.out[1], b.out[1].data());
    EXPECT_EQ(b.out[0][3], 0.4);
    EXPECT_EQ(b.out[1][5], -0.2);

    // In place: the host passes one buffer as input and output.
    b.outPtrs = b.inPtrs;
    ASSERT_EQ(wrapper->process(b.Block(64)), kResultOk);
    // The first block wrote to separate outputs and left 0.8 in the input; this one halves it
    // where it stands.
    EXPECT_EQ(b.in[0][3], 0.4);
}

// The announced maximum of 64 is what the plugin was prepared for, so it must not see a longer
// block. The 150 frames arrive as 64, 64 and 22, and the sample checks cover the joins at 64 and
// 128.
TEST_F(Vst3PluginTest, ThirtyTwoBitBlocksAreConvertedAndSlicedToTheAnnouncedMaximum) {
    ASSERT_EQ(Setup(kSample32, 64), kResultOk);
    ProcessBuffers<float> b(2, 150);
    for (int i = 0; i < 150; ++i) {
        // Fractions with a power of two below the line are exact in float and stay exact when
        // halved, so the results can be compared without a tolerance.
        b.in[0][i] = static_cast<float>(i) / 256.0f;
        b.in[1][i] = -static_cast<float>(i) / 512.0f;
    }
    ASSERT_EQ(wrapper->process(b.Block(150)), kResultOk);  // more than announced
    ASSERT_EQ(plugin->calls.size(), 3u);
    EXPECT_EQ(plugin->calls[0].nFrames, 64);
    EXPECT_EQ(plugin->calls[1].nFrames, 64);
    EXPECT_EQ(plugin->calls[2].nFrames, 22);
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(b.out[0][i], 0.5f * b.in[0][i]) << i;
        ASSERT_EQ(b.out[1][i], 0.5f * b.in[1][i]) << i;
    }
}

// Converting a double to float is undefined in C++ when the value is outside the float range, and
// 1e300 is far above the float maximum of about 3.4e38. The wrapper has to handle such samples
// itself and keep their sign.
TEST_F(Vst3PluginTest, ThirtyTwoBitOutputBeyondFloatRangeBecomesInfinityWithoutUndefinedNarrowing) {
    class Loud : public RecordingPlugin {
        void ProcessAudioBlock(double**, double** outputs, int nFrames) override {
            for (int i = 0; i < nFrames; ++i) outputs[0][i] = outputs[1][i] = (i % 2 ? -1e300 : 1e300);
        }
    };
    // Destroys the fixture's plugin together with its wrapper. The member plugin still holds the
    // old address, so the rest of this test works through the wrapper and the buffers.
    wrapper->release();
    wrapper = new Vst3Plugin(std::make_unique<Loud>());
    ASSERT_EQ(Setup(kSample32, 16), kResultOk);
    ProcessBuffers<float> b(2, 16);
    ASSERT_EQ(wrapper->process(b.Block(16)), kResultOk);
    EXPECT_EQ(b.out[0][0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(b.out[0][1], -std::numeric_limits<float>::infinity());
}

// The plugin reads and writes two channels without checking for null, so the wrapper has to supply
// memory where the host gives none: zeros for an input, a throwaway buffer for an output. That
// memory has a fixed length, which is why slicing matters in the 64-bit path too.
TEST_F(Vst3PluginTest, MissingChannelsGetAZeroInputAndAScratchOutput) {
    ASSERT_EQ(Setup(kSample64, 64), kResultOk);
    // Room for 200 frames, because the second block below is longer than the 64 announced in
    // Setup.
    ProcessBuffers<double> b(2, 200);
    ProcessData& data = b.Block(64);

    data.inputs = nullptr;  // no input bus at all
    data.numInputs = 0;
    b.outPtrs[1] = nullptr;  // a null channel pointer
    ASSERT_EQ(wrapper->process(data), kResultOk);
    ASSERT_EQ(plugin->calls.size(), 1u);
    const auto& call = plugin->calls[0];
    ASSERT_NE(call.in[0], nullptr);
    ASSERT_NE(call.in[1], nullptr);
    ASSERT_NE(call.out[1], nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(call.in[0][i], 0.0);

    // With a substitute in play, a block longer than announced is sliced so
    // the substitute never overruns; host channels advance slice by slice.
    b.Block(200);
    data.inputs = nullptr;
    data.numInputs = 0;
    // Ends the use of the reference call above, which points into this vector.
    plugin->calls.clear();
    ASSERT_EQ(wrapper->process(data), kResultOk);
    ASSERT_EQ(plugin->calls.size(), 4u);
    // 200 frames make three slices of 64 and a rest of 8.
    EXPECT_EQ(plugin->calls[3].nFrames, 8);
    // The second slice starts 64 samples into the host's channel. A pointer that stayed at the
    // start would overwrite the first slice.
    EXPECT_EQ(plugin->calls[1].out[0], b.out[0].data() + 64);

    // No buffers at all (a parameter flush) and a bus whose pointer array is null.
    ProcessData flush;
    flush.symbolicSampleSize = kSample64;
    flush.numSamples = 0;
    EXPECT_EQ(wrapper->process(flush), kResultOk);
    b.Block(16);
    // The bus still exists here, but its array of channel pointers does not, so it has to be
    // checked before a channel is looked up in it.
    b.outBus.channelBuffers64 = nullptr;
    EXPECT_EQ(wrapper->process(b.data), kResultOk);
}

// The plugin is handed two inputs even on a mono bus, and the second must read as silence and not
// as a copy of the first. The first channel goes through as usual, 1.0 to 0.5.
TEST_F(Vst3PluginTest, MonoBusGetsAZeroSecondInput) {
    SpeakerArrangement mono = SpeakerArr::kMono;
    ASSERT_EQ(wrapper->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    ASSERT_EQ(Setup(kSample32, 32), kResultOk);
    ProcessBuffers<float> b(1, 32);
    std::fill(b.in[0].begin(), b.in[0].end(), 1.0f);
    ASSERT_EQ(wrapper->process(b.Block(32)), kResultOk);
    const auto& call = plugin->calls.at(0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(call.in[1][i], 0.0);
    EXPECT_EQ(b.out[0][0], 0.5f);
}

// Points inside a block are not applied at their sample offsets; a queue counts as one change for
// the whole block. For parameter 0 the last point is 0.75, which is 12 dB, and the earlier 0.0 and
// 0.25 leave no trace.
TEST_F(Vst3PluginTest, OnlyTheLastPointOfEachQueueIsApplied) {
    ASSERT_EQ(Setup(kSample64, 64), kResultOk);
    FakeParameterChanges changes;
    changes.Add(0, {{0, 0.0}, {10, 0.25}, {40, 0.75}});
    changes.Add(2, {{0, 7.5}});  // out of range: limited
    changes.Add(1, {{0, std::numeric_limits<double>::quiet_NaN()}});  // ignored
    changes.Add(4242, {{0, 1.0}});  // unknown: ignored
    // An id with the top bit set turns negative as a signed 32-bit number, so it must not slip
    // past a check that looks just at the upper end.
    changes.Add(0x90000000u, {{0, 1.0}});
    changes.Add(1, {});  // empty queue
    ProcessBuffers<double> b(2, 64);
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(wrapper->process(b.Block(64)), kResultOk);
    // param0 was recorded during the call, so it proves the order, where reading the parameter
    // afterwards would not.
    EXPECT_EQ(plugin->calls.at(0).param0, 12.0);  // applied before the block
    // 7.5 is limited to 1.0, the last of the three entries, whose plain value is 2.
    EXPECT_EQ(plugin->GetParam(2)->Value(), 2.0);
    // Neither the NaN nor the empty queue may disturb the value parameter 1 had before.
    EXPECT_EQ(plugin->GetParam(1)->Value(), 0.0);
    EXPECT_FALSE(plugin->HostBypassed());
}

TEST_F(Vst3PluginTest, HostBypassCopiesInputToOutputWithoutThePlugin) {
    ASSERT_EQ(Setup(kSample32, 64), kResultOk);
    FakeParameterChanges changes;
    // Again the last point decides: 0.9 counts as on, although the block begins with 0.0. The
    // change is read before the audio, so this same block is already bypassed.
    changes.Add(Vst3Plugin::kBypassParamId, {{0, 0.0}, {5, 0.9}});
    ProcessBuffers<float> f(2, 64);
    for (int i = 0; i < 64; ++i) f.in[0][i] = f.in[1][i] = std::sin(0.1f * i);
    f.data.inputParameterChanges = &changes;
    ASSERT_EQ(wrapper->process(f.Block(64)), kResultOk);
    EXPECT_TRUE(plugin->HostBypassed());
    EXPECT_TRUE(plugin->calls.empty());
    EXPECT_EQ(f.out, f.in);

    ProcessBuffers<double> d(2, 64);
    d.in[1][7] = 0.123;
    // No new change comes with this block, so the bypass holds from one call to the next. It also
    // arrives in 64-bit samples after a 32-bit setup, and the copy must still be exact.
    ASSERT_EQ(wrapper->process(d.Block(64)), kResultOk);
    EXPECT_EQ(d.out, d.in);
    EXPECT_TRUE(plugin->calls.empty());

    changes.Clear();
    changes.Add(Vst3Plugin::kBypassParamId, {{0, 0.2}});
    d.data.inputParameterChanges = &changes;
    ASSERT_EQ(wrapper->process(d.Block(64)), kResultOk);
    EXPECT_FALSE(plugin->HostBypassed());
    // 0.2 counts as off, and the plugin gets the very block that carries the change.
    EXPECT_EQ(plugin->calls.size(), 1u);
}

// Hosts send blocks without frames to deliver parameter changes, so such a block must apply them
// and still reach the plugin. A negative count is raised to 0, because the plugin would otherwise
// get a length that makes no sense.
TEST_F(Vst3PluginTest, ZeroFrameAndNegativeFrameBlocksReachThePluginAsZero) {
    ASSERT_EQ(Setup(kSample32, 64), kResultOk);
    FakeParameterChanges changes;
    changes.Add(0, {{0, 1.0}});
    ProcessBuffers<float> b(2, 8);
    b.data.inputParameterChanges = &changes;
    ASSERT_EQ(wrapper->process(b.Block(0)), kResultOk);
    ASSERT_EQ(wrapper->process(b.Block(-5)), kResultOk);
    ASSERT_EQ(plugin->calls.size(), 2u);
    EXPECT_EQ(plugin->calls[0].nFrames, 0);
    EXPECT_EQ(plugin->calls[1].nFrames, 0);
    EXPECT_EQ(plugin->calls[0].param0, 24.0);
}

// The state is 28 bytes: three parameters of 8 bytes each, then the bypass as a 4-byte
// little-endian word at offset 24. Sessions saved by a host hold these bytes, so a change of size
// or order would affect how they load.
TEST_F(Vst3PluginTest, StateIsTheParameterChunkPlusABypassWord) {
    plugin->GetParam(0)->Set(-3.0);
    plugin->GetParam(2)->Set(2.0);
    plugin->SetHostBypassed(true);
    FakeStream saved;
    ASSERT_EQ(Component()->getState(&saved), kResultOk);
    ASSERT_EQ(saved.bytes.size(), 3u * 8 + 4);
    const std::uint8_t bypassOn[] = {1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(saved.bytes.data() + 24, bypassOn, 4), 0);

    FakeStream controllerState;
    EXPECT_EQ(Controller()->getState(&controllerState), kResultOk);
    EXPECT_TRUE(controllerState.bytes.empty());
    EXPECT_EQ(Controller()->setState(&saved), kResultOk);
    // The same stream is loaded through the component below, so the controller must leave its read
    // position at the start.
    EXPECT_EQ(saved.readPos, 0u);  // the controller's own state carries nothing

    plugin->GetParam(0)->Set(5.0);
    plugin->GetParam(2)->Set(0.0);
    plugin->SetHostBypassed(false);
    // A read may return fewer bytes than asked for, so loading has to go on reading until the
    // state is complete; with 3 bytes per call no 8-byte value arrives in one piece.
    saved.maxReadPerCall = 3;  // a stream that hands out a few bytes at a time
    ASSERT_EQ(Component()->setState(&saved), kResultOk);
    EXPECT_EQ(plugin->GetParam(0)->Value(), -3.0);
    EXPECT_EQ(plugin->GetParam(2)->Value(), 2.0);
    EXPECT_TRUE(plugin->HostBypassed());
}

// Each broken stream must end in kResultFalse, but how much is applied depends on where it breaks.
// The gain is moved to 6 before a load, so -3 afterwards means the parameter block was taken and 6
// means it was left alone.
TEST_F(Vst3PluginTest, BadStateStreamsFailWithoutLosingWhatWasValid) {
    plugin->GetParam(0)->Set(-3.0);
    FakeStream good;
    ASSERT_EQ(Component()->getState(&good), kResultOk);

    // Truncated to the parameter block: no bypass word behind it.
    plugin->GetParam(0)->Set(6.0);
    FakeStream truncated;
    // Keeps the 24 parameter bytes and drops the bypass word.
    truncated.bytes.assign(good.bytes.begin(), good.bytes.begin() + 24);
    EXPECT_EQ(Component()->setState(&truncated), kResultFalse);
    EXPECT_EQ(plugin->GetParam(0)->Value(), -3.0);  // what was read stays applied

    // Too short for the parameter block: nothing applied.
    plugin->GetParam(0)->Set(6.0);
    FakeStream tiny;
    tiny.bytes = {1, 2, 3};
    EXPECT_EQ(Component()->setState(&tiny), kResultFalse);
    EXPECT_EQ(plugin->GetParam(0)->Value(), 6.0);

    // A bypass word that is neither 0 nor 1 leaves the bypass alone.
    FakeStream odd;
    odd.bytes = good.bytes;
    // Offset 24 is the lowest byte of the bypass word, so the word now reads 7.
    odd.bytes[24] = 7;
    EXPECT_EQ(Component()->setState(&odd), kResultFalse);
    EXPECT_FALSE(plugin->HostBypassed());

    // Longer than any state of ours.
    FakeStream huge;
    // One byte over the limit. Its leading zeros could pass for parameters, so the unchanged gain
    // shows that the length is checked before anything is applied.
    huge.bytes.assign(Vst3Plugin::kMaxStateBytes + 1, 0);
    plugin->GetParam(0)->Set(6.0);
    EXPECT_EQ(Component()->setState(&huge), kResultFalse);
    EXPECT_EQ(plugin->GetParam(0)->Value(), 6.0);

    FakeStream failing;
    failing.failReads = true;
    EXPECT_EQ(Component()->setState(&failing), kResultFalse);
    EXPECT_EQ(Component()->setState(nullptr), kInvalidArgument);
    FakeStream full;
    full.failWrites = true;
    EXPECT_EQ(Component()->getState(&full), kResultFalse);
    EXPECT_EQ(Component()->getState(nullptr), kInvalidArgument);
}

// An exception must not cross the boundary to the host, so each throw has to come back as
// kInternalError. The flags are switched on and off along the way because some calls can be
// reached just after another has succeeded.
TEST_F(Vst3PluginTest, NoExceptionLeavesAnEntryPoint) {
    plugin->throwInProcess = plugin->throwInPrepare = plugin->throwInSave = plugin->throwInLoad = true;
    plugin->throwInIdle = plugin->throwInAttach = true;
#if SMTG_OS_LINUX
    FakeRunLoop loop;
    FakeHostContext context(&loop);
#else
    FakeHostContext context;
#endif
    EXPECT_EQ(wrapper->initialize(&context), kInternalError);
    EXPECT_EQ(Setup(kSample64, 32), kInternalError);
    // process answers kNotInitialized until a setup has succeeded, so preparing has to work once
    // before the throw in the audio call can be reached.
    plugin->throwInPrepare = false;
    ASSERT_EQ(Setup(kSample64, 32), kResultOk);
    ProcessBuffers<double> b(2, 32);
    EXPECT_EQ(wrapper->process(b.Block(32)), kInternalError);
    // Switching processing off prepares the plugin again, which is how this throw is reached.
    plugin->throwInPrepare = true;
    EXPECT_EQ(wrapper->setProcessing(false), kInternalError);
    FakeStream s;
    EXPECT_EQ(Component()->getState(&s), kInternalError);
    // 28 bytes is the full state length, so the load is not turned away for being short before the
    // plugin gets to throw.
    s.bytes.assign(28, 0);
    EXPECT_EQ(Component()->setState(&s), kInternalError);

    plugin->throwInAttach = false;
    // A failed initialize must leave the wrapper ready for another try.
    ASSERT_EQ(wrapper->initialize(&context), kResultOk);
#if SMTG_OS_LINUX
    ASSERT_NE(loop.timer, nullptr);
    loop.Fire(3);  // IdleTick throws each time; the run loop never sees it
    EXPECT_EQ(plugin->idleTicks, 3);
#else
    // IdleTick throws each time; the message loop never sees it.
    EXPECT_TRUE(testing::PumpMessagesUntil([&] { return plugin->idleTicks >= 3; }));
#endif
    // The context goes out of scope before the fixture releases the wrapper.
    EXPECT_EQ(wrapper->terminate(), kResultOk);
}

#if defined(_WIN32)
TEST_F(Vst3PluginTest, IdleTimerRunsFromInitialiseToTerminateOnTheUiThreadMessageLoop) {
    FakeHostContext context;
    ASSERT_EQ(wrapper->initialize(&context), kResultOk);
    EXPECT_EQ(Controller()->initialize(&context), kResultOk);  // second call through the controller: no-op
    EXPECT_EQ(plugin->attachCalls, 1);
    EXPECT_TRUE(wrapper->IdleTimerRunning());
    // The ticks come from this thread's message loop, so only while it is pumped.
    EXPECT_EQ(plugin->idleTicks, 0);
    ASSERT_TRUE(testing::PumpMessagesUntil([&] { return plugin->idleTicks >= 3; }));
    EXPECT_EQ(wrapper->terminate(), kResultOk);
    EXPECT_FALSE(wrapper->IdleTimerRunning());
    // Taken after terminate. The condition of the pump below is never true, so it runs until its
    // time limit of ten periods and gives a leftover timer the chance to show itself.
    const int ticks = plugin->idleTicks;
    // Several periods later, no tick has followed terminate.
    testing::PumpMessagesUntil([] { return false; }, 10 * Vst3Plugin::kIdlePeriodMs);
    EXPECT_EQ(plugin->idleTicks, ticks);
}

TEST_F(Vst3PluginTest, EachInstanceHasItsOwnIdleTimer) {
    auto second = std::make_unique<RecordingPlugin>();
    RecordingPlugin* other = second.get();
    auto* otherWrapper = new Vst3Plugin(std::move(second));
    FakeHostContext context;
    ASSERT_EQ(wrapper->initialize(&context), kResultOk);
    ASSERT_EQ(otherWrapper->initialize(&context), kResultOk);
    ASSERT_TRUE(testing::PumpMessagesUntil([&] { return plugin->idleTicks >= 2 && other->idleTicks >= 2; }));
    // Releasing one instance stops its timer only.
    otherWrapper->release();
    // From here just the fixture's plugin is read, because other went away with its wrapper.
    const int before = plugin->idleTicks;
    EXPECT_TRUE(testing::PumpMessagesUntil([&] { return plugin->idleTicks >= before + 2; }));
    EXPECT_EQ(wrapper->terminate(), kResultOk);
}
#else
// The wrapper registers its timer with the run loop of the host context, and Fire calls that timer
// directly, so the tick counts are exact and need no waiting. One registration after two
// initialize calls shows that the second did not add a timer.
TEST_F(Vst3PluginTest, IdleTimerRunsFromInitialiseToTerminateOnTheHostRunLoop) {
    FakeRunLoop loop;
    FakeHostContext context(&loop);
    ASSERT_EQ(wrapper->initialize(&context), kResultOk);
    EXPECT_EQ(Controller()->initialize(&context), kResultOk);  // second call through the controller: no-op
    EXPECT_EQ(plugin->attachCalls, 1);
    EXPECT_EQ(loop.registrations, 1);
    EXPECT_EQ(loop.periodMs, Vst3Plugin::kIdlePeriodMs);
    loop.Fire(5);
    EXPECT_EQ(plugin->idleTicks, 5);
    EXPECT_EQ(wrapper->terminate(), kResultOk);
    EXPECT_EQ(loop.unregistrations, 1);
    EXPECT_EQ(loop.timer, nullptr);
}

// Both the factory and initialize can supply a context with a run loop. The timer must go to the
// factory's loop and leave the other untouched.
TEST_F(Vst3PluginTest, TheFactoryContextRunLoopComesFirst) {
    FactoryDescription description;
    IPluginFactory* factory = Vst3Factory::GetOrCreate(description);
    ASSERT_NE(factory, nullptr);
    FakeRunLoop factoryLoop, initLoop;
    FakeHostContext factoryContext(&factoryLoop), initContext(&initLoop);
    static_cast<IPluginFactory3*>(factory)->setHostContext(&factoryContext);
    ASSERT_EQ(wrapper->initialize(&initContext), kResultOk);
    EXPECT_EQ(factoryLoop.registrations, 1);
    EXPECT_EQ(initLoop.registrations, 0);
    // The instance holds its own reference to the run loop, so releasing the
    // factory (and with it the context) leaves the timer running.
    factory->release();
    EXPECT_TRUE(wrapper->IdleTimerRunning());
    wrapper->release();
    // The run loops are locals of this body and would be gone by the time of TearDown, so the
    // wrapper is released here, and the null keeps the fixture from releasing it again.
    wrapper = nullptr;
    EXPECT_EQ(factoryLoop.unregistrations, 1);  // destruction stops the timer first
}

// A host may offer its run loop just through the frame of the editor. The idle timer then lives as
// long as that frame is attached: it starts with AttachFrameRunLoop and is unregistered by
// DetachFrameRunLoop.
TEST_F(Vst3PluginTest, WithoutARunLoopTheEditorFrameDrivesTheIdleTimer) {
    FakeHostContext bare;
    ASSERT_EQ(wrapper->initialize(&bare), kResultOk);
    EXPECT_FALSE(wrapper->IdleTimerRunning());
    FakeRunLoop frameLoop;
    FakeHostContext frame(&frameLoop);
    wrapper->AttachFrameRunLoop(&frame);
    EXPECT_TRUE(wrapper->IdleTimerRunning());
    frameLoop.Fire(2);
    EXPECT_EQ(plugin->idleTicks, 2);
    wrapper->DetachFrameRunLoop();
    EXPECT_FALSE(wrapper->IdleTimerRunning());
    EXPECT_EQ(frameLoop.unregistrations, 1);

    FakeRunLoop refusing;
    refusing.refuse = true;
    FakeHostContext refusingFrame(&refusing);
    wrapper->AttachFrameRunLoop(&refusingFrame);
    // A loop that refuses the registration must leave the wrapper without a timer, so that it does
    // not report one as running.
    EXPECT_FALSE(wrapper->IdleTimerRunning());
    EXPECT_EQ(wrapper->terminate(), kResultOk);  // before `bare` goes
}
#endif

// Follows an edit from the plugin to the host as begin, perform and end, in that order, with the
// normalized value in the middle one. The dirty mark is counted apart from the edits.
TEST_F(Vst3PluginTest, EditsAndDirtyMarksReachTheComponentHandler) {
    FakeComponentHandler handler;
    EXPECT_EQ(plugin->HostComponentHandler(), nullptr);
    ASSERT_EQ(Controller()->setComponentHandler(&handler), kResultOk);
    // Compares FUnknown addresses, which can differ by the base class they are reached through, so
    // the cast goes by way of IComponentHandler as the wrapper's pointer does.
    EXPECT_EQ(plugin->HostComponentHandler(), static_cast<FUnknown*>(static_cast<IComponentHandler*>(&handler)));
    plugin->BeginEditFromUi(2);
    plugin->SetParameterFromUi(2, 1.0);
    plugin->EndEditFromUi(2);
    plugin->MarkHostDirty();
    ASSERT_EQ(handler.edits.size(), 3u);
    EXPECT_EQ(handler.edits[0].kind, 'b');
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_EQ(handler.edits[1].value, 1.0);
    EXPECT_EQ(handler.edits[2].kind, 'e');
    EXPECT_EQ(handler.dirtyCalls, 1);
    Controller()->setComponentHandler(nullptr);
    // Back to the one reference the test itself holds, so the wrapper kept none after the handler
    // was taken away.
    EXPECT_EQ(handler.refs.load(), 1u);

    FakeComponentHandler plain(false);  // no IComponentHandler2
    Controller()->setComponentHandler(&plain);
    // The dirty call belongs to IComponentHandler2, so with this handler the mark has nowhere to
    // go and is dropped quietly.
    plugin->MarkHostDirty();
    EXPECT_EQ(plain.dirtyCalls, 0);
    wrapper->terminate();
    // terminate has to let go of the handler too, since plain is destroyed before the fixture
    // releases the wrapper.
    EXPECT_EQ(plain.refs.load(), 1u);
}

TEST_F(Vst3PluginTest, ChannelContextIsKept) {
    FakeAttributeList list;
    list.strings[ChannelContext::kChannelNameKey] = u"Vox";
    list.ints[ChannelContext::kChannelIndexKey] = 2;
    // The colour is widened from an unsigned value, so it stays positive in 64 bits and its top
    // byte survives the way back to 32 bits.
    list.ints[ChannelContext::kChannelColorKey] = static_cast<int64>(0xFF336699u);
    ChannelContext::IInfoListener* listener = nullptr;
    ASSERT_EQ(wrapper->queryInterface(ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)),
              kResultOk);
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    // Pays back the reference that queryInterface added.
    listener->release();
    const auto& context = plugin->GetChannelContext();
    EXPECT_EQ(context.name, "Vox");
    EXPECT_EQ(context.index, 2);
    EXPECT_EQ(context.colour, 0xFF336699u);
    EXPECT_EQ(wrapper->setChannelContextInfos(nullptr), kInvalidArgument);
}

TEST_F(Vst3PluginTest, OffersItsInterfacesFromOneObject) {
    for (const FUID* iid : {&FUnknown::iid, &IComponent::iid, &IAudioProcessor::iid, &IEditController::iid,
                            &IPluginBase::iid, &IProcessContextRequirements::iid}) {
        void* obj = nullptr;
        EXPECT_EQ(wrapper->queryInterface(*iid, &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        // obj is a void pointer and cannot be released as it is. The interfaces share one count,
        // so releasing through any of them balances the query.
        static_cast<FUnknown*>(static_cast<IComponent*>(wrapper))->release();
    }
    // Starts as a non-null value, so the check below shows that a failed query clears the pointer.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(wrapper->queryInterface(IPlugView::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Controller()->createView(ViewType::kEditor), nullptr);
    // 2 means the fixture's reference plus this one, so the queries above left no reference
    // behind.
    EXPECT_EQ(wrapper->addRef(), 2u);
    EXPECT_EQ(wrapper->release(), 1u);
}

}  // namespace
}  // namespace morvelt::fw
