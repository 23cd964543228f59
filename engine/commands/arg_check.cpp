/*
 * Checks a command's arguments against its row and schemas before they are used, and words the
 * refusal. describe_schema turns a schema into a phrase such as "a number"; check_against_schema
 * fails with such a phrase, and check_command_args puts it into a full sentence after "must be".
 * The phrases are built to be nested, so a fault deep in a list or object still reads as one
 * sentence.
 */
#include "engine/commands/arg_check.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "engine/world/json_numbers.h"
#include "json/names/suggest.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// A bound counts only as a whole, non-negative number; one that is negative, fractional or text is
// treated as not given.
std::optional<std::uint64_t> count_of(const json::Value& schema, std::string_view key) {
  const json::Value* v = schema.find(key);
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}

std::string join(std::span<const std::string> names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

}  // namespace

// Values are written as JSON, so strings keep their quotes and "1" can be told from 1.
std::vector<std::string> values_to_texts(std::span<const json::Value> values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const json::Value& v : values) out.push_back(json::to_text(v));
  return out;
}

// The text starts with a space because it is put straight after "a list": bounds 3 and 3 give " of
// 3", 2 and 4 give " of 2 to 4", and no bounds give nothing.
std::string list_count_text(const json::Value& schema) {
  if (!schema.is_object()) return {};
  std::optional<std::uint64_t> lo = count_of(schema, "minItems");
  std::optional<std::uint64_t> hi = count_of(schema, "maxItems");
  if (lo && hi) {
    if (*lo == *hi) return " of " + std::to_string(*lo);
    return " of " + std::to_string(*lo) + " to " + std::to_string(*hi);
  }
  if (hi) return " of at most " + std::to_string(*hi);
  if (lo) return " of at least " + std::to_string(*lo);
  return {};
}

std::string describe_schema(const json::Value& schema) {
  if (!schema.is_object()) return "anything";
  // An enum is listed before the type is looked at, as the values say more than "a string" would.
  if (const json::Value* e = schema.find("enum"); e && e->is_array()) {
    std::string out = "one of ";
    bool first = true;
    for (const std::string& t : values_to_texts(e->items())) {
      if (!first) out += ", ";
      out += t;
      first = false;
    }
    return out;
  }
  const json::Value* type = schema.find("type");
  std::string_view t = type && type->is_string() ? type->as_string() : std::string_view{};
  if (t == "number") return "a number";
  if (t == "string") return "a string";
  if (t == "object") return "an object";
  if (t == "integer") return "a whole number";
  if (t == "boolean") return "true or false";
  if (t != "array") return "anything";
  std::string items;
  if (const json::Value* it = schema.find("items")) items = describe_schema(*it);
  std::string count = list_count_text(schema);
  if (items.empty() || items == "anything") return "a list" + count;
  // Makes the plural by adding an s and dropping the article: "a number" becomes "numbers", so
  // with bounds 3 and 3 the result is "a list of 3 numbers".
  items += "s";
  if (items.starts_with("a ")) {
    items.erase(0, 2);
  } else if (items.starts_with("an ")) {
    items.erase(0, 3);
  }
  if (count.empty()) return "a list of " + items;
  return "a list" + count + " " + items;
}

