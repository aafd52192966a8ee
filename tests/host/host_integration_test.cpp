// Host integration through the built module: a REAPER-like host (the test
// host's stand-in for REAPER's interface and track functions), a VST3
// channel-context host, and hosts that are neither.

#include <string>
#include <vector>

#include "channel_context.h"
#include "host_fixture.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "reaper_stand_in.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;
using testhost::ReaperTrack;

const std::vector<std::string> kLookups = {"GetSetMediaTrackInfo_String", "GetMediaTrackInfo_Value", "ColorFromNative"};

class ModuleHostIntegration : public ::testing::Test {
protected:
    void SetUp() override { testhost::ResetReaperTrack(); }

    // Uses EXPECT because ASSERT cannot leave a function that returns a value. Callers have to
    // check for null themselves.
    std::unique_ptr<testhost::PluginInstance> Create() {
        const testhost::ClassInfo* cls = EffectClass();
        if (!cls) return nullptr;
        std::string error;
        auto instance = testhost::PluginInstance::Create(*Module(), *cls, context, &handler, &error);
        EXPECT_TRUE(instance) << error;
        return instance;
    }

    // A short session that exercises everything a host does without an
    // editor: processing, saving and restoring, the channel context.
    void Session(testhost::PluginInstance& instance) {
        // A failure here ends only the session; the calling test runs on.
        ASSERT_TRUE(instance.Start(48000, 256, Steinberg::Vst::kSample32, 2));
        ProcessDriver driver(instance, 2, 256, Precision::Float32, 48000);
        AudioBuffer out;
        BlockSizes sizes = BlockSizes::Fixed(256);
        // 4096 frames in blocks of 256 make 16 process calls.
        EXPECT_EQ(driver.Render(Sine(2, 4096, 48000, 440, 0.5), out, sizes).firstError, kResultOk);
        instance.Stop();
        EXPECT_EQ(instance.SetState(instance.GetState()), kResultOk);
        testhost::AttributeList list;
        testhost::FillChannelContext(list, {"Vox", 2, 0xFF336699u});
        EXPECT_EQ(testhost::SendChannelContext(instance.Controller(), list), kResultOk);
    }

    testhost::HostContext context;
    testhost::ComponentHandler handler;
    testhost::ReaperHostStandIn reaper;
};

TEST_F(ModuleHostIntegration, InReaperTheThreeTrackFunctionsAreLookedUpAtInitialise) {
    context.Provide(testhost::kReaperHostInterfaceIid, &reaper);
    {
        // Lives only in this inner block, so the counts after it are read once the instance is
        // destroyed.
        auto instance = Create();
        ASSERT_TRUE(instance);
        EXPECT_EQ(ReaperTrack().lookups, kLookups);
        EXPECT_EQ(reaper.References(), 2u);
        Session(*instance);
        // Nothing is asked of the track without an editor or an idle tick.
        EXPECT_EQ(ReaperTrack().stringCalls + ReaperTrack().valueCalls + ReaperTrack().colourCalls, 0);
        EXPECT_EQ(ReaperTrack().misuses, 0);
    }
    EXPECT_EQ(reaper.References(), 1u);
    EXPECT_EQ(reaper.AddRefCalls(), reaper.ReleaseCalls());
}

TEST_F(ModuleHostIntegration, InitialisingTwiceOrAgainAfterTerminateLeaksNoReference) {
    context.Provide(testhost::kReaperHostInterfaceIid, &reaper);
    auto instance = Create();
    ASSERT_TRUE(instance);
    // The same object initialised through its controller interface as well.
    EXPECT_EQ(instance->Controller()->initialize(&context), kResultOk);
    // Still three: the second initialise succeeds but looks nothing up again and takes no second
    // reference.
    EXPECT_EQ(ReaperTrack().lookups.size(), 3u);
    EXPECT_EQ(reaper.References(), 2u);

    // One terminate is enough to give the reference back, although initialise was called twice.
    EXPECT_EQ(instance->Component()->terminate(), kResultOk);
    EXPECT_EQ(reaper.References(), 1u);
    EXPECT_EQ(instance->Component()->initialize(&context), kResultOk);
    // The record keeps growing within a test, so 3 + 3 names mean that the functions were looked
    // up afresh after terminate.
    EXPECT_EQ(ReaperTrack().lookups.size(), 6u);
    EXPECT_EQ(reaper.References(), 2u);
    instance.reset();
    EXPECT_EQ(reaper.References(), 1u);
    EXPECT_EQ(context.References(), 1u);
}

