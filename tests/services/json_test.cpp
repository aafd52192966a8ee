#include "services/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <random>
#include <string>

namespace morvelt {
namespace {

std::string Nested(int depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonReader, AcceptsAndRejectsTheGrammar) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"", false}, {" \t\r\n", false}, {" 7 ", true}, {"7 x", false}, {"[1,]", false}, {"[1 2]", false},
        {"{\"a\":1,}", false}, {"{a:1}", false}, {"{\"a\" 1}", false}, {"[01]", false}, {"01", false},
        {"[]", true}, {"{}", true}, {"{ }", true}, {"[ ]", true}, {"-0", true}, {"0.5", true}, {"1e5", true},
        {"1E+5", true}, {"-12.25e-3", true}, {"-", false}, {"+1", false}, {".5", false}, {"1.", false},
        {"1e", false}, {"1e+", false}, {"TRUE", false}, {"nul", false}, {"truex", false}, {"tru", false},
        {"fals", false}, {"n", false}, {"true", true}, {"false", true}, {"null", true}, {"Infinity", false},
        {"NaN", false}, {"0x10", false}, {"\"a\tb\"", false}, {"\"a\nb\"", false}, {"\"\\x\"", false},
        {"\"abc", false}, {"\"\\", false}, {"[1,2", false}, {"{\"a\":1", false}, {"{\"a\":", false},
        {"{\"a\"", false}, {"[,1]", false}, {"\"\\u12\"", false}, {"\"\\u12G4\"", false}, {"1 2", false},
        {"{} {}", false}, {"\xEF\xBB\xBF{}", false}, {"\f1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseJson(c.text).has_value(), c.ok) << "text: " << c.text;
    }
}

TEST(JsonReader, NestingLimitIsExact) {
    EXPECT_TRUE(ParseJson(Nested(9, "")));
    EXPECT_FALSE(ParseJson(Nested(10, "")));
    EXPECT_TRUE(ParseJson(Nested(8, "1")));
    EXPECT_FALSE(ParseJson(Nested(9, "1")));
    std::string objects;
    for (int i = 0; i < 8; ++i) objects += "{\"k\":";
    EXPECT_TRUE(ParseJson(objects + "{}" + std::string(8, '}')));
    EXPECT_FALSE(ParseJson(objects + "{\"k\":1}" + std::string(8, '}')));
    // Far beyond the limit: refused without deep recursion.
    EXPECT_FALSE(ParseJson(std::string(100000, '[')));
}

TEST(JsonReader, BuildsTheTreeInDocumentOrder) {
    const auto v = ParseJson(R"( {"k":1, "list":[true,false,null,"s",-2.5], "k":2, "o":{}} )");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->type, JsonType::Object);
    ASSERT_EQ(v->members.size(), 4u);
    EXPECT_EQ(v->members[0].first, "k");
    EXPECT_EQ(v->members[2].first, "k");
    EXPECT_EQ(v->members[2].second.number, 2.0);
    ASSERT_NE(v->Find("k"), nullptr);
    EXPECT_EQ(v->Find("k")->number, 1.0);
    EXPECT_EQ(v->Find("K"), nullptr);
    EXPECT_EQ(v->Find("k\0"), v->Find("k"));
    const JsonValue* list = v->Find("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 5u);
    EXPECT_EQ(list->items[0].type, JsonType::Bool);
    EXPECT_TRUE(list->items[0].boolean);
    EXPECT_FALSE(list->items[1].boolean);
    EXPECT_EQ(list->items[2].type, JsonType::Null);
    EXPECT_EQ(list->items[3].text, "s");
    EXPECT_EQ(list->items[4].number, -2.5);
    EXPECT_EQ(list->Find("k"), nullptr);  // not an object
    EXPECT_EQ(v->Find("o")->type, JsonType::Object);
}

