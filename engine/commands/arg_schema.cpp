/*
 * Builds the JSON schemas of command arguments from a compact text notation. The small builders
 * make single schemas; parse_arg_shape and parse_single call each other to read nested shapes and
 * compose those builders. read_arg_schemas runs this over the generic rows and then the command
 * rows, adds descriptions from the notes, and last fills in arguments that borrow another
 * command's schema. A bad row does not stop the reading: it is recorded as a problem and the rest
 * goes on.
 */
#include "engine/commands/arg_schema.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hv::engine {

// Takes the schema by value, so the caller's own copy stays as it was. An empty text leaves a
// description that is already set.
json::Value with_description(json::Value schema, std::string_view text) {
  if (!text.empty()) schema.set("description", text);
  return schema;
}

namespace {

json::Value typed(std::string_view type, std::string_view description) {
  json::Value s = json::Value::object();
  s.set("type", type);
  return with_description(std::move(s), description);
}

// Equal minimum and maximum make the length exact: a count of 3 accepts neither two numbers nor
// four.
json::Value sized_numbers(std::size_t count, std::string_view description) {
  json::Value s = typed("array", description);
  s.set("items", number_schema());
  s.set("minItems", count);
  s.set("maxItems", count);
  return s;
}

}  // namespace

json::Value bool_schema(std::string_view description) { return typed("boolean", description); }
json::Value string_schema(std::string_view description) { return typed("string", description); }
json::Value number_schema(std::string_view description) { return typed("number", description); }
json::Value integer_schema(std::string_view description) { return typed("integer", description); }
json::Value object_schema(std::string_view description) { return typed("object", description); }
json::Value any_schema(std::string_view description) { return with_description(json::Value::object(), description); }
json::Value vec3_schema(std::string_view description) { return sized_numbers(3, description); }

// The description goes on the outer object, beside anyOf, because the two alternatives carry their
// own.
json::Value color_schema(std::string_view description) {
  json::Value alternatives = json::Value::array();
  alternatives.push_back(string_schema("\"#rrggbb\""));
  alternatives.push_back(vec3_schema("sRGB 0 to 1"));
  json::Value s = json::Value::object();
  s.set("anyOf", std::move(alternatives));
  return with_description(std::move(s), description);
}

json::Value enum_schema(std::span<const std::string_view> choices, std::string_view description) {
  json::Value s = typed("string", description);
  json::Value list = json::Value::array();
  for (std::string_view c : choices) list.push_back(json::Value(c));
  s.set("enum", std::move(list));
  return s;
}

json::Value list_schema(json::Value items, std::string_view description) {
  json::Value s = typed("array", description);
  s.set("items", std::move(items));
  return s;
}

namespace {

// Layer 3: what an argument name means whatever the command.
struct DefaultRow {
  // Comma-separated argument names that share this row.
  std::string_view args;
  // In the notation of parse_arg_shape. default_row's caller also compares it as plain text with a
  // command's shape.
  std::string_view shape;
  // The description used when a command's notes give none; empty for no description.
  std::string_view text;
};

// Each name stands in one row. Were a name repeated, its first row would win, both in default_row
// and in the defaults map.
constexpr DefaultRow kDefaults[] = {
    {"ambient, bloom, bounce, exposure, fog, fog_falloff, fog_height, fog_sun, friction, metallic, roughness, "
     "shadow_distance, sun_intensity",
     "num", ""},
    {"color, fog_color, sky_horizon, sky_top, sun_color", "colour", ""},
    {"id", "int", "Entity id"},
    {"ids", "list of int", "Entity ids"},
    {"limit, tag", "int", ""},
    {"look_at, position", "vec3", "Meters"},
    {"mesh, name", "str", ""},
    {"path", "str", "A path inside the game folder"},
    {"terra", "bool", "false hides what Terra made; true shows only that"},
    {"visible", "bool", ""},
};


// Strips the space character only; tabs and line breaks stay.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits at `sep` outside brackets.
std::vector<std::string_view> split_top(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  // All three kinds of bracket share one count, so a separator is seen only where every bracket
  // before it is closed. In "enum(a, b), c" the first comma is skipped and the second splits.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') --depth;
    if (depth == 0 && s.compare(i, sep.size(), sep) == 0) {
      parts.push_back(s.substr(start, i - start));
      start = i + sep.size();
      // The loop's ++i then lands on the first character after the separator. For "a | b" split at
      // " | ", the match at 1 sets start to 4 and i to 3, and the next character read is the b at
      // 4.
      i = start - 1;
    }
  }
  // The tail is added even when empty, so the result has at least one part: a text without
  // separators comes back whole, and an empty text as one empty part.
  parts.push_back(s.substr(start));
  return parts;
}

