#pragma once
// The reader messages, shared by every record reader and by hand-written
// readers that want the same words.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "json/value/scalar.h"
#include "json/value/value.h"

namespace hv::json {

class TextReader;

// Value readers name a null "null". A value that was held aside before its
// kind was known (an internally tagged record's members) names it "unit
// value" and reports a too-long list as "expected <n> elements in sequence".
enum class Dialect : unsigned char { Value, Buffered };

// {found}: "null", "boolean `true`", "integer `-3`", "floating point `1.0`",
// "string \"a\"", "sequence", "map".
std::string found(const Value& v, Dialect dialect = Dialect::Value);
std::string found(const Scalar& s, Dialect dialect = Dialect::Value);

std::string invalid_type(std::string_view found_text, std::string_view expected);
std::string invalid_value(std::string_view found_text, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string untagged_mismatch(std::string_view type_name);

// Fails `in` with "invalid type: <found>, expected <expected>" for the value
// met there, which is read for the message (a container is not). False, so
// a reader can `return fail_invalid_type(in, ...)`.
bool fail_invalid_type(TextReader& in, std::string_view expected, Dialect dialect);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"; the words before them are the
// caller's. Empty lists have their own sentences below.
std::string expected_names(std::span<const std::string_view> names);
// "unknown field `x`, expected one of `a`, `b`" / "..., there are no fields".
std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
std::string unknown_field(std::string_view key, std::initializer_list<std::string_view> names);
// "unknown variant `x`, expected `a` or `b`" / "..., there are no variants".
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> names);

}  // namespace hv::json
