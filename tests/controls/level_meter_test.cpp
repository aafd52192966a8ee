// The level meter: what the meter data and the input level draw and read,
// the vocal target band (colours, drag, typed entry) and the output meter,
// which has no target.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "controls/control_tags.h"
#include "controls/level_meter_control.h"
#include "controls/palette.h"
#include "framework/editor_link.h"
#include "framework/meter_sender.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;

constexpr int kVocalTarget = 17;
constexpr fw::Color kAccent{255, 80, 200, 120};
// kInRange shares the accent with the bar, and kAbove has the same value as kClip. Colour alone
// does not tell these fills apart, so the tests also go by width or use a meter without a target.
constexpr fw::Color kInRange = kAccent;
constexpr fw::Color kBelow{255, 232, 176, 63};
constexpr fw::Color kAbove{255, 235, 64, 52};
constexpr fw::Color kClip{255, 235, 64, 52};
// The initialiser is positional: the tests look for the first colour as the peak line, the fifth
// as the darkening inside the band and the last two as its edges, idle and pointed at.
const LevelMeterControl::Colours kColours = {
    WhiteAt(209), kClip, kBelow, kAbove, fw::Color(122, 0, 0, 0), fw::Color(158, 0, 0, 0), WhiteAt(204), WhiteAt(255),
};
const fw::TextStyle kReadout(14.f, kWhite);
const fw::TextStyle kTargetText(12.5f, WhiteAt(107));

// Label, value and frame are off so that the meter's own text is the only one: a test compares
// canvas.Texts() with a single string.
fw::VectorStyle MeterStyle() {
    fw::VectorStyle style;
    style.showLabel = style.showValue = style.drawFrame = false;
    style.Set(fw::ColorRole::Foreground, kAccent).Set(fw::ColorRole::Highlight, WhiteAt(18));
    return style;
}

// The height of a level on the track {58, 144, 74, 304} for -54..+6 dB.
float Y(float db) { return 304.f - 160.f * (db + 54.f) / 60.f; }

void ExpectNear(const fw::Rect& a, const fw::Rect& b) {
    EXPECT_NEAR(a.L, b.L, 1e-3);
    EXPECT_NEAR(a.T, b.T, 1e-3);
    EXPECT_NEAR(a.R, b.R, 1e-3);
    EXPECT_NEAR(a.B, b.B, 1e-3);
}

