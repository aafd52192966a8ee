// Mouse dispatch of the graphics context: hit order, host edit gestures,
// right clicks, double clicks, hover, drags across a resize, and safety
// when controls disappear in the middle of an event.
#include <memory>

#include <gtest/gtest.h>

#include "support/editor_fixture.h"
#include "support/probe_control.h"

namespace morvelt::testing {
namespace {

using Kind = FakeDelegate::Edit::Kind;

class DispatchTest : public EditorFixture {};

// In the edit log, B is a begin, P a value and E an end, each followed by the parameter number.
// The press opens the gestures before the control sees it, and the release closes them.
TEST_F(DispatchTest, PressOnBoundControlIsOneGesturePerParameter) {
    // Two slots on one parameter and one on another: one begin each.
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 50, 50), std::vector<int>{4, 4, 5}));
    c->onDown = [](ProbeControl& self) {
        self.SetValue(0.5, 0);
        // SetValue alone sends nothing to the host here; marking the slot dirty with true is what
        // produces the P entry.
        self.SetDirty(true, 0);
    };
    Click(20, 20);
    EXPECT_EQ(delegate.EditLog(), "B4 B5 P4=0.5 E4 E5");
    EXPECT_EQ(c->PressEvents(), (std::vector<std::string>{"down", "up"}));
}

TEST_F(DispatchTest, ControlClosingItsGestureDuringThePressGetsNoSecondEnd) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 50, 50), std::vector<int>{4, 5}));
    // The control closes parameter 4 while the press is still open, so the release has just
    // parameter 5 left to end.
    c->onDown = [](ProbeControl& self) { self.EndParameterEdit(4); };
    Click(20, 20);
    EXPECT_EQ(delegate.Count(Kind::Begin, 4), 1);
    EXPECT_EQ(delegate.Count(Kind::End, 4), 1);
    EXPECT_EQ(delegate.Count(Kind::End, 5), 1);
    // An end for a parameter with nothing open never reaches the host.
    c->EndParameterEdit(4);
    EXPECT_EQ(delegate.Count(Kind::End, 4), 1);
}

TEST_F(DispatchTest, ControlsOwnGestureInsideThePressIsNotNested) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 50, 50), 4));
    c->onDown = [](ProbeControl& self) {
        // The press has already opened a gesture on 4, so this begin must be absorbed; passing it
        // on would log a second B4.
        self.BeginParameterEdit(4);
        self.SendParameterValue(4, 0.25);
        self.EndParameterEdit(4);
    };
    Click(20, 20);
    EXPECT_EQ(delegate.EditLog(), "B4 P4=0.25 E4");
}

TEST_F(DispatchTest, TopmostVisibleControlThatTakesTheMouseIsHit) {
    // Later controls lie on top of earlier ones. Both controls above this one cover the same area,
    // so the click reaches it only if hit testing skips them instead of stopping there.
    auto* below = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    auto* hidden = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    auto* ignoring = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    hidden->Hide(true);
    ignoring->SetIgnoreMouse(true);
    Click(50, 50);
    EXPECT_EQ(below->CountEvent("down"), 1);
    EXPECT_TRUE(hidden->events.empty());
    EXPECT_TRUE(ignoring->events.empty());
    auto* top = Attach(std::make_unique<ProbeControl>(fw::Rect(40, 40, 60, 60)));
    Click(50, 50);
    Click(70, 70);  // outside the top one
    EXPECT_EQ(top->CountEvent("down"), 1);
    EXPECT_EQ(below->CountEvent("down"), 2);
    // Half-open: the right and bottom edges are outside.
    Click(60, 50);
    EXPECT_EQ(top->CountEvent("down"), 1);
}

