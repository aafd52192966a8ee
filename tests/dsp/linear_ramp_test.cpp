// The linear gain ramp of the block frame: a new target starts a ramp of
// the prepared length, which lands on the target exactly.

#include <limits>

#include <gtest/gtest.h>

#include "dsp/linear_ramp.h"

namespace morvelt::dsp {
namespace {

TEST(LinearRamp, RetargetsOnlyOnChangeAndLandsExactly) {
    LinearRamp r;
    r.Prepare(4, 1.0f);
    r.Retarget(1.0f);
    EXPECT_EQ(r.remaining, 0);
    r.Retarget(0.3f);
    for (int i = 0; i < 4; ++i) r.Advance();
    EXPECT_EQ(r.current, 0.3f);
    EXPECT_EQ(r.remaining, 0);
    r.Retarget(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.remaining, 4);  // NaN counts as a new target
    r.Prepare(0, 0.5f);
    EXPECT_EQ(r.length, 1);
}

}  // namespace
}  // namespace morvelt::dsp
