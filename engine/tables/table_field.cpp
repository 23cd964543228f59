// Field declarations of data tables and the check of one value against one.

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/tables/table_file.h"
#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "json/text/quote.h"
#include "platform/fs/inside.h"

namespace hv::engine {
namespace {

constexpr std::string_view kOptionKeys[] = {"type", "min", "max", "values", "of", "default", "optional"};

// "expected an int, got string \"12\"".
std::string type_mismatch(std::string_view expected, const json::Value& v) {
  std::string got;
  switch (v.kind()) {
    case json::Kind::Null: got = "null"; break;
    case json::Kind::Bool: got = v.as_bool() ? "bool true" : "bool false"; break;
    case json::Kind::PosInt:
    case json::Kind::NegInt:
    case json::Kind::Float: got = "number " + json::to_text(v); break;
    case json::Kind::String: got = "string " + json::json_quote(v.as_string()); break;
    case json::Kind::Array: got = "an array"; break;
    case json::Kind::Object: got = "an object"; break;
  }
  return "expected " + std::string(expected) + ", got " + got;
}

Status check_bounds(const FieldDef& f, std::string_view label, double v) {
  if (f.min && v < *f.min)
    return fail(std::string(label) + " " + json::format_plain(v) + " is below the minimum " + json::format_plain(*f.min));
  if (f.max && v > *f.max)
    return fail(std::string(label) + " " + json::format_plain(v) + " is above the maximum " + json::format_plain(*f.max));
  return {};
}

bool is_int64(const json::Value& v) {
  if (v.kind() == json::Kind::NegInt) return true;
  return v.kind() == json::Kind::PosInt && v.number().u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

std::optional<FieldKind> kind_named(std::string_view name) {
  static constexpr std::pair<std::string_view, FieldKind> kNames[] = {
      {"string", FieldKind::String}, {"int", FieldKind::Int},     {"number", FieldKind::Number},
      {"bool", FieldKind::Bool},     {"enum", FieldKind::Enum},   {"list", FieldKind::List},
      {"image", FieldKind::Image},   {"model", FieldKind::Model}, {"sound", FieldKind::Sound},
      {"text", FieldKind::Text},
  };
  for (const auto& [n, k] : kNames)
    if (n == name) return k;
  if (name.size() > 4 && name.starts_with("ref:")) return FieldKind::Ref;
  return std::nullopt;
}

Result<std::optional<double>> read_bound(const json::Value& decl, std::string_view key, FieldKind kind) {
  const json::Value* v = decl.find(key);
  if (!v) return std::optional<double>();
  const std::string quoted = "\"" + std::string(key) + "\"";
  if (kind != FieldKind::Int && kind != FieldKind::Number && kind != FieldKind::List)
    return fail(quoted + " only applies to int, number and list");
  if (!v->is_number()) return fail(quoted + " is a number");
  return std::optional<double>(v->as_double());
}

}  // namespace

bool FieldType::operator==(const FieldType& o) const {
  if (kind != o.kind || values != o.values || table != o.table) return false;
  if (!item || !o.item) return item == o.item;
  return *item == *o.item;
}

std::string field_type_name(const FieldType& type) {
  switch (type.kind) {
    case FieldKind::String: return "string";
    case FieldKind::Int: return "int";
    case FieldKind::Number: return "number";
    case FieldKind::Bool: return "bool";
    case FieldKind::Enum: {
      std::string out = "enum(";
      for (std::size_t i = 0; i < type.values.size(); ++i) {
        if (i > 0) out += '|';
        out += type.values[i];
      }
      return out + ")";
    }
    case FieldKind::Ref: return "ref:" + type.table;
    case FieldKind::List: return "list of " + (type.item ? field_type_name(type.item->type) : std::string("string"));
    case FieldKind::Image: return "image";
    case FieldKind::Model: return "model";
    case FieldKind::Sound: return "sound";
    case FieldKind::Text: return "text";
  }
  return "string";
}

Result<FieldDef> parse_table_field(const json::Value& decl) {
  if (!decl.is_string() && !decl.is_object()) return fail("a field is a type string or an object with \"type\"");
  const bool long_form = decl.is_object();
  std::string_view type_name;
  if (long_form) {
    for (const json::Member& m : decl.members()) {
      bool known = false;
      for (std::string_view k : kOptionKeys) known = known || k == m.name();
      if (!known)
        return fail("unknown key " + json::quote(m.name()) +
                    "; a field has type, min, max, values, of, default, optional");
    }
    const json::Value* type = decl.find("type");
    if (!type || !type->is_string()) return fail("a field object needs a \"type\" string");
    type_name = type->as_string();
  } else {
    type_name = decl.as_string();
  }

  FieldDef f;
  std::optional<FieldKind> kind = kind_named(type_name);
  if (!kind)
    return fail("unknown type " + json::quote(type_name) +
                "; use string, int, number, bool, enum, ref:<table>, list, image, model, sound or text");
  f.type.kind = *kind;
  if (*kind == FieldKind::Ref) f.type.table = std::string(type_name.substr(4));
  if (*kind == FieldKind::Enum) {
    const json::Value* values = long_form ? decl.find("values") : nullptr;
    if (!values) return fail("enum needs \"values\"");
    if (!values->is_array()) return fail("\"values\" is an array of strings");
    for (const json::Value& v : values->items()) {
      if (!v.is_string()) return fail("\"values\" is an array of strings");
      f.type.values.emplace_back(v.as_string());
    }
    if (f.type.values.empty()) return fail("enum needs at least one value");
  }
  if (*kind == FieldKind::List) {
    const json::Value* of = long_form ? decl.find("of") : nullptr;
    if (!of) return fail("list needs \"of\"");
    Result<FieldDef> item = parse_table_field(*of);
    if (!item) return fail("of: " + item.error().message);
    if (item->optional || item->default_value) return fail("of: list items cannot be optional or have a default");
    f.type.item = std::make_shared<const FieldDef>(std::move(*item));
  }
  if (!long_form) return f;

  if (decl.contains("values") && *kind != FieldKind::Enum) return fail("\"values\" only applies to enum");
  if (decl.contains("of") && *kind != FieldKind::List) return fail("\"of\" only applies to list");
  auto min = read_bound(decl, "min", *kind);
  if (!min) return std::unexpected(std::move(min.error()));
  auto max = read_bound(decl, "max", *kind);
  if (!max) return std::unexpected(std::move(max.error()));
  f.min = *min;
  f.max = *max;
  if (f.min && f.max && *f.min > *f.max)
    return fail("min " + json::format_plain(*f.min) + " is above max " + json::format_plain(*f.max));
  if (const json::Value* optional = decl.find("optional")) {
    if (!optional->is_bool()) return fail("\"optional\" is true or false");
    f.optional = optional->as_bool();
  }
  if (const json::Value* def = decl.find("default")) {
    Result<json::Value> stored = check_table_value(f, *def);
    if (!stored) return fail("default: " + stored.error().message);
    f.default_value = std::move(*stored);
  }
  return f;
}

Result<json::Value> check_table_value(const FieldDef& f, const json::Value& v) {
  switch (f.type.kind) {
    case FieldKind::String:
      if (!v.is_string()) return fail(type_mismatch("a string", v));
      return v;
    case FieldKind::Int: {
      if (!is_int64(v)) return fail(type_mismatch("an int", v));
      if (Status in = check_bounds(f, "value", v.as_double()); !in) return std::unexpected(std::move(in.error()));
      return v;
    }
    case FieldKind::Number: {
      if (!v.is_number()) return fail(type_mismatch("a number", v));
      const double d = v.as_double();
      if (Status in = check_bounds(f, "value", d); !in) return std::unexpected(std::move(in.error()));
      if (!std::isfinite(d)) return fail(type_mismatch("a finite number", v));
      return json::Value(d);
    }
    case FieldKind::Bool:
      if (!v.is_bool()) return fail(type_mismatch("true or false", v));
      return v;
    case FieldKind::Enum: {
      if (!v.is_string()) return fail(type_mismatch("a string", v));
      for (const std::string& allowed : f.type.values)
        if (allowed == v.as_string()) return v;
      std::string list;
      for (const std::string& allowed : f.type.values) {
        if (!list.empty()) list += ", ";
        list += allowed;
      }
      return fail(json::quote(v.as_string()) + " is not one of: " + list);
    }
    case FieldKind::List: {
      if (!v.is_array()) return fail(type_mismatch("a list", v));
      if (Status in = check_bounds(f, "length", static_cast<double>(v.size())); !in)
        return std::unexpected(std::move(in.error()));
      json::Value out = json::Value::array();
      size_t i = 0;
      for (const json::Value& item : v.items()) {
        Result<json::Value> stored = check_table_value(*f.type.item, item);
        if (!stored) return fail("item " + std::to_string(i) + ": " + stored.error().message);
        out.push_back(std::move(*stored));
        ++i;
      }
      return out;
    }
    case FieldKind::Ref:
    case FieldKind::Image:
    case FieldKind::Model:
    case FieldKind::Sound:
    case FieldKind::Text: {
      if (!v.is_string()) return fail(type_mismatch("a string", v));
      if (v.as_string().empty()) return fail("expected a name, got an empty string");
      // Image values are project paths that the game opens later: they must
      // stay inside the project.
      if (f.type.kind == FieldKind::Image) {
        if (Status inside = check_project_path(v.as_string()); !inside) return std::unexpected(inside.error());
      }
      return v;
    }
  }
  return v;
}

}  // namespace hv::engine
