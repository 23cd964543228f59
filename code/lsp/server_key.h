#pragma once
// Which language server a document is served by: its language and the root
// folder the server runs in. Each Rust package or Go module with its own
// marker file gets a server of its own.

#include <compare>
#include <string>

#include "code/text/language.h"

namespace hv::code {

struct LspServerKey {
  CodeLanguage language = CodeLanguage::PlainText;
  std::string root;
  auto operator<=>(const LspServerKey&) const = default;
};

}  // namespace hv::code