TEST_F(DispatchTest, RightClickOnBoundSlotOpensHostMenuInstead) {
    ui.Resize(542, 476, 2.f, false);
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 50, 50), 6));
    // The click is given in editor units; at scale 2, the point 20, 30 becomes 40, 60 for the host
    // menu.
    Click(20, 30, Right());
    ASSERT_EQ(platform.hostMenus.size(), 1u);
    EXPECT_EQ(platform.hostMenus[0].param, 6);
    EXPECT_FLOAT_EQ(platform.hostMenus[0].x, 40.f);  // device pixels
    EXPECT_FLOAT_EQ(platform.hostMenus[0].y, 60.f);
    // The host menu replaces the press altogether: the control gets no event and no edit gesture
    // is opened.
    EXPECT_TRUE(c->events.empty());
    EXPECT_TRUE(delegate.edits.empty());
}

TEST_F(DispatchTest, RightClickOnUnboundSlotOrWithLeftHeldIsDelivered) {
    auto* unbound = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 50, 50)));
    Click(20, 20, Right());
    ASSERT_EQ(unbound->CountEvent("down"), 1);
    EXPECT_TRUE(unbound->lastMod.R);
    auto* bound = Attach(std::make_unique<ProbeControl>(fw::Rect(60, 10, 100, 50), 6));
    // Holding the left button as well turns the host menu off, so even a bound control gets an
    // ordinary press with its usual gesture.
    Click(70, 20, LeftAndRight());
    EXPECT_EQ(bound->CountEvent("down"), 1);
    EXPECT_TRUE(platform.hostMenus.empty());
    EXPECT_EQ(delegate.EditLog(), "B6 E6");
}

TEST_F(DispatchTest, SecondQuickLeftPressIsADoubleClickInsideItsOwnGesture) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 50, 50), 4));
    DownAt(20, 20, 1000);
    Up(20, 20);
    DownAt(21, 21, 1300);
    Up(21, 21);
    // It comes just 200 ms after the second press, but that one was used up as a double click, so
    // it counts as a new first press.
    DownAt(21, 21, 1500);  // a third press starts over
    Up(21, 21);
    EXPECT_EQ(c->PressEvents(), (std::vector<std::string>{"down", "up", "dbl", "up", "down", "up"}));
    EXPECT_EQ(delegate.EditLog(), "B4 E4 B4 E4 B4 E4");
}

TEST_F(DispatchTest, DoubleClickNeedsSameControlShortTimeAndSmallDistance) {
    struct Case {
        const char* what;
        float x2;
        std::uint32_t t2;
        fw::MouseMod mod2;
        bool otherControl;
    };
    // The first press is at x 20 and time 1000. The first three rows stay on the same control and
    // break one condition each: one millisecond over the limit, 5 units away, or the other button.
    // The last row lands on the neighbour at x 70.
    const Case cases[] = {
        {"too late", 20, 1000 + fw::Graphics::kDoubleClickMs + 1, Left(), false},
        {"too far", 20 + 5, 1100, Left(), false},
        {"right button", 20, 1100, Right(), false},
        {"other control", 70, 1100, Left(), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Fresh controls start with empty event lists, so the counts below belong to this case
        // alone.
        ui.RemoveAllControls();
        auto* a = Attach(std::make_unique<ProbeControl>(fw::Rect(10, 10, 60, 50)));
        auto* b = Attach(std::make_unique<ProbeControl>(fw::Rect(60, 10, 100, 50)));
        DownAt(20, 20, 1000);
        Up(20, 20);
        DownAt(k.x2, 20, k.t2, k.mod2);
        Up(k.x2, 20);
        // The second press lands on either control depending on the row, so the counts are added.
        // Two downs show that it still arrived as a plain press and was not dropped.
        EXPECT_EQ(a->CountEvent("dbl") + b->CountEvent("dbl"), 0);
        EXPECT_EQ(a->CountEvent("down") + b->CountEvent("down"), 2);
        time_ = 5000;
    }
}

TEST_F(DispatchTest, DefaultDoubleClickIsOneMorePress) {
    // This control does not override the double click handler, so the base class decides what the
    // second quick press does: it must end up in OnMouseDown.
    class Counter : public fw::Control {
    public:
        using fw::Control::Control;
        int presses = 0;
        void Draw(fw::Canvas&) override {}
        void OnMouseDown(float, float, const fw::MouseMod&) override { ++presses; }
    };
    auto* c = Attach(std::make_unique<Counter>(fw::Rect(10, 10, 50, 50)));
    DownAt(20, 20, 1000);
    Up(20, 20);
    DownAt(20, 20, 1100);
    Up(20, 20);
    EXPECT_EQ(c->presses, 2);
}

TEST_F(DispatchTest, HoverCallsOverOnEveryMoveAndOutOnChangeAndLeave) {
    auto* a = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 50, 50)));
    auto* b = Attach(std::make_unique<ProbeControl>(fw::Rect(50, 0, 100, 50)));
    Move(10, 10);
    Move(20, 10);
    EXPECT_TRUE(a->GetMouseIsOver());
    Move(60, 10);
    EXPECT_FALSE(a->GetMouseIsOver());
    // Leaving the window has no new control to move to, so this is what gives `b` its "out".
    ui.OnMouseLeave();
    EXPECT_EQ(a->events, (std::vector<std::string>{"over", "over", "out"}));
    EXPECT_EQ(b->events, (std::vector<std::string>{"over", "out"}));
    // No hover tracking while a button is held; it resumes at the release.
    Down(10, 10);
    Move(60, 10, Left());
    EXPECT_EQ(b->CountEvent("over"), 1);
    // The release itself brings hover up to date at its own position, without waiting for another
    // move.
    Up(60, 10);
    EXPECT_EQ(b->CountEvent("over"), 2);
}