// Success is an empty Status. A failure's message is not a sentence but the phrase for what was
// expected, which the callers build on.
Status check_against_schema(const json::Value& value, const json::Value& schema) {
  if (!schema.is_object()) return {};
  // The first alternative that fits settles it, and other keywords beside anyOf are not looked at.
  // If none fits, the phrases are joined, as in "a number or a string".
  if (const json::Value* any = schema.find("anyOf"); any && any->is_array()) {
    std::string phrases;
    for (const json::Value& alt : any->items()) {
      if (check_against_schema(value, alt)) return {};
      if (!phrases.empty()) phrases += " or ";
      phrases += describe_schema(alt);
    }
    return fail(std::move(phrases));
  }
  if (const json::Value* type = schema.find("type"); type && type->is_string()) {
    std::string_view t = type->as_string();
    // A type name not listed below leaves this true, so an unknown type refuses nothing.
    bool fits = true;
    if (t == "array") {
      fits = value.is_array();
    } else if (t == "number") {
      fits = value.is_number();
    } else if (t == "integer") {
      fits = value.is_integer();
    } else if (t == "string") {
      fits = value.is_string();
    } else if (t == "object") {
      fits = value.is_object();
    } else if (t == "boolean") {
      fits = value.is_bool();
    }
    if (!fits) return fail(describe_schema(schema));
  }
  if (const json::Value* e = schema.find("enum"); e && e->is_array()) {
    auto items = e->items();
    if (std::find(items.begin(), items.end(), value) == items.end()) return fail(describe_schema(schema));
  }
  if (value.is_array()) {
    std::optional<std::uint64_t> lo = count_of(schema, "minItems");
    std::optional<std::uint64_t> hi = count_of(schema, "maxItems");
    if ((lo && value.size() < *lo) || (hi && value.size() > *hi)) return fail(describe_schema(schema));
    if (const json::Value* items = schema.find("items")) {
      std::size_t i = 0;
      for (const json::Value& element : value.items()) {
        // Goes one level down and wraps the inner phrase: for a list of numbers, [1, "a"] fails
        // with "a list whose item 1 is a number". Items count from 0.
        if (Status p = check_against_schema(element, *items); !p) {
          return fail("a list whose item " + std::to_string(i) + " is " + p.error().message);
        }
        ++i;
      }
    }
  }
  if (value.is_object()) {
    if (const json::Value* props = schema.find("properties"); props && props->is_object()) {
      for (const json::Member& m : value.members()) {
        // A null member is treated as left out.
        if (m.value.is_null()) continue;
        const json::Value* sub = props->find(m.name());
        // Members the schema does not describe are let through; only the command's top-level names
        // are checked strictly.
        if (!sub) continue;
        if (Status p = check_against_schema(m.value, *sub); !p) {
          return fail("an object whose " + std::string(m.name()) + " is " + p.error().message);
        }
      }
    }
  }
  return {};
}

// The checks run from broad to narrow: number range, then argument names, then values. The first
// failure is returned, so a misspelt name is reported before a wrong value.
Status check_command_args(const CommandSet& commands, std::string_view command, const json::Value& args) {
  // Comes before the row lookup, so it also covers unknown commands and those that check their own
  // arguments.
  if (Status fits = check_json_numbers_fit(args); !fits) return fits;
  const CommandRow* row = commands.find(command);
  if (!row || row->own_arg_check) return {};
  // A row whose argument text holds "then any" takes free arguments, so neither names nor values
  // are checked.
  if (row->args.find("then any") != std::string_view::npos) return {};
  if (!args.is_object() || args.empty()) return {};
  const std::span<const std::string> names = commands.arg_names(*row);

  for (const json::Member& m : args.members()) {
    std::string_view key = m.name();
    // The command's own name may sit among its arguments, as in the entries of a batch.
    if (key == "cmd") continue;
    if (std::find(names.begin(), names.end(), key) != names.end()) continue;
    std::string k(key);
    std::string c(command);
    // Edit-style names sent to a marked command get a pointer to edit_file, as a near spelling
    // would not help.
    if (row->points_edits_to_edit_file &&
        (key == "old_string" || key == "new_string" || key == "edits" || key == "old" || key == "new")) {
      return fail("unknown argument " + k + " for " + c +
                  "; to change part of a file, call edit_file with path, old and new");
    }
    if (names.empty()) return fail("unknown argument " + k + "; " + c + " takes no arguments");
    std::vector<std::string_view> candidates(names.begin(), names.end());
    if (std::optional<std::string_view> near = json::closest_name(key, candidates)) {
      return fail("unknown argument " + k + " for " + c + " (did you mean " + std::string(*near) +
                  "?); known: " + join(names));
    }
    return fail("unknown argument " + k + " for " + c + "; known: " + join(names));
  }

  for (const json::Member& m : args.members()) {
    if (m.name() == "cmd" || m.value.is_null()) continue;
    // An argument without a schema is accepted with whatever value it has.
    const json::Value* schema = commands.arg_schema(command, m.name());
    if (!schema) continue;
    if (Status fits = check_against_schema(m.value, *schema); !fits) {
      // Joins the parts into one sentence, such as: x for move must be a number, not "far".
      return fail(std::string(m.name()) + " for " + std::string(command) + " must be " + fits.error().message +
                  ", not " + json::to_text(m.value));
    }
  }
  return {};
}

}  // namespace hv::engine