// The inverse of 20 log10(a): -20 dB gives 0.1 and 0 dB gives 1. The meter data carries
// amplitudes, while the input level message carries decibels.
float Amplitude(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

class LevelMeterTest : public testing::EditorFixture {
protected:
    // The numbers make the scale easy to check: of 182 units of height the readout takes 22,
    // leaving 160 for 60 dB, and the 16 unit track is centred in 82 units, from 58 to 74. The band
    // is 4 dB either side of -20, and the target belongs to kVocalTarget.
    LevelMeterControl* MakeInput() {
        return Attach(std::make_unique<LevelMeterControl>(fw::Rect(25, 122, 107, 304), MeterStyle(), 22.f, 16.f,
                                                          kReadout, -54.f, 6.f, true, -20.f, 4.f, kVocalTarget,
                                                          kTargetText, true, kColours, false),
                      ControlTag::InputMeter);
    }
    // Same size and scale as the input meter, with its track from 468 to 484. fw::kNoParameter
    // leaves it without a target to show or edit, though a target level and half-width are still
    // passed in.
    LevelMeterControl* MakeOutput() {
        return Attach(std::make_unique<LevelMeterControl>(fw::Rect(435, 122, 517, 304), MeterStyle(), 22.f, 16.f,
                                                          kReadout, -54.f, 6.f, false, -12.f, 3.f, fw::kNoParameter,
                                                          kTargetText, false, kColours, false),
                      ControlTag::OutputMeter);
    }
    // Channel 0's pair as the meter senders send it.
    void SendLevels(int tag, float peak, float average) {
        // The pair is peak first, then average; the size sent covers one channel rather than the
        // whole Data.
        fw::PeakAvgMeterSender::Data data;
        data.ctrlTag = tag;
        data.nChans = 1;
        data.vals[0] = peak;
        data.vals[1] = average;
        ui.SendControlMessage(tag, fw::kMeterDataMessage, fw::PeakAvgMeterSender::MessageSize(1), &data);
    }
    void SendInputLevel(float db) { ui.SendControlMessage(ControlTag::InputMeter, EditorMessage::InputLevel, 4, &db); }
    std::vector<fw::DrawOp> FillsIn(const fw::Color& c) const {
        std::vector<fw::DrawOp> out;
        for (const fw::DrawOp& op : canvas.OfKind(Op::FillRect)) {
            if (op.color == c) out.push_back(op);
        }
        return out;
    }
    double Target() const { return delegate.ParamValue(kVocalTarget); }
};

TEST_F(LevelMeterTest, TrackReadoutBandAndTargetBandSitWhereTheScaleSays) {
    LevelMeterControl* meter = MakeInput();
    EXPECT_EQ(meter->TrackRect(0), fw::Rect(58, 144, 74, 304));
    EXPECT_EQ(meter->ReadoutBounds(), fw::Rect(25, 122, 107, 144));
    ExpectNear(meter->TargetMarkerRect(), fw::Rect(58, Y(-16), 74, Y(-24)));
    // A re-placed meter lays its track out again.
    meter->SetTargetAndDrawRects(fw::Rect(50, 244, 214, 608));
    // A width of 164 leaves 74 units on each side of the track, and the readout keeps its 22
    // units, so the top moves from 244 to 266.
    EXPECT_EQ(meter->TrackRect(0), fw::Rect(124, 266, 140, 608));
    // A track width of 0, or one not narrower than the control, is the full width.
    for (const float width : {0.f, 82.f, 200.f}) {
        // Not attached to the ui: the constructor alone must lay out the track. The last argument,
        // true here, moves the readout below, so the track ends at 304 - 22 = 282.
        LevelMeterControl wide(fw::Rect(25, 122, 107, 304), MeterStyle(), 22.f, width, kReadout, -54.f, 6.f, false,
                               -12.f, 3.f, -1, kTargetText, false, kColours, true);
        EXPECT_EQ(wide.TrackRect(0), fw::Rect(25, 122, 107, 282)) << width;  // readout at the bottom
        EXPECT_EQ(wide.ReadoutBounds(), fw::Rect(25, 282, 107, 304));
    }
}

TEST_F(LevelMeterTest, MeterDataDrawsTheBarThePeakLineAndTheReadout) {
    MakeOutput();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float peak, average;
        const char* text;
        std::optional<float> peakY;  // none: no peak line
        fw::Color peakColour;
        float barTop;  // 304: no bar
    };
    // The readout and the peak line have different floors: at -53.5 dB the text still says "-inf"
    // while the line is drawn. An average of -60 dB lies under the scale and gives no bar. Levels
    // over +6 dB are held at the top, in the text too. The clip colour applies from 0 dB; at -0.5
    // dB the line is still in its normal colour.
    const Case cases[] = {
        {"silence", 0.f, 0.f, "-inf", std::nullopt, {}, 304},
        {"-53.5 dB", Amplitude(-53.5), Amplitude(-60), "-inf", Y(-53.5f), WhiteAt(209), 304},
        {"-53 dB", Amplitude(-53), Amplitude(-60), "-53.0 dB", Y(-53), WhiteAt(209), 304},
        {"a voice", Amplitude(-12), Amplitude(-19), "-12.0 dB", Y(-12), WhiteAt(209), Y(-19)},
        {"negative samples read by magnitude", -Amplitude(-12), -Amplitude(-19), "-12.0 dB", Y(-12), WhiteAt(209),
         Y(-19)},
        {"just below 0 dB", Amplitude(-0.5), Amplitude(-6), "-0.5 dB", Y(-0.5f), WhiteAt(209), Y(-6)},
        {"0 dB clips", 1.f, Amplitude(-6), "0.0 dB", Y(0), kClip, Y(-6)},
        {"over the top", Amplitude(10), Amplitude(9), "6.0 dB", 144.f, kClip, 144.f},
        {"NaN is silence", kNaN, kNaN, "-inf", std::nullopt, {}, 304},
        {"infinity is silence", kInf, kInf, "-inf", std::nullopt, {}, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One message sets the levels outright, with no hold or fall: the NaN case follows a
        // reading of 6.0 dB and must show "-inf" at once.
        SendLevels(ControlTag::OutputMeter, c.peak, c.average);
        Render();
        EXPECT_EQ(canvas.Texts(), std::vector<std::string>{c.text});
        const auto bar = FillsIn(kAccent);
        if (c.barTop >= 304.f) {
            EXPECT_TRUE(bar.empty());
        } else {
            ASSERT_EQ(bar.size(), 1u);
            EXPECT_NEAR(bar[0].rect.T, c.barTop, 1e-3);
            EXPECT_EQ(bar[0].rect.B, 304);
        }
        // Lines of both colours are pooled, so the size check also catches a normal line drawn
        // along with a clipped one.
        std::vector<fw::DrawOp> lines = FillsIn(WhiteAt(209));
        for (const fw::DrawOp& op : FillsIn(kClip)) lines.push_back(op);
        if (!c.peakY) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].color, c.peakColour);
            EXPECT_NEAR(lines[0].rect.MH(), *c.peakY, 1e-3);
            EXPECT_NEAR(lines[0].rect.H(), 1.92f, 1e-4);  // 0.12 x the track width
            EXPECT_EQ(lines[0].rect.L, 468);
            EXPECT_EQ(lines[0].rect.R, 484);
        }
        // No target on the output meter.
        EXPECT_TRUE(FillsIn(kAccent.WithAlpha(38)).empty());
        EXPECT_TRUE(FillsIn(WhiteAt(204)).empty());
    }
}

