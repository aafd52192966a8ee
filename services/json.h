#pragma once

// A small, strict JSON reader and a string writer for the update check's feed
// and cache. The reader accepts exactly one value with optional surrounding
// whitespace, nests at most 8 levels below the top value, turns escapes into
// UTF-8 and keeps object members (duplicates included) in document order.
// Every error gives an empty result.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvelt {

enum class JsonType : std::int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct JsonValue {
    JsonType type = JsonType::Null;
    bool boolean = false;
    // May be +-infinity for a literal beyond the double range (1e999); an
    // underflowing literal reads as 0 or the nearest subnormal.
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The value of the first member whose key equals `key` byte for byte;
    // null when this is not an Object or no member matches.
    const JsonValue* Find(const std::string& key) const noexcept;
};

// Parses the whole text; empty on any error. Bounded recursion (the nesting
// limit), so hostile input cannot exhaust the stack. Memory exhaustion
// throws std::bad_alloc.
std::optional<JsonValue> ParseJson(const std::string& text);

// `s` as a JSON string literal, double quotes included.
std::string QuoteJsonString(const std::string& s);

// The parse cursor of one ParseJson call.
struct JsonReader {
    const std::string& text;
    std::size_t position = 0;

    bool ParseJsonValue(JsonValue& out, int depth);
    void SkipJsonWhitespace() noexcept;
    bool ParseJsonString(std::string& out);
};

}  // namespace morvelt
