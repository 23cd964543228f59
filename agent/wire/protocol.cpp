#include "agent/wire/protocol.h"

#include <cstdio>

#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "platform/text/ascii_case.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace hv::agent {
namespace {

bool read_null(json::TextReader& in) {
  if (in.peek() != 'n') return false;
  json::Scalar s;
  return in.read_scalar(s);
}

bool read_string(json::TextReader& in, std::string_view key, std::string& out) {
  if (read_null(in)) return true;
  json::Scalar s;
  if (!in.read_scalar(s)) return false;
  if (s.kind != json::Kind::String) return in.fail_here("\"" + std::string(key) + "\" must be a string");
  out.assign(s.text);
  return true;
}

bool read_bool(json::TextReader& in, std::string_view key, bool& out) {
  if (read_null(in)) return true;
  json::Scalar s;
  if (!in.read_scalar(s)) return false;
  if (s.kind != json::Kind::Bool) return in.fail_here("\"" + std::string(key) + "\" must be true or false");
  out = s.boolean;
  return true;
}

bool read_int(json::TextReader& in, std::string_view key, std::int64_t& out) {
  if (read_null(in)) return true;
  json::Scalar s;
  if (!in.read_scalar(s)) return false;
  if (s.kind == json::Kind::PosInt && s.number.u <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(s.number.u);
    return true;
  }
  if (s.kind == json::Kind::NegInt) {
    out = s.number.i;
    return true;
  }
  return in.fail_here("\"" + std::string(key) + "\" must be a 64-bit integer");
}

bool read_raw(json::TextReader& in, std::string& out) {
  if (in.peek() < 0) return in.skip_value();
  const std::size_t start = in.index();
  if (!in.skip_value()) return false;
  out.assign(in.text().substr(start, in.index() - start));
  if (out == "null") out.clear();
  return true;
}

// An object of known keys; `field` reads the value of one and says false
// when it failed. Unknown keys fail.
template <class Field>
bool read_object(json::TextReader& in, std::string_view what, Field&& field) {
  if (read_null(in)) return true;
  if (in.peek() != '{') return in.fail_peek(std::string(what) + " must be an object");
  return in.read_object([&](std::string_view key) {
    const std::string name(key);
    const int known = field(name);
    if (known == 0) return in.fail_here("unknown key " + go_quote(name) + " in " + std::string(what));
    return known > 0;
  });
}

template <class Item>
bool read_list(json::TextReader& in, std::string_view key, Item&& item) {
  if (read_null(in)) return true;
  if (in.peek() != '[') return in.fail_peek("\"" + std::string(key) + "\" must be a list");
  if (!in.begin_array()) return false;
  bool first = true;
  for (;;) {
    bool more = false;
    if (!in.next_element(first, more)) return false;
    if (!more) break;
    if (!item()) return false;
  }
  return in.end_array();
}

// 1 read, 0 unknown key, -1 failed.
int status_of(bool ok) { return ok ? 1 : -1; }

bool read_tool(json::TextReader& in, Tool& tool) {
  return read_object(in, "a tool", [&](const std::string& k) {
    if (ascii_iequals(k, "name")) return status_of(read_string(in, "name", tool.name));
    if (ascii_iequals(k, "description")) return status_of(read_string(in, "description", tool.description));
    if (ascii_iequals(k, "input_schema")) return status_of(read_raw(in, tool.input_schema));
    return 0;
  });
}

bool read_result(json::TextReader& in, ToolResult& result) {
  return read_object(in, "a tool result", [&](const std::string& k) {
    if (ascii_iequals(k, "id")) return status_of(read_string(in, "id", result.id));
    if (ascii_iequals(k, "text")) return status_of(read_string(in, "text", result.text));
    if (ascii_iequals(k, "is_error")) return status_of(read_bool(in, "is_error", result.is_error));
    if (ascii_iequals(k, "image_png")) return status_of(read_string(in, "image_png", result.image_png));
    return 0;
  });
}

void put_key(std::string& out, std::string_view key) {
  out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void put_string(std::string& out, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  put_key(out, key);
  json::append_json_string(out, value);
}

void put_int(std::string& out, std::string_view key, std::int64_t value) {
  if (value == 0) return;
  put_key(out, key);
  out += std::to_string(value);
}

}  // namespace

Result<In> decode_in(std::string_view line) {
  json::Failure failure;
  json::TextReader in(line, failure);
  In msg;
  bool ok = in.peek() == '{' ? read_object(in, "a message", [&](const std::string& k) {
    if (ascii_iequals(k, "type")) return status_of(read_string(in, "type", msg.type));
    if (ascii_iequals(k, "model")) return status_of(read_string(in, "model", msg.model));
    if (ascii_iequals(k, "effort")) return status_of(read_string(in, "effort", msg.effort));
    if (ascii_iequals(k, "system")) return status_of(read_string(in, "system", msg.system));
    if (ascii_iequals(k, "tools"))
      return status_of(read_list(in, "tools", [&] { return read_tool(in, msg.tools.emplace_back()); }));
    if (ascii_iequals(k, "web")) return status_of(read_bool(in, "web", msg.web));
    if (ascii_iequals(k, "text")) return status_of(read_string(in, "text", msg.text));
    if (ascii_iequals(k, "results"))
      return status_of(read_list(in, "results", [&] { return read_result(in, msg.results.emplace_back()); }));
    if (ascii_iequals(k, "key")) return status_of(read_string(in, "key", msg.key));
    if (ascii_iequals(k, "id")) return status_of(read_int(in, "id", msg.id));
    if (ascii_iequals(k, "provider")) return status_of(read_string(in, "provider", msg.provider));
    return 0;
  }) : in.fail_peek("a message must be a JSON object");
  if (ok) ok = in.finish();
  if (!ok) return fail(json::describe(line, failure));
  return msg;
}

std::string encode_out(const Out& o) {
  std::string out = "{\"type\":";
  json::append_json_string(out, o.type);
  put_int(out, "version", o.version);
  put_string(out, "key", o.key);
  put_string(out, "cursor_key", o.cursor_key);
  if (!o.models.empty()) {
    put_key(out, "models");
    out += '[';
    for (std::size_t i = 0; i < o.models.size(); ++i) {
      if (i) out += ',';
      out += "{\"id\":";
      json::append_json_string(out, o.models[i].id);
      out += ",\"name\":";
      json::append_json_string(out, o.models[i].name);
      out += '}';
    }
    out += ']';
  }
  put_string(out, "text", o.text);
  if (!o.calls.empty()) {
    put_key(out, "calls");
    out += '[';
    for (std::size_t i = 0; i < o.calls.size(); ++i) {
      if (i) out += ',';
      out += "{\"id\":";
      json::append_json_string(out, o.calls[i].id);
      out += ",\"name\":";
      json::append_json_string(out, o.calls[i].name);
      out += ",\"input\":";
      out += o.calls[i].input.empty() ? "{}" : o.calls[i].input;
      out += '}';
    }
    out += ']';
  }
  put_string(out, "model", o.model);
  put_int(out, "input", o.input);
  put_int(out, "output", o.output);
  put_int(out, "cache_read", o.cache_read);
  put_int(out, "cache_write", o.cache_write);
  put_string(out, "stop", o.stop);
  put_string(out, "detail", o.detail);
  put_string(out, "message", o.message);
  put_int(out, "id", o.id);
  if (!o.unsent.empty()) {
    put_key(out, "unsent");
    out += '[';
    for (std::size_t i = 0; i < o.unsent.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(o.unsent[i]);
    }
    out += ']';
  }
  put_string(out, "login", o.login);
  put_string(out, "provider", o.provider);
  put_string(out, "stage", o.stage);
  put_string(out, "url", o.url);
  out += '}';
  return out;
}

std::string go_quote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  char buf[16];
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) {
      // Bytes that are not UTF-8 show one by one.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
      continue;
    }
    if (detail::is_hidden(cp)) {
      std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

void Writer::send(const Out& out) {
  std::string line = encode_out(out);
  line += '\n';
  std::lock_guard lock(mutex_);
  if (holder_ == std::this_thread::get_id()) {
    held_ += line;
    return;
  }
  release_held();
  sink_(line);
}

void Writer::release_held() {
  if (held_.empty()) return;
  sink_(held_);
  held_.clear();
}

Writer::Batch::Batch(Writer& writer) : writer_(writer) {
  std::lock_guard lock(writer_.mutex_);
  if (writer_.holder_ != std::thread::id()) return;  // another batch holds: lines go as they come
  writer_.holder_ = std::this_thread::get_id();
  holding_ = true;
}

Writer::Batch::~Batch() {
  if (!holding_) return;
  std::lock_guard lock(writer_.mutex_);
  writer_.release_held();
  writer_.holder_ = std::thread::id();
}

}  // namespace hv::agent
