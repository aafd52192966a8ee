// Each instance owns an update check on the maker's per-user folder and a
// worker that runs it; the tests here run with checks off in a private
// folder (see environment/private_user_folder.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "framework/plugin_config.h"
#include "framework/user_folder.h"
#include "plugin/configuration.h"
#include "services/file_helpers.h"
#include "services/json.h"
#include "services/settings_folder.h"
#include "support/quelmar_instance.h"

namespace morvelt {
namespace {

using Clock = std::chrono::steady_clock;

// The maker folder in the test process's private per-user folder.
std::filesystem::path PrivateMakerFolder() {
    const std::string base = fw::UserAppSupportPath();
    return base.empty() ? std::filesystem::path() : MakerFolder(base);
}

TEST(UpdateCheckWiring, EachInstanceChecksThisProductInTheMakersFolder) {
    testing::QuelmarInstance first;
    testing::QuelmarInstance second;
    ASSERT_NE(first.plugin->updateCheck, nullptr);
    ASSERT_TRUE(first.plugin->updateWorker.has_value());
    EXPECT_NE(first.plugin->updateCheck, second.plugin->updateCheck);
    const updates::UpdateCheckConfig& config = first.plugin->updateCheck->Config();
    EXPECT_EQ(config.productKey, "quelmar");
    EXPECT_EQ(config.version, fw::VersionString(kVendorVersion));
    EXPECT_EQ(config.version, "0.13.0");
    ASSERT_FALSE(PrivateMakerFolder().empty());
    EXPECT_EQ(config.folder, PrivateMakerFolder());
    EXPECT_EQ(config.caFile, "");  // the system store
    // The marker of the private folder holds checks off.
    EXPECT_FALSE(first.plugin->updateCheck->IsEnabled());
}

TEST(UpdateCheckWiring, ANewInstanceShowsACachedNewerVersionAtOnce) {
    const std::filesystem::path folder = PrivateMakerFolder();
    const std::string feed = R"({"quelmar":{"version":"0.14.0","page":"/download/quelmar"}})";
    ASSERT_TRUE(WriteFileAtomically(folder / updates::kCacheFileName,
                                    "{\"version\":1,\"checked_at\":1,\"feed\":" + QuoteJsonString(feed) + "}\n"));
    {
        testing::QuelmarInstance off;
        const std::lock_guard<std::mutex> lock(off.plugin->updateCheck->mutex);
        EXPECT_FALSE(off.plugin->updateCheck->info);
    }
    std::error_code ec;
    std::filesystem::remove(folder / updates::kMarkerFileName, ec);
    {
        testing::QuelmarInstance on;
        updates::UpdateCheck& check = *on.plugin->updateCheck;
        {
            const std::lock_guard<std::mutex> lock(check.mutex);
            ASSERT_TRUE(check.info);
            EXPECT_EQ(check.info->version, "0.14.0");
            EXPECT_EQ(check.info->link, "https://morvelt.example/download/quelmar");
        }
        check.SetEnabled(false);  // back to the private folder's state
    }
    EXPECT_TRUE(std::filesystem::exists(folder / updates::kMarkerFileName));
    std::filesystem::remove(folder / updates::kCacheFileName, ec);
}

TEST(UpdateCheckWiring, DestroyingFreshInstancesDoesNotWaitForTheWorker) {
    const auto start = Clock::now();
    for (int i = 0; i < 5; ++i) {
        auto instance = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    }
    // Each worker is still in its 4 s start-up wait and stops at once.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
}  // namespace morvelt
