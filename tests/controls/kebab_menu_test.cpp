// The settings menu: the items and ticks it builds from its callbacks, and
// what each choice calls.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/kebab_menu_control.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

using testing::EditorFixture;

// The settings as the plug-in holds them, and every call the menu makes.
struct FakeSettings {
    // These starting values decide the ticks of an unchanged menu: logging off, "Window 1x", the
    // sixth colour row, "Input: auto" and the update check.
    bool logging = false;
    float scale = 1.f;
    int colour = 5;
    int input = 0;
    bool updates = true;
    std::vector<std::string> calls;

    // The callbacks hold this object's address and read its fields when called, so a field changed
    // later shows at the next BuildMenu. The setters only record the call and leave the fields
    // alone: choosing a row does not move the ticks unless the test changes the field itself.
    std::unique_ptr<KebabMenuControl> MakeMenu(bool withInput = true, bool withUpdates = true) {
        auto menu = std::make_unique<KebabMenuControl>(
            [this] { return logging; }, [this](bool on) { calls.push_back(on ? "log on" : "log off"); },
            [this] { return scale; }, [this](float s) { calls.push_back("scale " + std::to_string(s)); },
            [this] { return colour; }, [this](int i) { calls.push_back("colour " + std::to_string(i)); }, "0.13.0");
        // Both optional sections are plain members filled in after construction, so they have to
        // be set before the first BuildMenu, which Attach runs.
        if (withInput) {
            menu->inputMode = [this] { return input; };
            menu->setInputMode = [this](int m) { calls.push_back("input " + std::to_string(m)); };
        }
        if (withUpdates) {
            // The section adds its own closing separator, so it counts two rows: 0 for the update
            // check and 1 for the separator. Those are the numbers updateSectionChosen receives.
            menu->addUpdateSection = [this](fw::PopupMenu& m) {
                m.AddItem("Check for updates", -1, updates ? fw::PopupMenu::kChecked : fw::PopupMenu::kNoFlags);
                m.AddItem("", -1, fw::PopupMenu::kSeparator);
            };
            menu->updateSectionChosen = [this](int i) { calls.push_back("updates " + std::to_string(i)); };
        }
        return menu;
    }
};

// Separators become "---", so that one comparison covers texts, order and grouping at once.
std::vector<std::string> Texts(const fw::PopupMenu& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.NItems(); ++i) out.push_back(m.GetItem(i)->IsSeparator() ? "---" : m.GetItem(i)->Text());
    return out;
}

std::vector<std::string> Ticked(const fw::PopupMenu& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.NItems(); ++i)
        if (m.GetItem(i)->IsChecked()) out.push_back(m.GetItem(i)->Text());
    return out;
}

// Gives the first row with this text, or -1 when there is none. Separators are skipped, so an
// empty text does not find one.
int IndexOf(const fw::PopupMenu& m, const std::string& text) {
    for (int i = 0; i < m.NItems(); ++i)
        if (m.GetItem(i)->Text() == text && !m.GetItem(i)->IsSeparator()) return i;
    return -1;
}

class KebabMenuTest : public EditorFixture {
protected:
    KebabMenuControl* Attach(std::unique_ptr<KebabMenuControl> menu) {
        // The ui takes ownership; the raw pointer is good until RemoveAllControls or the fixture's
        // end. Building here lets a test read Menu() and Actions() without popping the menu up.
        KebabMenuControl* raw = ui.AttachControl(std::move(menu));
        raw->BuildMenu();
        return raw;
    }
    // Pops the menu up as the preset bar's settings button does and chooses
    // the item with `text` (or dismisses it with an empty text).
    void Choose(KebabMenuControl& menu, const std::string& text) {
        // Rebuilt on each call, so the rows and ticks reflect the settings as they are just before
        // the menu opens.
        menu.BuildMenu();
        ui.CreatePopupMenu(menu, menu.Menu(), fw::Rect(502, 5, 522, 26));
        if (text.empty()) {
            ui.PopupMenuClosed({});
            return;
        }
        const int i = IndexOf(menu.Menu(), text);
        // A failed ASSERT leaves only this helper; the popup stays unanswered and the test body
        // carries on.
        ASSERT_GE(i, 0) << text;
        ui.PopupMenuClosed({i});
    }
    void ChooseIndex(KebabMenuControl& menu, int i) {
        menu.BuildMenu();
        ui.CreatePopupMenu(menu, menu.Menu(), fw::Rect(502, 5, 522, 26));
        ui.PopupMenuClosed({i});
    }

