// The preset bar: its geometry, what it draws in each state, name fitting,
// the delete confirmation, stepping, the preset menu and "Save as", all
// against a fake preset store behind its callbacks.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "controls/palette.h"
#include "controls/preset_bar_control.h"
#include "framework/graphics/cairo_canvas.h"
#include "support/editor_fixture.h"

namespace morvelt::controls {
namespace {

using Op = fw::DrawOp::Kind;
using Region = PresetBarRegion;
using testing::EditorFixture;

constexpr fw::Color kWarning{255, 255, 157, 46};

// A preset store as the plug-in keeps it: one factory preset, user presets
// sorted by name, the current one with its factory and modified flags.
struct FakePresets {
    std::vector<std::string> factory{"Live vocals"};
    std::vector<std::string> user{"Alpha", "beta"};
    std::string current;
    bool currentIsFactory = false;
    bool modified = false;
    int userListings = 0;
    std::vector<std::string> log;

    PresetBarCallbacks Callbacks() {
        PresetBarCallbacks c;
        c.userPresetNames = [this] {
            ++userListings;
            return user;
        };
        c.currentPresetName = [this] { return current; };
        c.loadUserPreset = [this](const std::string& n) {
            log.push_back("load " + n);
            current = n;
            currentIsFactory = false;
        };
        c.saveUserPreset = [this](const std::string& n) {
            log.push_back("save " + n);
            if (std::find(user.begin(), user.end(), n) == user.end()) user.push_back(n);
            std::sort(user.begin(), user.end());
            current = n;
            currentIsFactory = false;
        };
        c.deleteUserPreset = [this](const std::string& n) {
            log.push_back("delete " + n);
            user.erase(std::remove(user.begin(), user.end(), n), user.end());
            if (current == n && !currentIsFactory) current.clear();
        };
        c.isModified = [this] { return modified; };
        c.factoryPresetNames = [this] { return factory; };
        c.loadFactoryPreset = [this](const std::string& n) {
            log.push_back("factory " + n);
            current = n;
            currentIsFactory = true;
        };
        c.isFactoryPreset = [this] { return currentIsFactory; };
        return c;
    }
};

PresetBarStyle LayoutStyle(float s = 1.f) {
    PresetBarStyle style;
    style.text = fw::TextStyle(11.f * s, kWhite);
    style.scale = s;
    style.leftPadding = 25.f * s;
    style.rightPadding = 25.f * s;
    return style;
}

class PresetBarTest : public EditorFixture {
protected:
    PresetBarControl* Make(PresetBarCallbacks callbacks, bool withSettings = true, PresetBarStyle style = LayoutStyle()) {
        ui.RemoveAllControls();
        settingsOpened.clear();
        std::function<void(const fw::Rect&)> settings;
        if (withSettings) settings = [this](const fw::Rect& r) { settingsOpened.push_back(r); };
        bar = Attach(std::make_unique<PresetBarControl>(fw::Rect(0, 0, 542, 32), std::move(style), std::move(callbacks),
                                                        std::move(settings)));
        return bar;
    }
    PresetBarControl* Make() { return Make(store.Callbacks()); }