TEST_F(DispatchTest, DragDeltasStayInEditorUnitsWhenTheScaleChangesMidDrag) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    // Device pixels throughout: press at 20, move 10 px at scale 1, then the
    // scale becomes 2 and the pointer moves another 10 px.
    ui.OnMouseDown(20.f, 20.f, Left(), 1);
    ui.OnMouseMove(30.f, 20.f, Left());
    // The last pointer position must survive the scale change in device pixels. The next delta is
    // then (40 - 30) / 2 = 5; a position remembered as 30 editor units would give 20 - 30 = -10.
    ui.Resize(542, 476, 2.f, false);
    ui.OnMouseMove(40.f, 20.f, Left());
    ASSERT_EQ(c->drags.size(), 2u);
    EXPECT_FLOAT_EQ(c->drags[0].dx, 10.f);
    EXPECT_FLOAT_EQ(c->drags[1].dx, 5.f);  // 10 device px at scale 2
    EXPECT_FLOAT_EQ(c->drags[1].x, 20.f);
    // The press keeps the control even outside its rectangle.
    ui.OnMouseMove(900.f, 20.f, Left());
    EXPECT_EQ(c->drags.size(), 3u);
}

TEST_F(DispatchTest, ControlRemovedDuringItsOwnPressIsSafe) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100), 4));
    // This frees the control while its own handler is running, so `c` dangles from here on and the
    // test does not use it again. The gesture on 4 must still be ended, though its control is
    // gone.
    c->onDown = [this](ProbeControl&) { ui.RemoveAllControls(); };
    Down(10, 10);
    Move(20, 20, Left());
    Up(20, 20);
    EXPECT_EQ(ui.NControls(), 0);
    EXPECT_EQ(delegate.EditLog(), "B4 E4");
}

TEST_F(DispatchTest, ActionMayRebuildTheEditor) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100), 4));
    // The action destroys the control that triggered it and attaches another on the same
    // parameter. The code that called the action must not touch the old control afterwards, nor
    // end the gesture twice.
    c->SetActionFunction([this](fw::Control&) {
        ui.RemoveAllControls();
        Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 10, 10), 4));
    });
    // Marking the control dirty with true runs the action at once, inside the press, so nothing
    // may follow it in this handler.
    c->onDown = [](ProbeControl& self) { self.SetDirty(true); };
    Click(50, 50);
    EXPECT_EQ(ui.NControls(), 1);
    EXPECT_EQ(delegate.Count(Kind::End, 4), 1);
}

