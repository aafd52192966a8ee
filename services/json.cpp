#include "services/json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace morvelt {

namespace {

// The top value has depth 0, so nine arrays inside one another pass (the innermost empty, at depth
// 8) and a tenth is refused.
constexpr int kMaxDepth = 8;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at `at`, or -1.
long ReadHex4(const std::string& text, std::size_t at) noexcept {
    // `at` must not exceed the text's size, or this unsigned subtraction would wrap and let the
    // read run past the end; both calls have checked that beforehand.
    if (text.size() - at < 4) return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int h = HexValue(text[at + i]);
        if (h < 0) return -1;
        value = value * 16 + h;
    }
    return value;
}

void AppendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The decimal text (already checked against the JSON grammar) as a double,
// independent of the locale. A literal beyond the double range gives
// +-infinity and one below it +-0, as strtod does (from_chars reports both
// without a value, so the literal's own magnitude decides).
double ToDouble(const char* first, const char* last) noexcept {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc() && end == last) return value;
    const bool negative = *first == '-';
    const char* p = negative ? first + 1 : first;
    long long intDigits = 0;        // significant digits before the point
    long long zerosAfterPoint = 0;  // zeros between the point and the first non-zero digit
    bool nonZeroSeen = false;
    for (; p != last && IsDigit(*p); ++p) {
        if (*p != '0') nonZeroSeen = true;
        if (nonZeroSeen) ++intDigits;
    }
    if (p != last && *p == '.') {
        for (++p; p != last && IsDigit(*p); ++p) {
            if (nonZeroSeen) continue;
            if (*p == '0') ++zerosAfterPoint; else nonZeroSeen = true;
        }
    }
    long long exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool expNegative = false;
        if (p != last && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
        for (; p != last && IsDigit(*p); ++p) {
            // Further digits are dropped at this bound: the exponent stays under 10^10, so a long
            // run of digits cannot overflow it.
            if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
        }
        if (expNegative) exponent = -exponent;
    }
    // The decimal place of the leading digit: 1e999 gives 1 + 999 = 1000, hence infinity;
    // 0.001e-400 gives -400 - 2 = -402, hence zero. from_chars has already failed here, so the
    // sign of this number is enough to tell the two apart.
    const long long magnitude = intDigits > 0 ? intDigits + exponent : exponent - zerosAfterPoint;
    if (!nonZeroSeen || magnitude <= 0) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
}

}  // namespace

