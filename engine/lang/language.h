#pragma once
// Layer 0 of the engine (helpers): languages.
//
// The language state: the current and the default language code and the
// texts of every loaded language, shared read-only with the script host.

#include <map>
#include <memory>
#include <string>

namespace hv::engine {

// Language code -> (dotted key -> text), ordered by key.
using LanguageTexts = std::map<std::string, std::map<std::string, std::string>>;

struct Language {
  std::string current = "en";
  std::string default_code = "en";  // whose text stands in for a missing key
  std::shared_ptr<const LanguageTexts> texts = std::make_shared<const LanguageTexts>();
};

}  // namespace hv::engine
