// The update notice: hidden until the update check publishes a newer
// version, then a pill at the right end of its area that reports its
// rectangle, lights up under the pointer and opens the download link.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/update_pill_control.h"
#include "services/updates/update_check.h"
#include "support/editor_fixture.h"
#include "support/probe_control.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;
using testing::EditorFixture;
using testing::ProbeControl;

const fw::Rect kArea(281, 45, 421, 73);

class UpdatePillTest : public EditorFixture {
protected:
    UpdatePillTest() : check(updates::UpdateCheckConfig{}) {
        ui.SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        below = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 40, 542, 80)));
        style.text = fw::TextStyle(11.5f, fw::Color(255, 1, 2, 3));
        pill = Attach(std::make_unique<UpdatePillControl>(kArea, style, &check, [this](const fw::Rect& r) {
                          reported.push_back(r);
                      }),
                      127);
    }
    // What the update worker does when a newer version shows up (or goes).
    void Publish(const std::string& version) {
        std::lock_guard<std::mutex> lock(check.mutex);
        if (version.empty())
            check.info.reset();
        else
            check.info = updates::UpdateInfo{version, "https://morvelt.example/quelmar/download"};
        ++check.changeCounter;
    }
    // One frame of the editor: the redraw test, then a draw.
    void Frame() {
        ui.OnFrame();
        Render();
    }

    updates::UpdateCheck check;
    UpdatePillStyle style;
    ProbeControl* below = nullptr;
    UpdatePillControl* pill = nullptr;
    std::vector<fw::Rect> reported;
    std::vector<std::string> opened;
};

