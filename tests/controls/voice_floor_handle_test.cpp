// The voice-floor handle over the input meter: line, grip and label; which
// clicks it takes and which fall through to the meter; grabbing, jumping
// and the off zone; typed floors.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "controls/control_tags.h"
#include "controls/level_meter_control.h"
#include "controls/palette.h"
#include "controls/voice_floor_handle.h"
#include "support/editor_fixture.h"
#include "support/probe_control.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;
using Kind = testing::FakeDelegate::Edit::Kind;

constexpr int kVoiceFloor = 13;
constexpr int kVocalTarget = 17;
constexpr fw::Color kAccent{255, 80, 200, 120};
constexpr fw::Color kLabelBackground{255, 20, 20, 20};
const fw::Rect kMeterRect(25, 122, 107, 304);
const fw::Rect kTrack(58, 144, 74, 304);

// The height of a level on the track for -54..+6 dB.
float Y(float db) { return 144.f + 160.f * (6.f - db) / 60.f; }

class VoiceFloorTest : public testing::EditorFixture {
protected:
    VoiceFloorHandle* MakeHandle(float s = 1.f) {
        return Attach(std::make_unique<VoiceFloorHandle>(kMeterRect, kVoiceFloor, kTrack, -54.f, 6.f,
                                                         fw::TextStyle(12.5f, WhiteAt(107)), kAccent.WithAlpha(90), s,
                                                         WhiteAt(90), kLabelBackground, false,
                                                         fw::TextStyle(14.f, kWhite)),
                      ControlTag::VoiceFloor);
    }
    // The input meter first, the handle over it, as the editor has them.
    VoiceFloorHandle* MakeOverMeter() {
        fw::VectorStyle style;
        style.Set(fw::ColorRole::Foreground, kAccent);
        const LevelMeterControl::Colours colours{};
        Attach(std::make_unique<LevelMeterControl>(kMeterRect, style, 22.f, 16.f, fw::TextStyle(14.f, kWhite), -54.f,
                                                   6.f, true, -20.f, 4.f, kVocalTarget, fw::TextStyle(), true, colours,
                                                   false),
               ControlTag::InputMeter);
        return MakeHandle();
    }
    double Floor() const { return delegate.ParamValue(kVoiceFloor); }
};

TEST_F(VoiceFloorTest, DrawsADashedLineAndAGripAtTheFloorAndTheLabelOnlyWhilePointedAt) {
    VoiceFloorHandle* handle = MakeHandle();
    struct Case {
        double floor;
        float y;
        fw::Color colour;
        const char* label;
    };
    const Case cases[] = {
        {-50.0, Y(-50), kAccent, "floor -50 dB"},
        {-80.0, 304.f, WhiteAt(90), "floor off"},
        {-70.0, 304.f, kAccent, "floor -70 dB"},  // below the scale: at the bottom, but on
        {0.0, Y(0), kAccent, "floor 0 dB"},
        {-24.5, Y(-24.5f), kAccent, "floor -24 dB"},  // "%.0f"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floor);
        delegate.SetPlain(kVoiceFloor, c.floor);
        ui.SendAllParameterValues();
        Move(300, 300);  // away
        Render();
        EXPECT_TRUE(canvas.Texts().empty());
        // Dashes of 3 with gaps of 3, from 2 left of the track to 2 right of it.
        const auto dashes = canvas.OfKind(Op::DrawLine);
        ASSERT_EQ(dashes.size(), 4u);
        const float starts[] = {56, 62, 68, 74}, ends[] = {59, 65, 71, 76};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(dashes[i].points[0], starts[i]);
            EXPECT_FLOAT_EQ(dashes[i].points[2], ends[i]);
            EXPECT_NEAR(dashes[i].points[1], c.y, 1e-3);
            EXPECT_EQ(dashes[i].color, c.colour);
            EXPECT_EQ(dashes[i].thickness, 1.f);
        }
        const auto grip = canvas.OfKind(Op::FillTriangle);
        ASSERT_EQ(grip.size(), 1u);
        EXPECT_EQ(grip[0].color, c.colour);
        const std::array<float, 6> corners = {77, c.y, 89.8f, c.y - 8, 89.8f, c.y + 8};
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(grip[0].points[i], corners[i], 1e-3);

        Move(84, c.y - 2);  // the control ends at the track's bottom, 304
        EXPECT_TRUE(handle->IsHovering());
        Render();
        ASSERT_EQ(canvas.Texts(), std::vector<std::string>{c.label});
        EXPECT_EQ(canvas.FindText(c.label)->rect, fw::Rect(25, 122, 107, 144));
        const auto fills = canvas.OfKind(Op::FillRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, kLabelBackground);
    }
}

