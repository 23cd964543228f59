#include "json/read/messages.h"

#include <charconv>

#include "json/text/numbers.h"
#include "json/text/reader.h"
#include "platform/text/quote.h"

namespace hv::json {
namespace {

std::string found_number(const Number& n) {
  char buf[32];
  switch (n.kind) {
    case Kind::PosInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, n.u);
      return "integer `" + std::string(buf, r.ptr) + "`";
    }
    case Kind::NegInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, n.i);
      return "integer `" + std::string(buf, r.ptr) + "`";
    }
    default: {
      std::string out = "floating point `";
      append_json_number(out, n.f);
      out += '`';
      return out;
    }
  }
}

}  // namespace

std::string found(const Scalar& s, Dialect dialect) {
  switch (s.kind) {
    case Kind::Null: return dialect == Dialect::Buffered ? "unit value" : "null";
    case Kind::Bool: return s.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::PosInt:
    case Kind::NegInt:
    case Kind::Float: return found_number(s.number);
    case Kind::String: {
      std::string out = "string ";
      append_quoted(out, s.text);
      return out;
    }
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return {};
}

std::string found(const Value& v, Dialect dialect) { return found(Scalar::of(v), dialect); }

std::string invalid_type(std::string_view found_text, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found_text;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value(std::string_view found_text, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found_text;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  std::string out = "invalid length ";
  out += std::to_string(n);
  out += ", expected ";
  out += expected;
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out += key;
  out += '`';
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out += key;
  out += '`';
  return out;
}

std::string untagged_mismatch(std::string_view type_name) {
  std::string out = "data did not match any variant of untagged enum ";
  out += type_name;
  return out;
}

bool fail_invalid_type(TextReader& in, std::string_view expected, Dialect dialect) {
  Scalar s;
  if (!in.read_scalar(s)) return false;
  return in.fail_here(invalid_type(found(s, dialect), expected));
}

std::string expected_names(std::span<const std::string_view> names) {
  std::string out;
  auto tick = [&](std::string_view n) {
    out += '`';
    out += n;
    out += '`';
  };
  if (names.size() == 1) {
    tick(names[0]);
  } else if (names.size() == 2) {
    tick(names[0]);
    out += " or ";
    tick(names[1]);
  } else if (names.size() > 2) {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) out += ", ";
      tick(names[i]);
    }
  }
  return out;
}

namespace {
std::string unknown(std::string_view what, std::string_view name, std::span<const std::string_view> names,
                    std::string_view none) {
  std::string out = "unknown ";
  out += what;
  out += " `";
  out += name;
  out += "`, ";
  if (names.empty()) {
    out += none;
  } else {
    out += "expected ";
    out += expected_names(names);
  }
  return out;
}
}  // namespace

std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
  return unknown("field", key, names, "there are no fields");
}

std::string unknown_field(std::string_view key, std::initializer_list<std::string_view> names) {
  return unknown_field(key, std::span<const std::string_view>(names.begin(), names.size()));
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return unknown("variant", name, names, "there are no variants");
}

std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> names) {
  return unknown_variant(name, std::span<const std::string_view>(names.begin(), names.size()));
}

}  // namespace hv::json