TEST(JsonReader, StringEscapesBecomeUtf8) {
    struct Case {
        const char* text;
        std::string bytes;  // empty with ok false: must fail
        bool ok;
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9", true},
        {R"("\u00E9")", "\xC3\xA9", true},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", true},
        {R"("\u20ac")", "\xE2\x82\xAC", true},
        {R"("\u0041")", "A", true},
        {R"("\u0000")", std::string(1, '\0'), true},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t", true},
        {"\"caf\xC3\xA9 \xFF\"", "caf\xC3\xA9 \xFF", true},
        {R"("\ud83d")", "", false},
        {R"("\ude00")", "", false},
        {R"("\ud83dx")", "", false},
        {R"("\ud83d\u0041")", "", false},
        {R"("\ud83d\ud83d")", "", false},
        {R"("\ud83d\ude0")", "", false},
    };
    for (const Case& c : cases) {
        const auto v = ParseJson(c.text);
        ASSERT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v->type, JsonType::String);
            EXPECT_EQ(v->text, c.bytes) << c.text;
        }
    }
}

TEST(JsonReader, NumbersIgnoreTheLocaleAndSaturateOutOfRange) {
    // A global locale whose decimal separator is a comma changes nothing.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed
    const auto small = ParseJson("-12.25e-3");
    const auto comma = ParseJson("1,5");
    std::setlocale(LC_NUMERIC, previousC.c_str());
    std::locale::global(previous);
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->number, -0.01225);
    EXPECT_FALSE(comma);

    const auto big = ParseJson("[1e999,-1e999,1e-999,-1e-999,0e999999999999,123456789012345678901234567890]");
    ASSERT_TRUE(big);
    EXPECT_TRUE(std::isinf(big->items[0].number) && big->items[0].number > 0);
    EXPECT_TRUE(std::isinf(big->items[1].number) && big->items[1].number < 0);
    EXPECT_EQ(big->items[2].number, 0.0);
    EXPECT_EQ(big->items[3].number, 0.0);
    EXPECT_TRUE(std::signbit(big->items[3].number));
    EXPECT_EQ(big->items[4].number, 0.0);
    EXPECT_DOUBLE_EQ(big->items[5].number, 1.2345678901234568e29);
    const auto neg0 = ParseJson("-0");
    ASSERT_TRUE(neg0);
    EXPECT_TRUE(std::signbit(neg0->number));
}

TEST(JsonWriter, QuotesEveryByteSoItReadsBack) {
    EXPECT_EQ(QuoteJsonString(""), "\"\"");
    EXPECT_EQ(QuoteJsonString("\x01"), "\"\\u0001\"");
    EXPECT_EQ(QuoteJsonString("\x08"), "\"\\u0008\"");
    EXPECT_EQ(QuoteJsonString("\x1f"), "\"\\u001f\"");
    EXPECT_EQ(QuoteJsonString("\t"), "\"\\t\"");
    EXPECT_EQ(QuoteJsonString("a\"b\\c\nd\re/f\x7F\xC3\xA9"), "\"a\\\"b\\\\c\\nd\\re/f\x7F\xC3\xA9\"");
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const auto back = ParseJson(QuoteJsonString(all));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, all);
}

// Random mutations of valid documents, and random bytes: the reader either
// refuses or builds a tree; whatever it builds, a parse of the quoted string
// of the input reads the input back.
TEST(JsonReader, SeededFuzzNeverMisbehaves) {
    const std::string seeds[] = {
        R"({"quelmar":{"version":"0.14.0","page":"/download/quelmar"},"other":[1,2.5e3,true,null]})",
        R"({"version":1,"checked_at":1700000000,"feed":"{\"a\":\"\\u00e9\\ud83d\\ude00\"}"})",
        R"([[[[[[[[[]]]]]]]]])",
        R"("\u0041\n\t\\\"")",
    };
    const char alphabet[] = "{}[]\":,\\/ tfnrue0123456789.-+Eeu\x01\x7F\xC3\xA9\xFF" "abcdD8";
    std::mt19937 rng(20261229);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[round % 4];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
                case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        if (round % 10 == 0) {
            text.assign(rng() % 64, '\0');
            for (char& c : text) c = static_cast<char>(rng());
        }
        if (ParseJson(text)) ++parsed;
        const auto quoted = ParseJson(QuoteJsonString(text));
        ASSERT_TRUE(quoted);
        ASSERT_EQ(quoted->text, text);
    }
    EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace morvelt
