/*
 * Compares keys only, with the default language as the measure, so a key whose translation is an
 * empty string still counts as present.
 */
#include "play/branding/translation_keys.h"

namespace hv::play {

std::vector<std::string> missing_translation_keys(const engine::Language& language, std::string_view code) {
  std::vector<std::string> missing;
  if (!language.texts) return missing;
  const auto& all = *language.texts;
  auto base = all.find(language.default_code);
  auto other = all.find(std::string(code));
  // An unknown code gives the same empty list as a complete translation; the result alone does not
  // tell them apart.
  if (base == all.end() || other == all.end()) return missing;
  for (const auto& [key, text] : base->second)
    if (!other->second.contains(key)) missing.push_back(key);
  return missing;
}

bool has_translation_key(const engine::Language& language, std::string_view key) {
  if (!language.texts) return false;
  auto base = language.texts->find(language.default_code);
  return base != language.texts->end() && base->second.contains(std::string(key));
}

}  // namespace hv::play