// The result points into `members`, so it is valid only while that vector is neither changed nor
// destroyed. In {"a":1,"a":2} the key a finds 1.
const JsonValue* JsonValue::Find(const std::string& key) const noexcept {
    if (type != JsonType::Object) return nullptr;
    for (const auto& member : members) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

void JsonReader::SkipJsonWhitespace() noexcept {
    while (position < text.size()) {
        const char c = text[position];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++position;
    }
}

// Appends to `out` without clearing it, so callers hand in an empty string; after a failure it may
// hold the part read so far. On success the cursor stands behind the closing quote.
bool JsonReader::ParseJsonString(std::string& out) {
    if (position >= text.size() || text[position] != '"') return false;
    ++position;
    while (position < text.size()) {
        const char c = text[position];
        if (c == '"') {
            ++position;
            return true;
        }
        // Raw control characters are illegal inside a JSON string. The cast matters where char is
        // signed: the bytes of multi-byte UTF-8 would otherwise be negative and be refused here.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out.push_back(c);
            ++position;
            continue;
        }
        if (text.size() - position < 2) return false;
        const char e = text[position + 1];
        position += 2;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\x08'); break;
            case 'f': out.push_back('\x0C'); break;
            case 'n': out.push_back('\x0A'); break;
            case 'r': out.push_back('\x0D'); break;
            case 't': out.push_back('\x09'); break;
            case 'u': {
                const long unit = ReadHex4(text, position);
                if (unit < 0) return false;
                position += 4;
                unsigned long cp = static_cast<unsigned long>(unit);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (text.size() - position < 6 || text[position] != '\\' || text[position + 1] != 'u') return false;
                    const long low = ReadHex4(text, position + 2);
                    // ReadHex4's -1 lies below 0xDC00, so bad hex digits are refused by the same
                    // test.
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                    position += 6;
                    cp = 0x10000 + (static_cast<unsigned long>(unit) - 0xD800) * 0x400 +
                         (static_cast<unsigned long>(low) - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return false;
                }
                AppendUtf8(out, cp);
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Skips whitespace before the value but not after it; the caller does that. `out` must be freshly
// constructed, since a branch sets just its own fields and appends to the containers. `depth` is
// the number of containers around this value.
bool JsonReader::ParseJsonValue(JsonValue& out, int depth) {
    if (depth > kMaxDepth) return false;
    SkipJsonWhitespace();
    if (position >= text.size()) return false;
    const char c = text[position];
    auto literal = [&](const char* word, std::size_t length) {
        // What follows the word is not looked at: "truex" succeeds here with the cursor on x, and
        // the caller, expecting a separator, a closing bracket or the end of the text, refuses it.
        if (text.size() - position < length || text.compare(position, length, word) != 0) return false;
        position += length;
        return true;
    };
    switch (c) {
        case '"':
            out.type = JsonType::String;
            return ParseJsonString(out.text);
        case '[': {
            out.type = JsonType::Array;
            ++position;
            SkipJsonWhitespace();
            // The empty array is taken here because the loop below demands an element after the
            // bracket and after each comma, which is also what refuses [1,].
            if (position < text.size() && text[position] == ']') {
                ++position;
                return true;
            }
            for (;;) {
                JsonValue element;
                if (!ParseJsonValue(element, depth + 1)) return false;
                out.items.push_back(std::move(element));
                SkipJsonWhitespace();
                if (position >= text.size()) return false;
                const char next = text[position++];
                if (next == ']') return true;
                if (next != ',') return false;
            }
        }
        case '{': {
            out.type = JsonType::Object;
            ++position;
            SkipJsonWhitespace();
            if (position < text.size() && text[position] == '}') {
                ++position;
                return true;
            }
            for (;;) {
                SkipJsonWhitespace();
                std::string key;
                if (!ParseJsonString(key)) return false;
                SkipJsonWhitespace();
                if (position >= text.size() || text[position] != ':') return false;
                ++position;
                JsonValue value;
                if (!ParseJsonValue(value, depth + 1)) return false;
                out.members.emplace_back(std::move(key), std::move(value));
                SkipJsonWhitespace();
                if (position >= text.size()) return false;
                const char next = text[position++];
                if (next == '}') return true;
                if (next != ',') return false;
            }
        }
        case 't':
            out.type = JsonType::Bool;
            out.boolean = true;
            return literal("true", 4);
        case 'f':
            out.type = JsonType::Bool;
            out.boolean = false;
            return literal("false", 5);
        case 'n':
            out.type = JsonType::Null;
            return literal("null", 4);
        default: break;
    }
    const std::size_t start = position;
    if (text[position] == '-') ++position;
    if (position >= text.size() || !IsDigit(text[position])) return false;
    // A leading zero stands alone: for 012 the cursor stops at the 1, and the caller refuses the
    // rest.
    if (text[position] == '0') {
        ++position;
    } else {
        while (position < text.size() && IsDigit(text[position])) ++position;
    }
    if (position < text.size() && text[position] == '.') {
        ++position;
        // from_chars would accept "1.", so the digit JSON requires after the point has to be
        // checked here.
        if (position >= text.size() || !IsDigit(text[position])) return false;
        while (position < text.size() && IsDigit(text[position])) ++position;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
        if (position >= text.size() || !IsDigit(text[position])) return false;
        while (position < text.size() && IsDigit(text[position])) ++position;
    }
    out.type = JsonType::Number;
    out.number = ToDouble(text.data() + start, text.data() + position);
    return true;
}

std::optional<JsonValue> ParseJson(const std::string& text) {
    JsonReader reader{text};
    JsonValue value;
    if (!reader.ParseJsonValue(value, 0)) return std::nullopt;
    reader.SkipJsonWhitespace();
    // Anything left after the value is an error: "1 2" stops at position 2 of 3.
    if (reader.position != text.size()) return std::nullopt;
    return value;
}

// Bytes from 0x7F up are copied unchanged, so UTF-8 stays as it is and ParseJsonString restores
// the same bytes.
std::string QuoteJsonString(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[b >> 4]);
                    out.push_back(kHex[b & 0x0F]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace morvelt
