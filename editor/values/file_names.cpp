/*
 * Turns free text and clock values into names and labels. Both name functions trim white space,
 * but clean_file_name keeps most characters, non-ASCII bytes included, whereas script_stem reduces
 * everything to a-z, 0-9 and "_".
 */
#include "editor/values/file_names.h"

#include <chrono>
#include <cstdio>


namespace hv::editor {

namespace {

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_white(std::string_view s) {
  while (!s.empty() && is_white(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_white(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string clean_file_name(std::string_view name) {
  std::string kept;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) continue;
    if (std::string_view("\"*/:<>?\\|").find(ch) != std::string_view::npos) continue;
    kept += ch;
  }
  // "Quest: One. " loses its colon, then the outer space, then the dot that the trim uncovered,
  // leaving "Quest One". The result may be empty, which the caller has to handle.
  std::string_view s = trim_white(kept);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return std::string(trim_white(s));
}

std::string script_stem(std::string_view name) {
  std::string out;
  // "Élan 2" becomes "_lan_2" here, the two bytes of "É" giving one "_", and "lan_2" once the ends
  // are stripped.
  for (char ch : trim_white(name)) {
    if (ch >= 'A' && ch <= 'Z')
      out += static_cast<char>(ch - 'A' + 'a');
    else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
      out += ch;
    else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)  // one "_" a character, not a byte
      out += '_';
  }
  const size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "entity";
  out = out.substr(first, out.find_last_not_of('_') - first + 1);
  // Only ASCII is left by now, so a cut at any byte splits no character.
  if (out.size() > 48) out.resize(48);
  return out;
}

std::string utc_time_text(uint64_t unix_ms) {
  using namespace std::chrono;
  const sys_seconds at{seconds{static_cast<int64_t>(unix_ms / 1000)}};
  // 1709622489000 ms is day 19787, which is 2024-03-05, with 25689 seconds left over, which is
  // 07:08:09.
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{at - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
  return text;
}

}  // namespace hv::editor
