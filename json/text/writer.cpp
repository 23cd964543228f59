#include "json/text/writer.h"

#include <charconv>

#include "json/text/numbers.h"
#include "json/text/json_quote.h"

namespace hv::json {
namespace {

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write(std::string& out, const Value& v, bool pretty, int depth) {
  char buf[32];
  switch (v.kind()) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Kind::PosInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.number().u);
      out.append(buf, r.ptr);
      return;
    }
    case Kind::NegInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.number().i);
      out.append(buf, r.ptr);
      return;
    }
    case Kind::Float: append_json_number(out, v.number().f); return;
    case Kind::String: append_json_string(out, v.as_string()); return;
    case Kind::Array: {
      out += '[';
      if (v.empty()) {
        out += ']';
        return;
      }
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline(out, depth + 1);
        write(out, item, pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out += ']';
      return;
    }
    case Kind::Object: {
      out += '{';
      if (v.empty()) {
        out += '}';
        return;
      }
      bool first = true;
      for (const Member& m : v.members()) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline(out, depth + 1);
        append_json_string(out, m.name());
        out += pretty ? ": " : ":";
        write(out, m.value, pretty, depth + 1);
      }
      if (pretty) newline(out, depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_text(std::string& out, const Value& value, Style style, int depth) {
  write(out, value, style == Style::Pretty, depth);
}

std::string to_text(const Value& value, Style style) {
  std::string out;
  append_text(out, value, style);
  return out;
}

}  // namespace hv::json
