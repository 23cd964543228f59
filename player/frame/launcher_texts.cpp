/*
 * Builds its strings from the session and project list without changing either. The greeting and
 * the welcome title share one fallback name, and the projects line reuses the size formatter.
 */
#include "player/frame/launcher_texts.h"

#include <cstdio>

#include "platform/text/white_space.h"

namespace hv::player {

std::string greeting_name(const project::User& user) {
  const std::string_view name = trim_white_space(user.display_name);
  return name.empty() ? "there" : std::string(name);
}

std::string home_greeting(const project::SessionSlot& session) {
  return session ? "Good evening, " + greeting_name(session->user) : "Welcome to Halvern Rire";
}

std::string welcome_title(const project::SessionSlot& session) {
  return session ? "Welcome back, " + greeting_name(session->user) : "Halvern Engine";
}

std::string welcome_subtitle(const ProjectList& list) {
  // This check has to come first, since front() on an empty list is undefined.
  if (list.projects.empty()) return "Make your first world";
  const std::string& name = list.projects.front().name;
  return name.empty() ? "Your projects on this PC" : "Pick up " + name + " where you left off";
}

std::string folder_size_text(std::uint64_t bytes) {
  constexpr double kGiB = 1'073'741'824.0, kMiB = 1'048'576.0;
  char text[64];
  // The unit is picked before rounding: 1,610,612,736 bytes print as "1.5 GB", while one byte
  // under the limit prints as "1024.0 MB".
  if (static_cast<double>(bytes) >= kGiB)
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / kGiB);
  else
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kMiB);
  return text;
}

std::string projects_size_line(std::size_t count, std::uint64_t bytes) {
  return std::to_string(count) + " projects \u00B7 " + folder_size_text(bytes);
}

}  // namespace hv::player
