/*
 * Fixed tables and a switch tell which language a path belongs to, what that language is called
 * and how its line comments start. A path becomes a CodeLanguage first, and that value then
 * indexes the names or picks the prefix, with no state kept between calls.
 */
#include "code/text/language.h"

#include <array>

#include "platform/text/ascii_case.h"

namespace hv::code {

namespace {

// Indexed by the enum's value, so the order must be CodeLanguage's; a language added there without
// a name here would get an empty one.
constexpr std::array<std::string_view, kCodeLanguageCount> kNames = {"Luau", "Rhai", "Rust",     "Go",        "WGSL",
                                                                     "JSON", "TOML", "Markdown", "Plain Text"};

struct Extension {
  std::string_view ext;
  CodeLanguage language;
};
// Kept in lower case, because the path's extension is lowered before it is compared.
constexpr std::array<Extension, 10> kExtensions = {{{"lua", CodeLanguage::Luau},
                                                    {"luau", CodeLanguage::Luau},
                                                    {"rhai", CodeLanguage::Rhai},
                                                    {"rs", CodeLanguage::Rust},
                                                    {"go", CodeLanguage::Go},
                                                    {"wgsl", CodeLanguage::Wgsl},
                                                    {"json", CodeLanguage::Json},
                                                    {"gltf", CodeLanguage::Json},
                                                    {"toml", CodeLanguage::Toml},
                                                    {"md", CodeLanguage::Markdown}}};

}  // namespace

std::string_view language_name(CodeLanguage language) { return kNames[static_cast<std::size_t>(language)]; }

CodeLanguage language_for_path(std::string_view path) {
  // The last dot may sit in a folder's name: "a.d/make" gives "d/make", which matches no entry and
  // ends as Plain Text.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return CodeLanguage::PlainText;
  const std::string ext = ascii_lower(path.substr(dot + 1));
  for (const Extension& e : kExtensions)
    if (e.ext == ext) return e.language;
  return CodeLanguage::PlainText;
}

std::string_view comment_prefix(CodeLanguage language) {
  switch (language) {
    case CodeLanguage::Luau:
      return "--";
    case CodeLanguage::Rhai:
    case CodeLanguage::Rust:
    case CodeLanguage::Go:
    case CodeLanguage::Wgsl:
      return "//";
    case CodeLanguage::Toml:
      return "#";
    default:
      return "";
  }
}

}  // namespace hv::code
