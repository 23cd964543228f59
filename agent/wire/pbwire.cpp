/*
 * Turns protobuf wire bytes into JSON values for tool calls, and JSON results back into bytes.
 * pb_fields splits a message into flat fields; decode_struct and decode_value give them meaning,
 * calling each other for nested data while a depth count bounds the recursion. Unknown fields are
 * skipped, but a malformed one fails the whole call. Encoding works from the inside out, since a
 * length stands before its bytes.
 */
#include "agent/wire/pbwire.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hv::agent {
namespace {

// Counts Struct and Value levels alike: an object inside an object costs two, a list inside a list
// one. Without a limit, deeply nested input could exhaust the stack.
constexpr int kMaxDepth = 64;

// Every number in a Struct is a double. A whole one is written as JSON
// writes an integer ("2", not "2.0"), so a tool whose argument must be an
// integer takes it as it would from a JSON callback.
json::Value pb_number(double d) {
  constexpr double kExact = 9007199254740992.0;  // 2^53: every whole number below is exact
  // The range check must come before the casts, which are undefined for a double that doesn't fit.
  // 2^53 itself stays a double, as 2^53 + 1 rounds to the same one. So does negative zero, since
  // an integer would drop its sign.
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < kExact && !(d == 0 && std::signbit(d)))
    return d < 0 ? json::Value(static_cast<std::int64_t>(d)) : json::Value(static_cast<std::uint64_t>(d));
  return d;
}

// The low seven bits come first: 96 01 gives 0x16 + (1 << 7) = 150. After a false return pos and
// out may be half changed, so the caller must give up on the input.
bool read_varint(std::string_view in, std::size_t& pos, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos >= in.size()) return false;
    const auto b = static_cast<unsigned char>(in[pos++]);
    // The tenth byte may only carry the 64th bit.
    if (i == 9 && b > 1) return false;
    out |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return v;
}

void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// The tag is the whole key byte, number << 3 | 2, which fits field numbers up to 15: 0x32 is field
// 6.
void put_bytes(std::string& out, char tag, std::string_view bytes) {
  out += tag;
  put_varint(out, bytes.size());
  out.append(bytes);
}

}  // namespace

Result<std::vector<PbField>> pb_fields(std::string_view in) {
  std::vector<PbField> fields;
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::uint64_t key;
    if (!read_varint(in, pos, key)) return fail(std::string(kErrTruncated));
    PbField f;
    f.num = key >> 3;
    f.wire = static_cast<int>(key & 7);
    switch (f.wire) {
      case 0:
        if (!read_varint(in, pos, f.n)) return fail(std::string(kErrTruncated));
        break;
      case 1:
      case 5: {
        const std::size_t size = f.wire == 1 ? 8 : 4;
        if (in.size() - pos < size) return fail(std::string(kErrTruncated));
        f.n = little_endian(in.substr(pos, size));
        pos += size;
        break;
      }
      case 2: {
        std::uint64_t len;
        // The length is compared with what is left, because pos + len could wrap for a huge value.
        if (!read_varint(in, pos, len) || len > in.size() - pos) return fail(std::string(kErrTruncated));
        f.bytes = in.substr(pos, static_cast<std::size_t>(len));
        pos += static_cast<std::size_t>(len);
        break;
      }
      default: return fail("protobuf: wire type " + std::to_string(f.wire) + " is not supported");
    }
    fields.push_back(f);
  }
  return fields;
}

Result<json::Value> decode_struct(std::string_view bytes, int depth) {
  if (depth > kMaxDepth) return fail("protobuf: Struct nested too deep");
  auto fields = pb_fields(bytes);
  if (!fields) return std::unexpected(fields.error());
  json::Value object = json::Value::object();
  for (const auto& f : *fields) {
    if (f.num != 1 || f.wire != 2) continue;
    auto entry = pb_fields(f.bytes);
    if (!entry) return std::unexpected(entry.error());
    // An entry without a key goes in under the empty string, and one without a value as null.
    std::string key;
    json::Value value;
    for (const auto& e : *entry) {
      if (e.wire != 2) continue;
      if (e.num == 1) {
        key.assign(e.bytes);
      } else if (e.num == 2) {
        auto v = decode_value(e.bytes, depth + 1);
        if (!v) return std::unexpected(v.error());
        value = std::move(*v);
      }
    }
    object.set(key, std::move(value));
  }
  return object;
}

