// UTF-8 repair, locale-free number text and the text entry's editing.
#include <string>

#include <gtest/gtest.h>

#include "framework/graphics/number_text.h"
#include "framework/graphics/recording_canvas.h"
#include "framework/graphics/text_entry.h"
#include "framework/graphics/utf8.h"

namespace morvelt::fw {
namespace {

// A well-formed start that breaks off becomes one mark, as E2 88 does. Bytes that cannot belong to
// a sequence get one each: A0 may not follow ED, so ED A0 80 gives three.
TEST(Utf8Test, SanitizeKeepsValidTextAndReplacesEachBadSequence) {
    const std::string r(kReplacementCharacter);
    struct Case {
        std::string in, out;
    };
    // Some literals are split because a hex escape takes in all hex digits after it: "\x80b" would
    // be read as one escape, not as the byte 80 and a "b".
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE2\x80\xBA \xC2\xB7 \xE2\x88\x92", "\xE2\x80\xBA \xC2\xB7 \xE2\x88\x92"},  // › · −
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},                                      // 4 bytes
        {"a\x80"
         "b",
         "a" + r + "b"},                      // stray continuation
        {"\xC0\xAF", r + r},                  // overlong '/'
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"x\xE2\x88", "x" + r},               // cut at the end
        {"\xE2\x88"
         "A",
         r + "A"},                       // cut in the middle
        {std::string("a\0b", 3), "ab"},  // NUL dropped
        {"\xFF", r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string out = SanitizeUtf8(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(IsValidUtf8(out));
    }
    // The loop only expects true from the validity check, so this makes sure it can also say no.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
}

TEST(Utf8Test, BoundariesStepWholeCodePoints) {
    // Seven bytes: a at 0, the dot at 1 and 2, the angle mark at 3 to 5, b at 6. Stepping on from
    // 1 therefore gives 3, stepping back from 6 gives 3, and the first three characters take 1 + 2
    // + 3 = 6 bytes.
    const std::string s =
        "a\xC2\xB7\xE2\x80\xBA"
        "b";  // a · › b
    EXPECT_EQ(Utf8Length(s), 4u);
    EXPECT_EQ(Utf8Next(s, 1), 3u);
    EXPECT_EQ(Utf8Previous(s, 6), 3u);
    EXPECT_EQ(Utf8Previous(s, 0), 0u);
    EXPECT_EQ(Utf8Next(s, s.size()), s.size());
    EXPECT_EQ(Utf8PrefixBytes(s, 3), 6u);
    std::string out;
    AppendUtf8(out, 0x2212);
    // D800 is a surrogate, which UTF-8 cannot encode, so the replacement character is appended in
    // its place.
    AppendUtf8(out, 0xD800);
    EXPECT_EQ(out, "\xE2\x88\x92" + std::string(kReplacementCharacter));
}

TEST(NumberTextTest, FormatsLikePrintfWithAPointAlways) {
    EXPECT_EQ(FormatFixed(-12.0, 1), "-12.0");
    // Rounds to zero but keeps the minus sign.
    EXPECT_EQ(FormatFixed(-0.04, 1), "-0.0");
    EXPECT_EQ(FormatFixed(0.0, 1, true), "+0.0");
    // 12.25 is exact in binary, so this is a true tie and not a rounding error in the input.
    EXPECT_EQ(FormatFixed(12.25, 1, true), "+12.2");  // round half to even, as printf
    EXPECT_EQ(FormatFixed(-3.0, 1, true), "-3.0");
    EXPECT_EQ(FormatFixed(1999.5, 0), "2000");
}

class TextEntryTest : public ::testing::Test {
protected:
    TextEntryField field;
    RecordingCanvas measurer;

    // Drops the result of OnKey; the test for commit and cancel calls OnKey itself to see it.
    void Key(KeyPress::Key k, std::string text = "", bool shift = false) {
        KeyPress key;
        key.key = k;
        key.text = std::move(text);
        key.shift = shift;
        field.OnKey(key);
    }
};

TEST_F(TextEntryTest, OpensFullySelectedSoTypingReplaces) {
    field.Open(TextStyle(), Rect(0, 0, 100, 20), "-12.5", 16);
    EXPECT_EQ(field.SelectionBegin(), 0u);
    EXPECT_EQ(field.SelectionEnd(), 5u);
    Key(KeyPress::Key::Character, "-4");
    EXPECT_EQ(field.Text(), "-4");
    EXPECT_FALSE(field.HasSelection());
}

TEST_F(TextEntryTest, EditingMovesByWholeCodePoints) {
    field.Open(TextStyle(), Rect(0, 0, 100, 20), "", 16);
    Key(KeyPress::Key::Character,
        "\xE2\x88\x92"
        "4\xC2\xB7");  // −4·
    Key(KeyPress::Key::Backspace);
    EXPECT_EQ(field.Text(),
              "\xE2\x88\x92"
              "4");
    Key(KeyPress::Key::Home);
    // The caret is at the start, so this removes all three bytes of the minus sign and leaves the
    // "4".
    Key(KeyPress::Key::Delete);
    EXPECT_EQ(field.Text(), "4");
    Key(KeyPress::Key::End);
    Key(KeyPress::Key::Left, "", true);  // select the last character
    Key(KeyPress::Key::Character, "5");
    EXPECT_EQ(field.Text(), "5");
    Key(KeyPress::Key::Character,
        "\x01\x7F"
        "x\xFF");  // control bytes dropped, bad byte repaired
    EXPECT_EQ(field.Text(), "5x\xEF\xBF\xBD");
}

TEST_F(TextEntryTest, LengthLimitCountsCodePoints) {
    field.Open(TextStyle(), Rect(0, 0, 100, 20), "", 3);
    // Four dots of two bytes each are offered and three are kept, which makes six bytes. The part
    // that fits goes in; the input is not refused as a whole.
    Key(KeyPress::Key::Character, "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7");
    EXPECT_EQ(Utf8Length(field.Text()), 3u);
    EXPECT_EQ(field.Text().size(), 6u);
    Key(KeyPress::Key::Character, "a");
    EXPECT_EQ(Utf8Length(field.Text()), 3u);
}

TEST_F(TextEntryTest, EnterCommitsEscapeCancelsAndClickPlacesCaret) {
    field.Open(TextStyle(10.f, Color()), Rect(0, 0, 100, 20), "abcd", 16);
    KeyPress k;
    k.key = KeyPress::Key::Enter;
    EXPECT_EQ(field.OnKey(k), TextEntryField::Result::Commit);
    // The field only reports the outcome and keeps its text, so the same "abcd" can still be
    // clicked below.
    k.key = KeyPress::Key::Escape;
    EXPECT_EQ(field.OnKey(k), TextEntryField::Result::Cancel);
    // Centred, 4 x 5 units wide: the text spans 40..60; x = 51 is nearest
    // to the boundary after "ab".
    field.ClickAt(51.f, measurer);
    EXPECT_EQ(field.Caret(), 2u);
    // Open selected the whole text; placing the caret must drop that selection.
    EXPECT_FALSE(field.HasSelection());
}

}  // namespace
}  // namespace morvelt::fw
