// An instance's services from construction to destruction: the values it
// starts with, the logging preference read at construction, and the
// teardown (idle timer first, then the update worker and the log writer
// joined) driven the way a host drives it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/morvelt_defeedback.h"
#include "services/settings_folder.h"
#include "support/quelmar_instance.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int CountLines(const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    return files;
}

TEST(InstanceServices, ANewInstanceStartsFromItsDocumentedValues) {
    MorveltDeFeedback p{fw::InstanceInfo{}};
    EXPECT_EQ(p.accentColourIndex.load(), 5);  // "DAW color"
    EXPECT_FALSE(p.editorRebuildPending.load());
    EXPECT_FALSE(p.reaperHost.Present());
    EXPECT_TRUE(p.titleText.empty());
    EXPECT_TRUE(p.presetName.empty());
    EXPECT_FALSE(p.presetIsFactory);
    EXPECT_FALSE(p.applyingFactoryPreset);
    EXPECT_TRUE(p.parameterSnapshot.empty());
    EXPECT_FALSE(p.presetModified);
    EXPECT_EQ(p.storedEditorWidth, 0);
    EXPECT_EQ(p.screenScale.load(), 1.0f);
    EXPECT_EQ(p.leftChannelOnly.load(), static_cast<std::int32_t>(InputMode::Auto));
    EXPECT_EQ(p.channelMode.load(), static_cast<std::int32_t>(ChannelMode::Mono));
    EXPECT_EQ(p.NParams(), 24);
    EXPECT_FALSE(p.modelStatus.empty());
    EXPECT_NE(p.modelStatus, "no model loaded");  // the embedded model was read
    ASSERT_NE(p.updateCheck, nullptr);
    EXPECT_TRUE(p.updateWorker.has_value());
    EXPECT_FALSE(p.loggingEnabled.load());  // no preferences file
#if defined(_WIN32)
    // No editor on Windows yet: no hooks, so the wrapper offers no view.
    EXPECT_FALSE(p.GetMakeGraphicsFunc());
    EXPECT_FALSE(p.GetLayoutFunc());
#else
    EXPECT_TRUE(p.GetMakeGraphicsFunc());
    EXPECT_TRUE(p.GetLayoutFunc());
#endif
    EXPECT_TRUE(p.dryFallback.enabled);
}

TEST(InstanceServices, LoggingOnInThePreferencesCapturesFromTheFirstBlockAndClosingWritesTheRows) {
    const fs::path prefs = PreferencesPath();
    const fs::path logs = LogsFolder();
    ASSERT_FALSE(prefs.empty());
    fs::create_directories(prefs.parent_path());
    std::ofstream(prefs) << "# test\nlogging=1\n";
    const std::size_t before = FilesIn(logs).size();
    {
        auto p = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
        EXPECT_TRUE(p->loggingEnabled.load());
        EXPECT_TRUE(p->loggingPreference);
        p->SetProcessingSetup(48000.0, 256);
        p->SetConnectedChannels(2, 2);
        p->PrepareProcessing();
        std::vector<double> in0(256, 0.1), in1(256, 0.1), out0(256), out1(256);
        double* inputs[2] = {in0.data(), in1.data()};
        double* outputs[2] = {out0.data(), out1.data()};
        p->ProcessAudioBlock(inputs, outputs, 256);
        EXPECT_EQ(p->capturedBlocks, 1u);
        // 0.15 s of audio: at least one status row is pending when the
        // instance goes.
        for (int i = 0; i < 28; ++i) p->ProcessAudioBlock(inputs, outputs, 256);
    }
    // The writer was joined after it wrote what was pending.
    const std::vector<fs::path> files = FilesIn(logs);
    ASSERT_EQ(files.size(), before + 1);
    fs::path newest;
    for (const fs::path& f : files) {
        if (newest.empty() || fs::last_write_time(f) >= fs::last_write_time(newest)) newest = f;
    }
    EXPECT_GE(CountLines(newest), 2);  // the header and the rows
    std::error_code ec;
    fs::remove(prefs, ec);
    fs::remove_all(logs, ec);
}

TEST(InstanceServices, DestructionJoinsTheWorkerWhichReleasesTheLastReferenceToTheUpdateCheck) {
    std::weak_ptr<updates::UpdateCheck> check;
    const auto start = Clock::now();
    {
        MorveltDeFeedback p{fw::InstanceInfo{}};
        check = p.updateCheck;
        EXPECT_EQ(check.use_count(), 3);  // the instance, the worker's job and its stop hook
    }
    EXPECT_TRUE(check.expired());
    // The worker was still waiting to start: it stops without a pass.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

#if SMTG_OS_LINUX  // the host run loop of Linux hosts
TEST(InstanceServices, AHostThatTicksAndReleasesTheInstanceStopsTheIdleTimerFirst) {
    testing::FakeRunLoop loop;
    testing::FakeHostContext context(&loop);
    std::weak_ptr<updates::UpdateCheck> check;
    {
        testing::QuelmarInstance q;
        ASSERT_EQ(q.component->terminate(), Steinberg::kResultOk);
        ASSERT_EQ(q.component->initialize(&context), Steinberg::kResultOk);
        ASSERT_NE(loop.timer, nullptr);
        ASSERT_EQ(q.Setup(Steinberg::Vst::kSample64, 128), Steinberg::kResultOk);
        check = q.plugin->updateCheck;
        loop.Fire(5);  // the idle routine without an editor
        q.plugin->presetName = "Lead";
        q.plugin->TakeParameterSnapshot();
        q.plugin->GetParam(ToIndex(ParameterIndex::Air))->Set(40);
        loop.Fire(1);
        EXPECT_TRUE(q.plugin->presetModified);
    }
    EXPECT_EQ(loop.unregistrations, 1);
    EXPECT_EQ(loop.timer, nullptr);
    loop.Fire(1);  // a late tick of the host's loop reaches nothing
    EXPECT_TRUE(check.expired());
}
#endif

}  // namespace
}  // namespace morvelt