TEST_F(UpdatePillTest, HiddenWhileNothingIsPublished) {
    EXPECT_TRUE(pill->IsDirty());  // the first redraw test reads the check
    Render();
    EXPECT_TRUE(canvas.ops.empty());
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(pill->IsHit(400, 60));
    Move(400, 60);
    Click(400, 60);  // reaches the control below
    EXPECT_EQ(below->CountEvent("down"), 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(platform.cursors.empty());
}

TEST_F(UpdatePillTest, NothingIsReadBeforeTheFirstRedrawTest) {
    Publish("0.14.0");
    pill->SetTargetAndDrawRects(kArea);  // laid out again before any frame
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(pill->PillRect().Empty());
    Frame();
    ASSERT_EQ(reported.size(), 1u);
}

TEST_F(UpdatePillTest, PublishedVersionShowsWithinOneFrameAtTheRightEnd) {
    Frame();
    Publish("0.14.0");
    Frame();
    // "0.14.0 AVAILABLE": 16 code points of 5.75, plus two thirds of 28.
    const float width = 16 * 5.75f + 28.f * 2.f / 3.f;
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NEAR(reported[0].L, 421.f - width, 1e-3f);
    EXPECT_EQ(reported[0].R, 421.f);
    EXPECT_EQ(reported[0].T, 45.f);
    EXPECT_EQ(reported[0].B, 73.f);
    EXPECT_EQ(pill->PillRect(), reported[0]);
    EXPECT_EQ(pill->NoticeText(), "0.14.0 AVAILABLE");

    const auto body = canvas.OfKind(Op::FillRoundRect);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_NEAR(body[0].rect.T, 45.f + 2.8f, 1e-4f);
    EXPECT_NEAR(body[0].rect.B, 73.f - 2.8f, 1e-4f);
    EXPECT_NEAR(body[0].radius, 22.4f / 6.f, 1e-4f);
    EXPECT_EQ(body[0].color, (fw::Color{255, 252, 120, 92}));
    EXPECT_TRUE(body[0].blended);
    const fw::DrawOp* text = canvas.FindText("0.14.0 AVAILABLE");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->style.color, (fw::Color{255, 10, 10, 10}));
    EXPECT_EQ(text->style.align, fw::HAlign::Center);
    EXPECT_EQ(text->rect, body[0].rect);

    // Quiet frames measure nothing and report nothing.
    Frame();
    EXPECT_FALSE(pill->IsDirty());
    EXPECT_EQ(reported.size(), 1u);
    // A change of the counter that leaves the same notice reports nothing.
    Publish("0.14.0");
    Frame();
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(UpdatePillTest, TextWiderThanTheAreaTakesTheWholeArea) {
    Publish("0.14.0-with-a-very-long-suffix");
    Frame();
    EXPECT_EQ(pill->PillRect(), kArea);
    EXPECT_EQ(canvas.FindText("0.14.0-with-a-very-long-suffix AVAILABLE")->style.align, fw::HAlign::Center);
}

TEST_F(UpdatePillTest, SwitchingChecksOffHidesThePill) {
    Publish("0.14.0");
    Frame();
    Publish("");
    Frame();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_TRUE(reported[1].Empty());
    EXPECT_TRUE(pill->NoticeText().empty());
    EXPECT_TRUE(pill->Link().empty());
    EXPECT_TRUE(canvas.OfKind(Op::FillRoundRect).empty());
}

TEST_F(UpdatePillTest, HoverTurnsTheCursorIntoAHandAndClicksOpenTheLink) {
    Publish("0.14.0");
    Frame();
    const fw::Rect r = pill->PillRect();
    Move(r.MW(), r.MH());
    EXPECT_TRUE(pill->Hover());
    ASSERT_EQ(platform.cursors.size(), 1u);
    EXPECT_EQ(platform.cursors[0], fw::Cursor::Hand);
    Frame();
    EXPECT_EQ(canvas.OfKind(Op::FillRoundRect)[0].color, (fw::Color{255, 253, 146, 124}));

    Click(r.MW(), r.MH());
    Click(r.MW(), r.MH());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://morvelt.example/quelmar/download",
                                                "https://morvelt.example/quelmar/download"}));
    EXPECT_EQ(below->CountEvent("down"), 0);

    // The right and bottom edges are outside: the pointer is the arrow again
    // and the fill back to normal.
    Move(r.R, r.MH());
    EXPECT_FALSE(pill->Hover());
    EXPECT_EQ(platform.cursors.back(), fw::Cursor::Arrow);
    Move(r.MW(), r.B);
    EXPECT_FALSE(pill->Hover());
    Frame();
    EXPECT_EQ(canvas.OfKind(Op::FillRoundRect)[0].color, (fw::Color{255, 252, 120, 92}));
    EXPECT_EQ(platform.cursors.size(), 2u);
    // Leaving the window from the pill gives the arrow back too.
    Move(r.MW(), r.MH());
    ui.OnMouseLeave();
    EXPECT_FALSE(pill->Hover());
    EXPECT_EQ(platform.cursors, (std::vector<fw::Cursor>{fw::Cursor::Hand, fw::Cursor::Arrow, fw::Cursor::Hand,
                                                        fw::Cursor::Arrow}));
}

TEST_F(UpdatePillTest, ResizeAndNewTextStyleRecomputeThePill) {
    Publish("0.14.0");
    Frame();
    pill->SetTargetAndDrawRects(kArea.Scaled(2.f));
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].R, 842.f);
    EXPECT_EQ(reported[1].H(), 56.f);
    pill->SetText(style.text.WithSize(23.f));
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_NEAR(reported[2].W(), 16 * 11.5f + 56.f * 2.f / 3.f, 1e-3f);
    Frame();
    EXPECT_EQ(canvas.FindText("0.14.0 AVAILABLE")->style.size, 23.f);
}

TEST_F(UpdatePillTest, DetachedPillComputesNothing) {
    Publish("0.14.0");
    std::vector<fw::Rect> calls;
    UpdatePillControl detached(kArea, style, &check, [&](const fw::Rect& r) { calls.push_back(r); });
    detached.Refresh();
    EXPECT_TRUE(detached.PillRect().Empty());
    EXPECT_TRUE(calls.empty());
    detached.OnMouseDown(300, 60, Left());  // no link, no graphics: nothing
}

}  // namespace
}  // namespace morvelt::controls