    fw::Rect R(Region region) const {
        const auto r = bar->Layout();
        switch (region) {
            case Region::Previous: return r.previous;
            case Region::Menu: return r.menu;
            case Region::Next: return r.next;
            case Region::Save: return r.save;
            case Region::SaveAs: return r.saveAs;
            case Region::Delete: return r.del;
            case Region::Settings: return r.settings;
            default: return {};
        }
    }
    void ClickOn(Region region, fw::MouseMod mod = Left()) { Click(R(region).MW(), R(region).MH(), mod); }
    void HoverOn(Region region) { Move(R(region).MW(), R(region).MH()); }
    FakePresets store;
    PresetBarControl* bar = nullptr;
    std::vector<fw::Rect> settingsOpened;
};

void ExpectRect(const fw::Rect& r, float l, float right) {
    EXPECT_NEAR(r.L, l, 0.01f);
    EXPECT_NEAR(r.R, right, 0.01f);
    EXPECT_NEAR(r.T, 5.76f, 0.01f);
    EXPECT_NEAR(r.B, 26.24f, 0.01f);
}

TEST_F(PresetBarTest, LayoutOfTheDesignBar) {
    Make();
    const auto r = bar->Layout();
    ExpectRect(r.previous, 19.27f, 39.75f);
    ExpectRect(r.menu, 39.75f, 245.64f);  // 205.89 wide: less room than 210
    ExpectRect(r.next, 245.64f, 266.12f);
    ExpectRect(r.save, 276.36f, 345.99f);
    ExpectRect(r.saveAs, 349.27f, 418.90f);
    ExpectRect(r.del, 422.18f, 491.81f);
    ExpectRect(r.settings, 502.05f, 522.53f);

    // Without the settings callback there is no settings region, and the
    // name field takes its full 210.
    Make(store.Callbacks(), false);
    const auto plain = bar->Layout();
    EXPECT_TRUE(plain.settings.Empty());
    EXPECT_NEAR(plain.menu.W(), 210.f, 0.01f);
    EXPECT_EQ(bar->RegionAt(510, 16), Region::None);

    // A label moves everything right by 120 s and takes the room from the
    // name field; it never gets narrower than it is high.
    PresetBarStyle labelled = LayoutStyle();
    labelled.label = "PRESET";
    Make(store.Callbacks(), true, labelled);
    EXPECT_NEAR(bar->Layout().previous.L, 139.27f, 0.01f);
    EXPECT_NEAR(bar->Layout().menu.W(), 85.89f, 0.01f);
    labelled.leftPadding = 200.f;
    Make(store.Callbacks(), true, labelled);
    EXPECT_NEAR(bar->Layout().menu.W(), 20.48f, 0.01f);
    Render();
    EXPECT_EQ(canvas.FindText("PRESET")->style.align, fw::HAlign::Near);
    EXPECT_EQ(canvas.FindText("PRESET")->style.color, WhiteAt(107));
}

TEST_F(PresetBarTest, RegionsFollowTheLayoutWithHalfOpenEdges) {
    Make();
    const auto r = bar->Layout();
    EXPECT_EQ(bar->RegionAt(r.previous.L, 10), Region::Previous);
    EXPECT_EQ(bar->RegionAt(r.menu.L, 10), Region::Menu);  // the shared edge belongs to the right one
    EXPECT_EQ(bar->RegionAt(r.del.R, 10), Region::None);   // between Delete and Settings
    EXPECT_EQ(bar->RegionAt(r.settings.MW(), 10), Region::Settings);
    EXPECT_EQ(bar->RegionAt(r.menu.MW(), r.menu.B), Region::None);  // below the elements
    EXPECT_EQ(bar->RegionAt(5, 16), Region::None);
}

TEST_F(PresetBarTest, DrawsEachPresetStateWithItsColours) {
    struct Case {
        const char* what;
        std::string current;
        bool factory;
        bool modified;
        std::string nameText;
        fw::Color nameColour;
        bool saveEnabled;
    };
    const Case cases[] = {
        {"no preset", "", false, false, "no preset", WhiteAt(107), false},
        {"factory", "Live vocals", true, false, "Live vocals", kWhite, false},
        {"user", "Alpha", false, false, "Alpha", kWhite, true},
        {"user, modified", "Alpha", false, true, "Alpha*", kWhite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.current = c.current;
        store.currentIsFactory = c.factory;
        store.modified = c.modified;
        Make();
        Render();
        const fw::DrawOp* name = canvas.FindText(c.nameText);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->style.color, c.nameColour);
        EXPECT_EQ(name->style.align, fw::HAlign::Center);
        EXPECT_FALSE(name->blended);
        const fw::Color buttonText = c.saveEnabled ? kWhite : WhiteAt(107);
        EXPECT_EQ(canvas.FindText("Save")->style.color, buttonText);
        EXPECT_EQ(canvas.FindText("Delete")->style.color, buttonText);
        EXPECT_EQ(canvas.FindText("Save as")->style.color, kWhite);  // always enabled
    }
    // The background, the bottom line and the field outline.
    const auto fills = canvas.OfKind(Op::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].color, (fw::Color{255, 17, 17, 17}));
    EXPECT_EQ(fills[1].rect, fw::Rect(0, 31, 542, 32));
    EXPECT_EQ(fills[1].color, WhiteAt(26));
    EXPECT_TRUE(fills[0].blended);
    // Arrows lit (the list has items), settings bars dim while not hovered.
    const auto triangles = canvas.OfKind(Op::FillTriangle);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0].color, kWhite);
    EXPECT_LT(triangles[0].points[4], triangles[0].points[0]);  // the left one points left
    int bars = 0;
    for (const auto& op : canvas.OfKind(Op::FillRoundRect))
        if (op.rect.L > R(Region::Settings).L) {
            ++bars;
            EXPECT_EQ(op.color, WhiteAt(107));
        }
    EXPECT_EQ(bars, 3);
}