TEST_F(LevelMeterTest, PayloadsAreReadOnlyAsFarAsChannelZerosPair) {
    LevelMeterControl* meter = MakeOutput();
    SendLevels(ControlTag::OutputMeter, Amplitude(-12), Amplitude(-19));
    // Two channels: only channel 0 counts.
    fw::PeakAvgMeterSender::Data two;
    two.nChans = 2;
    two.vals[0] = Amplitude(-30);
    two.vals[1] = Amplitude(-36);
    two.vals[2] = 1.f;
    two.vals[3] = 1.f;
    ui.SendControlMessage(ControlTag::OutputMeter, fw::kMeterDataMessage, fw::PeakAvgMeterSender::MessageSize(2), &two);
    // Both values are places on the scale, 0 at -54 dB and 1 at +6 dB: -30 dB is 24/60. Channel 1
    // at full scale would give 54/60 if it counted.
    EXPECT_NEAR(meter->Peak(), 24.0 / 60.0, 1e-6);
    EXPECT_NEAR(meter->GetValue(0), 18.0 / 60.0, 1e-6);
    // Shorter than a pair: one silent channel, whatever the bytes hold (the
    // copy is of exactly the bytes given, so a sanitizer sees any over-read).
    for (const int size : {0, 4, 12, 16, 19}) {
        SCOPED_TRACE(size);
        // A real level goes first each time, so that the silence after it must come from the short
        // message.
        SendLevels(ControlTag::OutputMeter, Amplitude(-12), Amplitude(-19));
        // Four such bytes read as a float give about 0.75, so a level taken from them would show.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0x3f);
        ui.SendControlMessage(ControlTag::OutputMeter, fw::kMeterDataMessage, size, bytes.data());
        // Silence is minus infinity for the peak, which then has no line, but 0 for the value that
        // draws the bar.
        EXPECT_EQ(meter->Peak(), -std::numeric_limits<double>::infinity());
        EXPECT_EQ(meter->GetValue(0), 0.0);
    }
    // Full length but no data: it has to count as silence without being read.
    ui.SendControlMessage(ControlTag::OutputMeter, fw::kMeterDataMessage, 20, nullptr);
    EXPECT_EQ(meter->GetValue(0), 0.0);
    // Disabled: meter data is ignored. Other messages too.
    meter->SetDisabled(true);
    SendLevels(ControlTag::OutputMeter, Amplitude(-12), Amplitude(-19));
    EXPECT_EQ(meter->GetValue(0), 0.0);
    meter->SetDisabled(false);
    SendLevels(ControlTag::OutputMeter, Amplitude(-12), Amplitude(-19));
    ui.SendControlMessage(ControlTag::OutputMeter, 7, 20, &two);
    // 35/60 is the -19 dB just sent; the ignored message carried -36 dB, which would give 18/60.
    EXPECT_NEAR(meter->GetValue(0), 35.0 / 60.0, 1e-6);
}