    FakeSettings settings;
};

TEST_F(KebabMenuTest, FullMenuReadsTopToBottomWithActionsAligned) {
    auto* menu = Attach(settings.MakeMenu());
    const std::vector<std::string> expected = {
        "Input: auto", "Input: left channel only", "---", "Write diagnostic log", "---", "Window 0.75x", "Window 1x",
        "Window 1.25x", "Window 1.5x", "Window 2x", "---", "Green", "Red", "Orange", "Blue", "Purple", "DAW color",
        "---", "Check for updates", "---", "Quelmar 0.13.0"};
    EXPECT_EQ(Texts(menu->Menu()), expected);
    ASSERT_EQ(menu->Actions().size(), expected.size());
    using K = SettingsMenuItemKind;
    // Each action stands at the index of its row and holds the position inside its section. Row 9
    // is "Window 2x": the scale rows start at row 5, so its number is 4.
    EXPECT_EQ(menu->Actions()[1], (SettingsMenuAction{K::Input, 1}));
    EXPECT_EQ(menu->Actions()[9], (SettingsMenuAction{K::WindowScale, 4}));
    EXPECT_EQ(menu->Actions()[16], (SettingsMenuAction{K::Colour, 5}));
    EXPECT_EQ(menu->Actions()[19], (SettingsMenuAction{K::Updates, 1}));
    EXPECT_EQ(menu->Actions()[20], (SettingsMenuAction{K::None, 0}));
    EXPECT_FALSE(menu->Menu().GetItem(20)->IsEnabled());
    EXPECT_EQ(Ticked(menu->Menu()), (std::vector<std::string>{"Input: auto", "Window 1x", "DAW color",
                                                              "Check for updates"}));
    // The control itself is invisible and takes no clicks.
    EXPECT_TRUE(menu->IsHidden());
    EXPECT_TRUE(menu->GetIgnoreMouse());
    EXPECT_TRUE(menu->GetRect().Empty());
    // Building again gives the same menu, not a second copy.
    menu->BuildMenu();
    EXPECT_EQ(Texts(menu->Menu()), expected);
    EXPECT_EQ(menu->Actions().size(), expected.size());
}

TEST_F(KebabMenuTest, InputSectionNeedsBothCallbacks) {
    // 0 sets neither callback, 1 only the getter, 2 only the setter. One alone must not produce
    // the section: its rows could be ticked but not chosen, or chosen with no current value to
    // tick.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        auto m = settings.MakeMenu(which != 0, false);
        if (which == 1) m->setInputMode = nullptr;
        if (which == 2) m->inputMode = nullptr;
        auto* menu = Attach(std::move(m));
        EXPECT_EQ(menu->Menu().GetItem(0)->Text(), "Write diagnostic log");
        EXPECT_EQ(Texts(menu->Menu()).back(), "Quelmar 0.13.0");
        EXPECT_TRUE(menu->Menu().GetItem(menu->Menu().NItems() - 2)->IsSeparator());  // after the colours
        ui.RemoveAllControls();
    }
}

