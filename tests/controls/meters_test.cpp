// The reduction meter and the ride meter: bar, marks and readout per value.
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "controls/palette.h"
#include "controls/reduction_meter_control.h"
#include "controls/ride_meter_control.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;
// NaN compares false with everything, so a plain range clamp on the incoming value would not
// reliably catch it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr fw::Color kAccent{255, 80, 200, 120};

class ReductionMeterTest : public testing::EditorFixture {
protected:
    // The bar sits centred in the rectangle: the middle of 107 and 189 is 148, so 16 units run
    // from 140 to 156. The height left above the 20-unit strip is 406 - 20 - 305 = 81, which the
    // fill and mark numbers below are built on.
    ReductionMeterControl* Make(float full) {
        const fw::TextStyle style(12.5f, WhiteAt(107));
        return Attach(std::make_unique<ReductionMeterControl>(fw::Rect(107, 305, 189, 406), 0.f, full, 1.f, style,
                                                              style, "", 16.f, 0.f, WhiteAt(18), WhiteAt(209),
                                                              WhiteAt(56)));
    }
    // The fill rectangle drawn, if any (the first fill is the track).
    std::optional<fw::Rect> Fill() const {
        const auto fills = canvas.OfKind(Op::FillRect);
        // With only the track drawn there is no second entry, so the size check must come before
        // the index. The lookup depends on the draw order: track first, fill second.
        if (fills.size() < 2) return std::nullopt;
        return fills[1].rect;
    }
};

TEST_F(ReductionMeterTest, ReadsAndFillsFromTheTopDown) {
    auto* meter = Make(-24.f);
    // Bar: 16 wide about mid-x 148, from the top to 20 above the bottom.
    EXPECT_EQ(meter->BarBounds(), fw::Rect(140, 305, 156, 386));
    struct Case {
        double value;
        const char* text;
        float fillBottom;  // 0: no fill
    };
    // The text is value times full scale, and the fill bottom is 305 + 81 * value. For 0.5 that
    // gives -12.0 dB and 305 + 40.5 = 345.5. Values outside 0..1 act like the nearer end.
    const Case cases[] = {
        {0.0, "--", 0},         {0.001, "--", 0}, {0.5, "-12.0 dB", 345.5f}, {1.0, "-24.0 dB", 386},
        {1.7, "-24.0 dB", 386}, {-0.3, "--", 0},  {0.005, "-0.1 dB", 0},  // 0.4 units of fill: too thin to draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        meter->SetValue(c.value, 0);
        Render();
        // Comparing the whole list also proves that no text is left over from the previous pass of
        // the loop.
        EXPECT_EQ(canvas.Texts(), std::vector<std::string>{c.text});
        const auto fill = Fill();
        // Zero can stand for "no fill" because a real fill starts at 305 and so never has a bottom
        // of 0.
        if (c.fillBottom == 0) {
            EXPECT_FALSE(fill.has_value());
        } else {
            ASSERT_TRUE(fill.has_value());
            EXPECT_EQ(*fill, fw::Rect(140, 305, 156, c.fillBottom));
        }
    }
}

TEST_F(ReductionMeterTest, NonFiniteValueFromThePluginKeepsTheLastOne) {
    auto* meter = Make(-24.f);
    ui.SendControlValue(0, 0.0);  // untagged: nothing
    // A known good value goes in first, so keeping it (-12.0 dB) can be told apart from falling
    // back to the empty reading "--".
    meter->SetValueFromDelegate(0.5, 0);
    meter->SetValueFromDelegate(kNaN, 0);
    Render();
    EXPECT_EQ(canvas.Texts(), std::vector<std::string>{"-12.0 dB"});
}