// The names of a comma-separated list, trimmed.
std::vector<std::string_view> split_names(std::string_view list) {
  std::vector<std::string_view> names;
  for (std::string_view n : split_top(list, ",")) names.push_back(trim_spaces(n));
  return names;
}

// Reads one alternative, after parse_arg_shape has split at " | ". A list therefore binds tighter
// than the bar: "list of num | str" is a list of numbers or a string, not a list of either.
Result<json::Value> parse_single(std::string_view text) {
  text = trim_spaces(text);
  if (text == "bool") return bool_schema();
  if (text == "str") return string_schema();
  if (text == "num") return number_schema();
  if (text == "int") return integer_schema();
  if (text == "obj") return object_schema();
  if (text == "any") return any_schema();
  if (text == "vec3") return vec3_schema();
  if (text == "pair") return sized_numbers(2, {});
  if (text == "colour") return color_schema();
  if (text == "const false") {
    json::Value s = json::Value::object();
    s.set("const", false);
    return s;
  }
  if (text.starts_with("list of ")) {
    std::string_view rest = text.substr(8);
    // The suffix belongs to the outermost list, as it is cut off before the items are read: "list
    // of list of int 1.." needs one inner list, which may itself be empty.
    bool at_least_one = rest.ends_with(" 1..");
    if (at_least_one) rest.remove_suffix(4);
    Result<json::Value> items = parse_single(rest);
    if (!items) return items;
    json::Value s = list_schema(std::move(*items));
    if (at_least_one) s.set("minItems", 1);
    return s;
  }
  if (text.starts_with("enum(") && text.ends_with(")")) {
    std::vector<std::string_view> choices;
    // Drops the 5 characters of "enum(" and the closing bracket: "enum(a, b)" has 10 characters,
    // so 4 are kept, "a, b".
    for (std::string_view c : split_top(text.substr(5, text.size() - 6), ", ")) choices.push_back(trim_spaces(c));
    return enum_schema(choices);
  }
  if (text.starts_with("obj{")) {
    // The last brace is the one that closes this object; those of nested objects come earlier and
    // stay inside the member text.
    const std::size_t close = text.rfind('}');
    if (close == std::string_view::npos) return fail("\"" + std::string(text) + "\" has no closing }");
    json::Value props = json::Value::object();
    for (std::string_view member : split_top(text.substr(4, close - 4), ", ")) {
      member = trim_spaces(member);
      // The first space ends the name and the rest is the shape, spaces included: "ids list of
      // int" is the member ids. "obj{}" fails here, since its one empty member has no space; plain
      // "obj" is the form without members.
      const std::size_t space = member.find(' ');
      if (space == std::string_view::npos) return fail("member \"" + std::string(member) + "\" has no shape");
      // Goes back through parse_arg_shape, so a member may have alternatives or be an object with
      // its own required name.
      Result<json::Value> shape = parse_arg_shape(member.substr(space + 1));
      if (!shape) return shape;
      props.set(member.substr(0, space), std::move(*shape));
    }
    json::Value s = object_schema();
    s.set("properties", std::move(props));
    const std::string_view tail = trim_spaces(text.substr(close + 1));
    if (tail.starts_with("required ")) {
      json::Value required = json::Value::array();
      // Everything after "required " becomes one name; it is not looked up among the properties.
      required.push_back(json::Value(trim_spaces(tail.substr(9))));
      s.set("required", std::move(required));
    } else if (!tail.empty()) {
      return fail("unknown words \"" + std::string(tail) + "\" after an object shape");
    }
    return s;
  }
  return fail("unknown shape \"" + std::string(text) + "\"");
}

// The schema a path step leads to: a property of the object (or of the
// object alternative of an anyOf), or the items of a list.
json::Value* step_into(json::Value& schema, std::string_view step) {
  // "[]" is looked up on this schema alone; the alternatives of an anyOf are not searched for it.
  if (step == "[]") return schema.find("items");
  // An object with properties settles the step, found or not. For an anyOf, the first alternative
  // that has the step is taken. The pointer leads into the schema, so a change through it changes
  // the schema itself.
  if (json::Value* props = schema.find("properties")) return props->find(step);
  if (json::Value* any = schema.find("anyOf")) {
    for (json::Value& alt : any->items()) {
      if (json::Value* found = step_into(alt, step)) return found;
    }
  }
  return nullptr;
}