TEST_F(KebabMenuTest, TicksFollowTheCurrentValues) {
    struct Case {
        float scale;
        int colour;
        int input;
        bool logging;
        std::vector<std::string> ticked;
    };
    // A scale ticks a row when close to it, not only when equal: 1.26 and 1.27 tick 1.25x, while
    // 1.2 and 1.3, each 0.05 away, tick nothing. Input 2 and colour 6 are one past their last
    // rows, and -1 is one before the first.
    const Case cases[] = {
        {1.26f, 0, 1, true, {"Input: left channel only", "Write diagnostic log", "Window 1.25x", "Green"}},
        {1.27f, 4, 0, false, {"Input: auto", "Window 1.25x", "Purple"}},
        {1.3f, 6, 2, false, {}},  // between rows, outside the table: nothing ticked
        {1.2f, -1, -1, false, {}},
        {0.75f, 1, 0, false, {"Input: auto", "Window 0.75x", "Red"}},
        {2.f, 3, 0, false, {"Input: auto", "Window 2x", "Blue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        settings.scale = c.scale;
        settings.colour = c.colour;
        settings.input = c.input;
        settings.logging = c.logging;
        auto* menu = Attach(settings.MakeMenu(true, false));
        EXPECT_EQ(Ticked(menu->Menu()), c.ticked);
        ui.RemoveAllControls();
    }
    // No getters: window 1x and Green ticked, logging not.
    auto* bare = Attach(std::make_unique<KebabMenuControl>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ""));
    EXPECT_EQ(Ticked(bare->Menu()), (std::vector<std::string>{"Window 1x", "Green"}));
    EXPECT_EQ(Texts(bare->Menu()).back(), "Quelmar ");
}

TEST_F(KebabMenuTest, ChoicesCallTheirCallbacks) {
    auto* menu = Attach(settings.MakeMenu());
    Choose(*menu, "Window 2x");
    Choose(*menu, "DAW color");
    Choose(*menu, "Input: left channel only");
    Choose(*menu, "Write diagnostic log");
    // The toggle passes the opposite of the current answer. The recorded "log on" did not change
    // the field, so it is set by hand to get "log off" from the next choice.
    settings.logging = true;
    Choose(*menu, "Write diagnostic log");
    Choose(*menu, "Check for updates");
    ChooseIndex(*menu, 19);  // the update section's separator: passed on as 1
    // std::to_string writes a float with six decimals, hence "2.000000".
    EXPECT_EQ(settings.calls, (std::vector<std::string>{"scale 2.000000", "colour 5", "input 1", "log on", "log off",
                                                       "updates 0", "updates 1"}));
    // Separators of its own, the version line, a dismissal: nothing.
    settings.calls.clear();
    ChooseIndex(*menu, 2);
    Choose(*menu, "Quelmar 0.13.0");
    Choose(*menu, "");
    // A null menu stands for a popup closed without a choice.
    menu->OnPopupMenuSelection(nullptr, 0);
    EXPECT_TRUE(settings.calls.empty());
}

TEST_F(KebabMenuTest, LoggingToggleUsesTheAnswerAtTheTimeOfTheChoice) {
    auto* menu = Attach(settings.MakeMenu());
    menu->BuildMenu();  // shows unticked
    settings.logging = true;  // changed elsewhere while the menu is open
    // Opened directly, since Choose would rebuild the menu first and the row would already be
    // ticked.
    ui.CreatePopupMenu(*menu, menu->Menu(), fw::Rect());
    ui.PopupMenuClosed({IndexOf(menu->Menu(), "Write diagnostic log")});
    EXPECT_EQ(settings.calls, std::vector<std::string>{"log off"});
    // Without the getter choosing it does nothing.
    menu->isLogging = nullptr;
    settings.calls.clear();
    Choose(*menu, "Write diagnostic log");
    EXPECT_TRUE(settings.calls.empty());
    EXPECT_FALSE(menu->Menu().GetItem(IndexOf(menu->Menu(), "Write diagnostic log"))->IsChecked());
}

TEST_F(KebabMenuTest, KeepsItsOwnCopyOfTheVersionText) {
    std::string version = "0.13.0";
    // The variable is overwritten before the menu is built, so a kept reference would show
    // "garbage".
    auto m = std::make_unique<KebabMenuControl>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, version);
    version = "garbage";
    m->BuildMenu();
    EXPECT_EQ(Texts(m->Menu()).back(), "Quelmar 0.13.0");
}

}  // namespace
}  // namespace morvelt::controls