TEST_F(LevelMeterTest, InputLevelTickAndReadoutTakeTheColourOfTheirPlaceAgainstTheBand) {
    LevelMeterControl* meter = MakeInput();
    // The bar stays at -30 dB, under the band, and the peak fixes the readout text, so only the
    // tick and the colours change from case to case.
    SendLevels(ControlTag::InputMeter, Amplitude(-10), Amplitude(-30));
    struct Case {
        float level;
        std::optional<fw::Color> colour;  // none: no tick, readout in its own colour
    };
    // Both edges of the band count as inside. At -54 dB, the foot of the scale, and below it there
    // is no tick and the readout goes back to white.
    const Case cases[] = {
        {-22.f, kInRange}, {-24.f, kInRange}, {-16.f, kInRange}, {-25.f, kBelow},
        {-15.f, kAbove},   {-54.f, std::nullopt}, {-96.f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SendInputLevel(c.level);
        EXPECT_EQ(meter->InputLevel(), c.level);
        Render();
        const fw::DrawOp* readout = canvas.FindText("-10.0 dB");
        ASSERT_NE(readout, nullptr);
        EXPECT_FALSE(readout->blended);
        EXPECT_EQ(readout->color, c.colour.value_or(kWhite));
        // The tick: max(1.5, 0.16 x 16) = 2.56 units tall, reaching 2.56
        // past both sides of the track.
        std::vector<fw::DrawOp> ticks;
        // Found by width, since colours are shared; the band's edge lines reach 3 units out, not
        // 2.56, and do not match.
        for (const fw::DrawOp& op : canvas.OfKind(Op::FillRect)) {
            if (std::fabs(op.rect.L - (58 - 2.56f)) < 1e-4f && std::fabs(op.rect.R - (74 + 2.56f)) < 1e-4f) {
                ticks.push_back(op);
            }
        }
        if (!c.colour) {
            EXPECT_TRUE(ticks.empty());
        } else {
            ASSERT_EQ(ticks.size(), 1u);
            EXPECT_EQ(ticks[0].color, *c.colour);
            EXPECT_NEAR(ticks[0].rect.MH(), Y(c.level), 1e-3);
            EXPECT_NEAR(ticks[0].rect.H(), 2.56f, 1e-4);
        }
    }
    // A message of the wrong size changes nothing.
    const double eight = -5.0;
    ui.SendControlMessage(ControlTag::InputMeter, EditorMessage::InputLevel, sizeof eight, &eight);
    EXPECT_EQ(meter->InputLevel(), -96.f);
}

TEST_F(LevelMeterTest, TheBandLiesUnderTheBarWhichItDarkensInside) {
    MakeInput();
    delegate.SetPlain(kVocalTarget, -12.0);  // re-read at every draw
    // The band now runs from -8 to -16 dB and the bar ends at -14 dB, inside it, so the two
    // overlap only over the lowest 2 dB of the band.
    SendLevels(ControlTag::InputMeter, Amplitude(-6), Amplitude(-14));
    Render();
    const auto fills = canvas.OfKind(Op::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].color, kAccent.WithAlpha(38));  // first, under everything
    ExpectNear(fills[0].rect, fw::Rect(58, Y(-8), 74, Y(-16)));
    const auto overlay = FillsIn(fw::Color(122, 0, 0, 0));
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_NEAR(overlay[0].rect.T, Y(-14), 1e-3);  // from the bar's top
    EXPECT_NEAR(overlay[0].rect.B, Y(-16), 1e-3);  // to the band's bottom
    const auto edges = FillsIn(WhiteAt(204));
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[0].rect.MH(), Y(-8), 1e-3);
    EXPECT_NEAR(edges[1].rect.MH(), Y(-16), 1e-3);
    EXPECT_FLOAT_EQ(edges[0].rect.L, 55);  // 0.1875 x 16 beyond the track
    EXPECT_FLOAT_EQ(edges[0].rect.R, 77);
    EXPECT_FLOAT_EQ(edges[0].rect.H(), 1.f);  // max(1, 0.06 x 16)
    // A bar below the band is not darkened.
    SendLevels(ControlTag::InputMeter, Amplitude(-6), Amplitude(-30));
    Render();
    EXPECT_TRUE(FillsIn(fw::Color(122, 0, 0, 0)).empty());
}

