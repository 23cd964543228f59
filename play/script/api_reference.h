#pragma once
// The script API reference: every script function, method and property
// with how a script writes it and one line about it. The `api` command lists
// it, the script check takes its names as known, and error hints propose its
// names for misspelt ones. It also says which names are globals (the host
// registers them in its order) and which are entity methods (an entity
// answers them with a bound method).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace hv::play {

enum class ApiKind : uint8_t { Function = 0, Method = 1, Property = 2 };

// How scripts reach a name: as a global, as an entity's method, as both
// (raycast, remove, play_sound, distance), or only as a member of another
// value (properties, the camera's orbit).
enum class ApiUse : uint8_t { Member, Global, EntityMethod, GlobalAndEntityMethod };

constexpr bool used_as_global(ApiUse use) { return use == ApiUse::Global || use == ApiUse::GlobalAndEntityMethod; }
constexpr bool used_as_entity_method(ApiUse use) {
  return use == ApiUse::EntityMethod || use == ApiUse::GlobalAndEntityMethod;
}

struct ApiEntry {
  std::string_view name;
  std::string_view signature;
  std::string_view description;
  ApiKind kind;
  ApiUse use;
};

// The words of the language that no script name can take.
inline constexpr std::array<std::string_view, 21> kScriptKeywords = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

// The 254 rows in their fixed order: 177 functions, 44 methods, 33
// properties; 179 globals and 45 entity methods.
std::span<const ApiEntry> api_reference();
// The row of that exact name, or null.
const ApiEntry* find_api_entry(std::string_view name);

}  // namespace hv::play
