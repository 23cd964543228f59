/*
 * Turns project texts, times and widths into what the cards and windows show, without keeping any
 * state. The two functions that walk UTF-8 step by whole characters and by at least one byte, so
 * undecodable input cannot stall them. Only the search for a free folder looks at the disk.
 */
#include "player/pages/project_texts.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::player {

std::string card_description(std::string_view description) {
  // The card has one line for it: the description's line breaks become
  // spaces.
  std::string one_line;
  // A run of breaks leaves a single space: "a\r\n\nb" becomes "a b". Trimming first keeps breaks
  // at the ends from leaving spaces there.
  for (char c : trim_white_space(description)) {
    const bool breaks = c == '\n' || c == '\r';
    if (!breaks)
      one_line += c;
    else if (!one_line.ends_with(' '))
      one_line += ' ';
  }
  const std::string_view text = one_line;
  std::size_t at = 0, characters = 0, cut = 0;
  while (at < text.size()) {
    char32_t cp = 0;
    const std::size_t n = std::max<std::size_t>(decode_utf8(text, at, cp), 1);
    ++characters;
    at += n;
    // Remembers the byte just after the 47th character, so the cut never splits one. A text of 48
    // characters stays whole; one of 49 becomes 47 and the ellipsis.
    if (characters == 47) cut = at;
  }
  if (characters <= 48) return std::string(text);
  return std::string(text.substr(0, cut)) + "\u2026";
}

std::optional<std::string> edited_line(std::chrono::system_clock::time_point changed,
                                       std::chrono::system_clock::time_point now) {
  if (changed > now) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - changed).count();
  // Minutes are rounded down, so 90 seconds already reads "1 min ago" and 3599 reads "59 min ago".
  if (seconds < 90) return "Edited just now";
  if (seconds < 3600) return "Edited " + std::to_string(seconds / 60) + " min ago";
  if (seconds < 86400) return "Edited " + std::to_string(seconds / 3600) + " h ago";
  return "Edited " + std::to_string(seconds / 86400) + " d ago";
}

float template_card_width(float available) { return std::clamp((available - 24) / 3, 148.0f, 220.0f); }

float project_card_width(float available, int columns) {
  // Keeps the division below from meeting zero columns. For example, 1000 points and 4 columns
  // give (1000 - 48) / 4 = 238.
  columns = std::max(columns, 1);
  return std::max((available - 16.0f * static_cast<float>(columns - 1)) / static_cast<float>(columns), 160.0f);
}

std::string project_folder_name(std::string_view name) {
  const std::string_view text = trim_white_space(name);
  std::string folder;
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    const std::size_t n = std::max<std::size_t>(decode_utf8(text, at, cp), 1);
    // A character of several bytes becomes one "-", not one for each byte: "Été 2" gives "-t--2",
    // and "t--2" after trimming.
    const bool kept = n == 1 && ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9'));
    folder += kept ? static_cast<char>(cp) : '-';
    at += n;
  }
  const std::size_t first = folder.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return folder.substr(first, folder.find_last_not_of('-') - first + 1);
}

std::filesystem::path free_project_folder(const std::filesystem::path& location, const std::string& folder_name) {
  // Only a name something holds is taken. A name that cannot be looked up
  // (too long, under a looping link) is not: making the project there says why.
  auto taken = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
  };
  std::filesystem::path folder = location / folder_name;
  // Numbering starts at 2: with "demo" and "demo-2" taken, the result is "demo-3".
  for (int n = 2; taken(folder); ++n) folder = location / (folder_name + "-" + std::to_string(n));
  return folder;
}

}  // namespace hv::player
