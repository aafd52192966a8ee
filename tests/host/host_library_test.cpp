// The host's own parts that a plug-in relies on: change queues in offset
// order, block plans that reach both extremes, and the ceiling count of the
// summary.
#include "host_fixture.h"
#include "parameter_changes.h"
#include "render_summary.h"

namespace morvelt::hosttest {
namespace {

using namespace Steinberg;

// Checks parts of the test host without loading an effect: what is put into change queues, block
// plans and the summary is small enough to work out by hand. The queues are built with room for
// two parameters of three points each, so both limits are reached within a few calls.
TEST(HostLibrary, QueuesKeepOffsetOrderAndRefuseWhenFull) {
    testhost::ParameterChanges changes(2, 3);
    EXPECT_TRUE(changes.Add(5, 30, 0.3));
    EXPECT_TRUE(changes.Add(5, 10, 0.1));
    EXPECT_TRUE(changes.Add(5, 30, 0.35));  // same offset: replaced
    EXPECT_TRUE(changes.Add(5, 20, 0.2));
    // Offsets 10, 20 and 30 fill the queue; the second value at 30 took no place of its own.
    EXPECT_FALSE(changes.Add(5, 40, 0.4));  // queue full
    EXPECT_TRUE(changes.Add(6, 0, 1.0));
    EXPECT_FALSE(changes.Add(7, 0, 1.0));  // list full
    ASSERT_EQ(changes.getParameterCount(), 2);
    Vst::IParamValueQueue* q = changes.getParameterData(0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getParameterId(), 5u);
    ASSERT_EQ(q->getPointCount(), 3);
    const std::pair<int32, double> expected[] = {{10, 0.1}, {20, 0.2}, {30, 0.35}};
    for (int32 i = 0; i < 3; ++i) {
        // Start values that no point holds, so a getPoint that writes nothing is noticed.
        int32 offset = -1;
        Vst::ParamValue v = -1;
        ASSERT_EQ(q->getPoint(i, offset, v), kResultOk);
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(v, expected[i].second);
    }
    int32 offset = 0;
    Vst::ParamValue v = 0;
    EXPECT_NE(q->getPoint(3, offset, v), kResultOk);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    changes.Clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    EXPECT_TRUE(changes.Add(7, 0, 1.0));
    // A single point shows that Clear also emptied the queue, which held three before.
    EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 1);
}

// An even draw from 1 to 777 would give each extreme about 2000 / 777, or 2.6 times. More than 20
// hits therefore need a plan that favours both ends.
TEST(HostLibrary, RandomBlockPlansReachOneAndTheMaximum) {
    BlockSizes sizes = BlockSizes::Random(777, 5);
    int ones = 0, maxima = 0;
    for (int i = 0; i < 2000; ++i) {
        const int n = sizes.Next();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 777);
        ones += n == 1;
        maxima += n == 777;
    }
    EXPECT_GT(ones, 20);
    EXPECT_GT(maxima, 20);
    BlockSizes again = BlockSizes::Random(777, 5);
    BlockSizes other = BlockSizes::Random(777, 6);
    // A fresh plan, because the one above is already 2000 draws along and could not be compared
    // from the start.
    BlockSizes first = BlockSizes::Random(777, 5);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int a = first.Next();
        EXPECT_EQ(again.Next(), a);
        differs |= other.Next() != a;
    }
    EXPECT_TRUE(differs);
}

TEST(HostLibrary, SummaryCountsTheCeiling) {
    AudioBuffer in(1, 6, 48000);
    AudioBuffer out(1, 6, 48000);
    const double c = Ceiling();
    // 2.0, -3.0 and 1.5 exceed the ceiling by magnitude. The first two come out at exactly c and
    // -c and count as held; the third comes out above c and does not. The NaN counts as non-finite
    // and stays out of the peak.
    in.channels[0] = {0.1, 2.0, -3.0, 0.5, 1.5, 0.2};
    out.channels[0] = {0.1, c, -c, 0.5, c + 1e-3, kNaN};
    const testhost::RenderStats s = testhost::Analyse(in, out);
    EXPECT_EQ(s.outputAtCeiling, 2);
    EXPECT_EQ(s.outputAboveCeiling, 1);
    EXPECT_EQ(s.inputAboveCeiling, 3);
    EXPECT_EQ(s.heldByCeiling, 2);
    EXPECT_EQ(s.nonFiniteOutput, 1);
    EXPECT_DOUBLE_EQ(s.peakIn, 3.0);
    EXPECT_DOUBLE_EQ(s.peakOut, c + 1e-3);
    EXPECT_EQ(testhost::FormatDb(0), "-inf dBFS");
    // 20 * log10(0.5) is -6.0206, shown with two decimals.
    EXPECT_EQ(testhost::FormatDb(0.5), "-6.02 dBFS");
}

}  // namespace
}  // namespace morvelt::hosttest
