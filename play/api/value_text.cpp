/*
 * Turns a script value into display text by switching on its kind. value_to_text starts text_at at
 * depth 0; text_at hands tables to table_text, which comes back one level deeper for nested items.
 * A table is written in brackets only if is_list accepts its keys. Host values are told apart by
 * the type handles in the VM's host record.
 */
#include "play/api/value_text.h"

#include <cmath>

#include "json/text/numbers.h"
#include "platform/text/utf8.h"
#include "play/api/api_frame.h"
#include "play/script/host_records.h"

namespace hv::play::api {
namespace {

constexpr int kTextDepth = 64;
constexpr std::size_t kListTextBytes = 4096;

std::string text_at(luau::Vm& vm, const luau::Value& value, int depth);

// A non-empty list: length n, exactly n entries, keys 1 to n.
bool is_list(luau::Vm& vm, const luau::Value& table, std::size_t n) {
  if (n == 0) return false;
  std::size_t entries = 0;
  luau::Value key;
  // Keys of a table are distinct, so n whole keys within 1 to n must be all of them: for n = 3
  // only 1, 2 and 3 pass, and a named key fails.
  while (auto kv = vm.next(table, key)) {
    key = kv->first;
    if (key.kind() != luau::Kind::Number) return false;
    double k = key.as_number();
    if (!(k >= 1 && k <= double(n) && k == std::floor(k))) return false;
    if (++entries > n) return false;
  }
  return entries == n;
}

std::string table_text(luau::Vm& vm, const luau::Value& table, int depth) {
  // Also ends the recursion for a list that contains itself.
  if (depth >= kTextDepth) return "table";
  std::size_t n = vm.raw_len(table);
  if (!is_list(vm, table, n)) return "table";
  std::string out = "[";
  std::size_t written = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    luau::Value item = vm.raw_get(table, luau::Value::number(double(i)));
    // Strings are quoted only inside a list, so ["1", 1] shows which item is text.
    std::string text = item.kind() == luau::Kind::String   ? "\"" + lossy_utf8(item.as_string()) + "\""
                       : item.kind() == luau::Kind::Table ? table_text(vm, item, depth + 1)
                                                          : text_at(vm, item, depth + 1);
    if (i > 1) out += ", ";
    out += text;
    written += text.size();
    // Tested after the item is added, so the one that crosses the limit stays whole. Separators
    // are not counted.
    if (written > kListTextBytes) {
      out += ", ...";
      break;
    }
  }
  return out + "]";
}

std::string text_at(luau::Vm& vm, const luau::Value& value, int depth) {
  switch (value.kind()) {
    case luau::Kind::Nil: return "";
    case luau::Kind::Boolean: return value.as_bool() ? "true" : "false";
    case luau::Kind::Number: return number_text(value.as_number());
    case luau::Kind::Vector: {
      luau::Vec3 v = value.as_vector();
      return vec3_text({v.x, v.y, v.z});
    }
    case luau::Kind::String: return lossy_utf8(value.as_string());
    case luau::Kind::Table: return table_text(vm, value, depth);
    case luau::Kind::Userdata: {
      HostRecord& host = host_record(vm);
      if (const V3* v = vm.userdata(value, host.v3_type)) return vec3_text({v->x, v->y, v->z});
      if (const Ent* e = vm.userdata(value, host.ent_type)) return "entity " + std::to_string(e->id);
      return "userdata";
    }
    default: {
      auto text = vm.to_string(value);
      return text ? *text : vm.api_type_name(value);
    }
  }
}

}  // namespace

std::string number_text(double n) {
  // The upper bound is exclusive because 2^63 does not fit int64_t, while -2^63 does; casting an
  // out-of-range double is undefined.
  if (std::isfinite(n) && n == std::trunc(n) && n >= -9223372036854775808.0 && n < 9223372036854775808.0)
    return std::to_string(int64_t(n));
  return json::format_plain(n);
}

std::string value_to_text(luau::Vm& vm, const luau::Value& value) { return text_at(vm, value, 0); }

}  // namespace hv::play::api