TEST_F(PresetBarTest, HoverHighlightsOnlyEnabledElements) {
    auto hoverFills = [&] {
        int n = 0;
        for (const auto& op : canvas.OfKind(Op::FillRoundRect)) n += op.color == WhiteAt(18);
        return n;
    };
    Make();  // no current preset: Save and Delete are disabled
    for (Region r : {Region::Save, Region::Delete}) {
        HoverOn(r);
        Render();
        EXPECT_EQ(hoverFills(), 0);
    }
    for (Region r : {Region::Menu, Region::Previous, Region::SaveAs, Region::Settings}) {
        HoverOn(r);
        EXPECT_EQ(bar->HoverRegion(), r);
        Render();
        EXPECT_EQ(hoverFills(), 1);
    }
    // Hovered settings bars turn to the text colour.
    int lit = 0;
    for (const auto& op : canvas.OfKind(Op::FillRoundRect)) lit += op.color == kWhite;
    EXPECT_EQ(lit, 3);
    // With an empty list the arrows are dim and take no highlight.
    PresetBarCallbacks none;
    Make(std::move(none));
    HoverOn(Region::Next);
    Render();
    EXPECT_EQ(hoverFills(), 0);
    for (const auto& t : canvas.OfKind(Op::FillTriangle)) EXPECT_EQ(t.color, WhiteAt(107));
}

TEST_F(PresetBarTest, FitNameCutsWholeCharactersAndEndsInAnEllipsis) {
    Make();
    fw::RecordingCanvas m;  // 5.5 units per code point at size 11
    struct Case {
        std::string name;
        float width;
        std::string fitted;
    };
    const std::string e = PresetBarControl::kEllipsis;
    const Case cases[] = {
        {"abcdef", 33.f, "abcdef"},                            // fits exactly
        {"abcdef", 22.f, "abc" + e},                           // three letters and the ellipsis
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 16.5f, "\xC3\xA9\xC3\xA9" + e},  // never inside a character
        {"\xF0\x9F\x8E\xA4xyz", 11.f, "\xF0\x9F\x8E\xA4" + e},  // a four-byte character kept whole
        {"abc", 5.f, e},                                       // not even one character: the ellipsis alone
        {"abc", -3.f, e},                                      // no room at all
        // Not valid UTF-8 (a hand-edited preset file): stray continuation
        // bytes are taken off with the character; a name made only of them
        // comes down to the ellipsis.
        {"\x80\x80\x80\x80", 5.f, e},
        {"\xBF\xBF\xBF", 11.f, e},
        {"ab\x80\x80", 11.f, "a" + e},
        {"a\xFF\xFF\xFF", 11.f, "a" + e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bar->FitName(m, c.name, c.width), c.fitted);
    }
    // The last answer is kept while the name and the width (within half a
    // unit) stay the same.
    EXPECT_EQ(bar->FitName(m, "abcdef", 22.f), "abc" + e);
    EXPECT_EQ(bar->FitName(m, "abcdef", 21.6f), "abc" + e);
    EXPECT_EQ(bar->FitName(m, "abcdef", 21.4f), "ab" + e);
}