TEST_F(VoiceFloorTest, OnlyPointsRightOfTheTrackReachIt) {
    MakeOverMeter();
    struct Case {
        float x, y;
        int param;  // the parameter the click edits (-1: none)
    };
    const Case cases[] = {
        {66, 200, kVocalTarget}, {73.9f, 200, kVocalTarget}, {74, 200, kVoiceFloor}, {106.9f, 200, kVoiceFloor},
        {107, 200, -1},          {80, 303.9f, kVoiceFloor}, {80, 304, -1},          {80, 122, kVoiceFloor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        delegate.ClearEdits();
        Click(c.x, c.y);
        if (c.param < 0) {
            EXPECT_TRUE(delegate.edits.empty()) << delegate.EditLog();
        } else {
            ASSERT_FALSE(delegate.edits.empty());
            EXPECT_EQ(delegate.edits.front().param, c.param);
            EXPECT_EQ(delegate.Count(Kind::Begin), 1);
            EXPECT_EQ(delegate.Count(Kind::End), 1);
        }
    }
}

TEST_F(VoiceFloorTest, TheGripIsGrabbedWhereItIsElsewhereTheFloorJumps) {
    VoiceFloorHandle* handle = MakeHandle();
    ASSERT_EQ(Floor(), -50.0);
    const float grip = Y(-50);
    Down(84, grip + 3);  // on the grip, 3 below its centre
    EXPECT_EQ(delegate.EditLog(), "B13");  // nothing moved
    EXPECT_FLOAT_EQ(handle->GrabOffset(), -3.f);
    Move(84, Y(-20) + 3, Left());
    EXPECT_NEAR(Floor(), -20.0, 1e-3);
    Up(84, Y(-20) + 3);
    EXPECT_EQ(delegate.Count(Kind::Begin), 1);
    EXPECT_EQ(delegate.Count(Kind::End), 1);
    EXPECT_FALSE(handle->IsDragging());

    // Beyond 8 units from the grip: a jump to the pointer.
    delegate.ClearEdits();
    Click(84, 200);
    EXPECT_NEAR(Floor(), 6.0 - 60.0 * 56.0 / 160.0, 1e-3);
    EXPECT_EQ(delegate.Count(Kind::Perform, kVoiceFloor), 1);

    struct Case {
        float y;
        double floor;
    };
    const Case cases[] = {
        {144.f + 0.985f * 160.f, -80.0},  // the lowest 2 %: off
        {400.f, -80.0},
        {144.f + 0.975f * 160.f, -52.5},  // just above: on, about -53
        {Y(0), 0.0},
        {150.f, 0.0},  // above 0 dB on the scale: the parameter's maximum
        {0.f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Down(84, 200);
        Move(84, c.y, Left());
        EXPECT_NEAR(Floor(), c.floor, 1e-3);
        Render();
        const auto texts = canvas.Texts();
        ASSERT_EQ(texts.size(), 1u);  // the label shows while dragging
        if (c.floor == -80.0) {
            EXPECT_EQ(texts[0], "floor off");
        }
        Up(84, c.y);
    }
    // A right click is the host's menu for the floor.
    Click(84, 200, Right());
    ASSERT_EQ(platform.hostMenus.size(), 1u);
    EXPECT_EQ(platform.hostMenus[0].param, kVoiceFloor);
}

TEST_F(VoiceFloorTest, TheGripZoneAndTheDashesFollowTheScale) {
    MakeHandle(2.f);
    const float grip = Y(-50);
    Down(90, grip - 15);  // within 8 s = 16
    EXPECT_EQ(delegate.EditLog(), "B13");
    Up(90, grip - 15);
    Render();
    const auto dashes = canvas.OfKind(Op::DrawLine);
    ASSERT_EQ(dashes.size(), 2u);  // 54..60 and 66..72 of 54..78
    EXPECT_FLOAT_EQ(dashes[1].points[0], 66.f);
    EXPECT_EQ(dashes[1].thickness, 2.f);
    EXPECT_NEAR(canvas.OfKind(Op::FillTriangle)[0].points[2], 74 + 6 + 25.6f, 1e-3);
}

TEST_F(VoiceFloorTest, TypedFloorsTakeNumbersAndTheWordOff) {
    VoiceFloorHandle* handle = MakeHandle();
    struct Case {
        const char* text;
        std::optional<double> floor;  // none: nothing sent
    };
    const Case cases[] = {
        {" OFF ", -80.0}, {"Off", -80.0}, {"\toff\n", -80.0},   {"of", std::nullopt}, {"off!", std::nullopt},
        {"-100", -80.0},  {"5", 0.0},     {"-45.5", -45.5},     {"\xE2\x88\x92" "45", -45.0},  // U+2212
        {"", std::nullopt}, {"floor", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        delegate.SetPlain(kVoiceFloor, -50.0);
        delegate.ClearEdits();
        handle->OnTextEntryCompletion(c.text, -1);
        if (c.floor) {
            EXPECT_EQ(delegate.Count(Kind::Begin, kVoiceFloor), 1);
            EXPECT_EQ(delegate.Count(Kind::End, kVoiceFloor), 1);
            EXPECT_DOUBLE_EQ(Floor(), *c.floor);
            EXPECT_EQ(handle->IsOff(), *c.floor == -80.0);
        } else {
            EXPECT_TRUE(delegate.edits.empty()) << delegate.EditLog();
        }
    }
    delegate.ClearEdits();
    handle->OnTextEntryCompletion(nullptr, -1);
    EXPECT_TRUE(delegate.edits.empty());
    for (const char* word : {"off", " oFf\r", "OFF"}) EXPECT_TRUE(VoiceFloorHandle::IsOffText(word)) << word;
    for (const char* word : {"", "o ff", "offf", "of", "off!", "\xC2\xA0off"}) {
        EXPECT_FALSE(VoiceFloorHandle::IsOffText(word)) << word;
    }
}

TEST_F(VoiceFloorTest, ADoubleClickOpensAShortEntryOverTheLabelBand) {
    VoiceFloorHandle* handle = MakeHandle();
    for (const auto& [floor, prefill] : {std::pair{-80.0, "off"}, std::pair{-42.5, "-42.5"}}) {
        SCOPED_TRACE(prefill);
        delegate.SetPlain(kVoiceFloor, floor);
        ui.SendAllParameterValues();
        const float y = handle->HeightOf(floor) - 2;
        DownAt(84, y, time_ + 1000);
        Up(84, y);
        DownAt(84, y, time_ + 100);
        Up(84, y);
        ASSERT_TRUE(ui.IsInTextEntry());
        EXPECT_EQ(ui.TextEntry().Text(), prefill);
        EXPECT_EQ(ui.TextEntry().GetRect(), fw::Rect(25, 122, 107, 144));
        EXPECT_EQ(handle->GetTextEntryLength(), 16);
        EXPECT_FALSE(handle->IsDragging());
        fw::KeyPress enter;
        enter.key = fw::KeyPress::Key::Enter;
        ui.OnKey(enter);
        EXPECT_DOUBLE_EQ(Floor(), floor);  // the prefilled text gives the same floor
    }
    // With another entry open, a double click leaves it alone.
    auto* other = Attach(std::make_unique<testing::ProbeControl>(fw::Rect(300, 300, 400, 320)));
    ui.CreateTextEntry(*other, fw::TextStyle(), other->GetRect(), "other");
    handle->OnMouseDblClick(84, 200, Left());
    EXPECT_EQ(ui.TextEntry().Text(), "other");
}

}  // namespace
}  // namespace morvelt::controls