// Sets the description at "light.angle", "effects[]", "parts[].seed"; fails
// when the path leads nowhere.
Status describe_path(json::Value& schema, std::string_view path, std::string_view text) {
  // Walks down one step at a time. For "[].seed" it goes to the items, skips the dot, then goes to
  // the property seed; a step that is not found ends the loop with a null pointer.
  json::Value* at = &schema;
  // Kept for the message, because path is eaten up during the walk.
  const std::string_view whole = path;
  while (!path.empty() && at) {
    if (path.starts_with("[]")) {
      at = step_into(*at, "[]");
      path.remove_prefix(2);
    } else if (path.starts_with(".")) {
      path.remove_prefix(1);
    } else {
      std::size_t end = path.find_first_of(".[");
      at = step_into(*at, path.substr(0, end));
      path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
    }
  }
  if (!at) return fail("no member at \"" + std::string(whole) + "\"");
  at->set("description", text);
  return {};
}



// Every schema of the tables, built once: rows by command and argument,
// the generic rows by argument, and what went wrong reading the rows.
const DefaultRow* default_row(std::string_view arg) {
  // Finds the generic row that lists this argument name, or null. The pointer leads into the
  // constant table, so it stays valid.
  for (const DefaultRow& d : kDefaults) {
    for (std::string_view n : split_names(d.args)) {
      if (n == arg) return &d;
    }
  }
  return nullptr;
}

// One "<names>: <shape>" piece of a row's shapes, or one "<path>: <text>"
// line of its notes.
struct Piece {
  // Both fields are views into the row's text. A piece without ": " has all its text in names and
  // an empty rest.
  std::string_view names;
  std::string_view rest;
};

std::vector<Piece> split_pieces(std::string_view text, std::string_view sep) {
  std::vector<Piece> out;
  // Without this, splitting an empty text would give one empty piece, which would then be reported
  // as having no shape.
  if (text.empty()) return out;
  // Shapes nest brackets; notes are prose, one per line.
  std::vector<std::string_view> parts;
  // Lines are cut without counting brackets: an unclosed "(" in one note would otherwise swallow
  // the notes after it.
  if (sep == "\n") {
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('\n', start);
      parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  } else {
    parts = split_top(text, sep);
  }
  for (std::string_view part : parts) {
    // Only the first ": " divides the piece, so a note's text may hold more of them: "a: b: c"
    // gives a and "b: c".
    const std::size_t colon = part.find(": ");
    if (colon == std::string_view::npos) {
      out.push_back({trim_spaces(part), {}});
    } else {
      out.push_back({trim_spaces(part.substr(0, colon)), trim_spaces(part.substr(colon + 2))});
    }
  }
  return out;
}

}  // namespace