TEST_F(DispatchTest, MenuResultReachesTheReceiverWithTheSubmenuChosenIn) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    fw::PopupMenu menu;
    auto sub = std::make_unique<fw::PopupMenu>();
    sub->AddItem("inner", 7);
    // The submenu is moved into the menu, so `sub` is empty afterwards and the checks reach it
    // through item 0. The separator counts as an item too, which makes three.
    menu.AddItem("Factory", std::move(sub));
    menu.AddSeparator();
    menu.AddItem("outer", 3);
    ui.CreatePopupMenu(*c, menu, fw::Rect(10, 10, 20, 20), 0);
    ASSERT_TRUE(platform.shownMenu.has_value());
    EXPECT_EQ(platform.shownMenu->NItems(), 3);
    // The result is a path of indices: item 0 of the outer menu, then item 0 of its submenu. The
    // receiver gets the innermost menu and the index within it.
    ui.PopupMenuClosed({0, 0});
    ASSERT_EQ(c->menus.size(), 1u);
    EXPECT_EQ(c->menus[0], menu.GetItem(0)->Submenu());
    EXPECT_EQ(c->chosen[0], 0);
    ui.CreatePopupMenu(*c, menu, fw::Rect(10, 10, 20, 20), 0);
    // An empty path means the menu was dismissed. The receiver is still told, with a null menu, so
    // it can tell this from a choice.
    ui.PopupMenuClosed({});
    EXPECT_EQ(c->menus[1], nullptr);
    // Nothing is open any more: a late result goes nowhere.
    ui.PopupMenuClosed({2});
    EXPECT_EQ(c->menus.size(), 2u);
}

TEST_F(DispatchTest, RemovingTheReceiverCancelsItsMenuAndEntry) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    fw::PopupMenu menu;
    menu.AddItem("a");
    ui.CreatePopupMenu(*c, menu, fw::Rect(), 0);
    // This frees `c`, so the menu has to forget its receiver and the platform has to close the
    // window, exactly once.
    ui.RemoveAllControls();  // a rebuild while the menu is open
    EXPECT_EQ(platform.menusCancelled, 1);
    EXPECT_FALSE(ui.IsPopupMenuOpen());
    ui.PopupMenuClosed({0});  // must not reach the freed control (ASan)

    auto* d = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100)));
    ui.CreateTextEntry(*d, fw::TextStyle(), fw::Rect(0, 0, 50, 20), "x", 0);
    ui.RemoveControl(d);
    EXPECT_FALSE(ui.IsInTextEntry());
    EXPECT_EQ(platform.entriesEnded, 1);
    fw::KeyPress enter;
    enter.key = fw::KeyPress::Key::Enter;
    // With the entry gone, Enter has nothing to commit and the key is reported as not handled.
    EXPECT_FALSE(ui.OnKey(enter));
}