TEST_F(LevelMeterTest, PointingAtTheTrackColumnActivatesTheTarget) {
    LevelMeterControl* meter = MakeInput();
    SendLevels(ControlTag::InputMeter, Amplitude(-10), Amplitude(-30));
    struct Case {
        float x, y;
        bool active;
    };
    // The pointer band: from 0.1875 x the track width left of the track to
    // its right edge, at any height.
    const Case cases[] = {{66, 200, true}, {55, 130, true}, {74, 300, true}, {54.9f, 200, false},
                          {74.1f, 200, false}, {100, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        Move(c.x, c.y);
        EXPECT_EQ(meter->IsHovering(), c.active);
        Render();
        if (c.active) {
            // The readout shows the target in its own style while the column is active; the
            // inactive cases check that the level is back.
            const fw::DrawOp* text = canvas.FindText("target -20.0");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->style.size, 12.5f);  // the target style
            EXPECT_EQ(text->color, WhiteAt(107));
            EXPECT_EQ(FillsIn(WhiteAt(255)).size(), 2u);  // bright edges
            EXPECT_NEAR(FillsIn(WhiteAt(255))[0].rect.H(), 1.44f, 1e-4);  // max(1, 0.09 x 16)
        } else {
            EXPECT_NE(canvas.FindText("-10.0 dB"), nullptr);
        }
    }
    // The last case ended off the column, so the pointer goes back in first; otherwise leaving
    // would prove nothing.
    Move(66, 200);
    ui.OnMouseLeave();
    EXPECT_FALSE(meter->IsHovering());
    EXPECT_EQ(meter->MouseOverTrack(), -1);
}

TEST_F(LevelMeterTest, APressOnTheColumnDragsTheTargetInOneGesture) {
    MakeInput();
    Down(66, Y(-14));
    Move(66, Y(-30), Left());
    // The target's range, -36 to -6 dB, is narrower than the scale, so the drag stops short of
    // both ends of the track.
    ui.OnMouseMove(Dev(66), Dev(400), Left());  // below the track: the parameter's minimum
    ui.OnMouseMove(Dev(66), Dev(0), Left());    // above it: the maximum
    Up(66, 0);
    ASSERT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Begin), 1);
    ASSERT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::End), 1);
    const auto& e = delegate.edits;
    // One begin, four values and one end. The release lies where the last move was and adds no
    // edit of its own.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e.front().kind, testing::FakeDelegate::Edit::Kind::Begin);
    EXPECT_EQ(e.back().kind, testing::FakeDelegate::Edit::Kind::End);
    const double expected[] = {-14.0, -30.0, -36.0, -6.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e[static_cast<std::size_t>(i) + 1].param, kVocalTarget);
        EXPECT_NEAR(delegate.ParamFromNormalized(kVocalTarget, e[static_cast<std::size_t>(i) + 1].value),
                    expected[i], 1e-3);
    }
    EXPECT_EQ(Target(), -6.0);
    // A second button during a drag opens no second gesture.
    delegate.ClearEdits();
    Down(60, Y(-20));
    ui.OnMouseDown(Dev(60), Dev(Y(-22)), LeftAndRight(), time_ + 1);
    ui.OnMouseUp(Dev(60), Dev(Y(-22)), fw::MouseMod{});
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Begin), 1);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::End), 1);
    EXPECT_NEAR(Target(), -22.0, 1e-3);
    // Off the column, a press does nothing.
    delegate.ClearEdits();
    Click(90, 200);
    Click(66, 130);  // over the readout, still in the column: a jump to the top
    EXPECT_EQ(delegate.EditLog().substr(0, 4), "B17 ");
    // The maximum of -6 dB sits at y = 176, so a click at 130 is above it and is held to -6; the
    // target was at -22 before.
    EXPECT_EQ(Target(), -6.0);
}

