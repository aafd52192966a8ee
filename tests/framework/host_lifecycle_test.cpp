// The host's initialise and terminate as the plug-in sees them: one
// AttachToHost however many times the host initialises, DetachFromHost at
// terminate and before destruction, and the host context's reference given
// back.

#include <memory>

#include <gtest/gtest.h>

#include "framework/vst3/vst3_plugin.h"
#include "support/recording_plugin.h"
#include "support/vst3_fakes.h"

namespace morvelt::fw {
namespace {

using namespace Steinberg;
using testing::FakeHostContext;

// Counts DetachFromHost into a counter that outlives the plug-in.
class DetachingPlugin final : public testing::RecordingPlugin {
public:
    explicit DetachingPlugin(int& detaches) : detaches_(detaches) {}
    void DetachFromHost() noexcept override { ++detaches_; }

private:
    int& detaches_;
};

struct Instance {
    explicit Instance(int& detaches) {
        auto owned = std::make_unique<DetachingPlugin>(detaches);
        plugin = owned.get();
        wrapper = new Vst3Plugin(std::move(owned));
    }
    DetachingPlugin* plugin;
    Vst3Plugin* wrapper;
};

TEST(HostLifecycle, InitialiseReachesThePluginOncePerTerminate) {
    int detaches = 0;
    Instance i(detaches);
    FakeHostContext context;
    auto* controller = static_cast<Vst::IEditController*>(i.wrapper);

    ASSERT_EQ(i.wrapper->initialize(&context), kResultOk);
    EXPECT_EQ(controller->initialize(&context), kResultOk);
    EXPECT_EQ(i.plugin->attachCalls, 1);
    EXPECT_EQ(context.refs, 2u);

    EXPECT_EQ(i.wrapper->terminate(), kResultOk);
    EXPECT_EQ(detaches, 1);
    EXPECT_EQ(context.refs, 1u);

    ASSERT_EQ(i.wrapper->initialize(&context), kResultOk);
    EXPECT_EQ(i.plugin->attachCalls, 2);
    // Released without a terminate: the plug-in still lets go of the host
    // before the context goes.
    i.wrapper->release();
    EXPECT_EQ(detaches, 2);
    EXPECT_EQ(context.refs, 1u);
}

TEST(HostLifecycle, AFailedInitialiseIsTriedAgain) {
    int detaches = 0;
    Instance i(detaches);
    FakeHostContext first;
    FakeHostContext second;
    i.plugin->throwInAttach = true;
    EXPECT_EQ(i.wrapper->initialize(&first), kInternalError);
    i.plugin->throwInAttach = false;
    EXPECT_EQ(i.wrapper->initialize(&second), kResultOk);
    EXPECT_EQ(i.plugin->attachCalls, 2);
    // Only the context of the call that counted is kept.
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    i.wrapper->terminate();
    EXPECT_EQ(second.refs, 1u);
    i.wrapper->release();
}

}  // namespace
}  // namespace morvelt::fw
