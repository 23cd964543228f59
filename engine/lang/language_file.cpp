#include "engine/lang/language_file.h"

#include "json/text/reader.h"
#include "platform/core/result.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

using Texts = std::map<std::string, std::string>;

// Depth first, members in byte order of their keys (the parsed object's
// order). Fails with the first bad member.
Status walk(const json::Value& group, const std::string& path, Texts& out) {
  for (const json::Member& m : group.members()) {
    const std::string_view key = m.name();
    if (key.empty() || key.find('.') != std::string_view::npos)
      return fail("key " + quote(key) + " must not be empty or hold a dot (nest maps instead)");
    std::string full = path.empty() ? std::string(key) : path + "." + std::string(key);
    if (m.value.is_string()) {
      out.emplace(std::move(full), std::string(m.value.as_string()));
    } else if (m.value.is_object()) {
      if (Status inner = walk(m.value, full, out); !inner) return inner;
    } else {
      return fail("key " + quote(full) + " must be a string or a map of strings");
    }
  }
  return {};
}

}  // namespace

std::expected<Texts, LanguageFileError> parse_language_file(std::string_view name, std::string_view content) {
  auto fail_with = [&](std::string message) {
    return std::unexpected(LanguageFileError{std::string(name), std::move(message)});
  };
  Result<json::Value> doc = json::parse(content);
  if (!doc) return fail_with(std::move(doc.error().message));
  if (!doc->is_object()) return fail_with("a language file is a map of key to string");
  Texts texts;
  if (Status read = walk(*doc, "", texts); !read) return fail_with(std::move(read.error().message));
  return texts;
}

}  // namespace hv::engine