TEST_F(PresetBarTest, LongNameIsFittedBeforeTheModifiedMarker) {
    store.current = std::string(60, 'n');
    store.modified = true;
    Make();
    Render();
    // 194.37 units inside the field, less one asterisk of 5.5: 34 code
    // points, the ellipsis among them.
    const std::string expected = std::string(33, 'n') + PresetBarControl::kEllipsis + "*";
    ASSERT_NE(canvas.FindText(expected), nullptr);
    const fw::DrawOp* op = canvas.FindText(expected);
    EXPECT_NEAR(op->rect.L, R(Region::Menu).L + 5.76f, 0.01f);
    EXPECT_NEAR(op->rect.R, R(Region::Menu).R - 5.76f, 0.01f);
}

TEST_F(PresetBarTest, NameThatIsNotUtf8DrawsWithoutStoppingTheRest) {
    // A hand-edited preset file: Cairo would stop drawing for good at the
    // first text that is not valid UTF-8.
    store.current = std::string("\xFF\xFE broken \xC3") + std::string(80, '\x80');
    Make();
    fw::CairoImage image(542, 32);
    cairo_t* cr = cairo_create(image.Surface());
    {
        fw::CairoCanvas c(cr, ui.Fonts(), 1.f);
        bar->Draw(c);
    }
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    // The buttons after the name were drawn: the Delete button's field fill.
    const fw::Rect del = R(Region::Delete);
    EXPECT_EQ(image.Pixel(static_cast<int>(del.L + 4), static_cast<int>(del.MH())), (fw::Color{255, 20, 20, 20}));
}

TEST_F(PresetBarTest, DeleteAsksFirstAndAnyOtherMoveDisarms) {
    store.current = "beta";
    Make();
    HoverOn(Region::Delete);
    ClickOn(Region::Delete);
    EXPECT_EQ(bar->ArmedName(), "beta");
    Render();
    const fw::DrawOp* sure = canvas.FindText("Sure?");
    ASSERT_NE(sure, nullptr);
    EXPECT_EQ(sure->style.color, kWarning);
    int warningOutlines = 0;
    for (const auto& op : canvas.OfKind(Op::DrawRoundRect)) warningOutlines += op.color == kWarning;
    EXPECT_EQ(warningOutlines, 1);

    ClickOn(Region::Delete);  // confirmed
    EXPECT_EQ(store.log, std::vector<std::string>{"delete beta"});
    EXPECT_TRUE(bar->ArmedName().empty());
    Render();
    EXPECT_NE(canvas.FindText("no preset"), nullptr);
    EXPECT_EQ(bar->Items().size(), 2u);  // the list was read again: Live vocals, Alpha

    // Leaving the button, clicking elsewhere or leaving the bar disarms.
    store.current = "Alpha";
    ClickOn(Region::Delete);
    HoverOn(Region::SaveAs);
    EXPECT_TRUE(bar->ArmedName().empty());
    HoverOn(Region::Delete);
    ClickOn(Region::Delete);
    ClickOn(Region::Save);
    EXPECT_TRUE(bar->ArmedName().empty());
    ClickOn(Region::Delete);
    ui.OnMouseLeave();
    EXPECT_TRUE(bar->ArmedName().empty());
    EXPECT_EQ(bar->HoverRegion(), Region::None);
    // Armed for a preset that is no longer current: reads "Delete" again.
    HoverOn(Region::Delete);
    ClickOn(Region::Delete);
    store.current = "beta";
    Render();
    EXPECT_EQ(canvas.FindText("Sure?"), nullptr);
    EXPECT_EQ(store.log, (std::vector<std::string>{"delete beta", "save Alpha"}));
}

