// The resize grip: scale from the drag, its limits, the double click back
// to 1x and the cursor it borrows while hovered.
#include <memory>

#include <gtest/gtest.h>

#include "controls/corner_scale_control.h"
#include "controls/palette.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

constexpr float kMinScale = 406.f / 542.f;

class CornerScaleTest : public testing::EditorFixture {
protected:
    CornerScaleTest() {
        grip = Attach(std::make_unique<CornerScaleControl>(fw::Rect(529, 463, 541, 475), 542.f, kMinScale, 2.f,
                                                           WhiteAt(80), WhiteAt(180)));
    }
    // Drags by (dx, dy) device pixels from the grip's centre.
    void Drag(float dx, float dy) {
        const float x = Dev(535), y = Dev(469);
        ui.OnMouseDown(x, y, Left(), time_ += 1000);
        ui.OnMouseMove(x + dx, y + dy, Left());
        ui.OnMouseUp(x + dx, y + dy, None());
    }
    CornerScaleControl* grip;
};

TEST_F(CornerScaleTest, DragScalesByTheLargerDeltaWithinTheLimits) {
    struct Case {
        float dx, dy;
        float scale;
    };
    const Case cases[] = {
        {54.2f, 0.f, 1.1f},
        // Right while moving up still enlarges; the start is 542 x 1.1
        // truncated to 596 pixels.
        {40.f, -200.f, (596.f + 40.f) / 542.f},
        {-5000.f, -5000.f, kMinScale},
        {5000.f, 0.f, 2.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        const float start = ui.DrawScale();
        const float expected = c.scale;
        Drag(c.dx, c.dy);
        EXPECT_NEAR(ui.DrawScale(), expected, 1e-4) << "from " << start;
    }
    // Already at the maximum: dragging further asks for nothing.
    const std::size_t requests = platform.sizeRequests.size();
    Drag(300.f, 300.f);
    EXPECT_EQ(platform.sizeRequests.size(), requests);
    EXPECT_EQ(platform.sizeRequests.back(), std::make_pair(1084, 952));
}

TEST_F(CornerScaleTest, ResizeMidDragDoesNotMakeTheScaleJump) {
    // Three moves of 54.2 device pixels at a growing scale add up in
    // pixels: 542 + 3 x 54.2 = 704.6 px, scale 1.3.
    const float x = 535, y = 469;
    ui.OnMouseDown(x, y, Left(), 1);
    for (int i = 1; i <= 3; ++i) ui.OnMouseMove(x + 54.2f * static_cast<float>(i), y, Left());
    ui.OnMouseUp(x + 162.6f, y, None());
    EXPECT_NEAR(ui.DrawScale(), 1.3f, 1e-4);
    EXPECT_EQ(delegate.constrainCalls.back(), std::make_pair(705, 619));
}

TEST_F(CornerScaleTest, DoubleClickReturnsToOneEvenAfterAHostResize) {
    ui.Resize(542, 476, 1.5f, false);  // the host sized the window
    const float x = Dev(535), y = Dev(469);
    ui.OnMouseDown(x, y, Left(), 1000);
    ui.OnMouseUp(x, y, None());
    ui.OnMouseDown(x, y, Left(), 1200);
    EXPECT_FLOAT_EQ(ui.DrawScale(), 1.f);
    EXPECT_EQ(platform.sizeRequests.back(), std::make_pair(542, 476));
    // A little jitter before the release follows the new size instead of
    // going back to 1.5x.
    ui.OnMouseMove(x + 2.f, y + 1.f, Left());
    ui.OnMouseUp(x + 2.f, y + 1.f, None());
    EXPECT_NEAR(ui.DrawScale(), 544.f / 542.f, 1e-4);
    EXPECT_FLOAT_EQ(grip->DragStartWidth(), 542.f);
}

TEST_F(CornerScaleTest, HoverBorrowsTheResizeCursorAndGivesTheOldOneBack) {
    ui.SetMouseCursor(fw::Cursor::Hand);
    Move(535, 469);
    Move(536, 470);
    EXPECT_TRUE(grip->IsHovering());
    EXPECT_EQ(ui.GetMouseCursor(), fw::Cursor::SizeNWSE);
    Render();
    ASSERT_EQ(canvas.OfKind(fw::DrawOp::Kind::FillTriangle).size(), 1u);
    const fw::DrawOp tri = canvas.OfKind(fw::DrawOp::Kind::FillTriangle)[0];
    EXPECT_EQ(tri.color, WhiteAt(180));
    EXPECT_EQ(tri.points, (std::array<float, 6>{529, 475, 541, 463, 541, 475}));
    Move(100, 100);
    EXPECT_FALSE(grip->IsHovering());
    EXPECT_EQ(ui.GetMouseCursor(), fw::Cursor::Hand);
    EXPECT_EQ(platform.cursors, (std::vector<fw::Cursor>{fw::Cursor::Hand, fw::Cursor::SizeNWSE, fw::Cursor::Hand}));
    Render();
    EXPECT_EQ(canvas.OfKind(fw::DrawOp::Kind::FillTriangle)[0].color, WhiteAt(80));
}

}  // namespace
}  // namespace morvelt::controls
