#include "engine/world/json_numbers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "json/text/numbers.h"

namespace hv::engine {
namespace {

constexpr double kLargestF32 = 3.4028234663852886e38;

// Returns the offending number's path in `path`, left as it was otherwise.
const json::Value* find_too_large(const json::Value& v, std::string& path) {
  if (v.kind() == json::Kind::Float) return std::fabs(v.as_double()) > kLargestF32 ? &v : nullptr;
  const size_t keep = path.size();
  if (v.is_array()) {
    size_t i = 0;
    for (const json::Value& item : v.items()) {
      path += '[';
      path += std::to_string(i++);
      path += ']';
      if (const json::Value* hit = find_too_large(item, path)) return hit;
      path.resize(keep);
    }
  } else if (v.is_object()) {
    // Parsed objects are sorted already; one built in insertion order is
    // walked in name order all the same.
    std::vector<const json::Member*> members;
    members.reserve(v.size());
    for (const json::Member& m : v.members()) members.push_back(&m);
    if (v.keeps_insertion_order())
      std::stable_sort(members.begin(), members.end(),
                       [](const json::Member* a, const json::Member* b) { return a->name() < b->name(); });
    for (const json::Member* m : members) {
      if (!path.empty()) path += '.';
      path += m->name();
      if (const json::Value* hit = find_too_large(m->value, path)) return hit;
      path.resize(keep);
    }
  }
  return nullptr;
}

}  // namespace

Status check_json_numbers_fit(const json::Value& value) {
  std::string path;
  const json::Value* hit = find_too_large(value, path);
  if (!hit) return {};
  return fail((path.empty() ? std::string("a value") : path) + " is " + json::format_json_number(hit->as_double()) +
              ", larger than a number field holds (about 3.4e38)");
}

}  // namespace hv::engine
