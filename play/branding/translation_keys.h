#pragma once
// What the translations lack, measured against the default language.

#include <string>
#include <string_view>
#include <vector>

#include "engine/lang/language.h"

namespace hv::play {

// The default language's keys that language `code` does not hold, in byte
// order; empty when either language has no texts.
std::vector<std::string> missing_translation_keys(const engine::Language& language, std::string_view code);

// True when the default language's texts hold `key`.
bool has_translation_key(const engine::Language& language, std::string_view key);

}  // namespace hv::play
