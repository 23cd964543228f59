#pragma once
// The script API reference: every script function, method and property
// with how a script writes it and one line about it. The `api` command lists
// it, the script check takes its names as known, and error hints propose its
// names for misspelt ones.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace hv::play {

enum class ApiKind : uint8_t { Function = 0, Method = 1, Property = 2 };

struct ApiEntry {
  std::string_view name;
  std::string_view signature;
  std::string_view description;
  ApiKind kind;
};

// The words of the language that no script name can take.
inline constexpr std::array<std::string_view, 21> kScriptKeywords = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

// The 254 rows in their fixed order: 177 functions, 44 methods, 33
// properties.
std::span<const ApiEntry> api_reference();

}  // namespace hv::play
