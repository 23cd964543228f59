#include "play/files/prefab_file.h"

#include <cctype>

#include "engine/desc/entity_desc_json.h"
#include "engine/world/entity_desc.h"
#include "engine/world/json_numbers.h"
#include "json/text/reader.h"
#include "platform/text/ascii_space.h"
#include "platform/text/quote.h"

namespace hv::play {

Result<json::Value> parse_prefab(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  if (Status fits = engine::check_json_numbers_fit(*value); !fits) return std::unexpected(fits.error());
  if (!value->is_object()) return fail("a prefab is an object of entity fields");
  if (value->contains("prefab")) return fail("a prefab cannot name another prefab");
  Result<engine::EntityDesc> desc = engine::deserialize_entity_desc(*value);
  if (!desc) return std::unexpected(desc.error());
  json::Value normal = engine::entity_desc_to_json(*desc);
  return normal.is_object() ? normal : json::Value::object();
}

json::Value merge_prefab_fields(const json::Value& prefab, const json::Value& line) {
  json::Value result = prefab.is_object() ? prefab : json::Value::object();
  for (const json::Member& m : line.members()) {
    const std::string_view key = m.name();
    if (m.value.is_null()) {
      result.erase(key);
    } else if (key == "vars" && m.value.is_object()) {
      json::Value vars = json::Value::object();
      if (const json::Value* old = result.find("vars"); old && old->is_object()) vars = *old;
      for (const json::Member& v : m.value.members()) {
        if (v.value.is_null()) vars.erase(v.name());
        else vars.set(v.name(), v.value);
      }
      if (vars.empty()) result.erase("vars");
      else result.set("vars", std::move(vars));
    } else {
      result.set(key, m.value);
    }
  }
  return result;
}

Result<json::Value> resolve_prefab(const PrefabMap& prefabs, const json::Value& line) {
  const json::Value* prefab = line.is_object() ? line.find("prefab") : nullptr;
  // A null member is no prefab, as everywhere in descriptions.
  if (!prefab || prefab->is_null()) return line;
  if (!prefab->is_string()) return fail("prefab: give the prefab's name as a string");
  auto it = prefabs.find(prefab->as_string());
  if (it == prefabs.end()) return fail(prefab_not_found_message(prefab->as_string(), prefabs));
  return merge_prefab_fields(it->second, line);
}

std::string prefab_not_found_message(std::string_view name, const PrefabMap& prefabs) {
  std::string out = "no prefab " + quote(name);
  if (prefabs.empty()) return out + ": there is no prefabs/ folder or it holds no .json files";
  out += "; the prefabs are ";
  bool first = true;
  for (const auto& [prefab, fields] : prefabs) {
    if (!first) out += ", ";
    first = false;
    out += prefab;
  }
  return out;
}

bool is_valid_prefab_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/')) return false;
  return true;
}

std::string default_prefab_name(std::string_view entity_name) {
  std::string_view trimmed = trim_ascii_space(entity_name);
  std::string out;
  out.reserve(trimmed.size());
  for (char c : trimmed) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalpha(u)) out += static_cast<char>(std::tolower(u));
    else if ((u < 0x80 && std::isdigit(u)) || c == '-') out += c;
    else out += '_';
  }
  const std::size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "prefab";
  out = out.substr(first, out.find_last_not_of('_') - first + 1);
  return out;
}

}  // namespace hv::play