TEST_F(DispatchTest, MenuOpenedByAPressEndsThatPress) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100), 4));
    fw::PopupMenu menu;
    menu.AddItem("a");
    // Opening the menu from inside the press makes the context finish that press itself, with an
    // "up" and an end of the gesture, before any release arrives.
    c->onDown = [&](ProbeControl& self) { ui.CreatePopupMenu(self, menu, self.GetRect(), 0); };
    Down(10, 10);
    // The menu window takes the release; the press is over already.
    EXPECT_EQ(c->PressEvents(), (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(delegate.EditLog(), "B4 E4");
    // A release that arrives after all finds no press open and must not produce a second "up".
    Up(10, 10);
    EXPECT_EQ(c->CountEvent("up"), 1);
    // The next quick press on the control is a new click: the clicks in
    // between went to the menu.
    ui.PopupMenuClosed({0});
    // Same place and just 100 ms later, this would be a double click if the earlier press were
    // still remembered.
    DownAt(10, 10, time_ + 100);
    EXPECT_EQ(c->CountEvent("down"), 2);
    EXPECT_EQ(c->CountEvent("dbl"), 0);
}

TEST_F(DispatchTest, TextEntryCommitsOnEnterOrOutsideClickAndCancelsOnEscape) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 200, 100)));
    // The limit has to be set before the entry is created, since the starting text is cut to it:
    // "abcdef" becomes "abcd".
    c->SetTextEntryLength(4);
    fw::KeyPress key;
    ui.CreateTextEntry(*c, fw::TextStyle(), fw::Rect(10, 10, 100, 30), "abcdef", 0);
    EXPECT_EQ(ui.TextEntry().Text(), "abcd");  // the receiver's limit
    key.key = fw::KeyPress::Key::Character;
    key.text = "x";
    // Typing replaces the starting text as a whole, so Enter commits "x" and not "abcdx".
    EXPECT_TRUE(ui.OnKey(key));
    key.key = fw::KeyPress::Key::Enter;
    ui.OnKey(key);
    ui.CreateTextEntry(*c, fw::TextStyle(), fw::Rect(10, 10, 100, 30), "keep", 0);
    key.key = fw::KeyPress::Key::Escape;
    ui.OnKey(key);
    ui.CreateTextEntry(*c, fw::TextStyle(), fw::Rect(10, 10, 100, 30), "out", 0);
    // The point is outside the entry but inside the control, so the zero "down" count below shows
    // that the click was swallowed.
    Click(150, 80);  // outside the entry: commits, and the click goes no further
    ASSERT_EQ(c->texts.size(), 3u);
    EXPECT_EQ(c->texts[0], std::optional<std::string>("x"));
    // Escape still calls the receiver, with no text, so it can tell a cancelled entry from an
    // empty one.
    EXPECT_EQ(c->texts[1], std::nullopt);
    EXPECT_EQ(c->texts[2], std::optional<std::string>("out"));
    EXPECT_EQ(c->CountEvent("down"), 0);
    EXPECT_EQ(platform.entriesStarted, 3);
    EXPECT_EQ(platform.entriesEnded, 3);
}

TEST_F(DispatchTest, DoubleClickThroughTheEntryItsFirstClickOpened) {
    // A control that prompts on a click still gets its double click: the
    // second press lands on the entry the first one opened.
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 20), 4));
    // The entry covers the whole control, so the second press cannot reach the control directly.
    c->onDown = [this](ProbeControl& self) { ui.CreateTextEntry(self, fw::TextStyle(), self.GetRect(), "1", 0); };
    DownAt(10, 10, 1000);
    Up(10, 10);
    DownAt(10, 10, 1200);
    Up(10, 10);
    EXPECT_EQ(c->PressEvents(), (std::vector<std::string>{"down", "up", "text", "dbl", "up"}));
    // The second press cancels the entry instead of committing "1", so the double click is not
    // preceded by a stray value.
    EXPECT_EQ(c->texts[0], std::nullopt);
    EXPECT_FALSE(ui.IsInTextEntry());
}

TEST_F(DispatchTest, PluginChannelsFollowCurrentBindingsAndDropUnknownTags) {
    // This control can be reached by tag 125 and by parameter 14. The other has no tag, and its
    // slot 0 is unbound, so parameter 14 lands in its slot 1.
    auto* a = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 10, 10), 14), 125);
    auto* b = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 10, 10), std::vector<int>{-1, 14}));
    ui.SendParameterValue(14, 0.3);
    EXPECT_DOUBLE_EQ(a->GetValue(0), 0.3);
    EXPECT_DOUBLE_EQ(b->GetValue(1), 0.3);
    // The binding is looked up at the time of each send: afterwards 0.6 on parameter 14 reaches
    // just `b`, and 0.9 on 18 reaches `a`.
    a->SetParamIdx(18, 0);  // re-bound: 14 no longer reaches it
    ui.SendParameterValue(14, 0.6);
    ui.SendParameterValue(18, 0.9);
    EXPECT_DOUBLE_EQ(a->GetValue(0), 0.9);
    EXPECT_DOUBLE_EQ(b->GetValue(1), 0.6);
    ui.SendControlValue(125, 0.2);
    EXPECT_DOUBLE_EQ(a->GetValue(0), 0.2);
    // No control has tag 999, so this value and the message after it must be dropped without
    // effect.
    ui.SendControlValue(999, 0.5);
    ui.SendControlMessage(999, 8001, 4, "abcd");
    // A UI edit updates the other controls on the parameter, not the sender.
    b->SetParamIdx(18, 1);
    b->SetValue(0.5, 1);
    // Both controls are on parameter 18 by now, so the edit in slot 1 of `b` also shows up in slot
    // 0 of `a`.
    b->SetDirty(true, 1);
    EXPECT_DOUBLE_EQ(a->GetValue(0), 0.5);
}