TEST_F(PresetBarTest, SaveAndDeleteAreInertWithoutAUserPreset) {
    for (bool factory : {false, true}) {
        SCOPED_TRACE(factory);
        store.current = factory ? "Live vocals" : "";
        store.currentIsFactory = factory;
        Make();
        ClickOn(Region::Delete);
        ClickOn(Region::Delete);
        ClickOn(Region::Save);
        EXPECT_TRUE(bar->ArmedName().empty());
        EXPECT_TRUE(store.log.empty());
    }
}

TEST_F(PresetBarTest, StepsWrapThroughFactoryThenUserPresets) {
    struct Case {
        std::string current;
        bool factory;
        int delta;
        std::string loaded;
    };
    const Case cases[] = {
        {"Live vocals", true, +1, "load Alpha"},
        {"beta", false, +1, "factory Live vocals"},  // wraps to the front
        {"Live vocals", true, -1, "load beta"},      // and to the back
        {"", false, +1, "factory Live vocals"},      // no match: next takes the first
        {"", false, -1, "load beta"},                // previous the last
        {"Live vocals", false, +1, "factory Live vocals"},  // a user preset of that name is not in the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current + (c.delta > 0 ? " next" : " previous"));
        store.log.clear();
        store.current = c.current;
        store.currentIsFactory = c.factory;
        Make();
        ClickOn(c.delta > 0 ? Region::Next : Region::Previous);
        EXPECT_EQ(store.log, std::vector<std::string>{c.loaded});
    }
    // A user preset named like the factory one is its own entry.
    store.user = {"Live vocals", "Zed"};
    store.current = "Live vocals";
    store.currentIsFactory = false;
    store.log.clear();
    ClickOn(Region::Next);
    ClickOn(Region::Previous);
    EXPECT_EQ(store.log, (std::vector<std::string>{"load Zed", "load Live vocals"}));
    // With nothing listed the arrows do nothing.
    Make(PresetBarCallbacks{});
    ClickOn(Region::Next);
    ClickOn(Region::Menu);
    EXPECT_EQ(platform.menusShown, 0);
}

TEST_F(PresetBarTest, PresetMenuHoldsTheFactorySubmenuAndTheUserPresets) {
    store.current = "beta";
    Make();
    ClickOn(Region::Menu, Right());  // every button acts the same
    ASSERT_TRUE(platform.shownMenu.has_value());
    const fw::PopupMenu& menu = *platform.shownMenu;
    ASSERT_EQ(menu.NItems(), 4);
    EXPECT_EQ(menu.GetItem(0)->Text(), "Factory presets");
    ASSERT_NE(menu.GetItem(0)->Submenu(), nullptr);
    EXPECT_EQ(menu.GetItem(0)->Submenu()->GetItem(0)->Text(), "Live vocals");
    EXPECT_FALSE(menu.GetItem(0)->Submenu()->GetItem(0)->IsChecked());
    EXPECT_TRUE(menu.GetItem(1)->IsSeparator());
    EXPECT_EQ(menu.GetItem(2)->Text(), "Alpha");
    EXPECT_EQ(menu.GetItem(3)->Text(), "beta");
    EXPECT_TRUE(menu.GetItem(3)->IsChecked());
    EXPECT_EQ(menu.GetItem(3)->Tag(), 2);
    EXPECT_EQ(platform.menuAnchor, R(Region::Menu));

    // A choice in the submenu loads the factory preset.
    ui.PopupMenuClosed({0, 0});
    EXPECT_EQ(store.log, std::vector<std::string>{"factory Live vocals"});
    // The list the menu showed is what a choice refers to, even when the
    // store changed meanwhile.
    ClickOn(Region::Menu);
    store.user = {"Zed"};
    ui.PopupMenuClosed({2});
    ClickOn(Region::Menu);
    ui.PopupMenuClosed({});  // dismissed
    ClickOn(Region::Menu);
    ui.PopupMenuClosed({1});  // the separator: no preset
    EXPECT_EQ(store.log, (std::vector<std::string>{"factory Live vocals", "load Alpha"}));
    // The factory entry is ticked when it is current; without a factory
    // loader it is not listed and no submenu appears.
    store.current = "Live vocals";
    store.currentIsFactory = true;
    ClickOn(Region::Menu);
    EXPECT_TRUE(platform.shownMenu->GetItem(0)->Submenu()->GetItem(0)->IsChecked());
    ui.PopupMenuClosed({});
    PresetBarCallbacks noFactory = store.Callbacks();
    noFactory.loadFactoryPreset = nullptr;
    Make(std::move(noFactory));
    ClickOn(Region::Menu);
    ASSERT_EQ(platform.shownMenu->NItems(), 1);
    EXPECT_EQ(platform.shownMenu->GetItem(0)->Text(), "Zed");
}