// The last field with a known number and a fitting wire type decides the value; a misfit leaves
// the earlier value in place. With no such field the result is null.
Result<json::Value> decode_value(std::string_view bytes, int depth) {
  if (depth > kMaxDepth) return fail("protobuf: Value nested too deep");
  auto fields = pb_fields(bytes);
  if (!fields) return std::unexpected(fields.error());
  json::Value value;
  for (const auto& f : *fields) {
    switch (f.num) {
      case 1: value = nullptr; break;
      case 2:
        if (f.wire == 1) {
          double d;
          // Copies the bits instead of converting the number: 3FF8000000000000 becomes 1.5.
          std::memcpy(&d, &f.n, sizeof d);
          value = pb_number(d);
        }
        break;
      case 3:
        if (f.wire == 2) value = json::Value(f.bytes);
        break;
      case 4:
        if (f.wire == 0) value = f.n != 0;
        break;
      case 5:
        if (f.wire == 2) {
          auto s = decode_struct(f.bytes, depth + 1);
          if (!s) return std::unexpected(s.error());
          value = std::move(*s);
        }
        break;
      case 6:
        if (f.wire == 2) {
          auto items = pb_fields(f.bytes);
          if (!items) return std::unexpected(items.error());
          json::Value list = json::Value::array();
          for (const auto& item : *items) {
            if (item.num != 1 || item.wire != 2) continue;
            auto v = decode_value(item.bytes, depth + 1);
            if (!v) return std::unexpected(v.error());
            list.push_back(std::move(*v));
          }
          value = std::move(list);
        }
        break;
      default: break;
    }
  }
  return value;
}

Result<ToolCallback> decode_tool_callback(std::string_view message) {
  auto fields = pb_fields(message);
  if (!fields) return std::unexpected(fields.error());
  ToolCallback cb;
  for (const auto& f : *fields) {
    if (f.wire != 2) continue;
    switch (f.num) {
      case 1: cb.tool_name.assign(f.bytes); break;
      case 2: {
        auto args = decode_struct(f.bytes, 0);
        if (!args) return std::unexpected(args.error());
        cb.args = std::move(*args);
        // Tells a call with an empty Struct from one that has no args field.
        cb.has_args = true;
        break;
      }
      case 3: cb.tool_call_id.assign(f.bytes); break;
      case 4: cb.agent_id.assign(f.bytes); break;
      default: break;
    }
  }
  return cb;
}

std::string encode_struct(const json::Value& object) {
  std::vector<const json::Member*> members;
  for (const auto& m : object.members()) members.push_back(&m);
  // Sorting by name makes the bytes independent of the members' order; sorting pointers leaves the
  // object itself untouched.
  std::sort(members.begin(), members.end(), [](const json::Member* a, const json::Member* b) { return a->name() < b->name(); });
  std::string out;
  for (const json::Member* m : members) {
    std::string entry;
    put_bytes(entry, 0x0A, m->name());
    put_bytes(entry, 0x12, encode_value(m->value));
    put_bytes(out, 0x0A, entry);
  }
  return out;
}

std::string encode_value(const json::Value& v) {
  std::string out;
  switch (v.kind()) {
    case json::Kind::Bool:
      out += '\x20';
      out += v.as_bool() ? '\x01' : '\x00';
      break;
    case json::Kind::PosInt:
    case json::Kind::NegInt:
    case json::Kind::Float: {
      const double d = v.as_double();
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      out += '\x11';
      for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
      break;
    }
    case json::Kind::String: put_bytes(out, 0x1A, v.as_string()); break;
    case json::Kind::Object: put_bytes(out, 0x2A, encode_struct(v)); break;
    case json::Kind::Array: {
      std::string list;
      for (const auto& item : v.items()) put_bytes(list, 0x0A, encode_value(item));
      // An empty list still writes 32 00, which reads back as [] and not as null.
      put_bytes(out, 0x32, list);
      break;
    }
    // The length is passed because the literal holds a zero byte, where a plain append would stop.
    default: out.append("\x08\x00", 2); break;
  }
  return out;
}

// Wraps the Struct as field 1, so an empty object gives 0A 00. decode_tool_callback is not the
// inverse: its field 1 is the tool name.
std::string encode_tool_result(const json::Value& result) {
  std::string out;
  put_bytes(out, 0x0A, encode_struct(result));
  return out;
}

}  // namespace hv::agent