TEST_F(DispatchTest, EveryControlIsPolledEveryFrameAndDrawnWhenAnyIsDirty) {
    auto* a = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 10, 10)));
    auto* b = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 10, 10)));
    auto* hidden = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 10, 10)));
    hidden->Hide(true);
    // Newly attached controls count as dirty, so the first frame asks for a draw. Rendering clears
    // that, and the next frame asks for none.
    EXPECT_TRUE(ui.OnFrame());
    Render();
    EXPECT_FALSE(ui.OnFrame());
    // False does not clear the flag: the control is still marked for redrawing, so the next frame
    // asks for a draw.
    b->SetDirty(false);
    EXPECT_TRUE(ui.OnFrame());
    Render();
    EXPECT_EQ(a->polls, 3);
    EXPECT_EQ(b->polls, 3);
    EXPECT_EQ(hidden->polls, 3);
    // Two renders give two draws, though `a` was not the dirty one the second time. The hidden
    // control is polled in the same three frames but not drawn.
    EXPECT_EQ(a->draws, 2);
    EXPECT_EQ(hidden->draws, 0);
}

TEST_F(DispatchTest, ResizeWithWindowGoesThroughTheConstraintAndTheWindow) {
    // The callback gets the wanted size, 542 x 3 by 476 x 3, and overwrites it through the
    // references. The scale follows from what it leaves: 1084 / 542 = 2.
    delegate.constrain = [](int& w, int& h) {
        w = 1084;
        h = 952;
        return false;
    };
    ui.Resize(542, 476, 3.f, true);
    ASSERT_EQ(delegate.constrainCalls.size(), 1u);
    EXPECT_EQ(delegate.constrainCalls[0], std::make_pair(1626, 1428));
    ASSERT_EQ(platform.sizeRequests.size(), 1u);
    EXPECT_EQ(platform.sizeRequests[0], std::make_pair(1084, 952));
    EXPECT_FLOAT_EQ(ui.DrawScale(), 2.f);
    platform.acceptSize = false;  // the host refuses: the scale stays
    ui.Resize(542, 476, 1.f, true);
    EXPECT_FLOAT_EQ(ui.DrawScale(), 2.f);
    ui.Resize(542, 476, 1.5f, false);  // the host sized the window itself
    EXPECT_FLOAT_EQ(ui.DrawScale(), 1.5f);
    // The granted and the refused request count; the last resize, made without the window, adds
    // none.
    EXPECT_EQ(platform.sizeRequests.size(), 2u);
}

TEST_F(DispatchTest, CloseLeavesNoGestureOpen) {
    auto* c = Attach(std::make_unique<ProbeControl>(fw::Rect(0, 0, 100, 100), 4));
    // Parameter 5 is not bound to this control, so closing must end gestures the control opened by
    // hand as well as the one from the press.
    c->onDown = [](ProbeControl& self) { self.BeginParameterEdit(5); };
    Down(10, 10);
    // No release has come, so the close itself has to end both gestures. It also frees the
    // controls, which leaves `c` dangling.
    ui.Close();
    EXPECT_EQ(delegate.Count(Kind::Begin), 2);
    EXPECT_EQ(delegate.Count(Kind::End), 2);
    EXPECT_EQ(ui.NControls(), 0);
}

}  // namespace
}  // namespace morvelt::testing
