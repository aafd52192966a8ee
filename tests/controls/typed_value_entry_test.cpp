// Typed numbers: the forgiving reader and its application as one edit.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "controls/typed_value_entry.h"
#include "support/editor_fixture.h"
#include "support/probe_control.h"

namespace morvelt::controls {
namespace {

TEST(ParseTypedNumberTest, ReadsTheFormsPeopleType) {
    struct Case {
        const char* text;
        // When set, a k or K after the number multiplies it by 1000, with or without a space
        // before it; when clear, the letter is ignored like other trailing text.
        bool thousands;
        bool ok;
        double value;
    };
    // Some literals are split after a hex escape because an escape takes in every hex digit that
    // follows: "\x92" joined to "12" would be read as one oversized character. Reading stops at
    // the first character that does not fit, so "12.5.3" gives 12.5, but at least one digit is
    // required.
    const Case cases[] = {
        {"\xE2\x88\x92"
         "12",
         false, true, -12},  // U+2212
        {"-12", false, true, -12},
        {"- 12", false, true, -12},
        {"+ 5", false, true, 5},
        {"1,5", false, true, 1.5},
        {"1,000", false, true, 1},  // a comma is always the decimal point
        {".5", false, true, 0.5},
        {"5.", false, true, 5},
        {".", false, false, 0},
        {"-", false, false, 0},
        {"", false, false, 0},
        {"   ", false, false, 0},
        {"abc", false, false, 0},
        {"12abc", false, true, 12},
        {"12 dB", false, true, 12},
        {"12.5.3", false, true, 12.5},
        {" \t\r\n\v\f7", false, true, 7},
        {"2k", true, true, 2000},
        {"2 K", true, true, 2000},
        {"2kHz", true, true, 2000},
        {"2k", false, true, 2},
        {"\xC2\xA0"
         "5",
         false, false, 0},              // a no-break space is not white space
        {"\xE2\x88", false, false, 0},  // a cut-off minus sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The bounds are far wider than the numbers in the table, so clamping cannot hide a
        // misread value.
        const TypedNumber r = ParseTypedNumber(c.text, -1e9, 1e9, c.thousands);
        EXPECT_EQ(r.ok, c.ok);
        // On failure the value is left unchecked; the zeros in those rows are only fillers.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(r.value, c.value);
        }
    }
}

TEST(ParseTypedNumberTest, BuildsDigitByDigitAndClampsUpperBoundFirst) {
    // Exact comparison is intended: 3 * 0.1 in doubles is slightly more than the literal 0.3. A
    // reader that rounds to the nearest double would fail here, as each decimal digit must be
    // scaled by a repeated product of 0.1.
    EXPECT_EQ(ParseTypedNumber("0.3", -10, 10, false).value, 0.0 + 3 * 0.1);
    EXPECT_EQ(ParseTypedNumber("0.123", -10, 10, false).value, 0.0 + 1 * 0.1 + 2 * (0.1 * 0.1) + 3 * (0.1 * 0.1 * 0.1));
    EXPECT_DOUBLE_EQ(ParseTypedNumber("10", -80, 0, false).value, 0);
    EXPECT_DOUBLE_EQ(ParseTypedNumber("-500", -80, 0, false).value, -80);
    // min > max: the upper bound wins.
    EXPECT_DOUBLE_EQ(ParseTypedNumber("5", 3, 1, false).value, 1);
    // Far too many digits: out of range, clamped, never infinite.
    const TypedNumber huge = ParseTypedNumber(std::string(400, '9'), -80, 0, false);
    EXPECT_TRUE(huge.ok);
    EXPECT_DOUBLE_EQ(huge.value, 0);
}

TEST(ParseTypedNumberTest, ReadsOnlyTheBytesItIsGiven) {
    // Not terminated, and the bytes after the count would change the value.
    const char buffer[] = {'4', '2', '.', '5'};
    // A count of 2 must give 42; reading on past it would give 42.5.
    EXPECT_DOUBLE_EQ(ParseTypedNumber(std::string_view(buffer, 2), -100, 100, false).value, 42);
    EXPECT_FALSE(ParseTypedNumber(std::string_view(buffer, 0), -100, 100, false).ok);
    const char minus[] = {'\xE2', '\x88'};  // two of the three bytes of U+2212
    // The third byte of the minus sign lies beyond the count, so the reader must check the length
    // before comparing all three.
    EXPECT_FALSE(ParseTypedNumber(std::string_view(minus, 2), -100, 100, false).ok);
}

class SetParameterFromTextTest : public testing::EditorFixture {};

TEST_F(SetParameterFromTextTest, AppliesAsOneCompleteEditAndPushesTheResult) {
    auto* receiver = Attach(std::make_unique<testing::ProbeControl>(fw::Rect(0, 0, 10, 10), 13));
    // Another control bound through its second slot.
    auto* strip = Attach(std::make_unique<testing::ProbeControl>(fw::Rect(0, 0, 10, 10), std::vector<int>{-1, 13}));
    // Drawing first clears the dirty flags, so the flag checked at the end can only come from the
    // push.
    Render();
    // The typed text is a U+2212 minus and 45,2. The literal is split because 4 and 5 are hex
    // digits and would otherwise join the escape before them.
    ASSERT_TRUE(SetParameterFromText(*receiver, 13,
                                     "\xE2\x88\x92"
                                     "45,2",
                                     false));
    // -45.2 in "Voice Floor" (-80..0).
    EXPECT_EQ(delegate.edits.size(), 3u);
    EXPECT_EQ(delegate.edits[0].kind, testing::FakeDelegate::Edit::Kind::Begin);
    // Edits carry the normalized value: -45.2 in the range -80..0 becomes (80 - 45.2) / 80 =
    // 0.435.
    EXPECT_NEAR(delegate.edits[1].value, (80.0 - 45.2) / 80.0, 1e-12);
    EXPECT_EQ(delegate.edits[2].kind, testing::FakeDelegate::Edit::Kind::End);
    EXPECT_DOUBLE_EQ(delegate.ParamValue(13), -45.2);
    EXPECT_NEAR(receiver->GetValue(0), (80.0 - 45.2) / 80.0, 1e-12);
    EXPECT_NEAR(strip->GetValue(1), (80.0 - 45.2) / 80.0, 1e-12);
    EXPECT_DOUBLE_EQ(strip->GetValue(0), 0.0);  // the unbound slot is left alone
    EXPECT_TRUE(strip->IsDirty());
}

TEST_F(SetParameterFromTextTest, ClampsOutOfRangeAndTrueEvenWhenUnchanged) {
    auto* receiver = Attach(std::make_unique<testing::ProbeControl>(fw::Rect(0, 0, 10, 10), 13));
    EXPECT_TRUE(SetParameterFromText(*receiver, 13, "-100", false));
    EXPECT_DOUBLE_EQ(delegate.ParamValue(13), -80);
    // The typed 5 is clamped to the parameter's maximum 0, which is 1 in normalized form and
    // appears as P13=1.
    EXPECT_TRUE(SetParameterFromText(*receiver, 13, "5", false));
    EXPECT_DOUBLE_EQ(delegate.ParamValue(13), 0);
    // The parameter already holds 0, yet the call reports success and sends a full begin, value
    // and end again.
    EXPECT_TRUE(SetParameterFromText(*receiver, 13, "5", false));
    EXPECT_EQ(delegate.EditLog(), "B13 P13=0 E13 B13 P13=1 E13 B13 P13=1 E13");
}

TEST_F(SetParameterFromTextTest, FailureTouchesNothing) {
    auto* receiver = Attach(std::make_unique<testing::ProbeControl>(fw::Rect(0, 0, 10, 10), 13));
    Render();
    // The four failures differ: text without a number, a null text, a negative index and an index
    // with no parameter behind it.
    EXPECT_FALSE(SetParameterFromText(*receiver, 13, "off", false));
    EXPECT_FALSE(SetParameterFromText(*receiver, 13, nullptr, false));
    EXPECT_FALSE(SetParameterFromText(*receiver, -1, "5", false));
    EXPECT_FALSE(SetParameterFromText(*receiver, 99, "5", false));
    // Not even an empty begin and end may be sent, so text and index have to be checked before the
    // gesture opens.
    EXPECT_TRUE(delegate.edits.empty());
    EXPECT_DOUBLE_EQ(delegate.ParamValue(13), -50);
    EXPECT_FALSE(receiver->IsDirty());
}

}  // namespace
}  // namespace morvelt::controls