// The keys of the result are views into the rows' text and the constant table, not copies, so the
// rows' text must outlive the result.
ArgSchemas read_arg_schemas(std::span<const CommandRow* const> rows) {
  ArgSchemas t;
  auto problem = [&](std::string_view command, std::string_view arg, const Error& e) {
    t.problems.push_back(std::string(command) + " " + std::string(arg) + ": " + e.message);
  };
  for (const DefaultRow& d : kDefaults) {
    Result<json::Value> shape = parse_arg_shape(d.shape);
    if (!shape) {
      problem("(any command)", d.args, shape.error());
      continue;
    }
    for (std::string_view arg : split_names(d.args)) t.defaults.try_emplace(arg, with_description(*shape, d.text));
  }
  // Sized once up front, so commands[i] belongs to rows[i] even when the row has no arguments, and
  // references to the maps stay valid during the loops.
  t.commands.resize(rows.size());
  // Rows that borrow another command's schema ("@model.parts") follow once
  // every other row is read.
  struct Borrowed {
    std::size_t command;
    std::string_view arg, ref;
  };
  std::vector<Borrowed> borrowed;
  std::unordered_map<std::string_view, std::size_t> index;
  // If two rows share a command name, a borrowed reference to that name leads to the first.
  for (std::size_t i = 0; i < rows.size(); ++i) index.try_emplace(rows[i]->name, i);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CommandRow& row = *rows[i];
    auto& args = t.commands[i];
    const std::vector<Piece> notes = split_pieces(row.notes, "\n");
    for (const Piece& piece : split_pieces(row.shapes, "; ")) {
      if (piece.rest.empty()) {
        problem(row.name, piece.names, Error{"has no shape"});
        continue;
      }
      for (std::string_view arg : split_names(piece.names)) {
        // The first shape given to a name stands and a later one is passed over: "a, b: num; a:
        // str" leaves a as a number.
        if (args.contains(arg)) continue;
        if (piece.rest.starts_with("@")) {
          borrowed.push_back({i, arg, piece.rest.substr(1)});
          // A null schema holds the place until the last loop. It keeps a later shape from taking
          // the name and lets the check of the notes below find it. Notes are not applied to a
          // borrowed argument; it gets the source's descriptions with the copy.
          args.emplace(arg, json::Value());
          continue;
        }
        // Parsed anew for each name, so names that share a shape can be described separately.
        Result<json::Value> schema = parse_arg_shape(piece.rest);
        if (!schema) {
          problem(row.name, arg, schema.error());
          continue;
        }
        bool described = false;
        for (const Piece& note : notes) {
          for (std::string_view n : split_names(note.names)) {
            if (n != arg) continue;
            schema->set("description", note.rest);
            described = true;
          }
        }
        if (!described) {
          // The generic text is used only when the shape is spelled the same as in the generic
          // row: "id: int" gets "Entity id", while "id: str" stays without a description.
          if (const DefaultRow* d = default_row(arg); d && !d->text.empty() && piece.rest == d->shape)
            schema->set("description", d->text);
        }
        // Descriptions of members and items: "<arg>.member", "<arg>[]...".
        for (const Piece& note : notes) {
          const std::string_view path = note.names;
          // A shared prefix is not enough: for the argument fog, "fog.color" is a member path but
          // "fog_color" is another argument. The length test comes first so that the character
          // after the name exists. The note's names are not split here, so each such note
          // describes one path.
          if (path.size() <= arg.size() || !path.starts_with(arg) ||
              (path[arg.size()] != '.' && path[arg.size()] != '['))
            continue;
          if (Status s = describe_path(*schema, path.substr(arg.size()), note.rest); !s)
            problem(row.name, arg, s.error());
        }
        args.emplace(arg, std::move(*schema));
      }
    }
    // A description of an argument that no shape is given for is lost.
    for (const Piece& note : notes) {
      for (const std::string_view name : split_names(note.names)) {
        // Cuts a path to its argument: "parts[].seed" is looked up as "parts". An argument whose
        // shape failed to parse was never entered, so its notes are reported here as well.
        if (!args.contains(name.substr(0, name.find_first_of(".["))))
          problem(row.name, name, Error{"no row gives it a shape"});
      }
    }
  }
  // Resolved in the order found. Borrowing from an argument that is itself borrowed works only if
  // that one was filled in earlier; otherwise its null placeholder counts as no schema.
  for (const Borrowed& b : borrowed) {
    const json::Value* source = nullptr;
    if (const std::size_t dot = b.ref.find('.'); dot != std::string_view::npos) {
      if (auto c = index.find(b.ref.substr(0, dot)); c != index.end()) {
        const auto& args = t.commands[c->second];
        if (auto a = args.find(b.ref.substr(dot + 1)); a != args.end() && !a->second.is_null()) source = &a->second;
      }
    }
    if (!source) {
      problem(rows[b.command]->name, b.arg, Error{"\"@" + std::string(b.ref) + "\" names no schema"});
      // Removes the placeholder, so that no null schema is left in the result.
      t.commands[b.command].erase(b.arg);
      continue;
    }
    t.commands[b.command][b.arg] = *source;
  }
  return t;
}

// A single alternative comes back bare; two or more are wrapped in anyOf, so "num | vec3" accepts
// a number or three numbers. One bad alternative fails the whole shape. Bars inside brackets are
// left to the nested calls.
Result<json::Value> parse_arg_shape(std::string_view text) {
  const std::vector<std::string_view> alternatives = split_top(text, " | ");
  if (alternatives.size() == 1) return parse_single(alternatives[0]);
  json::Value list = json::Value::array();
  for (std::string_view a : alternatives) {
    Result<json::Value> one = parse_single(a);
    if (!one) return one;
    list.push_back(std::move(*one));
  }
  json::Value s = json::Value::object();
  s.set("anyOf", std::move(list));
  return s;
}

}  // namespace hv::engine