TEST_F(LevelMeterTest, TypedTargetsTakeOneSignADotAndOnlyFiniteNumbers) {
    LevelMeterControl* meter = MakeInput();
    struct Case {
        const char* text;
        std::optional<double> target;  // none: nothing sent
    };
    // Reading stops at the first character that does not fit, so "-20,5" gives -20 and "-15 dB"
    // gives -15. Results are then held within -36 to -6, which turns 5 and 0 into -6. A number too
    // large for a double is refused rather than held at the limit. The minus sign literal is split
    // because its last hex escape would otherwise take in the digits 18.
    const Case cases[] = {
        {"-18.5", -18.5},  {"abc", std::nullopt},  {"-100", -36.0},     {"-20,5", -20.0},
        {"  \t-12", -12.0}, {"+-12", std::nullopt}, {"--12", std::nullopt}, {"- 12", std::nullopt},
        {"-2.4e1", -24.0},  {"-15 dB", -15.0},     {".5e1", -6.0},        {"", std::nullopt},
        {"nan", std::nullopt}, {"-inf", std::nullopt}, {"1e999", std::nullopt},
        {"\xE2\x88\x92" "18", std::nullopt},  // U+2212 MINUS SIGN
        {"0x10", -6.0},  // the "0" only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -20 each time keeps one case from satisfying the next. "-20,5" lands on
        // that same value, so only the begin and end counts show that it was sent.
        delegate.SetPlain(kVocalTarget, -20.0);
        delegate.ClearEdits();
        meter->OnTextEntryCompletion(c.text, 0);
        if (c.target) {
            EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Begin, kVocalTarget), 1);
            EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::End, kVocalTarget), 1);
            EXPECT_DOUBLE_EQ(Target(), *c.target);
        } else {
            EXPECT_TRUE(delegate.edits.empty()) << delegate.EditLog();
        }
    }
    delegate.ClearEdits();
    meter->OnTextEntryCompletion(nullptr, 0);  // cancelled
    EXPECT_TRUE(delegate.edits.empty());
}

TEST_F(LevelMeterTest, ADoubleClickOnTheColumnOpensTheEntryOverTheReadout) {
    MakeInput();
    delegate.SetPlain(kVocalTarget, -17.5);
    // Two presses 100 apart at the same spot make a double click. The first sets the target where
    // it already is, which is why the entry opens with -17.5.
    DownAt(66, Y(-17.5f), 5000);
    Up(66, Y(-17.5f));
    DownAt(66, Y(-17.5f), 5100);
    Up(66, Y(-17.5f));
    ASSERT_TRUE(ui.IsInTextEntry());
    EXPECT_EQ(ui.TextEntry().Text(), "-17.5");
    EXPECT_EQ(ui.TextEntry().GetRect(), fw::Rect(25, 122, 107, 144));
    // The first press's gesture closed at its release; the double click
    // opened none.
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::Begin), 1);
    EXPECT_EQ(delegate.Count(testing::FakeDelegate::Edit::Kind::End), 1);
    // The entry is closed first, so the last check can only see one opened by the clicks that
    // follow. Their time of 9000 keeps them clear of the earlier pair.
    fw::KeyPress escape;
    escape.key = fw::KeyPress::Key::Escape;
    ui.OnKey(escape);
    // Off the column: no entry.
    DownAt(95, 200, 9000);
    Up(95, 200);
    DownAt(95, 200, 9100);
    Up(95, 200);
    EXPECT_FALSE(ui.IsInTextEntry());
}

TEST_F(LevelMeterTest, TheOutputMeterTakesNoClickDragOrDoubleClick) {
    LevelMeterControl* meter = MakeOutput();
    // 476 is the middle of the track, where the input meter would drag and open the entry.
    DownAt(476, 200, 5000);
    Move(476, 250, Left());
    Up(476, 250);
    DownAt(476, 250, 5100);
    Up(476, 250);
    EXPECT_TRUE(delegate.edits.empty());
    EXPECT_FALSE(ui.IsInTextEntry());
    Move(476, 200);
    // IsHovering tells only of the target column, so it stays false without a target, while
    // MouseOverTrack still gives the track's index.
    EXPECT_FALSE(meter->IsHovering());
    EXPECT_EQ(meter->MouseOverTrack(), 0);  // the track still lights up
    Render();
    EXPECT_EQ(FillsIn(WhiteAt(18)).size(), 1u);
}

}  // namespace
}  // namespace morvelt::controls
