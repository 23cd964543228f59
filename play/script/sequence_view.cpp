/*
 * Builds the error text for an unknown sequence, keeping the names in the order given; with no
 * names loaded it says that instead of listing none.
 */
#include "play/script/sequence_view.h"

#include "platform/text/quote.h"

namespace hv::play {

std::string missing_sequence_text(std::span<const std::string> names, std::string_view name) {
  std::string text = "no sequence " + quote(name);
  if (names.empty()) return text + ": there is no sequences/ folder or it holds no .json files";
  text += "; the sequences are ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += names[i];
  }
  return text;
}

}  // namespace hv::play