TEST_F(PresetBarTest, SaveAsOpensAPrefilledEntryAndSavesTheTrimmedName) {
    store.current = "Live vocals";
    store.currentIsFactory = true;
    Make();
    ClickOn(Region::SaveAs);
    ASSERT_TRUE(ui.IsInTextEntry());
    EXPECT_EQ(ui.TextEntry().Text(), "Live vocals");
    const fw::Rect entry = ui.TextEntry().GetRect();
    EXPECT_NEAR(entry.W(), 220.f, 0.01f);  // wider than the 205.89 field, centred on it
    EXPECT_NEAR(entry.MW(), R(Region::Menu).MW(), 0.01f);
    EXPECT_EQ(bar->GetTextEntryLength(), 80);

    bar->OnTextEntryCompletion("Live vocals", 0);  // unchanged: a user preset of that name
    bar->OnTextEntryCompletion(" \t Verse 2\t", 0);
    bar->OnTextEntryCompletion(" \t\t ", 0);
    bar->OnTextEntryCompletion(nullptr, 0);
    EXPECT_EQ(store.log, (std::vector<std::string>{"save Live vocals", "save Verse 2"}));
    EXPECT_NE(std::find(bar->Items().begin(), bar->Items().end(), PresetListItem{"Verse 2", false}),
              bar->Items().end());  // listed at once

    // Without a save callback the entry still opens, but saves nothing.
    PresetBarCallbacks noSave = store.Callbacks();
    noSave.saveUserPreset = nullptr;
    store.current.clear();
    Make(std::move(noSave));
    ClickOn(Region::SaveAs);
    EXPECT_EQ(ui.TextEntry().Text(), "");
    bar->OnTextEntryCompletion("Chorus", 0);
    EXPECT_EQ(store.log.size(), 2u);
}

TEST_F(PresetBarTest, ListIsReadAgainWhenThePointerComesOntoAnElement) {
    Make();
    Render();
    EXPECT_EQ(store.userListings, 1);  // at the first draw
    Render();
    EXPECT_EQ(store.userListings, 1);
    HoverOn(Region::Menu);
    EXPECT_EQ(store.userListings, 2);
    HoverOn(Region::Next);  // from element to element: no
    EXPECT_EQ(store.userListings, 2);
    Move(5, 16);  // empty bar space, then back onto an element
    HoverOn(Region::Save);
    EXPECT_EQ(store.userListings, 3);
}

TEST_F(PresetBarTest, SettingsButtonOpensTheMenuAtItsRectangle) {
    Make();
    ClickOn(Region::Settings);
    ASSERT_EQ(settingsOpened.size(), 1u);
    EXPECT_EQ(settingsOpened[0], R(Region::Settings));
}

}  // namespace
}  // namespace morvelt::controls
