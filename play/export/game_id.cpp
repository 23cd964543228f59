#include "play/export/game_id.h"

namespace hv::play {

bool is_game_id(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  auto letter_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!letter_or_digit(text.front())) return false;
  for (char c : text)
    if (!letter_or_digit(c) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace hv::play