TEST_F(ModuleHostIntegration, MissingReaperFunctionsDoNotStopInitialisation) {
    // Switched off before Create, since the lookups happen during initialisation.
    ReaperTrack().offerGetSetString = false;
    ReaperTrack().offerColorFromNative = false;
    context.Provide(testhost::kReaperHostInterfaceIid, &reaper);
    auto instance = Create();
    ASSERT_TRUE(instance);
    // All three names are still asked for in order, so a failed lookup does not cut the later ones
    // short.
    EXPECT_EQ(ReaperTrack().lookups, kLookups);
    Session(*instance);
    instance.reset();
    EXPECT_EQ(reaper.References(), 1u);
}

TEST_F(ModuleHostIntegration, OtherHostsNeverReachAReaperFunction) {
    // No REAPER interface on the context; then a context that answers the
    // query with success but no object.
    for (bool answerNull : {false, true}) {
        SCOPED_TRACE(answerNull);
        // The second round needs its own reset, as SetUp runs only once for the whole loop.
        testhost::ResetReaperTrack();
        // What is provided stays on the context, so the round without an answer has to come first.
        if (answerNull) context.ProvideNull(testhost::kReaperHostInterfaceIid);
        auto instance = Create();
        ASSERT_TRUE(instance);
        Session(*instance);
        EXPECT_EQ(ReaperTrack().TotalCalls(), 0);
        EXPECT_EQ(reaper.References(), 1u);
    }
}

TEST_F(ModuleHostIntegration, TheChannelContextIsTakenWhateverTheHostSends) {
    auto instance = Create();
    ASSERT_TRUE(instance);
    auto* controller = instance->Controller();

    testhost::AttributeList full;
    testhost::FillChannelContext(full, {"Lead Vocal \xE2\x80\x94 Stage", 7, 0xFF102030u});
    EXPECT_EQ(testhost::SendChannelContext(controller, full), kResultOk);
    // Shows that the list was really read, and not merely answered with success.
    EXPECT_GT(full.Queries(), 0);
    EXPECT_EQ(full.References(), 1u);

    // Partial updates, odd values and a name longer than any buffer.
    testhost::AttributeList partial;
    testhost::FillChannelContext(partial, {std::nullopt, -1, std::nullopt});
    EXPECT_EQ(testhost::SendChannelContext(controller, partial), kResultOk);
    testhost::AttributeList odd;
    // The number is the lowest a 64-bit integer can hold, far outside a 32-bit range.
    testhost::FillChannelContext(odd, {std::string(2000, 'n'), INT64_MIN, 0u});
    EXPECT_EQ(testhost::SendChannelContext(controller, odd), kResultOk);
    testhost::AttributeList empty;
    // No attribute is mandatory: an empty list is a valid update, unlike the null list below.
    EXPECT_EQ(testhost::SendChannelContext(controller, empty), kResultOk);

    // The query adds a reference, so the listener has to be released after use.
    auto* listener = testhost::QueryInterfaceOf<Vst::ChannelContext::IInfoListener>(controller);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->setChannelContextInfos(nullptr), kInvalidArgument);
    listener->release();

    // The instance must still process and restore its state after all these updates.
    Session(*instance);
}

}  // namespace
}  // namespace morvelt::hosttest
