#pragma once
// The language of a project file, from its extension: what highlights it,
// how it is saved and which comment its lines take.

#include <cstdint>
#include <string_view>

namespace hv::code {

// Plain Text stays last.
enum class CodeLanguage : uint8_t { Luau, Rhai, Rust, Go, Wgsl, Json, Toml, Markdown, PlainText };
inline constexpr int kCodeLanguageCount = int(CodeLanguage::PlainText) + 1;

// "Luau", "Rhai", "Rust", "Go", "WGSL", "JSON", "TOML", "Markdown", "Plain Text".
std::string_view language_name(CodeLanguage language);

// The text after the last "." of the whole path, its ASCII letters in lower
// case: lua and luau, rhai, rs, go, wgsl, json and gltf, toml, md; anything
// else, or no ".", is Plain Text.
CodeLanguage language_for_path(std::string_view path);

// Saved through the game's script command rather than as a plain file.
constexpr bool is_script_language(CodeLanguage l) { return l == CodeLanguage::Luau || l == CodeLanguage::Rhai; }
// Take their problems from a language server and keep leading tabs on save.
constexpr bool is_server_language(CodeLanguage l) { return l == CodeLanguage::Rust || l == CodeLanguage::Go; }

// What starts a line comment; empty for JSON, Markdown and Plain Text.
std::string_view comment_prefix(CodeLanguage language);

}  // namespace hv::code