TEST_F(ReductionMeterTest, MarksQuarterTheBarAndTheOutlineClosesIt) {
    Make(-18.f)->SetValue(1.0, 0);
    Render();
    EXPECT_EQ(canvas.Texts(), std::vector<std::string>{"-18.0 dB"});
    const auto lines = canvas.OfKind(Op::DrawLine);
    ASSERT_EQ(lines.size(), 3u);
    // In points, index 1 is the y of the line's first end. The quarter marks fall at 305 + 20.25 =
    // 325.25 and 305 + 60.75 = 365.75.
    EXPECT_FLOAT_EQ(lines[0].points[1], 305 + 81 * 0.25f);
    EXPECT_FLOAT_EQ(lines[2].points[1], 305 + 81 * 0.75f);
    EXPECT_EQ(lines[0].color, WhiteAt(56));
    const auto outline = canvas.OfKind(Op::DrawRect);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].rect, fw::Rect(140, 305, 156, 386));
    // Read-only: it lets clicks through.
    EXPECT_TRUE(ui.GetControl(0)->GetIgnoreMouse());
}

class RideMeterTest : public testing::EditorFixture {
protected:
    RideMeterTest() {
        meter = Attach(std::make_unique<RideMeterControl>(fw::Rect(353, 122, 435, 304), 12.f, 20.f, 16.f, WhiteAt(18),
                                                          kAccent, fw::Color(255, 240, 240, 240), WhiteAt(107)));
        meter->SetText(fw::TextStyle(14.f, kWhite));
    }
    // Ownership went into Attach with the unique_ptr; this raw pointer only observes the control.
    RideMeterControl* meter;
};

TEST_F(RideMeterTest, BarGrowsFromTheCentreAndTheReadoutIsUnclamped) {
    // Bar {386, 142, 402, 304}: centre 223, half 81.
    EXPECT_EQ(meter->BarBounds(), fw::Rect(386, 142, 402, 304));
    // A new meter must rest at 0.5, the 0 dB point, since 0 would read as full negative ride.
    EXPECT_DOUBLE_EQ(meter->GetValue(0), 0.5);
    struct Case {
        double value;
        const char* text;
        std::optional<fw::Rect> bar;
        fw::Color color;
    };
    // The readout is (value - 0.5) * 24 dB, and the bar covers 81 units per half. For 0.25 that is
    // -6.0 dB and a bar from 223 down to 223 + 40.5 = 263.5. At 0.50002 the bar would be about
    // 0.003 units high, so none is drawn.
    const Case cases[] = {
        {0.5, "+0.0 dB", std::nullopt, {}},
        {1.0, "+12.0 dB", fw::Rect(386, 142, 402, 223), kAccent},
        {0.25, "-6.0 dB", fw::Rect(386, 223, 402, 263.5f), fw::Color(255, 240, 240, 240)},
        {1.125, "+15.0 dB", fw::Rect(386, 142, 402, 223), kAccent},  // beyond the range: full bar, true text
        {0.50002, "+0.0 dB", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        meter->SetValue(c.value, 0);
        Render();
        EXPECT_EQ(canvas.Texts(), std::vector<std::string>{c.text});
        const auto fills = canvas.OfKind(Op::FillRect);  // track, [bar], centre line
        // The count must be asserted before indexing: with no bar, fills[1] would be the centre
        // line.
        ASSERT_EQ(fills.size(), c.bar ? 3u : 2u);
        if (c.bar) {
            EXPECT_EQ(fills[1].rect, *c.bar);
            EXPECT_EQ(fills[1].color, c.color);
        }
        // The centre line is drawn last, so it stays visible over the bar. It is 1 unit high
        // around 223 and reaches 2 units past the bar on both sides.
        EXPECT_EQ(fills.back().rect, fw::Rect(384, 222.5f, 404, 223.5f));
        EXPECT_EQ(fills.back().color, WhiteAt(107));
    }
    // This lookup needs the last case of the loop to be one that reads "+0.0 dB".
    EXPECT_EQ(canvas.FindText("+0.0 dB")->rect, fw::Rect(353, 122, 435, 142));
    EXPECT_TRUE(meter->GetIgnoreMouse());
}

}  // namespace
}  // namespace morvelt::controls
