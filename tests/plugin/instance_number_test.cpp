// Runs alone in its process: the instance counter is process-wide.
#include <gtest/gtest.h>

#include "plugin/morvelt_defeedback.h"

namespace morvelt {
namespace {

TEST(InstanceNumber, CountsFromZeroInAFreshProcessAndIsNeverReused) {
    auto first = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    EXPECT_EQ(first->instanceNumber, 0u);
    auto second = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    EXPECT_EQ(second->instanceNumber, 1u);
    first.reset();
    auto third = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    EXPECT_EQ(third->instanceNumber, 2u);
}

}  // namespace
}  // namespace morvelt
