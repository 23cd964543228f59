#pragma once
// What the Create tab's cards and windows work out from a project's texts:
// the card's description line and change time, the widths of the template
// and project cards, and the folder a new project's name gives.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hv::player {

// Trimmed; over 48 characters, its first 47 and "…".
std::string card_description(std::string_view description);

// "Edited just now" under 90 s, "Edited {m} min ago" under an hour,
// "Edited {h} h ago" under a day, else "Edited {d} d ago"; none for a time
// after `now`.
std::optional<std::string> edited_line(std::chrono::system_clock::time_point changed,
                                       std::chrono::system_clock::time_point now);

// (available − 24) / 3, kept between 148 and 220.
float template_card_width(float available);

// (available − 16 × (columns − 1)) / columns, at least 160.
float project_card_width(float available, int columns);

// The name trimmed, every character but an ASCII letter or digit made "-",
// then "-" trimmed from both ends; empty when nothing is left.
std::string project_folder_name(std::string_view name);

// `location`/`folder_name`, or the first of `folder_name`-2, -3, … at which
// nothing exists (a dangling link counts as something).
std::filesystem::path free_project_folder(const std::filesystem::path& location, const std::string& folder_name);

}  // namespace hv::player
