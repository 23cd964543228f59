#pragma once
// What a play-test checks: values inside a command's answer named by dotted
// paths, expected values that are literals or matcher objects, the values
// that `as` keeps for later steps and the "$name" texts that read them back,
// and the shortened JSON that messages show. Pure functions over JSON.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// Values kept by `as`, by name in byte order.
using KeptValues = std::map<std::string, json::Value>;

// The value as compact JSON; past 160 characters, its first 157 and "...".
std::string answer_text(const json::Value& value);

// The value at a dotted path: "" and "." are the whole value; on an object a
// segment is a member name, on a list a decimal index with an optional "+".
// Nothing when the path does not lead anywhere.
const json::Value* lookup_value_path(const json::Value& value, std::string_view path);

// Numbers within 0.000001 of each other; lists and objects member by member;
// everything else exactly.
bool loosely_equal(const json::Value& a, const json::Value& b);

// A JSON integer of 0 or more; none for any other value.
std::optional<std::uint64_t> whole_number(const json::Value& v);

// The value as a number, or "<name> needs a number, the value is <value>".
Result<double> matcher_number(const json::Value& value, std::string_view name);

// An expected value is a literal unless it is a non-empty object whose keys
// are all matcher names. A mix of matcher names and other keys, or `within`
// without `near`, is an error.
enum class ExpectedForm { Literal, Matcher };
Result<ExpectedForm> parse_matcher(const json::Value& expected);

// A copy with every text "$<name>" replaced by the value kept under the name,
// whatever its JSON type; member names stay as they are.
Result<json::Value> substitute_kept_values(const json::Value& value, const KeptValues& kept);

// Checks each path of `check` (an object) against the answer, in path order;
// the first failure reads "<path> <message>" ("the answer <message>" for the
// empty path).
Status check_expectations(const json::Value& check, const json::Value& answer, const KeptValues& kept);

// Stores the answer's value at each path of `keep` under its name, in name
// order. A missing path fails; the names before it stay stored.
Status keep_answer_values(KeptValues& kept, const std::map<std::string, std::string>& keep,
                          const json::Value& answer);

}  // namespace hv::play
